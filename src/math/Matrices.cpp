/*
 * Matrix and quaternion arithmetic on values passed in and returned, with no shared state beyond
 * the two identity constants. MatrixInvert rests on the determinant and the 3x3 minors, and
 * QuaternionFromMatrix in turn starts from an inverted matrix with its scale divided out.
 * QuaternionRotateVector and QuaternionToAxisAngle expect unit quaternions, while
 * QuaternionToAngles allows for other lengths.
 */
#include "Matrices.h"

#include <algorithm>
#include <cmath>

const T4DMatrix IdentityMatrix = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
const TQuaternion IdentityQuaternion = {0, 0, 0, 1};

T4DMatrix MatrixTranspose(const T4DMatrix &M)
{
    T4DMatrix R;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            R[4 * i + j] = M[4 * j + i];
    return R;
}

namespace {
// Element at row r, column c.
inline double At(const T4DMatrix &M, int r, int c)
{
    return M[4 * c + r];
}

// Determinant of the 3x3 minor that leaves out row r and column c.
double Minor(const T4DMatrix &M, int r, int c)
{
    double m[3][3];
    // i and j walk the whole matrix while ri and cj advance only past kept elements, so m fills
    // without gaps: with r = 1, rows 0, 2 and 3 land in 0, 1 and 2.
    for (int i = 0, ri = 0; i < 4; ++i) {
        if (i == r)
            continue;
        for (int j = 0, cj = 0; j < 4; ++j) {
            if (j == c)
                continue;
            m[ri][cj++] = At(M, i, j);
        }
        ++ri;
    }
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
           m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}
} // namespace

double MatrixDeterminant(const T4DMatrix &M)
{
    // Cofactor expansion along row 0, with signs + - + -.
    double d = 0;
    for (int c = 0; c < 4; ++c)
        d += ((c & 1) ? -1.0 : 1.0) * At(M, 0, c) * Minor(M, 0, c);
    return d;
}

T4DMatrix MatrixInvert(const T4DMatrix &M)
{
    const double D = MatrixDeterminant(M);
    // Only an exact zero is refused; a nearly singular matrix passes and can give very large
    // elements.
    if (D == 0)
        throw EInvertError();
    T4DMatrix R;
    // Inverse = adjugate / D; adjugate(r, c) = cofactor(c, r).
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            R[4 * c + r] = (((r + c) & 1) ? -1.0 : 1.0) * Minor(M, c, r) / D;
    return R;
}

// The first three columns are the images of the axes, so their lengths are the scales. A length
// has no sign, so a mirroring matrix looks like an unmirrored one here.
T3DVector MatrixScaleOf(const T4DMatrix &M)
{
    return {VectorLength({M[0], M[1], M[2]}), VectorLength({M[4], M[5], M[6]}),
            VectorLength({M[8], M[9], M[10]})};
}

// Precondition: none of the three axis columns is zero, since each is divided by its length. The
// translation is left as it was.
T4DMatrix MatrixRemoveScale(const T4DMatrix &M)
{
    const T3DVector s = MatrixScaleOf(M);
    T4DMatrix R = M;
    for (int i = 0; i < 3; ++i) {
        R[i] /= s.X;
        R[4 + i] /= s.Y;
        R[8 + i] /= s.Z;
    }
    return R;
}

// Under MatrixTransformPoint the result applies A first, then B: with A a move by (1, 0, 0) and B
// a scaling by 2, the origin goes to (2, 0, 0).
T4DMatrix MatrixMultiply(const T4DMatrix &A, const T4DMatrix &B)
{
    T4DMatrix R;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double s = 0;
            for (int k = 0; k < 4; ++k)
                s += A[4 * i + k] * B[4 * k + j];
            R[4 * i + j] = s;
        }
    return R;
}

T3DVector MatrixTransformPoint(const T4DMatrix &M, const T3DVector &P)
{
    return {P.X * M[0] + P.Y * M[4] + P.Z * M[8] + M[12], P.X * M[1] + P.Y * M[5] + P.Z * M[9] + M[13],
            P.X * M[2] + P.Y * M[6] + P.Z * M[10] + M[14]};
}

T3DVector MatrixTranslation(const T4DMatrix &M)
{
    return {M[12], M[13], M[14]};
}

T4DMatrix MatrixWithoutTranslation(const T4DMatrix &M)
{
    T4DMatrix R = M;
    R[12] = R[13] = R[14] = 0;
    return R;
}

// The axes become the columns, each brought to unit length but not made perpendicular to the
// others; a zero axis leaves a zero column.
T4DMatrix MatrixFromAxes(const T3DVector &AX, const T3DVector &AY, const T3DVector &AZ)
{
    T4DMatrix R = IdentityMatrix;
    const T3DVector a[3] = {VectorNormalize(AX), VectorNormalize(AY), VectorNormalize(AZ)};
    for (int c = 0; c < 3; ++c) {
        R[4 * c] = a[c].X;
        R[4 * c + 1] = a[c].Y;
        R[4 * c + 2] = a[c].Z;
    }
    return R;
}

