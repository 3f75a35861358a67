// The Sierpinski octahedron of the corners (+-1, 0, 0), (0, +-1, 0) and (0, 0, +-1):
// the orbit folded by the octahedron's symmetries (every component made positive and
// sorted, largest first) into the part of the corner (1, 0, 0), then scaled away from
// that corner. Inside/outside: outside once the orbit passes the bail-out radius, at
// the start or after any step.
#include "FormulaTable.h"
#include "IfsOrbit.h"
#include "OrbitSteps.h"

namespace {
// Numbers: iterations, scale, bailout, offset (3).
T3DVector OctaStep(const T3DVector &Z, const double *V)
{
    return orbit::ScaleAbout(orbit::SortedAbs(Z), V[1], orbit::Vector(V + 3));
}

double Field(const T3DVector &P, const TFormulaValues &Values, const TCancelCheck *)
{
    const double *v = Values.Numbers.data();
    return IfsField(
        P, int(v[0]), [r = v[2]](const T3DVector &Z) { return orbit::Escaped(Z, r); },
        [v](const T3DVector &Z) { return OctaStep(Z, v); });
}

TFormulaBounds Bounds(const TFormulaValues &Values)
{
    const double *v = Values.Numbers.data();
    return IfsBand(v[2], VectorLength(orbit::Vector(v + 3)), v[1], int(v[0]));
}

void Step(TOrbit &O, const double *V)
{
    O.Z = OctaStep(O.Z, V);
}
} // namespace

const TFormula &SierpinskiOctahedronFormula()
{
    static const TFormula f{
        .Name = "sierpinski-octahedron",
        .Caption = "Sierpinski Octahedron",
        .Description = "six half-size copies of the octahedron at its corners, again and again",
        .Params = {{"iterations", ptInt, 0, 100, {7, 0, 0}, "steps of the orbit"},
                   {"scale", ptReal, 1, 5, {2, 0, 0}, "the factor of each step (2: copies of half the size)"},
                   {"bailout", ptReal, 0.01, 1000, {2, 0, 0}, "the radius past which the orbit has escaped"},
                   {"offset", ptVector, -2, 2, {1, 0, 0}, "the corner each step scales away from"}},
        .Min = {-1.2, -1.2, -1.2},
        .Max = {1.2, 1.2, 1.2},
        .Grid = 150,
        .Kind = fkInsideOutside,
        .Field = Field,
        .Bounds = Bounds,
        .Step = Step,
    };
    return f;
}
