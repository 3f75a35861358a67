// Amazing Surf: the Mandelbox's step with the box fold of x and y alone (z is never
// folded), from the corner itself and adding it. Inside/outside: outside once the
// orbit passes the bail-out radius.
#include "FormulaTable.h"
#include "OrbitSteps.h"

#include <algorithm>

namespace {
// Numbers: iterations, bailout, fold, min radius, scale.
T3DVector SurfStep(const T3DVector &Z, const T3DVector &C, const double *V)
{
    const double fold = V[2];
    T3DVector z{orbit::FoldComponent(Z.X, fold), orbit::FoldComponent(Z.Y, fold), Z.Z};
    z = orbit::SphereFold(z, V[3], 1);
    return VectorAdd(VectorScale(z, V[4]), C);
}

double Field(const T3DVector &P, const TFormulaValues &Values, const TCancelCheck *)
{
    const double *v = Values.Numbers.data();
    T3DVector z = P;
    for (int i = 0, n = int(v[0]); i < n; ++i) {
        z = SurfStep(z, P, v);
        if (orbit::Escaped(z, v[1]))
            return 1.0;
    }
    return 0.0;
}

// The fold moves x and y by at most 2 Fold each: |fold z| >= |z| - 2 sqrt 2 Fold. From
// radius 1 (and the min radius) on the sphere fold keeps the point, so the first step
// lands at least |Scale| (r - 2 sqrt 2 Fold) - r from the origin, past the bail-out
// radius for r beyond (Radius + 2 sqrt 2 Fold |Scale|) / (|Scale| - 1).
TFormulaBounds Bounds(const TFormulaValues &Values)
{
    const double *v = Values.Numbers.data();
    TFormulaBounds b;
    const double scale = std::fabs(v[4]), shift = 2 * std::sqrt(2.0) * v[2];
    if (int(v[0]) < 1 || !(scale > 1))
        return b;
    const double from = std::max({(v[1] + shift * scale) / (scale - 1), 1 + shift, v[3] + shift}) * 1.001;
    b.OutsideFromSquared = from * from;
    b.OutsideToSquared = 1e300;
    return b;
}

void Step(TOrbit &O, const double *V)
{
    O.Z = SurfStep(O.Z, O.Corner, V);
}
} // namespace

const TFormula &AmazingSurfFormula()
{
    static const TFormula f{
        .Name = "amazing-surf",
        .Caption = "Amazing Surf",
        .Description = "the Mandelbox's step with only x and y box-folded",
        .Params = {{"iterations", ptInt, 0, 1000, {4, 0, 0}, "steps of the orbit"},
                   {"bailout", ptReal, 0.01, 1000, {4, 0, 0}, "the radius past which the orbit has escaped"},
                   {"fold", ptReal, 0, 10, {1, 0, 0}, "where x and y are folded back"},
                   {"min-radius", ptReal, 0.001, 1, {0.5, 0, 0}, "the sphere fold's inner radius"},
                   {"scale", ptReal, -10, 10, {1.8, 0, 0}, "the factor of each step"}},
        .Min = {-3, -3, -0.75},
        .Max = {3, 3, 0.75},
        .Grid = 150,
        .Kind = fkInsideOutside,
        .Field = Field,
        .Bounds = Bounds,
        .Step = Step,
    };
    return f;
}
