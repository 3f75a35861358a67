#include "FormulaMesh.h"

#include "GridSurface.h"

#include <atomic>
#include <cassert>
#include <mutex>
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
// The build's cancel check as its threads ask it: one call at a time (a thread that
// finds it busy does not wait), and a yes is kept.
class TOneAtATime {
  public:
    explicit TOneAtATime(const TCancelCheck &Check) : FCheck(Check) {}
    bool operator()()
    {
        if (!FStop.load(std::memory_order_relaxed) && FAsking.try_lock()) {
            const bool stop = FCheck();
            FAsking.unlock();
            if (stop)
                FStop = true;
        }
        return FStop.load(std::memory_order_relaxed);
    }

  private:
    const TCancelCheck &FCheck;
    std::atomic<bool> FStop{false};
    std::mutex FAsking;
};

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
    if (Report.Caption)
        Report.Caption("Building " + F.Caption);
    TOneAtATime shared(Report.Cancelled);
    TCancelCheck cancelled;
    if (Report.Cancelled)
        cancelled = [&shared] { return shared(); };
    const TCancelCheck *stop = cancelled ? &cancelled : nullptr;

    TGridSurfaceParams p;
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
    const TFieldFunction corner = [field, &Values, stop](const TCubeCorner &C) {
        return field(C.Position, Values, stop);
    };
    std::uint64_t evaluations = 0;
    try {
        evaluations = PolygoniseGrid(Mesh, p, corner, Report.Progress, cancelled);
        Mesh.OnProgress = Report.Status;
        Mesh.OnCancel = cancelled;
        Mesh.CalcNormals();
    } catch (...) {
        // A cancelled or failed build leaves no half-built surface behind.
        Mesh.OnProgress = nullptr;
        Mesh.OnCancel = nullptr;
        Mesh.Clear();
        throw;
    }
    Mesh.OnProgress = nullptr;
    Mesh.OnCancel = nullptr;
    if (Report.Evaluations)
        *Report.Evaluations = evaluations;
}
