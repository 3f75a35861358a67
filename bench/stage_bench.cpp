// A whole build of one fractal, stage by stage, in fresh processes: the surface (field
// and marching together, as the build runs them), the marching alone (the same grid
// with every corner's value looked up in a table filled beforehand, so that the field
// costs next to nothing) and the normal stages after it. Prints the seconds of each
// stage, the field's evaluations per second per thread, and triangles per second per
// thread of marching + normals (the figure to set beside a one-threaded flying-edges
// peer fed a ready volume).
//
//   stage_bench mandelbox|mandelbulb [--grid N] [--threads N] [--repeat K]
//
// With --repeat each figure is the median of K runs, each in a process of its own.
#include "FractalBuilders.h"
#include "GridSurface.h"
#include "MandelboxLanes.h"
#include "ProcessFigures.h"
#include "WorkerThreads.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {
struct TStages {
    double Surface = 0;      // field + marching (the build's "Building ..." caption)
    double Normals = 0;      // from the end of the surface to "Done"
    double Marching = 0;     // the grid again with the values from a table
    double MarchNormals = 0; // the normals of that mesh
    double Field = 0;        // the table's (N + 1)^3 values on one thread
    std::uint64_t Evaluations = 0;
    int Triangles = 0;
    bool Ok = false;
};

// The build with the stages timed through its report.
void TimedBuild(bool Bulb, int Grid, TStages &S)
{
    TGLMesh mesh;
    TBuildReport report;
    report.Evaluations = &S.Evaluations;
    auto t0 = std::chrono::steady_clock::now();
    double surfaceEnd = -1;
    report.Status = [&](TGLMesh *, const std::string &Msg, int) {
        if (surfaceEnd < 0 && Msg != "Done")
            surfaceEnd = Seconds(t0);
    };
    if (Bulb) {
        TMandelbulbParams p;
        p.Grid = Grid;
        BuildMandelbulb(mesh, p, false, report);
    } else {
        TMandelboxParams p;
        p.Grid = Grid;
        BuildMandelbox(mesh, p, false, report);
    }
    const double total = Seconds(t0);
    S.Surface = surfaceEnd < 0 ? total : surfaceEnd;
    S.Normals = total - S.Surface;
    S.Triangles = mesh.TriangleCount();
}

// The grid's values once, then the marching and normals alone on them.
void TimedMarching(bool Bulb, int Grid, TStages &S)
{
    TMandelbulbParams bulb;
    TMandelboxParams box;
    bulb.Grid = box.Grid = Grid;
    const T3DVector lo = Bulb ? bulb.Min : box.Min, hi = Bulb ? bulb.Max : box.Max;
    const std::size_t row = std::size_t(Grid) + 1;
    TFractalParams field;
    if (Bulb) {
        field.Power = bulb.Degree;
        field.Iterations = bulb.Iterations;
    } else {
        field.Iterations = box.Iterations;
        field.MaxRadius = box.MaxRadius;
        field.MinRadius = box.MinRadius;
        field.Scale = box.Scale;
        field.Escape = box.Escape;
    }
    const T3DVector step = VectorDivideBy(VectorSubtract(hi, lo), double(Grid));
    std::vector<float> table(row * row * row);
    std::vector<T3DVector> positions(row);
    std::vector<double> values(row);
    auto t0 = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < row; ++i)
        for (std::size_t j = 0; j < row; ++j) {
            for (std::size_t k = 0; k < row; ++k)
                positions[k] = VectorAdd(VectorMultiply(step, {double(i), double(j), double(k)}), lo);
            if (Bulb)
                MandelbulbFieldRow(positions.data(), values.data(), row, field);
            else
                MandelboxFieldLanes(positions.data(), values.data(), row, field);
            for (std::size_t k = 0; k < row; ++k)
                table[(i * row + j) * row + k] = float(values[k]);
        }
    S.Field = Seconds(t0);
    const auto index = [&](double V, double Lo, double Step) {
        return std::size_t(std::clamp(std::lround((V - Lo) / Step), 0L, long(row) - 1));
    };
    TGridSurfaceParams grid;
    grid.Min = lo;
    grid.Max = hi;
    grid.GridSize = Grid;
    grid.Rows = [&](const T3DVector *P, double *V, std::size_t Count) {
        if (Count == row) { // a whole row along z: one look-up finds it
            const float *from =
                &table[(index(P[0].X, lo.X, step.X) * row + index(P[0].Y, lo.Y, step.Y)) * row];
            std::copy(from, from + row, V);
            return;
        }
        for (std::size_t c = 0; c < Count; ++c)
            V[c] = table[(index(P[c].X, lo.X, step.X) * row + index(P[c].Y, lo.Y, step.Y)) * row +
                         index(P[c].Z, lo.Z, step.Z)];
    };
    const TFieldFunction lookup = [&](const TCubeCorner &C) {
        double v;
        grid.Rows(&C.Position, &v, 1);
        return v;
    };
    TGLMesh mesh;
    t0 = std::chrono::steady_clock::now();
    PolygoniseGrid(mesh, grid, lookup);
    S.Marching = Seconds(t0);
    t0 = std::chrono::steady_clock::now();
    mesh.CalcNormals();
    S.MarchNormals = Seconds(t0);
}

