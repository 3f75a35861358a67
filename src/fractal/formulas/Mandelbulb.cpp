// The Mandelbulb as the program has always built it: each step adds the point's power
// to the point itself, and the value is the orbit's length after the iterations (or
// where it passed sqrt 2). Its field is the fractal layer's, bit for bit.
#include "FormulaTable.h"
#include "FractalFields.h"
#include "OrbitSteps.h"

namespace {
TFractalParams FieldParams(const double *V)
{
    TFractalParams p;
    p.Power = int(V[0]);
    p.Iterations = int(V[1]);
    return p;
}

double Field(const T3DVector &P, const TFormulaValues &Values, const TCancelCheck *Stop)
{
    return MandelbulbField({P, 0}, FieldParams(Values.Numbers.data()), Stop);
}

void Rows(const T3DVector *Positions, double *Out, std::size_t Count, const TFormulaValues &Values,
          const TCancelCheck *Stop)
{
    MandelbulbFieldRow(Positions, Out, Count, FieldParams(Values.Numbers.data()), Stop);
}

TFormulaBounds Bounds(const TFormulaValues &Values)
{
    const TFractalParams p = FieldParams(Values.Numbers.data());
    TFormulaBounds b;
    MandelbulbOutsideBand(p.Power, b.OutsideFromSquared, b.OutsideToSquared);
    b.InsideSquared = MandelbulbInsideSquared(p.Power, p.Iterations);
    return b;
}

// In a hybrid the power map adds the corner, as the Mandelbrot set does.
void Step(TOrbit &O, const double *V)
{
    O.Z = VectorAdd(orbit::Power(O.Z, int(V[0])), O.Corner);
}
} // namespace

const TFormula &MandelbulbFormula()
{
    static const TFormula f{
        .Name = "mandelbulb",
        .Caption = "Mandelbulb",
        .Description = "the power map in spherical coordinates, each step adding the point before it",
        .Params = {{"power", ptInt, -64, 64, {8, 0, 0}, "the power of each step"},
                   {"iterations", ptInt, 0, 1000000, {2, 0, 0}, "steps of the orbit"}},
        .Min = {-1.2, -1.2, -1.2},
        .Max = {1.2, 1.2, 1.2},
        .Grid = 26,
        .Kind = fkContinuous,
        .Field = Field,
        .Bounds = Bounds,
        .Step = Step,
        .Rows = Rows,
    };
    return f;
}
