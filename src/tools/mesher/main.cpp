// kestrune-mesh: runs a whole fractal build without a window and reports it the way
// the status panel would.
#include "AtomicSave.h"
#include "DepthPaint.h"
#include "DigitGrouping.h"
#include "DistributedBuild.h"
#include "FormulaTable.h"
#include "LaunchEnvironment.h"
#include "MeshLoad.h"
#include "MeshOutput.h"
#include "MesherOptions.h"
#include "OutputFiles.h"
#include "Progress.h"
#include "StreamIO.h"
#include "StreamedMeshFile.h"
#include "StreamedReduction.h"
#include "WorkerThreads.h"
#include "XFileCommands.h"

#include <atomic>
#include <cfenv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <unistd.h>

namespace {
// Ctrl-C, SIGTERM and SIGHUP. During the build the signal is noted and the build's
// cancel check stops it; at any other time (or at a second signal) the handler
// removes the temporaries of the saves in progress and ends the program at once.
// Either way the program ends with 128 + the signal's number and leaves no
// temporary file behind.
std::atomic<int> StopSignal{0};
std::atomic<bool> StopsByCancel{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

extern "C" void OnStopSignal(int Signal)
{
    int none = 0;
    if (StopSignal.compare_exchange_strong(none, Signal) && StopsByCancel.load())
        return;
    RemoveSaveTemporaries();
    ::_exit(128 + Signal);
}

void CatchStopSignals()
{
    struct sigaction sa {};
    sa.sa_handler = OnStopSignal;
    sigemptyset(&sa.sa_mask);
    for (const int s : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(s, &sa, nullptr);
    // A file size limit makes a write fail (reported, the old file kept) instead of
    // ending the program with its temporaries left behind.
    std::signal(SIGXFSZ, SIG_IGN);
}

// Ends the program for a signal that arrived while it let the work stop by itself.
[[noreturn]] void EndForSignal()
{
    std::fflush(stdout);
    RemoveSaveTemporaries();
    ::_exit(128 + StopSignal.load());
}

// Text from the command line or a file, for the terminal: control bytes as escapes.
std::string Printable(const std::string &Text)
{
    return PrintableExcerpt(Text, std::string::npos);
}

// Status texts, one line each; progress as a bar redrawn in place on a terminal.
class TConsoleReporter {
  public:
    explicit TConsoleReporter(bool Terminal) : FTerminal(Terminal) {}

    void Caption(const std::string &Text)
    {
        EndBar();
        std::printf("%s\n", Text.c_str());
        std::fflush(stdout);
        FLast = Text;
    }
    void Status(const std::string &Text, int Percent)
    {
        if (Text != FLast)
            Caption(Text);
        Progress(Percent);
    }
    // Megabytes: the data written so far, shown after the percentage (negative: none).
    void Progress(int Percent, double Megabytes = -1)
    {
        if (!FTerminal || Percent == FPercent)
            return;
        FPercent = Percent;
        const int width = 40, filled = Percent * width / 100;
        std::printf("\r  [%s%s] %3d%%", std::string(std::size_t(filled), '#').c_str(),
                    std::string(std::size_t(width - filled), ' ').c_str(), Percent);
        if (Megabytes >= 0)
            std::printf("  %.1f MB written", Megabytes);
        std::fflush(stdout);
        FBar = true;
    }
    void EndBar()
    {
        if (FBar)
            std::printf("\n");
        FBar = false;
        FPercent = -1;
    }

  private:
    bool FTerminal;
    bool FBar = false;
    int FPercent = -1;
    std::string FLast;
};
// Builds the surface straight into its .ply or .stl file, slab by slab.
void StreamBuild(const TMesherOptions &Options, TBuildReport Build, TConsoleReporter &Report)
{
    const auto start = std::chrono::steady_clock::now();
    // named as the in-memory build names its mesh, so that the file is the same
    TStreamedMeshFile file(MesherOutput(Options), Options.Snapshot.Look.Shade == smSmooth, 1,
                           RequestFormula(Options.Request).Caption);
    std::int64_t built = 0;
    TSurfaceSink sink;
    // The file takes each slice with its points' numbers; the plain slices are counted.
    sink.Triangles = [&](const T3DVector *, std::size_t Count) { built += std::int64_t(Count); };
    sink.SliceEnd = [] {};
    sink.NumberedTriangles = [&](const T3DVector *Corners, const std::int32_t *Points, std::size_t Count) {
        file.NumberedTriangles(Corners, Points, Count);
    };
    sink.NumberedSliceEnd = [&](bool Numbered) { file.NumberedSliceEnd(Numbered); };
    Build.Progress = [&](int Percent) { Report.Progress(Percent, double(file.BytesWritten()) / 1e6); };
    StopsByCancel = true;
    try {
        TBuildRequest request = Options.Request;
        request.Sink = sink;
        TGLMesh unused; // the sink takes every triangle
        BuildRequested(request, unused, Build);
    } catch (const EOperationCancelled &) {
        if (StopSignal.load() == 0)
            throw;
    }
    if (StopSignal.load() != 0) {
        Report.EndBar();
        EndForSignal(); // the scratch files and the temporary go too
    }
    Report.Progress(100, double(file.BytesWritten()) / 1e6);
    Report.EndBar();
    std::printf("Triangles: %s\n", WithThousands(built).c_str());
    StopsByCancel = false; // a signal now ends the program at once, removing the temporaries
    Report.Caption("Saving " + Printable(Options.Output));
    const TMeshSaveResult saved = file.Finish();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("Elapsed: %.3f s\n", seconds);
    std::printf("%s", FormatMeshOutput(saved).c_str());
    std::error_code error;
    const auto bytes = std::filesystem::file_size(Options.Output, error);
    if (!error)
        std::printf("Streamed: %.1f MB\n", double(bytes) / 1e6);
}

// Builds the surface and reduces it window by window as it comes (--triangles,
// --tolerance), then saves the reduced mesh with the writer of its format.
void StreamReducedBuild(const TMesherOptions &Options, TBuildReport Build, TConsoleReporter &Report)
{
    const auto start = std::chrono::steady_clock::now();
    TStreamedReduction reduction(MesherReduction(Options), Options.Request.Grid);
    TSurfaceSink sink;
    sink.Triangles = [&](const T3DVector *Corners, std::size_t Count) {
        reduction.Triangles(Corners, Count);
    };
    sink.SliceEnd = [&] { reduction.SliceEnd(); };
    StopsByCancel = true;
    std::unique_ptr<TGLMesh> mesh;
    try {
        TBuildRequest request = Options.Request;
        request.Sink = sink;
        TGLMesh unused; // the sink takes every triangle
        BuildRequested(request, unused, Build);
        Report.EndBar();
        std::printf("Triangles: %s\n", WithThousands(reduction.Received()).c_str());
        Report.Caption("Reducing");
        mesh = reduction.Finish(TGLMesh().GetColor(), Build.Progress, Build.Cancelled);
    } catch (const EOperationCancelled &) {
        if (StopSignal.load() == 0)
            throw;
    }
    if (StopSignal.load() != 0) {
        Report.EndBar();
        EndForSignal();
    }
    StopsByCancel = false;
    Report.EndBar();
    std::printf("Reduced: %s triangles\n", WithThousands(mesh->TriangleCount()).c_str());
    Report.Caption("Saving " + Printable(Options.Output));
    mesh->SetName(RequestFormula(Options.Request).Caption);
    TMeshSaveResult saved =
        SaveMeshOutput(MesherOutput(Options), *mesh, Build.Progress, Options.Snapshot.Look);
    saved.LeftOut += reduction.LeftOut();
    Report.EndBar();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("Elapsed: %.3f s\n", seconds);
    std::printf("%s", FormatMeshOutput(saved).c_str());
}

// The mesh to save: Mesh itself, or reduced as --triangles and --tolerance ask.
TGLMesh &MeshToSave(const TMesherOptions &Options, TGLMesh &Mesh, std::unique_ptr<TGLMesh> &Reduced,
                    const TBuildReport &Build, TConsoleReporter &Report)
{
    // A tolerance in millimetres of the printed size: the mesh's longest side is SizeMm.
    double millimetresPerUnit = 0;
    if (Options.SizeMm > 0 && Mesh.TriangleCount() > 0) {
        T3DVector lo = Mesh.FVertices->GetItem(0), hi = lo;
        for (int c = 1; c < 3 * Mesh.TriangleCount(); ++c) {
            const T3DVector &v = *Mesh.FVertices->At(c);
            lo = {std::min(lo.X, v.X), std::min(lo.Y, v.Y), std::min(lo.Z, v.Z)};
            hi = {std::max(hi.X, v.X), std::max(hi.Y, v.Y), std::max(hi.Z, v.Z)};
        }
        const double longest = std::max({hi.X - lo.X, hi.Y - lo.Y, hi.Z - lo.Z});
        if (longest > 0)
            millimetresPerUnit = Options.SizeMm / longest;
    }
    const TMeshReduction reduction = MesherReduction(Options, millimetresPerUnit);
    if (!ReductionChanges(Mesh.TriangleCount(), reduction))
        return Mesh;
    Report.Caption("Reducing");
    StopsByCancel = true;
    try {
        Reduced = ReducedMesh(Mesh, reduction, Build.Progress, Build.Cancelled);
    } catch (const EOperationCancelled &) {
        if (StopSignal.load() == 0)
            throw;
        Report.EndBar();
        EndForSignal();
    }
    StopsByCancel = false;
    Report.EndBar();
    std::printf("Reduced: %s triangles\n", WithThousands(Reduced->TriangleCount()).c_str());
    return *Reduced;
}
} // namespace

int main(int argc, char **argv)
{
    // Floating-point exceptions stay masked: divisions by zero give infinities.
    fedisableexcept(FE_ALL_EXCEPT);
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--version") {
            std::printf("kestrune-mesh %s\n", KESTRUNE_VERSION);
            return 0;
        }
    TMesherOptions options;
    try {
        options = ParseMesherOptions(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const EUsageError &e) {
        std::fprintf(stderr, "kestrune-mesh: %s\n", Printable(e.what()).c_str());
        return 2;
    }
    if (options.Help) {
        const TFormula *formula = FindFormula(options.HelpFormula);
        std::cout << (formula ? FormulaUsage(*formula) : MesherUsage());
        return 0;
    }
    if (options.ListFormulas) {
        std::cout << FormulaList();
        return 0;
    }
    SetWorkerThreads(options.Threads); // 0: one per CPU allowed
    // Started by an MPI launcher: the ranks build a streamed file together; what they
    // cannot run together is refused when there are several of them.
    const TLaunch launch = LaunchOf();
    const std::string rankedProblem =
        launch.Launched ? DistributedProblem(options.Output, MesherStreams(options),
                                             options.MaxTriangles > 0 || options.Tolerance > 0,
                                             !options.Load.empty(), !options.SaveParams.empty())
                        : std::string();
    if (launch.Launched && launch.Ranks != 1 && !rankedProblem.empty()) {
        if (launch.Rank == 0)
            std::fprintf(stderr, "kestrune-mesh: with several ranks (mpirun -n N): %s\n",
                         Printable(rankedProblem).c_str());
        return 2;
    }
    if (!options.SaveParams.empty()) {
        try {
            SaveFractalSettingsFile(options.SaveParams, MesherFractalSettings(options));
        } catch (const std::exception &e) {
            std::fprintf(stderr, "kestrune-mesh: %s\n", Printable(e.what()).c_str());
            return 1;
        }
        std::printf("Parameters: %s\n", Printable(options.SaveParams).c_str());
        if (options.Output.empty() && options.Snapshot.File.empty() && options.Movie.File.empty())
            return 0; // nothing else asked for
    }

    // Whatever stops the results from being written is found before the build.
    try {
        if (!options.Output.empty())
            for (const std::string &file : MeshFormatFiles(MesherOutput(options))) // an OBJ's .mtl as well
                CheckOutputFile(file);
        if (!options.Snapshot.File.empty())
            CheckOutputFile(options.Snapshot.File);
        if (!options.Movie.File.empty())
            CheckOutputFile(options.Movie.File);
        if (!options.Snapshot.File.empty() || !options.Movie.File.empty()) {
            const std::string problem = SnapshotDisplayProblem();
            if (!problem.empty())
                throw std::runtime_error(problem);
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "kestrune-mesh: %s\n", Printable(e.what()).c_str());
        return 1;
    }

    CatchStopSignals();
    TConsoleReporter report(isatty(STDOUT_FILENO));
    TBuildReport build;
    build.Caption = [&](const std::string &Text) { report.Caption(Text); };
    build.Progress = [&](int Percent) { report.Progress(Percent); };
    build.Status = [&](TGLMesh *, const std::string &Msg, int Percent) { report.Status(Msg, Percent); };
    build.Cancelled = [] { return StopSignal.load() != 0; };

    if (launch.Launched && rankedProblem.empty())
        return RunDistributedBuild(
            DistributedRequest(options.Request, options.Threads), MesherOutput(options),
            options.Snapshot.Look.Shade == smSmooth, RequestFormula(options.Request).Caption, build,
            [&](const TDistributedResult &R) {
                report.EndBar();
                std::printf("Triangles: %s\n", WithThousands(R.Built).c_str());
                std::printf("Elapsed: %.3f s (the ranks built their slices in %.3f to %.3f s)\n", R.Seconds,
                            R.FastestBuild, R.SlowestBuild);
                std::printf("%s", FormatMeshOutput(R.Saved).c_str());
                std::error_code error;
                const auto bytes = std::filesystem::file_size(options.Output, error);
                if (!error)
                    std::printf("Streamed: %.1f MB; %d ranks wrote it in %.3f s\n", double(bytes) / 1e6,
                                R.Ranks, R.SaveSeconds);
            });
    try {
        if (!options.Load.empty()) {
            report.Caption("Loading " + Printable(options.Load));
            TGLMeshList meshes;
            LoadMeshes(options.Load, meshes, build.Progress);
            report.EndBar();
            std::printf("%s", FormatXFileSummary(MeshSummary(meshes)).c_str());
            if (options.Output.empty())
                return 0;
            const std::unique_ptr<TGLMesh> loaded = OneMesh(meshes);
            std::unique_ptr<TGLMesh> reduced;
            TGLMesh &saving = MeshToSave(options, *loaded, reduced, build, report);
            report.Caption("Saving " + Printable(options.Output));
            const TMeshSaveResult saved =
                SaveMeshOutput(MesherOutput(options), saving, build.Progress, options.Snapshot.Look);
            report.EndBar();
            std::printf("%s", FormatMeshOutput(saved).c_str());
            return 0;
        }
        if (MesherStreams(options) && (options.MaxTriangles > 0 || options.Tolerance > 0)) {
            StreamReducedBuild(options, build, report);
            return 0;
        }
        if (MesherStreams(options)) {
            StreamBuild(options, build, report);
            return 0;
        }
        TGLMesh mesh;
        const auto start = std::chrono::steady_clock::now();
        StopsByCancel = true;
        try {
            const TBuildResult built = BuildRequested(options.Request, mesh, build);
            if (built.PartsKept) {
                report.EndBar();
                std::printf("Triangles: %s\nParts: %s\n", WithThousands(built.Triangles).c_str(),
                            DescribeParts(built.Parts).c_str());
            }
        } catch (const EOperationCancelled &) {
            if (StopSignal.load() == 0)
                throw;
        }
        StopsByCancel = false;
        if (StopSignal.load() != 0) {
            report.EndBar();
            EndForSignal();
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        report.EndBar();
        if (options.Request.Keep.KeepsAll())
            std::printf("Triangles: %s\n", WithThousands(mesh.TriangleCount()).c_str());
        std::printf("Elapsed: %.3f s\n", seconds);
        if (!options.Output.empty()) {
            report.Caption("Saving " + Printable(options.Output));
            if (MeshFormatOf(options.Output) !=
                TMeshFormat::X) // an X file's mesh is named as the window names it
                mesh.SetName(RequestFormula(options.Request).Caption);
            mesh.SetShadeMode(options.Snapshot.Look.Shade); // smooth normals as the view shows them
            if (options.Snapshot.AutoColor)
                ApplyDepthColors(mesh); // the colours the snapshot shows go into the file
            std::unique_ptr<TGLMesh> reduced;
            TGLMesh &saving = MeshToSave(options, mesh, reduced, build, report);
            const TMeshSaveResult saved =
                SaveMeshOutput(MesherOutput(options), saving, build.Progress, options.Snapshot.Look,
                               !options.Request.Keep.KeepsAll());
            report.EndBar();
            std::printf("%s", FormatMeshOutput(saved).c_str());
        }
        if (!options.Movie.File.empty()) {
            const TMovieResult movie = RecordMovie(mesh, options.Movie, options.Snapshot);
            std::printf("Movie: %s, %d frame%s of %d x %d, %s, %d fps; recorded at %.1f frames/s, "
                        "drawn and read back alone at %.1f frames/s\n",
                        Printable(options.Movie.File).c_str(), movie.Frames, movie.Frames == 1 ? "" : "s",
                        movie.Width, movie.Height, movie.Codec.c_str(), options.Movie.Fps,
                        movie.RecordFramesPerSecond, movie.RenderFramesPerSecond);
        }
        // The snapshot takes the mesh's geometry into its view, so it comes last: after
        // the mesh has been saved and the movie (which draws a copy) recorded.
        if (!options.Snapshot.File.empty()) {
            const TSnapshotResult shot = SaveSnapshot(mesh, options.Snapshot);
            std::printf("Snapshot: %s, frame %.1f ms, %s triangles/s\n",
                        Printable(options.Snapshot.File).c_str(), shot.FrameSeconds * 1000,
                        WithThousands((long long)(shot.TrianglesPerSecond)).c_str());
        }
    } catch (const std::bad_alloc &) {
        report.EndBar();
        std::fprintf(stderr, "kestrune-mesh: Out of memory\n");
        return 1;
    } catch (const std::exception &e) {
        report.EndBar();
        std::fprintf(stderr, "kestrune-mesh: %s\n", Printable(e.what()).c_str());
        return 1;
    }
    return 0;
}
