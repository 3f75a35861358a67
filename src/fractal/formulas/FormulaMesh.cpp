/*
 * Turns a table formula into a surface job and runs it. BuildFormulaMesh checks the request,
 * copies the caller's box and options into the job's grid, has SetFormulaField add what comes from
 * the formula, and hands the job to BuildSurface. The job's callbacks refer to the caller's values
 * and to the shared report's cancel check, so both must last until BuildSurface returns.
 */
#include "FormulaMesh.h"

#include <cassert>
#include <stdexcept>

void SetFormulaField(TSurfaceJob &Job, const TFormula &F, const TFormulaValues &Values, bool UseBounds,
                     const TCancelCheck *Stop)
{
    TGridSurfaceParams &g = Job.Grid;
    g.InsideOutside = F.Kind == fkInsideOutside;
    // With UseBounds off, or no Bounds in F, the job keeps the band it came with; nothing is
    // cleared here.
    if (UseBounds && F.Bounds) {
        const TFormulaBounds b = F.Bounds(Values);
        g.OutsideFromSquared = b.OutsideFromSquared;
        g.OutsideToSquared = b.OutsideToSquared;
        g.InsideSquared = b.InsideSquared;
    }
    if (UseBounds && F.Blocks) {
        // The lambda holds its own copy of F's function, so only Values and Stop are tied to the
        // job's lifetime.
        const TFormulaBlockValue blocks = F.Blocks;
        g.BoxValue = [blocks, &Values, Stop](const T3DVector &Lo, const T3DVector &Hi) {
            return blocks(Lo, Hi, Values, Stop);
        };
    }
    // Not subject to UseBounds: rows evaluate corners, they do not skip them.
    if (F.Rows) {
        const TFormulaRows rows = F.Rows;
        g.Rows = [rows, &Values, Stop](const T3DVector *Positions, double *Out, std::size_t Count) {
            rows(Positions, Out, Count, Values, Stop);
        };
    }
    const TFormulaField field = F.Field;
    Job.Field = [field, &Values, Stop](const TCubeCorner &C) { return field(C.Position, Values, Stop); };
    Job.KeepsPartialSurface = F.KeepsPartialSurface;
    Job.Caption = "Building " + F.Caption;
}

TFormulaGrid FormulaStartGrid(const TFormula &F)
{
    TFormulaGrid g;
    g.Min = F.Min;
    g.Max = F.Max;
    g.Grid = F.Grid;
    return g;
}

namespace {
void CheckRequest(const TFormula &F, const TFormulaValues &Values, const TFormulaGrid &Grid)
{
    // An empty string means no problem; the first check that fails decides the message.
    if (std::string problem = ValuesProblem(F, Values); !problem.empty())
        throw std::invalid_argument(problem);
    if (std::string problem = RangeProblem(Grid.Min, Grid.Max); !problem.empty())
        throw std::invalid_argument(problem);
    if (Grid.Grid < MinGridSize || Grid.Grid > MaxGridSize)
        throw std::invalid_argument("the grid (" + std::to_string(Grid.Grid) + ") is not within " +
                                    std::to_string(MinGridSize) + " to " + std::to_string(MaxGridSize));
}
} // namespace

void BuildFormulaMesh(TGLMesh &Mesh, const TFormula &F, const TFormulaValues &Values,
                      const TFormulaGrid &Grid, const TBuildReport &Report)
{
    assert(Mesh.TriangleCount() == 0);
    CheckRequest(F, Values, Grid);
    // Declared before the job, so it is destroyed after the callbacks that hold its stop pointer.
    const TSharedBuildReport shared(Report);
    const TCancelCheck *stop = shared.FieldStop();
    TSurfaceJob job;
    TGridSurfaceParams &p = job.Grid;
    p.Min = Grid.Min;
    p.Max = Grid.Max;
    p.GridSize = Grid.Grid;
    p.Reverse = Grid.Reverse;
    p.Threads = Grid.Threads;
    p.Closed = Grid.Closed;
    p.RefineSteps = Grid.Refine;
    SetFormulaField(job, F, Values, Grid.UseBounds, stop);
    BuildSurface(Mesh, job, shared.Report());
}
