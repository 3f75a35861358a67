// A hybrid: the steps of up to four formulas of the table in a cycle, each taking its
// own count of steps in a row with its own parameter values, on one orbit that starts
// at the corner. Inside/outside: outside once the orbit passes the bail-out radius
// after any step, inside after the iterations (steps in all) without.
#include "FormulaTable.h"
#include "OrbitSteps.h"

namespace {
// Numbers: iterations, bailout.
double Field(const T3DVector &P, const TFormulaValues &Values, const TCancelCheck *)
{
    const double *v = Values.Numbers.data();
    const int iterations = int(v[0]);
    const double radius = v[1];
    const std::vector<THybridPart> &parts = Values.Parts;
    if (parts.empty())
        return 0.0;
    TOrbit o{P, P, 1};
    std::size_t part = 0;
    int taken = 0; // steps of the current part in a row
    for (int i = 0; i < iterations; ++i) {
        const THybridPart &p = parts[part];
        p.Formula->Step(o, p.Numbers.data());
        if (orbit::Escaped(o.Z, radius))
            return 1.0;
        if (++taken == p.Steps) {
            taken = 0;
            part = (part + 1) % parts.size();
        }
    }
    return 0.0;
}
} // namespace

const TFormula &HybridFormula()
{
    static const TFormula f{
        .Name = "hybrid",
        .Caption = "Hybrid",
        .Description = "up to four formulas taking turns on one orbit",
        .Params = {{"iterations", ptInt, 0, 1000, {8, 0, 0}, "steps of the orbit, of all formulas together"},
                   {"bailout", ptReal, 0.01, 1000, {4, 0, 0}, "the radius past which the orbit has escaped"}},
        .Min = {-2, -2, -2},
        .Max = {2, 2, 2},
        .Grid = 150,
        .Kind = fkInsideOutside,
        .Field = Field,
        .MaxParts = 4,
        // A Mandelbox of scale -1.5 and the power-8 bulb taking turns.
        .StartParts = {{"mandelbox", 1, {4, 4, 0.5, 1, -1.5}}, {"mandelbulb", 1}},
    };
    return f;
}
