// How soon a build stops after Cancel, at chosen moments of the build.
//
//   cancel_bench [bulb|box] [GRID] [ITERATIONS]
//
// First builds once to learn the whole build's length and when the normals stage
// starts, then for each moment (a share of the sampling, a share of the normals stage)
// builds again, asks to cancel at that moment and prints how long the build took to
// stop after the question was first answered "yes".
#include "FractalStreams.h"
#include "GLMesh.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
using Clock = std::chrono::steady_clock;

double Since(Clock::time_point T)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - T).count();
}

struct TRun {
    double TotalMs = 0;   // the whole build, or until it stopped
    double NormalsMs = 0; // when the normals stage began (0: never seen)
    double StopMs = -1;   // from the first "yes" to the build's end
    bool Cancelled = false;
};

TRun Build(bool Box, int Grid, int Iterations, double CancelAtMs)
{
    TRun run;
    const Clock::time_point start = Clock::now();
    std::atomic<bool> asked{false};
    Clock::time_point askedAt{};
    TBuildReport report;
    report.Status = [&](TGLMesh *, const std::string &, int) {
        if (run.NormalsMs == 0)
            run.NormalsMs = Since(start);
    };
    report.Cancelled = [&] {
        if (CancelAtMs < 0 || Since(start) < CancelAtMs)
            return false;
        if (!asked.exchange(true))
            askedAt = Clock::now();
        return true;
    };
    TGLMesh mesh;
    try {
        if (Box) {
            TMandelboxParams p;
            p.Grid = Grid;
            p.Iterations = Iterations > 0 ? Iterations : p.Iterations;
            BuildMandelbox(mesh, p, false, report);
        } else {
            TMandelbulbParams p;
            p.Grid = Grid;
            p.Iterations = Iterations > 0 ? Iterations : p.Iterations;
            BuildMandelbulb(mesh, p, false, report);
        }
    } catch (const EOperationCancelled &) {
        run.Cancelled = true;
        run.StopMs = std::chrono::duration<double, std::milli>(Clock::now() - askedAt).count();
    }
    run.TotalMs = Since(start);
    return run;
}
} // namespace

int main(int argc, char **argv)
{
    const bool box = argc > 1 && std::strcmp(argv[1], "box") == 0;
    const int grid = argc > 2 ? std::atoi(argv[2]) : 400;
    const int iterations = argc > 3 ? std::atoi(argv[3]) : 0;
    const TRun whole = Build(box, grid, iterations, -1);
    std::printf("%s grid %d: whole build %.0f ms, normals stage from %.0f ms\n",
                box ? "Mandelbox" : "Mandelbulb", grid, whole.TotalMs, whole.NormalsMs);
    const double sampling = whole.NormalsMs > 0 ? whole.NormalsMs : whole.TotalMs;
    const double normals = whole.TotalMs - sampling;
    struct Moment {
        const char *Stage;
        double Share;
        double At;
    } moments[] = {{"sampling", 0.05, 0}, {"sampling", 0.5, 0}, {"sampling", 0.95, 0},
                   {"normals", 0.05, 0},  {"normals", 0.5, 0},  {"normals", 0.9, 0}};
    for (Moment &m : moments) {
        m.At = std::strcmp(m.Stage, "sampling") == 0 ? sampling * m.Share : sampling + normals * m.Share;
        const TRun r = Build(box, grid, iterations, m.At);
        if (r.Cancelled)
            std::printf("  cancel at %5.0f ms (%s %2.0f %%): stopped %.1f ms later\n", m.At, m.Stage,
                        100 * m.Share, r.StopMs);
        else
            std::printf("  cancel at %5.0f ms (%s %2.0f %%): the build ended first (%.0f ms)\n", m.At,
                        m.Stage, 100 * m.Share, r.TotalMs);
    }
    return 0;
}
