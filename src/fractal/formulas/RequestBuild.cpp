/*
 * Turns a request into a surface in two stages: a check that touches no mesh, and a build that
 * starts only when the check returned an empty text. The check runs the same value lookup as the
 * build and turns its std::invalid_argument into text, so both accept the same values. The request
 * is then copied into a surface job, which goes either to the sink or into the mesh.
 */
#include "RequestBuild.h"

#include "FormulaMesh.h"
#include "FormulaTable.h"

#include <cstdio>
#include <stdexcept>

TBuildRequest StartRequest(const TFormula &F)
{
    // The start numbers are not copied: RequestValues lays them under the named values anyway.
    TBuildRequest r;
    r.Formula = F.Name;
    r.Min = F.Min;
    r.Max = F.Max;
    r.Grid = F.Grid;
    return r;
}

namespace {
// Values over F's start numbers.
std::vector<double> NamedNumbers(const TFormula &F, const std::vector<TNamedValue> &Values)
{
    std::vector<double> numbers = StartValues(F).Numbers;
    // Values are applied in order, so a name given twice keeps its last value.
    for (const TNamedValue &v : Values) {
        const int at = ParamOffset(F, v.Name);
        if (at < 0)
            throw std::invalid_argument(F.Name + " has no parameter " + v.Name);
        numbers[std::size_t(at)] = v.Value.X;
        // Only a vector owns the two numbers after its offset. For the quaternion Julia, julia-c
        // fills 2, 3 and 4, while Y and Z of bailout (offset 1) would overwrite julia-c.
        for (const TFormulaParam &p : F.Params)
            if (p.Name == v.Name && p.Type == ptVector) {
                numbers[std::size_t(at) + 1] = v.Value.Y;
                numbers[std::size_t(at) + 2] = v.Value.Z;
            }
    }
    return numbers;
}

std::string Text(double V)
{
    char s[32];
    std::snprintf(s, sizeof s, "%g", V);
    return s;
}
} // namespace

const TFormula &RequestFormula(const TBuildRequest &R)
{
    return FormulaNamed(R.Formula);
}

TFormulaValues RequestValues(const TBuildRequest &R)
{
    const TFormula &f = FormulaNamed(R.Formula);
    TFormulaValues values = StartValues(f);
    values.Numbers = NamedNumbers(f, R.Values);
    if (!R.Parts.empty()) {
        if (f.MaxParts == 0)
            throw std::invalid_argument(f.Name + " is no hybrid: it takes no parts");
        values.Parts.clear();
        for (const TRequestPart &p : R.Parts) {
            const TFormula &part = FormulaNamed(p.Formula);
            // The part holds a pointer to the table's formula, not a copy, so that formula must
            // outlive the values.
            values.Parts.push_back({&part, p.Steps, NamedNumbers(part, p.Values)});
        }
    }
    if (std::string problem = ValuesProblem(f, values); !problem.empty())
        throw std::invalid_argument(problem);
    return values;
}

std::string RequestProblem(const TBuildRequest &R)
{
    try {
        // Run only for its exceptions. Anything but std::invalid_argument, such as std::bad_alloc,
        // passes through to the caller.
        RequestValues(R);
    } catch (const std::invalid_argument &e) {
        return e.what();
    }
    if (std::string problem = RangeProblem(R.Min, R.Max); !problem.empty())
        return problem;
    const int most = R.Streamed() ? MaxStreamedGridSize : MaxGridSize;
    if (R.Grid < MinGridSize || R.Grid > most)
        return "the grid (" + std::to_string(R.Grid) + ") is not within " + std::to_string(MinGridSize) +
               " to " + std::to_string(most);
    if (R.RefineSteps != 0 && (R.RefineSteps < MinRefineSteps || R.RefineSteps > MaxRefineSteps))
        return "the refine steps (" + std::to_string(R.RefineSteps) + ") are not within " +
               std::to_string(MinRefineSteps) + " to " + std::to_string(MaxRefineSteps);
    if (R.Base && !R.BaseAtLowestTenth)
        if (std::string problem = BaseHeightProblem(R.BaseHeight, R.Min, R.Max); !problem.empty())
            return problem;
    // A closed surface has two slices more: grid 150 gives 152. The range is half-open and a
    // negative EndSlice means up to the last, so 0 to 152 is the whole.
    const int slices = R.Grid + (R.Closed ? 2 : 0);
    const int end = R.EndSlice < 0 ? slices : R.EndSlice;
    if (R.FirstSlice < 0 || end > slices || R.FirstSlice >= end)
        return "the slices " + Text(R.FirstSlice) + " to " + Text(end) + " are not a range within 0 to " +
               Text(slices);
    if (!R.Streamed() && (R.FirstSlice != 0 || end != slices))
        return "a range of slices is only streamed";
    if (R.Streamed() && !R.Keep.KeepsAll())
        return "the parts kept need the whole mesh: a streamed build keeps every part";
    return {};
}

TBuildResult BuildRequested(const TBuildRequest &R, TGLMesh &Mesh, const TBuildReport &Report)
{
    if (std::string problem = RequestProblem(R); !problem.empty())
        throw std::invalid_argument(problem);
    const TFormula &f = RequestFormula(R);
    const TFormulaValues values = RequestValues(R);
    // Declared before the job, so it outlives the job that is given its stop pointer.
    const TSharedBuildReport shared(Report);
    const TCancelCheck *stop = shared.FieldStop();

    TSurfaceJob job;
    TGridSurfaceParams &g = job.Grid;
    g.Min = R.Min;
    g.Max = R.Max;
    g.GridSize = R.Grid;
    g.Reverse = R.Reverse;
    g.Threads = R.Threads;
    g.Closed = R.Closed;
    g.RefineSteps = R.RefineSteps;
    g.Cut = R.Base;
    g.CutZ = R.BaseHeight;
    g.FirstSlice = R.FirstSlice;
    g.EndSlice = R.EndSlice;
    SetFormulaField(job, f, values, R.UseBounds, stop);
    job.BaseAtLowestTenth = R.BaseAtLowestTenth;

    TBuildResult result;
    if (R.Streamed()) {
        TSurfaceSink counted = R.Sink;
        // The count grows only after the caller's sink has returned, so a batch whose call throws
        // is not counted.
        counted.Triangles = [&](const T3DVector *Corners, std::size_t Count) {
            R.Sink.Triangles(Corners, Count);
            result.Triangles += std::int64_t(Count);
        };
        if (!counted.SliceEnd)
            counted.SliceEnd = [] {};
        result.Evaluations = StreamSurface(job, counted, shared.Report());
        return result;
    }
    result.Evaluations = BuildSurface(Mesh, job, shared.Report());
    // Counted before KeepParts, so this is the number built, not the number kept.
    result.Triangles = Mesh.TriangleCount();
    if (!R.Keep.KeepsAll()) {
        try {
            result.Parts = KeepParts(Mesh, R.Keep, shared.Report().Cancelled);
        } catch (...) {
            // A failed or cancelled KeepParts must not leave a partly filtered mesh behind.
            Mesh.Clear();
            throw;
        }
        result.PartsKept = true;
    }
    return result;
}
