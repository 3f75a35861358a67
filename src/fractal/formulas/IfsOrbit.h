#pragma once
// The inside/outside field of the folding IFS solids: the corner itself is the orbit's
// start; each step folds it and scales it away from the solid's corner; outside (1)
// once the orbit leaves the bail-out test, at the start or after any step, else inside
// (0). A point of the solid's limit set stays in it for ever; one a little off it
// leaves after about log(its distance) / log(Scale) steps, so the iterations set how
// far the surface lies from the limit set.
#include "Formula.h"

#include <cmath>

// Escapes(z) says whether the orbit has left; Step(z) is one step.
template <class TEscapes, class TStep>
double IfsField(const T3DVector &P, int Iterations, const TEscapes &Escapes, const TStep &Step)
{
    T3DVector z = P;
    if (Escapes(z))
        return 1.0;
    for (int i = 0; i < Iterations; ++i) {
        z = Step(z);
        if (Escapes(z))
            return 1.0;
    }
    return 0.0;
}

// Outside beyond the bail-out radius, for a field that tests the start as IfsField does.
inline TFormulaBounds BeyondRadius(double Radius)
{
    TFormulaBounds b;
    if (Radius >= 0) {
        b.OutsideFromSquared = Radius * Radius * 1.000001;
        b.OutsideToSquared = 1e300;
    }
    return b;
}

// The band of a step z <- Scale f(z) - Offset (Scale - 1) whose fold f keeps lengths
// (reflections, signs, orders, turns): |z'| - |Offset| >= Scale (|z| - |Offset|), so an
// orbit that starts farther than |Offset| + (Radius - |Offset|) / Scale^Iterations
// from the origin is past the bail-out radius after the last step at the latest.
inline TFormulaBounds IfsBand(double Radius, double Offset, double Scale, int Iterations)
{
    if (!(Scale > 1) || !(Radius > Offset))
        return BeyondRadius(Radius);
    const double from = Offset + (Radius - Offset) / std::pow(Scale, Iterations);
    return BeyondRadius(from * (1 + 1e-9) + 1e-12);
}
