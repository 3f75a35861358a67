#include "FractalFields.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
// r to an integer power by repeated squaring; 0 gives 1, negative the reciprocal.
double IntPower(double Base, int Exponent)
{
    unsigned y = Exponent < 0 ? 0u - unsigned(Exponent) : unsigned(Exponent);
    double b = Base, result = 1.0;
    while (y > 0) {
        while (!(y & 1)) {
            y >>= 1;
            b *= b;
        }
        --y;
        result *= b;
    }
    return Exponent < 0 ? 1.0 / result : result;
}
} // namespace

namespace {
// The cosine and sine of N times an angle.
struct TTurn {
    double Cos, Sin;
};

// The cosine and sine of N times the angle of the unit vector (C, S): (C + iS)^|N| by
// repeated squaring, the sine negated for a negative N. Multiplying unit complex
// numbers gives the angle's multiple to a few units in the last place, at a fraction of
// the cost of an arc tangent and a sine and cosine.
TTurn UnitPower(double C, double S, int N)
{
    unsigned m = N < 0 ? 0u - unsigned(N) : unsigned(N);
    double rc = 1, rs = 0, bc = C, bs = S;
    while (m > 0) {
        if (m & 1) {
            const double c = rc * bc - rs * bs;
            rs = rc * bs + rs * bc;
            rc = c;
        }
        m >>= 1;
        if (m > 0) {
            const double c = bc * bc - bs * bs;
            bs = 2 * bc * bs;
            bc = c;
        }
    }
    return {rc, N < 0 ? -rs : rs};
}

// Lengths whose squares neither underflow nor overflow: their vector over its length is
// a unit vector to the last place. Others take the arc tangent.
bool Normable(double Length)
{
    return Length > 1e-150 && Length < 1e150;
}

// N times the angle of (X, Y) from the arc tangent, signed zeros and all.
TTurn AngleTurn(double Y, double X, int N)
{
    const double angle = std::atan2(Y, X);
    return {std::cos(N * angle), std::sin(N * angle)};
}

// The turn of (X, Y) about the z axis, N times: the angle's cosine and sine are X and Y
// over their length Rho, or the arc tangent's where that length is 0, tiny or huge.
TTurn TurnOf(double X, double Y, double Rho, int N)
{
    if (Normable(Rho))
        return UnitPower(X / Rho, Y / Rho, N);
    return AngleTurn(Y, X, N);
}
TTurn TurnOf(double X, double Y, int N)
{
    return TurnOf(X, Y, std::sqrt(X * X + Y * Y), N);
}

// The field of the corner at (X, Y, Z); FirstTurn gives TurnOf(X, Y, Power).
template <class TFirstTurn>
double BulbOrbit(double X, double Y, double Z, const TFractalParams &P, const TCancelCheck *Stop,
                 const TFirstTurn &FirstTurn)
{
    double zx = X, zy = Y, zz = Z;
    const int n = P.Power;
    for (int it = 0; it < P.Iterations; ++it) {
        if (Stop && it % FieldStopInterval == FieldStopInterval - 1 && (*Stop)())
            throw EOperationCancelled();
        const double r = std::sqrt(zx * zx + zy * zy + zz * zz);
        const double rhoXY = std::sqrt(zx * zx + zy * zy);
        const double rho = IntPower(r, n);
        // The polar angle from the z axis is that of (Z, length in XY) over R. Where R^N
        // overflows, the arc tangents' angles keep the signs of the infinities (an exact
        // zero times infinity would be NaN, which counts as inside).
        const bool multiply = Normable(r) && rho < INFINITY;
        const TTurn polar = multiply ? UnitPower(zz / r, rhoXY / r, n) : AngleTurn(rhoXY, zz, n);
        const TTurn turn = !multiply ? AngleTurn(zy, zx, n)
                           : it == 0 ? FirstTurn()
                                     : TurnOf(zx, zy, rhoXY, n);
        const double st = polar.Sin;
        zx = rho * st * turn.Cos + zx;
        zy = rho * st * turn.Sin + zy;
        zz = rho * polar.Cos + zz;
        if (zx * zx + zy * zy + zz * zz > 2.0)
            break;
    }
    return std::sqrt(zx * zx + zy * zy + zz * zz);
}
} // namespace

double MandelbulbField(const TCubeCorner &Corner, const TFractalParams &P, const TCancelCheck *Stop)
{
    const T3DVector &c = Corner.Position;
    return BulbOrbit(c.X, c.Y, c.Z, P, Stop, [&] { return TurnOf(c.X, c.Y, P.Power); });
}

