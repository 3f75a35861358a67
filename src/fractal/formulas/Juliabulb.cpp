// The Juliabulb: the Mandelbulb's power map with a constant c in the place of the
// corner, from the corner itself. Continuous: the orbit's length where it passed the
// bail-out radius (or after the last step) over that radius.
#include "EscapeBounds.h"
#include "FormulaTable.h"
#include "OrbitSteps.h"

namespace {
// Numbers: power, iterations, bailout, c (3).
double Field(const T3DVector &P, const TFormulaValues &Values, const TCancelCheck *)
{
    const double *v = Values.Numbers.data();
    const int power = int(v[0]), iterations = int(v[1]);
    const double radius = v[2];
    const T3DVector c = orbit::Vector(v + 3);
    T3DVector z = P;
    for (int i = 0; i < iterations; ++i) {
        z = VectorAdd(orbit::Power(z, power), c);
        if (orbit::LengthSquared(z) > radius * radius)
            break;
    }
    return orbit::EscapeValue(z, radius);
}

TFormulaBounds Bounds(const TFormulaValues &Values)
{
    const double *v = Values.Numbers.data();
    return EscapeBand(v[2], VectorLength(orbit::Vector(v + 3)), int(v[0]));
}

void Step(TOrbit &O, const double *V)
{
    O.Z = VectorAdd(orbit::Power(O.Z, int(V[0])), orbit::Vector(V + 3));
}
} // namespace

const TFormula &JuliabulbFormula()
{
    static const TFormula f{
        .Name = "juliabulb",
        .Caption = "Juliabulb",
        .Description = "the Mandelbulb's power map plus a constant c: its Julia set",
        .Params = {{"power", ptInt, 2, 32, {8, 0, 0}, "the power of each step"},
                   {"iterations", ptInt, 0, 1000, {6, 0, 0}, "steps of the orbit"},
                   {"bailout", ptReal, 0.01, 1000, {2, 0, 0}, "the radius past which the orbit has escaped"},
                   {"julia-c", ptVector, -4, 4, {0.45, 0.50, 0.0}, "the constant added at each step"}},
        .Min = {-1.5, -1.5, -1.5},
        .Max = {1.5, 1.5, 1.5},
        .Grid = 150,
        .Kind = fkContinuous,
        .Field = Field,
        .Bounds = Bounds,
        .Step = Step,
    };
    return f;
}
