// A quaternion Julia set, q <- q^2 + c, cut by the space of its fourth coordinate w =
// the slice. Continuous: the orbit's length where it passed the bail-out radius (or
// after the last step) over that radius.
#include "EscapeBounds.h"
#include "FormulaTable.h"

namespace {
// Numbers: iterations, bailout, c (3), c's w, slice.
double Field(const T3DVector &P, const TFormulaValues &Values, const TCancelCheck *)
{
    const double *v = Values.Numbers.data();
    const double radius = v[1];
    double a = P.X, b = P.Y, c = P.Z, d = v[6];
    double r2 = a * a + b * b + c * c + d * d;
    for (int i = 0, n = int(v[0]); i < n; ++i) {
        // (a + bi + cj + dk)^2 = a^2 - b^2 - c^2 - d^2 + 2a (bi + cj + dk).
        const double a2 = a * a - b * b - c * c - d * d + v[2];
        b = 2 * a * b + v[3];
        c = 2 * a * c + v[4];
        d = 2 * a * d + v[5];
        a = a2;
        r2 = a * a + b * b + c * c + d * d;
        if (r2 > radius * radius)
            break;
    }
    return std::sqrt(r2) / radius;
}

// |q^2 + c| >= |q|^2 - |c|, and the corner's quaternion is at least as long as the
// corner.
TFormulaBounds Bounds(const TFormulaValues &Values)
{
    const double *v = Values.Numbers.data();
    const double c = std::sqrt(v[2] * v[2] + v[3] * v[3] + v[4] * v[4] + v[5] * v[5]);
    return EscapeBand(v[1], c, 2);
}
} // namespace

const TFormula &QuaternionJuliaFormula()
{
    static const TFormula f{
        .Name = "quaternion-julia",
        .Caption = "Quaternion Julia",
        .Description = "q <- q^2 + c in the quaternions, cut at a fourth coordinate of its own",
        .Params = {{"iterations", ptInt, 0, 1000, {10, 0, 0}, "steps of the orbit"},
                   {"bailout", ptReal, 0.01, 1000, {4, 0, 0}, "the radius past which the orbit has escaped"},
                   {"julia-c", ptVector, -4, 4, {-0.291, -0.399, 0.339}, "the constant's 1, i and j parts"},
                   {"julia-c-w", ptReal, -4, 4, {0.437, 0, 0}, "the constant's k part"},
                   {"slice", ptReal, -4, 4, {0, 0, 0}, "the fourth coordinate of the space cut out"}},
        .Min = {-1.5, -1.5, -1.5},
        .Max = {1.5, 1.5, 1.5},
        .Grid = 150,
        .Kind = fkContinuous,
        .Field = Field,
        .Bounds = Bounds,
    };
    return f;
}
