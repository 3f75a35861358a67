// The Menger sponge in its fold form: the orbit folded into the cube's corner (every
// component made positive and sorted, largest first), scaled by 3 away from the corner
// (1, 1, 1), the smallest component folded back across the middle. Inside/outside:
// outside once the orbit leaves the cube [-1, 1]^3, at the start or after any step, so
// that the inside is the sponge after as many steps as the iterations.
#include "FormulaTable.h"
#include "IfsOrbit.h"
#include "OrbitSteps.h"

namespace {
// Numbers: iterations, scale, offset (3).
T3DVector MengerStep(const T3DVector &Z, const double *V)
{
    const double s = V[1];
    const T3DVector o = orbit::Vector(V + 2);
    const T3DVector f = orbit::SortedAbs(Z);
    T3DVector z{s * f.X - o.X * (s - 1), s * f.Y - o.Y * (s - 1), s * f.Z};
    if (z.Z > 0.5 * o.Z * (s - 1))
        z.Z -= o.Z * (s - 1);
    return z;
}

bool OutsideCube(const T3DVector &Z)
{
    return !(std::fabs(Z.X) <= 1 && std::fabs(Z.Y) <= 1 && std::fabs(Z.Z) <= 1);
}

double Field(const T3DVector &P, const TFormulaValues &Values, const TCancelCheck *)
{
    const double *v = Values.Numbers.data();
    return IfsField(P, int(v[0]), OutsideCube, [v](const T3DVector &Z) { return MengerStep(Z, v); });
}

// Outside the cube's circumscribed ball the start is outside the cube.
TFormulaBounds Bounds(const TFormulaValues &)
{
    return BeyondRadius(std::sqrt(3.0));
}

void Step(TOrbit &O, const double *V)
{
    O.Z = MengerStep(O.Z, V);
}
} // namespace

const TFormula &MengerSpongeFormula()
{
    static const TFormula f{
        .Name = "menger",
        .Caption = "Menger Sponge",
        .Description = "the cube with the middle of every face and the centre taken out, again and again",
        .Params = {{"iterations", ptInt, 0, 20, {3, 0, 0}, "the sponge's levels"},
                   {"scale", ptReal, 1, 5, {3, 0, 0}, "the factor of each step (3: the cube in thirds)"},
                   {"offset", ptVector, 0, 1, {1, 1, 1}, "the corner each step scales away from"}},
        .Min = {-1.1, -1.1, -1.1},
        .Max = {1.1, 1.1, 1.1},
        .Grid = 150,
        .Kind = fkInsideOutside,
        .Field = Field,
        .Bounds = Bounds,
        .Step = Step,
    };
    return f;
}
