// The Mandelbox as the program has always built it: from the origin, box fold at 1,
// sphere fold, scale, add the corner; outside once the orbit passes the escape radius.
// Its field is the fractal layer's, bit for bit.
#include "FormulaTable.h"
#include "FractalFields.h"
#include "MandelboxBlocks.h"
#include "MandelboxLanes.h"
#include "OrbitSteps.h"

namespace {
TFractalParams FieldParams(const double *V)
{
    TFractalParams p;
    p.Iterations = int(V[0]);
    p.Escape = int(V[1]);
    p.MinRadius = V[2];
    p.MaxRadius = V[3];
    p.Scale = V[4];
    return p;
}

double Field(const T3DVector &P, const TFormulaValues &Values, const TCancelCheck *Stop)
{
    return MandelboxField({P, 0}, FieldParams(Values.Numbers.data()), Stop);
}

// Four corners side by side in the vector units.
void Rows(const T3DVector *Positions, double *Out, std::size_t Count, const TFormulaValues &Values,
          const TCancelCheck *Stop)
{
    MandelboxFieldLanes(Positions, Out, Count, FieldParams(Values.Numbers.data()), Stop);
}

// Blocks of corners proven all outside or all inside by bounds on their orbits.
double Blocks(const T3DVector &Lo, const T3DVector &Hi, const TFormulaValues &Values,
              const TCancelCheck *Stop)
{
    return MandelboxBoxValue(Lo, Hi, FieldParams(Values.Numbers.data()), Stop);
}

// The first step takes the orbit from the origin to the corner itself (the folds keep
// the origin, or make it NaN, which counts as escaped): a corner beyond the escape
// radius is outside whatever the folds.
TFormulaBounds Bounds(const TFormulaValues &Values)
{
    const TFractalParams p = FieldParams(Values.Numbers.data());
    TFormulaBounds b;
    if (p.Iterations >= 1 && p.Escape >= 0) {
        b.OutsideFromSquared = double(p.Escape) * p.Escape;
        b.OutsideToSquared = INFINITY;
    }
    return b;
}

void Step(TOrbit &O, const double *V)
{
    const T3DVector z = orbit::SphereFold(orbit::BoxFold(O.Z, 1), V[2], V[3]);
    O.Z = VectorAdd(VectorScale(z, V[4]), O.Corner);
}
} // namespace

const TFormula &MandelboxFormula()
{
    static const TFormula f{
        .Name = "mandelbox",
        .Caption = "Mandelbox",
        .Description = "box fold, sphere fold, scale and the corner added, from the origin",
        .Params = {{"iterations", ptInt, 0, 1000000, {4, 0, 0}, "steps of the orbit"},
                   {"escape", ptInt, 0, 1000000, {4, 0, 0}, "the radius past which the orbit has escaped"},
                   {"min-radius", ptReal, 0, 100, {0.5, 0, 0}, "the sphere fold's inner radius"},
                   {"max-radius", ptReal, 0, 100, {1, 0, 0}, "the sphere fold's outer (fixed) radius"},
                   {"scale", ptReal, -100, 100, {2, 0, 0}, "the factor of each step"}},
        .Min = {-3, -3, -3},
        .Max = {3, 3, 3},
        .Grid = 50,
        .Kind = fkInsideOutside,
        .Field = Field,
        .Bounds = Bounds,
        .Blocks = Blocks,
        .Step = Step,
        .Rows = Rows,
        .KeepsPartialSurface = true,
    };
    return f;
}
