/*
 * Keeps one state per formula and converts these states to and from build requests and parameter
 * settings. An entry is made from the formula's start values the first time it is read or edited;
 * the setters reach it through Edit, which itself relies on State to check the name. Request joins
 * a formula's state with the shared Surface options. Settings and SetSettings go through Request
 * and SetFromRequest, so values are packed and unpacked by name in one place.
 */
#include "FractalModel.h"

#include "FormulaTable.h"
#include "RequestBuild.h"

#include <algorithm>
#include <stdexcept>

namespace {
// Parts is left empty, which stands for a hybrid's start cycle.
TFormulaState StartState(const TFormula &F)
{
    TFormulaState s;
    s.Numbers = StartValues(F).Numbers;
    s.Min = F.Min;
    s.Max = F.Max;
    s.Grid = F.Grid;
    return s;
}
} // namespace

TKeepParts TSurfaceState::KeepParts() const
{
    return KeepPartsOf(Keep, KeepTriangles);
}

TFractalModel::TFractalModel() : PageFormula(FormulaTable().front()->Name) {}

const TFormulaState &TFractalModel::State(const std::string &Formula) const
{
    // Checked before the map is touched, so an unknown name throws and never gets an entry.
    const TFormula &f = FormulaNamed(Formula);
    auto at = FStates.find(Formula);
    // Reading may add the entry, hence the mutable map. A std::map keeps its elements in place, so
    // the reference stays valid when other formulas are added.
    if (at == FStates.end())
        at = FStates.emplace(Formula, StartState(f)).first;
    return at->second;
}

TFormulaState &TFractalModel::Edit(const std::string &Formula)
{
    // Called for its effect: it checks the name and makes the entry, so at() below finds it.
    State(Formula);
    return FStates.at(Formula);
}

void TFractalModel::SetState(const std::string &Formula, const TFormulaState &State)
{
    const TFormula &f = FormulaNamed(Formula);
    // Request reads Numbers by a running index without a bounds check, so the count must match: a
    // number and a vector need four.
    if (int(State.Numbers.size()) != ParamNumbers(f))
        throw std::invalid_argument(Formula + " takes " + std::to_string(ParamNumbers(f)) + " numbers");
    Edit(Formula) = State;
}

void TFractalModel::SetNumber(const std::string &Formula, int Index, double Value)
{
    TFormulaState &s = Edit(Formula);
    if (Index < 0 || Index >= int(s.Numbers.size()))
        throw std::invalid_argument(Formula + " has no number " + std::to_string(Index));
    s.Numbers[std::size_t(Index)] = Value;
}

void TFractalModel::SetMin(const std::string &Formula, const T3DVector &Min)
{
    Edit(Formula).Min = Min;
}

void TFractalModel::SetMax(const std::string &Formula, const T3DVector &Max)
{
    Edit(Formula).Max = Max;
}

void TFractalModel::SetGrid(const std::string &Formula, int Grid)
{
    Edit(Formula).Grid = Grid;
}

void TFractalModel::SetFromRequest(const TBuildRequest &R)
{
    const TFormula &f = FormulaNamed(R.Formula);
    // Starts from the start values, not the present state, so a parameter R does not name goes
    // back to its start value.
    TFormulaState s = StartState(f);
    // A later value of a name wins, as in a build; names the formula lacks are passed over.
    for (const TNamedValue &v : R.Values) {
        // The offset counts numbers, not parameters: after a vector at 0 the next parameter is at
        // 3.
        const int at = ParamOffset(f, v.Name);
        if (at < 0)
            continue;
        s.Numbers[std::size_t(at)] = v.Value.X;
        for (const TFormulaParam &p : f.Params)
            if (p.Name == v.Name && p.Type == ptVector) {
                s.Numbers[std::size_t(at) + 1] = v.Value.Y;
                s.Numbers[std::size_t(at) + 2] = v.Value.Z;
            }
    }
    s.Parts = R.Parts;
    s.Min = R.Min;
    s.Max = R.Max;
    s.Grid = R.Grid;
    Edit(R.Formula) = s;
}

TBuildRequest TFractalModel::Request(const std::string &Formula, int MaxGrid) const
{
    const TFormula &f = FormulaNamed(Formula);
    const TFormulaState &s = State(Formula);
    TBuildRequest r = StartRequest(f);
    // Walks Numbers in step with the parameters: a number then a vector read index 0, then 1, 2
    // and 3.
    std::size_t at = 0;
    for (const TFormulaParam &p : f.Params) {
        TNamedValue v{p.Name, {}};
        v.Value.X = s.Numbers[at++];
        if (p.Type == ptVector) {
            v.Value.Y = s.Numbers[at++];
            v.Value.Z = s.Numbers[at++];
        }
        r.Values.push_back(v);
    }
    r.Parts = s.Parts;
    r.Min = s.Min;
    r.Max = s.Max;
    // With MaxGrid 64 a grid of 200 becomes 64 and one of 40 stays 40; the stored state is not
    // changed.
    r.Grid = MaxGrid > 0 ? std::min(s.Grid, MaxGrid) : s.Grid;
    r.Reverse = Surface.Reverse;
    r.Closed = Surface.Closed;
    r.Keep = Surface.KeepParts();
    r.RefineSteps = Surface.BuildRefine();
    r.Base = Surface.Base;
    r.BaseAtLowestTenth = Surface.BaseAtLowestTenth;
    r.BaseHeight = Surface.BaseHeight;
    return r;
}

TFractalSettings TFractalModel::Settings() const
{
    TFractalSettings s;
    SetFractalRequest(s, Request("mandelbulb"));
    SetFractalRequest(s, Request("mandelbox"));
    s.Built = Built;
    // FindFormula is asked first because Request throws for a name the table lacks.
    if (!s.BuiltIsBulbOrBox() && FindFormula(Built))
        SetFractalRequest(s, Request(Built));
    s.Reverse = Surface.Reverse;
    s.Closed = Surface.Closed;
    s.Keep = Surface.Keep;
    s.KeepTriangles = Surface.KeepTriangles;
    // The switch and the steps are kept apart: with Refine off and 3 steps, Request gives 0 but
    // the settings still remember 3.
    s.Refine = Surface.Refine;
    s.RefineSteps = Surface.RefineSteps;
    s.Base = Surface.Base;
    s.BaseAtLowestTenth = Surface.BaseAtLowestTenth;
    s.BaseHeight = Surface.BaseHeight;
    return s;
}

void TFractalModel::SetSettings(const TFractalSettings &S)
{
    TFractalSettings one = S;
    // FractalRequest is asked once per name through a copy, so S keeps its own Built for the steps
    // below.
    for (const char *name : {"mandelbulb", "mandelbox"}) {
        one.Built = name;
        SetFromRequest(FractalRequest(one));
    }
    if (!S.BuiltIsBulbOrBox()) {
        // Comes before PageFormula is set: a name the table lacks throws here and never becomes
        // the page's formula.
        SetFromRequest(FractalRequest(S));
        PageFormula = S.Built;
    }
    Built = S.Built;
    Surface.Reverse = S.Reverse;
    Surface.Closed = S.Closed;
    Surface.Keep = S.Keep;
    Surface.KeepTriangles = S.KeepTriangles;
    Surface.Refine = S.Refine;
    Surface.RefineSteps = S.RefineSteps;
    Surface.Base = S.Base;
    Surface.BaseAtLowestTenth = S.BaseAtLowestTenth;
    Surface.BaseHeight = S.BaseHeight;
}
