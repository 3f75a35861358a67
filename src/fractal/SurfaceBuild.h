#pragma once
// One surface build of any field: the grid method (or the one-threaded reference) into
// a mesh with normals, or streamed to a sink, a whole grid or a range of its slices,
// with the base's height found first where the user left it to the program. Every
// builder of the program (the two fractals', a table formula's through its request)
// runs here.
#include "BuildReport.h"
#include "GLMesh.h"
#include "GridSurface.h"
#include "SurfaceSink.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

// How a build runs. bmGrid evaluates every grid corner once on all cores and groups
// coincident corners through position cells; bmReference is the one-threaded method
// that samples every cube's corners itself and sorts the corners for the normals. Both
// give the same triangles bit for bit; vertex normals differ at most in the last bits
// (the order of additions). The reference stays for tests and benchmarks; it has no
// closed, refined, based or sliced form, and such a build always runs the grid method.
enum TBuildMethod : std::uint8_t { bmGrid, bmReference };

// What one build samples and how.
struct TSurfaceJob {
    // The box, grid, surface options, what is known of the field, its rows form and the
    // slices (see TGridSurfaceParams); Grid.Cut with BaseAtLowestTenth finds CutZ first.
    TGridSurfaceParams Grid;
    bool BaseAtLowestTenth = false;
    TFieldFunction Field;
    // An arithmetic failure (std::domain_error, std::range_error) while sampling keeps
    // the slices before it, finished like a whole surface (the Mandelbox's way).
    bool KeepsPartialSurface = false;
    std::string Caption; // "Building Mandelbulb"
    TBuildMethod Method = bmGrid;
};

// A build's report with its cancel check asked one call at a time (a thread that finds
// it busy does not wait), a yes kept: what the build's threads and fields ask.
class TSharedBuildReport {
  public:
    explicit TSharedBuildReport(const TBuildReport &From);
    TSharedBuildReport(const TSharedBuildReport &) = delete;
    TSharedBuildReport &operator=(const TSharedBuildReport &) = delete;
    const TBuildReport &Report() const { return FReport; }
    // What a field asks within a long evaluation, or null.
    const TCancelCheck *FieldStop() const { return FStop ? &FStop : nullptr; }

  private:
    bool Ask();
    TCancelCheck FCheck;
    std::atomic<bool> FStopped{false};
    std::mutex FAsking;
    TCancelCheck FStop;
    TBuildReport FReport;
};

// The mesh must be empty. Leaves the surface with normals in Mesh; throws
// EOperationCancelled when Report.Cancelled says so and std::bad_alloc when memory runs
// out (the mesh is then empty). Returns the field evaluations (also in
// Report.Evaluations).
std::uint64_t BuildSurface(TGLMesh &Mesh, const TSurfaceJob &Job, const TBuildReport &Report);
// The grid method's triangles to Sink, in the order BuildSurface puts them into its mesh
// (the slices of Job.Grid's range alone, when it has one).
std::uint64_t StreamSurface(const TSurfaceJob &Job, const TSurfaceSink &Sink, const TBuildReport &Report);
