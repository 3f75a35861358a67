// The pseudo-Kleinian: a box fold at the box size (p <- 2 clamp(p) - p) and an inversion
// in the sphere of the sphere size for points inside it, with the derivative of the
// steps kept; then the distance of the folded point to the axis-aligned sheets its
// orbit lands near, over the derivative. Continuous: that distance over the surface's
// distance, so the surface lies that far from the limit set.
#include "FormulaTable.h"
#include "OrbitSteps.h"

#include <algorithm>

namespace {
// Numbers: iterations, box size (3), sphere size, thickness, distance.
double Field(const T3DVector &P, const TFormulaValues &Values, const TCancelCheck *)
{
    const double *v = Values.Numbers.data();
    const T3DVector box = orbit::Vector(v + 1);
    const double size = v[4], thickness = v[5], distance = v[6];
    T3DVector p = P;
    double derivative = 1;
    for (int i = 0, n = int(v[0]); i < n; ++i) {
        p = {2 * std::clamp(p.X, -box.X, box.X) - p.X, 2 * std::clamp(p.Y, -box.Y, box.Y) - p.Y,
             2 * std::clamp(p.Z, -box.Z, box.Z) - p.Z};
        const double k = std::max(size / orbit::LengthSquared(p), 1.0);
        p = VectorScale(p, k);
        derivative *= k;
    }
    const double rxy = std::sqrt(p.X * p.X + p.Y * p.Y);
    const double de = std::max(rxy - thickness, std::fabs(rxy * p.Z) / std::sqrt(orbit::LengthSquared(p)));
    return de / derivative / distance;
}
} // namespace

const TFormula &PseudoKleinianFormula()
{
    static const TFormula f{
        .Name = "pseudo-kleinian",
        .Caption = "Pseudo-Kleinian",
        .Description = "box folds and sphere inversions like a Kleinian group's, as a distance",
        .Params = {{"iterations", ptInt, 0, 100, {7, 0, 0}, "steps of the orbit"},
                   {"box-size", ptVector, 0.01, 10, {0.92436, 0.90756, 0.92436}, "where each step folds"},
                   {"sphere-size", ptReal, 0.01, 10, {1, 0, 0}, "the squared radius of the inverting sphere"},
                   {"thickness", ptReal, 0, 1, {0.01, 0, 0}, "the radius of the tubes about the z axis"},
                   {"distance", ptReal, 1e-6, 1, {0.02, 0, 0}, "how far the surface lies from the set"}},
        .Min = {-1.5, -1.5, -1.5},
        .Max = {1.5, 1.5, 1.5},
        .Grid = 150,
        .Kind = fkContinuous,
        .Field = Field,
    };
    return f;
}
