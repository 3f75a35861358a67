// The Bristorbrot: (x, y, z) <- (x^2 - y^2 - z^2, y (2x - z), z (2x + y)) + c, from
// the corner and adding it. Continuous: the orbit's length where it passed the
// bail-out radius (or after the last step) over that radius.
#include "FormulaTable.h"
#include "OrbitSteps.h"

namespace {
T3DVector Square(const T3DVector &Z)
{
    return {Z.X * Z.X - Z.Y * Z.Y - Z.Z * Z.Z, Z.Y * (2 * Z.X - Z.Z), Z.Z * (2 * Z.X + Z.Y)};
}

// Numbers: iterations, bailout.
double Field(const T3DVector &P, const TFormulaValues &Values, const TCancelCheck *)
{
    const double *v = Values.Numbers.data();
    const double radius = v[1];
    T3DVector z = P;
    for (int i = 0, n = int(v[0]); i < n; ++i) {
        z = VectorAdd(Square(z), P);
        if (orbit::LengthSquared(z) > radius * radius)
            break;
    }
    return orbit::EscapeValue(z, radius);
}

void Step(TOrbit &O, const double *)
{
    O.Z = VectorAdd(Square(O.Z), O.Corner);
}
} // namespace

const TFormula &BristorbrotFormula()
{
    static const TFormula f{
        .Name = "bristorbrot",
        .Caption = "Bristorbrot",
        .Description = "a square of the triplex numbers whose x and y parts are the Mandelbrot set's",
        .Params = {{"iterations", ptInt, 0, 1000, {8, 0, 0}, "steps of the orbit"},
                   {"bailout", ptReal, 0.01, 1000, {2, 0, 0}, "the radius past which the orbit has escaped"}},
        .Min = {-2, -1.5, -1.5},
        .Max = {1, 1.5, 1.5},
        .Grid = 150,
        .Kind = fkContinuous,
        .Field = Field,
        .Step = Step,
    };
    return f;
}