// Hamilton product: rotating by the result turns a vector by Q first, then by P.
TQuaternion QuaternionMultiply(const TQuaternion &P, const TQuaternion &Q)
{
    TQuaternion R;
    R.W = P.W * Q.W - P.X * Q.X - P.Y * Q.Y - P.Z * Q.Z;
    R.X = P.W * Q.X + Q.W * P.X + P.Y * Q.Z - Q.Y * P.Z;
    R.Y = P.W * Q.Y + Q.W * P.Y + Q.X * P.Z - P.X * Q.Z;
    R.Z = P.W * Q.Z + Q.W * P.Z + P.X * Q.Y - Q.X * P.Y;
    return R;
}

TQuaternion QuaternionConjugate(const TQuaternion &Q)
{
    return {-Q.X, -Q.Y, -Q.Z, Q.W};
}

// Q V conj(Q) multiplied out. A Q that is not of unit length also scales the vector by its squared
// length.
T3DVector QuaternionRotateVector(const TQuaternion &Q, const T3DVector &V)
{
    const double X = Q.X, Y = Q.Y, Z = Q.Z, W = Q.W;
    return {V.X * (W * W + X * X - Y * Y - Z * Z) + 2 * V.Y * (X * Y - W * Z) + 2 * V.Z * (X * Z + W * Y),
            2 * V.X * (X * Y + W * Z) + V.Y * (W * W - X * X + Y * Y - Z * Z) + 2 * V.Z * (Y * Z - W * X),
            2 * V.X * (X * Z - W * Y) + 2 * V.Y * (Y * Z + W * X) + V.Z * (W * W - X * X - Y * Y + Z * Z)};
}

void QuaternionToAxisAngle(const TQuaternion &Q, double &Angle, T3DVector &Axis)
{
    // Rounding can leave W just beyond 1, where acos would return NaN.
    const double W = std::clamp(Q.W, -1.0, 1.0);
    const double L = std::sqrt(Q.X * Q.X + Q.Y * Q.Y + Q.Z * Q.Z);
    if (L != 0) {
        Angle = 2 * std::acos(W);
        Axis = VectorNormalize({Q.X / L, Q.Y / L, Q.Z / L});
    } else {
        Angle = 0;
        Axis = {0, 0, 1};
    }
}

// For a rotation with uniform scale, the inverse with unit columns is the transposed rotation,
// which is why the index pairs below look swapped. A quarter turn about Z has diagonal 0, 0, 1,
// giving W = Z = 0.7071 and X = Y = 0.
TQuaternion QuaternionFromMatrix(const T4DMatrix &M)
{
    const T4DMatrix N = MatrixRemoveScale(MatrixInvert(M));
    // Rounding can make a sum that should be 0 slightly negative; the max keeps the square root
    // real.
    const auto half = [](double v) { return std::sqrt(std::max(v, 0.0)) / 2; };
    TQuaternion Q;
    Q.W = half(1 + N[0] + N[5] + N[10]);
    Q.X = half(1 + N[0] - N[5] - N[10]);
    Q.Y = half(1 - N[0] + N[5] - N[10]);
    Q.Z = half(1 - N[0] - N[5] + N[10]);
    // The roots give magnitudes only. This difference equals 4 W X, so with W above zero its sign
    // is that of X; the next two tests do the same for Y and Z.
    if (N[9] - N[6] < 0)
        Q.X = -Q.X;
    if (N[2] - N[8] < 0)
        Q.Y = -Q.Y;
    if (N[4] - N[1] < 0)
        Q.Z = -Q.Z;
    return Q;
}

TQuaternion QuaternionFromAngles(double AX, double AY, double AZ)
{
    const double d = M_PI / 360.0; // degrees to half-angle radians
    const double cx = std::cos(AX * d), sx = std::sin(AX * d);
    const double cy = std::cos(AY * d), sy = std::sin(AY * d);
    const double cz = std::cos(AZ * d), sz = std::sin(AZ * d);
    // The product of the single-axis quaternions Y * Z * X multiplied out, so X acts first.
    TQuaternion Q;
    Q.W = cy * cz * cx - sy * sz * sx;
    Q.X = cy * cz * sx + sy * sz * cx;
    Q.Y = sy * cz * cx + cy * sz * sx;
    Q.Z = cy * sz * cx - sy * cz * sx;
    return Q;
}

void QuaternionToAngles(const TQuaternion &Q, double &AX, double &AY, double &AZ)
{
    const double sx = Q.X * Q.X, sy = Q.Y * Q.Y, sz = Q.Z * Q.Z, sw = Q.W * Q.W;
    const double U = sx + sy + sz + sw;
    const double T = Q.X * Q.Y + Q.Z * Q.W;
    // T / U is half the sine of AZ, so this branch begins at a sine of 0.998, about 86.4 degrees.
    // Near 90 degrees X and Y turn about the same axis and only their combination is known: AX is
    // set to 0 and AY carries it all.
    if (T > 0.499 * U) {
        AY = 2 * PolarAngle(Q.W, Q.X);
        AZ = M_PI / 2;
        AX = 0;
    } else if (T < -0.499 * U) {
        AY = -2 * PolarAngle(Q.W, Q.X);
        AZ = -M_PI / 2;
        AX = 0;
    } else {
        AY = PolarAngle(sw + sx - sy - sz, 2 * Q.W * Q.Y - 2 * Q.X * Q.Z);
        AZ = std::asin(2 * T / U);
        AX = PolarAngle(sw - sx + sy - sz, 2 * Q.W * Q.X - 2 * Q.Y * Q.Z);
    }
    const double k = 180.0 / M_PI;
    AX *= k;
    AY *= k;
    AZ *= k;
}
