/*
 * Checks the matrix and quaternion routines against each other and against turns worked out by
 * hand. Matrices are stored by columns as in OpenGL, with the axes at 0, 4 and 8 and the
 * translation at 12. Most expected values come from RotationY and Translation, so a change to the
 * storage order would upset nearly every test here.
 */
#include "Matrices.h"
#include "TestKit.h"

#include <cmath>

namespace {
using testkit::Translation;

// Rotation of Angle degrees about the Y axis, as OpenGL's glRotate would build it.
T4DMatrix RotationY(double Angle)
{
    const double a = Angle * M_PI / 180;
    T4DMatrix m = IdentityMatrix;
    m[0] = std::cos(a);
    m[2] = -std::sin(a);
    m[8] = std::sin(a);
    m[10] = std::cos(a);
    return m;
}

// Compares signs too: q and -q are the same turn but fail here, so the routines must return the
// expected one of the two.
void ExpectQuatNear(const TQuaternion &a, const TQuaternion &b)
{
    EXPECT_NEAR(a.X, b.X, 1e-12);
    EXPECT_NEAR(a.Y, b.Y, 1e-12);
    EXPECT_NEAR(a.Z, b.Z, 1e-12);
    EXPECT_NEAR(a.W, b.W, 1e-12);
}

TEST(Matrices, TransposeAndInvert)
{
    T4DMatrix m;
    // Sixteen different values, so any entry put in the wrong place shows.
    for (int i = 0; i < 16; ++i)
        m[i] = i * i + 1;
    EXPECT_EQ(MatrixTranspose(MatrixTranspose(m)), m);
    EXPECT_EQ(MatrixInvert(IdentityMatrix), IdentityMatrix);

    T4DMatrix a = MatrixMultiply(RotationY(30), Translation(1, 2, 3));
    a[5] = 2; // some scale too
    const T4DMatrix p = MatrixMultiply(a, MatrixInvert(a));
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(p[i], IdentityMatrix[i], 1e-12) << i;
}

TEST(Matrices, SingularMatrixRaisesTheInvertError)
{
    T4DMatrix m = IdentityMatrix;
    // A zero X axis makes the determinant 0, so no inverse exists.
    m[0] = 0;
    try {
        MatrixInvert(m);
        FAIL() << "no exception";
    } catch (const std::exception &e) {
        EXPECT_STREQ(e.what(), "Invert Error: Singular Matrix");
    }
    EXPECT_THROW(QuaternionFromMatrix(m), EInvertError);
}

TEST(Matrices, Points)
{
    EXPECT_EQ(MatrixTransformPoint(Translation(1, 2, 3), {0, 0, 0}), (T3DVector{1, 2, 3}));
    EXPECT_EQ(MatrixTranslation(Translation(1, 2, 3)), (T3DVector{1, 2, 3}));
    EXPECT_EQ(MatrixWithoutTranslation(Translation(1, 2, 3)), IdentityMatrix);
}

TEST(Matrices, ScaleRemovalAndAxes)
{
    T4DMatrix m = RotationY(40);
    for (int i = 0; i < 3; ++i) {
        // Each axis gets its own factor, so a mix-up between rows and columns would give wrong
        // scales.
        m[i] *= 2;
        m[4 + i] *= 3;
        m[8 + i] *= 4;
    }
    EXPECT_VEC_NEAR(MatrixScaleOf(m), (T3DVector{2, 3, 4}), 1e-12);
    const T4DMatrix r = MatrixRemoveScale(m), ref = RotationY(40);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(r[i], ref[i], 1e-12);
    // The axes come back at unit length: (0, 0, 3) fills the second column as (0, 0, 1), and (0,
    // -5, 0) the third as (0, -1, 0).
    const T4DMatrix f = MatrixFromAxes({2, 0, 0}, {0, 0, 3}, {0, -5, 0});
    EXPECT_EQ(f[0], 1);
    EXPECT_EQ(f[6], 1);
    EXPECT_EQ(f[9], -1);
    EXPECT_EQ(f[15], 1);
}

TEST(Quaternions, FromAnglesTurnsVectors)
{
    const TQuaternion q = QuaternionFromAngles(0, 90, 0);
    ExpectQuatNear(q, {0, std::sin(M_PI / 4), 0, std::cos(M_PI / 4)});
    EXPECT_VEC_NEAR(QuaternionRotateVector(q, {1, 0, 0}), (T3DVector{0, 0, -1}), 1e-15);
    // X first, then Z, then Y.
    const TQuaternion composed = QuaternionMultiply(
        QuaternionFromAngles(0, 20, 0),
        QuaternionMultiply(QuaternionFromAngles(0, 0, 30), QuaternionFromAngles(10, 0, 0)));
    ExpectQuatNear(QuaternionFromAngles(10, 20, 30), composed);
}

TEST(Quaternions, AnglesRoundTrip)
{
    // Z is the middle of the three turns, so it stays within 90 degrees either way; beyond that
    // another set of angles describes the same turn.
    struct Case {
        double X, Y, Z;
    } cases[] = {{10, 20, 30}, {-45, 170, 5}, {0, 0, 0}, {89, -179, -60}};
    for (const Case &c : cases) {
        double x, y, z;
        QuaternionToAngles(QuaternionFromAngles(c.X, c.Y, c.Z), x, y, z);
        SCOPED_TRACE(testing::Message() << c.X << " " << c.Y << " " << c.Z);
        EXPECT_NEAR(x, c.X, 1e-9);
        EXPECT_NEAR(y, c.Y, 1e-9);
        EXPECT_NEAR(z, c.Z, 1e-9);
    }
}

TEST(Quaternions, AxisAngleClampsW)
{
    double angle;
    T3DVector axis;
    QuaternionToAxisAngle(IdentityQuaternion, angle, axis);
    EXPECT_EQ(angle, 0);
    EXPECT_EQ(axis, (T3DVector{0, 0, 1}));
    // W slightly above 1 would make the arc cosine NaN; clamped, it gives angle 0. The tiny X part
    // still supplies a unit axis.
    QuaternionToAxisAngle({1e-6, 0, 0, 1.0000000001}, angle, axis);
    EXPECT_EQ(angle, 0);
    EXPECT_EQ(axis, (T3DVector{1, 0, 0}));
}

TEST(Quaternions, FromMatrixIgnoresScaleAndMatchesTheRotation)
{
    T4DMatrix scaled = RotationY(50);
    for (int i : {0, 1, 2, 4, 5, 6, 8, 9, 10})
        scaled[i] *= 2;
    const TQuaternion a = QuaternionFromMatrix(RotationY(50));
    ExpectQuatNear(QuaternionFromMatrix(scaled), a);
    EXPECT_VEC_NEAR(QuaternionRotateVector(a, {1, 0, 0}), MatrixTransformPoint(RotationY(50), {1, 0, 0}),
                    1e-12);
    // A quaternion times its conjugate is the identity only at unit length, so this also checks
    // the length QuaternionFromAngles gives.
    const TQuaternion u = QuaternionFromAngles(13, -70, 22);
    ExpectQuatNear(QuaternionMultiply(u, QuaternionConjugate(u)), IdentityQuaternion);
}
} // namespace
