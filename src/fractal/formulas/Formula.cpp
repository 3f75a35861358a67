/*
 * Treats a formula's parameter list as the layout of one flat row of numbers: fills it with start
 * values, finds a name's place in it and checks a row against it. Each walk goes through Params in
 * order with the same widths, so an index means the same number everywhere. For a hybrid, the
 * parts of its cycle carry rows laid out by their own formulas.
 */
#include "Formula.h"

#include "FormulaTable.h"

#include <cstdio>

namespace {
int Width(const TFormulaParam &P)
{
    return P.Type == ptVector ? 3 : 1;
}

std::string Text(double V)
{
    char s[32];
    std::snprintf(s, sizeof s, "%g", V);
    return s;
}

// What is wrong with Numbers as the parameters of F, or "".
std::string NumbersProblem(const TFormula &F, const std::vector<double> &Numbers)
{
    // Checked first, since the loop below indexes Numbers by the parameters' widths alone.
    if (int(Numbers.size()) != ParamNumbers(F))
        return F.Name + " takes " + std::to_string(ParamNumbers(F)) + " numbers, not " +
               std::to_string(Numbers.size());
    std::size_t i = 0;
    for (const TFormulaParam &p : F.Params)
        for (int k = 0; k < Width(p); ++k, ++i) {
            const double v = Numbers[i];
            // Written as a negated test so that a NaN, which fails both comparisons, is refused
            // too.
            if (!(v >= p.Min && v <= p.Max))
                return p.Name + " is " + Text(v) + ", not within " + Text(p.Min) + " to " + Text(p.Max);
            if (p.Type == ptInt && v != std::trunc(v))
                return p.Name + " is " + Text(v) + ", not a whole number";
        }
    return {};
}
} // namespace

int ParamNumbers(const TFormula &F)
{
    int n = 0;
    for (const TFormulaParam &p : F.Params)
        n += Width(p);
    return n;
}

int ParamOffset(const TFormula &F, const std::string &Name)
{
    int n = 0;
    for (const TFormulaParam &p : F.Params) {
        // With an int, a vector and a real in that order, the offsets are 0, 1 and 4.
        if (p.Name == Name)
            return n;
        n += Width(p);
    }
    return -1;
}

TFormulaValues StartValues(const TFormula &F)
{
    TFormulaValues v;
    for (const TFormulaParam &p : F.Params) {
        v.Numbers.push_back(p.Start.X);
        if (p.Type == ptVector) {
            v.Numbers.push_back(p.Start.Y);
            v.Numbers.push_back(p.Start.Z);
        }
    }
    for (const THybridStart &s : F.StartParts) {
        // A name not in the table leaves a null formula here, which ValuesProblem later refuses.
        // Empty numbers recurse into the part's own start values, so a start cycle must not lead
        // back to F that way.
        const TFormula *part = FindFormula(s.Formula);
        std::vector<double> numbers = s.Numbers;
        if (numbers.empty() && part)
            numbers = StartValues(*part).Numbers;
        v.Parts.push_back({part, s.Steps, numbers});
    }
    return v;
}

std::string ValuesProblem(const TFormula &F, const TFormulaValues &Values)
{
    if (std::string problem = NumbersProblem(F, Values.Numbers); !problem.empty())
        return problem;
    if (F.MaxParts == 0) {
        if (!Values.Parts.empty())
            return F.Name + " is no hybrid";
        return {};
    }
    if (Values.Parts.empty() || int(Values.Parts.size()) > F.MaxParts)
        return F.Name + " takes 1 to " + std::to_string(F.MaxParts) + " formulas, not " +
               std::to_string(Values.Parts.size());
    for (const THybridPart &part : Values.Parts) {
        // Comes before the other checks because they read through part.Formula.
        if (!part.Formula || !part.Formula->Step)
            return "a formula of " + F.Name + " has no step of its own";
        if (part.Steps < 1 || part.Steps > MaxHybridSteps)
            return part.Formula->Name + " takes " + std::to_string(part.Steps) + " steps, not 1 to " +
                   std::to_string(MaxHybridSteps);
        if (std::string problem = NumbersProblem(*part.Formula, part.Numbers); !problem.empty())
            return problem;
    }
    return {};
}
