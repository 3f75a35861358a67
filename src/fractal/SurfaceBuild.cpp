/*
 * Turns a surface job into triangles, either gathered in a mesh that then gets its normals or
 * passed to a sink as they come. Both ways reach the grid method through BasedGrid, which settles
 * the base's height before any triangle is made; only the mesh build can take the one-threaded
 * method instead. The job decides whether an arithmetic failure in the field ends the build or
 * just ends the surface early. TSharedBuildReport wraps a report so that many threads can poll one
 * cancel check.
 */
#include "SurfaceBuild.h"

#include "BaseHeight.h"
#include "GLMarchingCube2.h"

#include <memory>
#include <stdexcept>

TSharedBuildReport::TSharedBuildReport(const TBuildReport &From) : FCheck(From.Cancelled), FReport(From)
{
    // FStop holds this object's address, so the object must stay where it is while its report is
    // in use. Without a check FStop stays empty, FieldStop gives null and Ask is never called on
    // an empty FCheck.
    if (FCheck) {
        FStop = [this] { return Ask(); };
        FReport.Cancelled = FStop;
    }
}

bool TSharedBuildReport::Ask()
{
    // A thread that misses the lock returns the last known answer, so it may learn of a yes one
    // call later.
    if (!FStopped.load(std::memory_order_relaxed) && FAsking.try_lock()) {
        const bool stop = FCheck();
        FAsking.unlock();
        if (stop)
            FStopped = true;
    }
    return FStopped.load(std::memory_order_relaxed);
}

namespace {
// The grid with its base's height found where the user left it to the program (the
// scan has a caption of its own); the job's caption then names the build.
TGridSurfaceParams BasedGrid(const TSurfaceJob &Job, const TBuildReport &Report)
{
    TGridSurfaceParams grid = Job.Grid;
    if (grid.Cut && Job.BaseAtLowestTenth) {
        if (Report.Caption)
            Report.Caption("Finding the base");
        grid.CutZ = LowestTenthHeight(grid, Job.Field, Report.Progress, Report.Cancelled);
    }
    if (Report.Caption)
        Report.Caption(Job.Caption);
    return grid;
}

bool WholeGrid(const TGridSurfaceParams &G)
{
    return G.FirstSlice == 0 && (G.EndSlice < 0 || G.EndSlice == SliceCount(G));
}

// The surface into Mesh; returns the field evaluations.
std::uint64_t Polygonise(TGLMesh &Mesh, const TSurfaceJob &Job, const TBuildReport &Report)
{
    const TGridSurfaceParams &g = Job.Grid;
    // Any option the one-threaded method lacks sends the job on to the grid method below.
    if (Job.Method == bmReference && !g.Closed && g.RefineSteps <= 0 && !g.Cut && WholeGrid(g)) {
        if (Report.Caption)
            Report.Caption(Job.Caption);
        auto cubes = std::make_unique<TMarchingCubes>();
        cubes->FMin = g.Min;
        cubes->FMax = g.Max;
        cubes->SetGridSize(g.GridSize);
        cubes->Polygonise(Mesh, g.Reverse, Report.Progress, Job.Field, Report.Cancelled);
        return cubes->FEvaluations;
    }
    return PolygoniseGrid(Mesh, BasedGrid(Job, Report), Job.Field, Report.Progress, Report.Cancelled);
}
} // namespace

std::uint64_t BuildSurface(TGLMesh &Mesh, const TSurfaceJob &Job, const TBuildReport &Report)
{
    std::uint64_t evaluations = 0;
    const bool reference = Job.Method == bmReference;
    try {
        if (Job.KeepsPartialSurface) {
            try {
                evaluations = Polygonise(Mesh, Job, Report);
            } catch (const std::domain_error &) {
                // The partial surface is kept and finished like a whole one.
            } catch (const std::range_error &) {
            }
        } else
            evaluations = Polygonise(Mesh, Job, Report);
        // The hooks serve CalcNormals alone, so a cancel there also ends in the handler below.
        // Sorted smoothing follows Job.Method, even when the job's options made it run the grid
        // method.
        Mesh.OnProgress = Report.Status;
        Mesh.OnCancel = Report.Cancelled;
        Mesh.FSortedSmoothing = reference;
        Mesh.CalcNormals();
        Mesh.FSortedSmoothing = false;
    } catch (...) {
        // A cancelled or failed build leaves no half-built surface behind.
        Mesh.OnProgress = nullptr;
        Mesh.OnCancel = nullptr;
        Mesh.FSortedSmoothing = false;
        Mesh.Clear();
        throw;
    }
    Mesh.OnProgress = nullptr;
    Mesh.OnCancel = nullptr;
    if (Report.Evaluations)
        *Report.Evaluations = evaluations;
    return evaluations;
}

std::uint64_t StreamSurface(const TSurfaceJob &Job, const TSurfaceSink &Sink, const TBuildReport &Report)
{
    TGLMesh unused; // the sink takes every triangle
    std::uint64_t evaluations = 0;
    try {
        evaluations = PolygoniseGrid(unused, BasedGrid(Job, Report), Job.Field, Report.Progress,
                                     Report.Cancelled, &Sink);
    } catch (const std::domain_error &) {
        // Triangles already given to the sink stay there, whether the failure is passed on or
        // swallowed.
        if (!Job.KeepsPartialSurface)
            throw;
    } catch (const std::range_error &) {
        if (!Job.KeepsPartialSurface)
            throw;
    }
    if (Report.Evaluations)
        *Report.Evaluations = evaluations;
    return evaluations;
}
