// The vertex normals of both fractals' surfaces: the cell method the builds use,
// timed on its own (best of several runs on the same surface), beside the sorted
// search it stands in for. The surfaces are built once; the grid is the argument.
//
//   normals_bench [GRID [RUNS [cells]]]   default: grid 256, 5 runs; "cells" skips
//                                         the sorted search
#include "KestruneMandel.h"
#include "MeshSmoothing.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {
double Seconds(std::chrono::steady_clock::duration D)
{
    return std::chrono::duration<double>(D).count();
}

double ThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

void Run(const char *Name, TGLMesh &Mesh, int Runs, bool Sorted)
{
    const std::size_t n = std::size_t(Mesh.FVertices->Count());
    std::vector<T3DVector> out(n);
    double best = 1e300, bestCpu = 1e300;
    for (int r = 0; r < Runs; ++r) {
        const double c0 = ThreadSeconds();
        const auto t0 = std::chrono::steady_clock::now();
        if (!SmoothCornerNormals(Mesh.FVertices->begin(), Mesh.FFaceNormals->begin(), n, 89.0, out.data()))
            std::printf("%s: the cell method gave up\n", Name);
        best = std::min(best, Seconds(std::chrono::steady_clock::now() - t0));
        bestCpu = std::min(bestCpu, ThreadSeconds() - c0);
    }
    if (!Sorted) {
        std::printf("%-10s %10zu corners  cells %7.3f s wall %7.3f s cpu\n", Name, n, best, bestCpu);
        return;
    }
    const auto t0 = std::chrono::steady_clock::now();
    Mesh.CalcVertexNormalsSorted(89.0);
    const double sorted = Seconds(std::chrono::steady_clock::now() - t0);
    double worst = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const T3DVector a = out[i], b = Mesh.FVertexNormals->begin()[i];
        worst = std::max({worst, std::abs(a.X - b.X), std::abs(a.Y - b.Y), std::abs(a.Z - b.Z)});
    }
    std::printf("%-10s %10zu corners  cells %7.3f s wall %7.3f s cpu   sorted %7.3f s   %6.1fx   normals "
                "within %.1e\n",
                Name, n, best, bestCpu, sorted, sorted / best, worst);
}
} // namespace

int main(int argc, char **argv)
{
    const int grid = argc > 1 ? std::atoi(argv[1]) : 256;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const bool sorted = !(argc > 3 && std::string(argv[3]) == "cells");
    {
        TGLMesh bulb;
        TMandelbulbParams p;
        p.Grid = grid;
        BuildMandelbulb(bulb, p, false, {});
        Run("mandelbulb", bulb, runs, sorted);
    }
    TGLMesh box;
    TMandelboxParams p;
    p.Grid = grid;
    BuildMandelbox(box, p, false, {});
    Run("mandelbox", box, runs, sorted);
}
