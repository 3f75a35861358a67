#pragma once
// The outside band of escape-time formulas whose step is z <- p(z) + c with
// |p(z)| = |z|^Power, from the corner itself.
#include "Formula.h"

#include <algorithm>
#include <cmath>

// From a length R0 = max(Radius, (Radius + C)^(1/Power)) on (C the constant's length,
// and a margin for rounding), the first step takes the orbit past Radius: |p(z) + c| >=
// R0^Power - C > Radius, and a corner with no steps has its own length over Radius. The
// band ends where the Power-th power nears overflow (an infinite length times a zero
// sine would be NaN, which counts as inside).
inline TFormulaBounds EscapeBand(double Radius, double C, int Power)
{
    TFormulaBounds b;
    if (!(Radius > 0) || !(C >= 0) || Power < 2)
        return b;
    const double from = std::max(Radius, std::pow(Radius + C, 1.0 / Power)) * 1.001;
    const double to = std::pow(1e300, 1.0 / Power) / 2;
    if (from < to) {
        b.OutsideFromSquared = from * from;
        b.OutsideToSquared = to * to;
    }
    return b;
}
