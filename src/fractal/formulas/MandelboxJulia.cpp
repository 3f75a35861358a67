// The Mandelbox in Julia mode: the box's folds and scale with a constant c in the
// place of the corner, from the corner itself. Inside/outside: 1 once the orbit passes
// the bail-out radius (or turns NaN), else 0.
#include "FormulaTable.h"
#include "OrbitSteps.h"

#include <algorithm>

namespace {
// Numbers: iterations, bailout, min radius, fixed radius, scale, c (3).
T3DVector BoxStep(const T3DVector &Z, const double *V)
{
    const T3DVector z = orbit::SphereFold(orbit::BoxFold(Z, 1), V[2], V[3]);
    return VectorAdd(VectorScale(z, V[4]), orbit::Vector(V + 5));
}

double Field(const T3DVector &P, const TFormulaValues &Values, const TCancelCheck *)
{
    const double *v = Values.Numbers.data();
    T3DVector z = P;
    for (int i = 0, n = int(v[0]); i < n; ++i) {
        z = BoxStep(z, v);
        if (orbit::Escaped(z, v[1]))
            return 1.0;
    }
    return 0.0;
}

// The box fold moves each component by at most 2, so |fold z| >= |z| - 2 sqrt 3; from
// the fixed radius on the sphere fold keeps the point, and the first step lands at
// least |Scale| (|z| - 2 sqrt 3) - |c| from the origin: past the bail-out radius
// beyond R0 = max((Radius + |c|) / |Scale|, Fixed, Min) + 2 sqrt 3 (and a margin).
TFormulaBounds Bounds(const TFormulaValues &Values)
{
    const double *v = Values.Numbers.data();
    TFormulaBounds b;
    const double scale = std::fabs(v[4]);
    if (int(v[0]) < 1 || !(scale > 0))
        return b;
    const double from =
        (std::max({(v[1] + VectorLength(orbit::Vector(v + 5))) / scale, v[3], v[2]}) + 2 * std::sqrt(3.0)) *
        1.001;
    b.OutsideFromSquared = from * from;
    b.OutsideToSquared = 1e300;
    return b;
}

void Step(TOrbit &O, const double *V)
{
    O.Z = BoxStep(O.Z, V);
}
} // namespace

const TFormula &MandelboxJuliaFormula()
{
    static const TFormula f{
        .Name = "mandelbox-julia",
        .Caption = "Mandelbox Julia",
        .Description = "the Mandelbox's folds and scale plus a constant c: its Julia set",
        .Params = {{"iterations", ptInt, 0, 1000, {5, 0, 0}, "steps of the orbit"},
                   {"bailout", ptReal, 0.01, 1000, {6, 0, 0}, "the radius past which the orbit has escaped"},
                   {"min-radius", ptReal, 0.001, 100, {0.5, 0, 0}, "the sphere fold's inner radius"},
                   {"fixed-radius", ptReal, 0.001, 100, {1, 0, 0}, "the sphere fold's outer radius"},
                   {"scale", ptReal, -10, 10, {-2.5, 0, 0}, "the factor of each step"},
                   {"julia-c", ptVector, -4, 4, {1.5, 1, 0.5}, "the constant added at each step"}},
        .Min = {-4, -4, -4},
        .Max = {4, 4, 4},
        .Grid = 150,
        .Kind = fkInsideOutside,
        .Field = Field,
        .Bounds = Bounds,
        .Step = Step,
    };
    return f;
}