void MandelbulbFieldRow(const T3DVector *Positions, double *Values, std::size_t Count,
                        const TFractalParams &P, const TCancelCheck *Stop)
{
    // Corners of one grid row differ in Z only: their first turn is made once. Equal
    // means the same bits (the angles of 0 and -0 differ).
    TTurn turn{0, 0};
    T3DVector turned{NAN, NAN, NAN};
    for (std::size_t i = 0; i < Count; ++i) {
        const T3DVector &c = Positions[i];
        const auto first = [&] {
            if (std::memcmp(&c.X, &turned.X, sizeof(double)) != 0 ||
                std::memcmp(&c.Y, &turned.Y, sizeof(double)) != 0) {
                turn = TurnOf(c.X, c.Y, P.Power);
                turned = c;
            }
            return turn;
        };
        Values[i] = BulbOrbit(c.X, c.Y, c.Z, P, Stop, first);
    }
}

bool MandelbulbOutsideBand(int Degree, double &FromSquared, double &ToSquared)
{
    if (Degree < 2)
        return false;
    // An orbit at T or beyond never comes back below it. r^n - r grows from 0 at r = 1
    // past T <= 2 at r = 3; the root of r^n - r = T by halving, then a margin far above
    // any rounding of the field's steps.
    const double n = Degree;
    const double T = std::max(1.0, std::pow(2.0, 1 / (n - 1)));
    double lo = 1, hi = 3;
    for (int i = 0; i < 100; ++i) {
        const double mid = (lo + hi) / 2;
        (std::pow(mid, n) - mid >= T ? hi : lo) = mid;
    }
    const double from = hi * 1.001, to = std::pow(1e300, 1 / n) / 2;
    if (!(from < to))
        return false;
    FromSquared = from * from;
    ToSquared = to * to;
    return true;
}

double MandelbulbInsideSquared(int Degree, int Iterations)
{
    if (Degree < 2)
        return 0;
    const double n = Degree;
    if (Iterations > 4096) {
        // r(k+1) = r(k) + r(k)^n stays below R(k), where R' = R^n and R(0) = r(0):
        // R(k)^(1-n) = r(0)^(1-n) - (n-1) k. R(Iterations) <= 0.99 from this start on.
        const double r = std::pow(std::pow(0.99, 1 - n) + (n - 1) * double(Iterations), -1 / (n - 1)) * 0.999;
        return r * r;
    }
    // The bound after every iteration, from a start radius; it grows with the radius.
    const auto staysBelow = [n, Iterations](double r) {
        for (int i = 0; i < Iterations && r <= 0.99; ++i)
            r += std::pow(r, n);
        return r <= 0.99;
    };
    double lo = 0, hi = 1;
    for (int i = 0; i < 100; ++i) {
        const double mid = (lo + hi) / 2;
        (staysBelow(mid) ? lo : hi) = mid;
    }
    const double r = lo * 0.999;
    return r * r;
}

void BoxFold(T3DVector &V)
{
    for (double *v : {&V.X, &V.Y, &V.Z}) {
        if (*v > 1)
            *v = 2 - *v;
        else if (*v < -1)
            *v = -2 - *v;
    }
}

void SphereFold(T3DVector &V, double Factor, const TFractalParams &P)
{
    const double r = VectorLength(V);
    if (r < P.MinRadius)
        V = VectorScale(V, Factor);
    else if (r < P.MaxRadius)
        V = VectorScale(V, P.MaxRadius * P.MaxRadius / (r * r));
}

double MandelboxField(const TCubeCorner &Corner, const TFractalParams &P, const TCancelCheck *Stop)
{
    const double factor = P.MaxRadius * P.MaxRadius / (P.MinRadius * P.MinRadius);
    const double escape = double(P.Escape);
    T3DVector Z{0, 0, 0};
    for (int it = 0; it < P.Iterations; ++it) {
        if (Stop && it % FieldStopInterval == FieldStopInterval - 1 && (*Stop)())
            throw EOperationCancelled();
        BoxFold(Z);
        SphereFold(Z, factor, P);
        Z = VectorScale(Z, P.Scale);
        Z = VectorAdd(Z, Corner.Position);
        if (!(VectorLength(Z) <= escape))
            return 1.0;
    }
    return 0.0;
}
