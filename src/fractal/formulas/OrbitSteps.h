#pragma once
// The small operations the formulas' iterations are made of, shared by their files:
// the power map of the bulbs, the folds of the boxes and of the IFS solids, the escape
// test and the escape-time value. Plain inline functions on T3DVector.
#include "Vectors.h"

#include <algorithm>
#include <cmath>

namespace orbit {
// z to the Nth power in spherical coordinates: the length to the Nth power, the polar
// angle from the z axis and the turn about it both times N.
inline T3DVector Power(const T3DVector &Z, int N)
{
    const double r = std::sqrt(Z.X * Z.X + Z.Y * Z.Y + Z.Z * Z.Z);
    const double theta = std::atan2(std::sqrt(Z.X * Z.X + Z.Y * Z.Y), Z.Z) * N;
    const double phi = std::atan2(Z.Y, Z.X) * N;
    const double rn = std::pow(r, N);
    return {rn * std::sin(theta) * std::cos(phi), rn * std::sin(theta) * std::sin(phi), rn * std::cos(theta)};
}

inline double LengthSquared(const T3DVector &Z)
{
    return Z.X * Z.X + Z.Y * Z.Y + Z.Z * Z.Z;
}

// A component folded back into -Limit..Limit at its ends.
inline double FoldComponent(double V, double Limit)
{
    if (V > Limit)
        return 2 * Limit - V;
    if (V < -Limit)
        return -2 * Limit - V;
    return V;
}

inline T3DVector BoxFold(const T3DVector &Z, double Limit)
{
    return {FoldComponent(Z.X, Limit), FoldComponent(Z.Y, Limit), FoldComponent(Z.Z, Limit)};
}

// Inside MinRadius scaled by (Fixed / Min)^2, between the radii inverted in the sphere of
// radius Fixed, outside as it is; Scale (when given) is multiplied by the same factor.
inline T3DVector SphereFold(const T3DVector &Z, double MinRadius, double FixedRadius, double *Scale = nullptr)
{
    const double r2 = LengthSquared(Z);
    double k = 1;
    if (r2 < MinRadius * MinRadius)
        k = FixedRadius * FixedRadius / (MinRadius * MinRadius);
    else if (r2 < FixedRadius * FixedRadius)
        k = FixedRadius * FixedRadius / r2;
    if (Scale)
        *Scale *= k;
    return VectorScale(Z, k);
}

// The octahedral fold: every component made positive, then sorted, largest first.
inline T3DVector SortedAbs(const T3DVector &Z)
{
    double a = std::fabs(Z.X), b = std::fabs(Z.Y), c = std::fabs(Z.Z);
    if (a < b)
        std::swap(a, b);
    if (a < c)
        std::swap(a, c);
    if (b < c)
        std::swap(b, c);
    return {a, b, c};
}

// Z scaled by Scale away from Offset: Scale Z - Offset (Scale - 1).
inline T3DVector ScaleAbout(const T3DVector &Z, double Scale, const T3DVector &Offset)
{
    return {Scale * Z.X - Offset.X * (Scale - 1), Scale * Z.Y - Offset.Y * (Scale - 1),
            Scale * Z.Z - Offset.Z * (Scale - 1)};
}

// Escaped: farther than Radius from the origin, or not a number.
inline bool Escaped(const T3DVector &Z, double Radius)
{
    return !(LengthSquared(Z) <= Radius * Radius);
}

// The value of an escape-time field: the orbit's length where it stopped over the
// bail-out radius, so that 1.0 is the surface.
inline double EscapeValue(const T3DVector &Z, double Radius)
{
    return std::sqrt(LengthSquared(Z)) / Radius;
}

inline T3DVector Vector(const double *Numbers)
{
    return {Numbers[0], Numbers[1], Numbers[2]};
}
} // namespace orbit