TStages RunChild(bool Bulb, int Grid, bool Marching)
{
    int pipefd[2];
    TStages r;
    if (pipe(pipefd) != 0)
        return r;
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipefd[0]);
        TStages c;
        if (Marching)
            TimedMarching(Bulb, Grid, c);
        else
            TimedBuild(Bulb, Grid, c);
        c.Ok = true;
        if (write(pipefd[1], &c, sizeof c) != sizeof c)
            _exit(1);
        _exit(0);
    }
    close(pipefd[1]);
    const bool got = read(pipefd[0], &r, sizeof r) == sizeof r;
    close(pipefd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    r.Ok = got && r.Ok;
    return r;
}

double Median(std::vector<double> V)
{
    std::sort(V.begin(), V.end());
    return V.empty() ? 0 : (V[(V.size() - 1) / 2] + V[V.size() / 2]) / 2;
}
} // namespace

int main(int argc, char **argv)
{
    bool bulb = false;
    int grid = 512, threads = 0, repeat = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "mandelbulb")
            bulb = true;
        else if (a == "mandelbox")
            bulb = false;
        else if (a == "--grid" && i + 1 < argc)
            grid = std::atoi(argv[++i]);
        else if (a == "--threads" && i + 1 < argc)
            threads = std::atoi(argv[++i]);
        else if (a == "--repeat" && i + 1 < argc)
            repeat = std::max(1, std::atoi(argv[++i]));
        else {
            std::fprintf(stderr,
                         "usage: stage_bench mandelbox|mandelbulb [--grid N] [--threads N] [--repeat K]\n");
            return 2;
        }
    }
    SetWorkerThreads(threads);
    const int used = WorkerThreads();
    std::vector<double> surface, normals, marching, marchNormals, fieldAlone;
    TStages last;
    for (int r = 0; r < repeat; ++r)
        for (const bool march : {false, true}) {
            const TStages s = RunChild(bulb, grid, march);
            if (!s.Ok) {
                std::printf("run failed\n");
                return 1;
            }
            if (march) {
                marching.push_back(s.Marching);
                marchNormals.push_back(s.MarchNormals);
                fieldAlone.push_back(s.Field);
            } else {
                surface.push_back(s.Surface);
                normals.push_back(s.Normals);
                last = s;
            }
        }
    const double sf = Median(surface), nm = Median(normals), mc = Median(marching), mn = Median(marchNormals);
    const double corners = std::pow(double(grid) + 1, 3);
    // The corners skipped (the Mandelbulb's band and ball, the Mandelbox's proven blocks).
    std::printf("%-10s grid %d threads %d runs %d: %d triangles, %llu field evaluations (%.1f %% of the "
                "corners)\n",
                bulb ? "mandelbulb" : "mandelbox", grid, used, repeat, last.Triangles,
                (unsigned long long)last.Evaluations, 100.0 * double(last.Evaluations) / corners);
    std::printf("  build   %7.3f s  (surface %7.3f s, normals %7.3f s)\n", sf + nm, sf, nm);
    std::printf("  field alone, one thread: %.1f M evaluations/s (every corner)\n",
                corners / Median(fieldAlone) / 1e6);
    std::printf("  marching %7.3f s, its normals %7.3f s: %.2f M triangles/s per thread\n", mc, mn,
                last.Triangles / (mc + mn) / 1e6 / used);
    return 0;
}
