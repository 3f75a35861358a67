#include "FormulaMesh.h"

#include "SurfaceBuild.h"

#include <cassert>
#include <stdexcept>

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
    p.InsideOutside = F.Kind == fkInsideOutside;
    if (Grid.UseBounds && F.Bounds) {
        const TFormulaBounds b = F.Bounds(Values);
        p.OutsideFromSquared = b.OutsideFromSquared;
        p.OutsideToSquared = b.OutsideToSquared;
        p.InsideSquared = b.InsideSquared;
    }
    const TFormulaField field = F.Field;
    job.Field = [field, &Values, stop](const TCubeCorner &C) { return field(C.Position, Values, stop); };
    job.Caption = "Building " + F.Caption;
    BuildSurface(Mesh, job, shared.Report());
}
