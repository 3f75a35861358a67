// The vertex normals of both fractals' surfaces: the cell method the builds use,
// timed on its own (best of several runs on the same surface), beside the sorted
// search it stands in for. The surfaces are built once; the grid is the argument.
//
//   normals_bench [GRID [RUNS [cells]]]   default: grid 256, 5 runs; "cells" skips
//                                         the sorted search
//   normals_bench hostile [N]             fans of N triangles (default 32768) round one
//                                         point, at the origin and far out, cells only
#include "FractalStreams.h"
#include "MeshSmoothing.h"

#include <algorithm>
#include <chrono>
#include <cmath>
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
    std::vector<T3DVector> out(n), faces(n / 3);
    for (std::size_t t = 0; t < faces.size(); ++t)
        faces[t] = Mesh.FaceNormal(int(t));
    double best = 1e300, bestCpu = 1e300;
    for (int r = 0; r < Runs; ++r) {
        const double c0 = ThreadSeconds();
        const auto t0 = std::chrono::steady_clock::now();
        if (!SmoothCornerNormals(Mesh.FVertices->begin(), faces.data(), n, 89.0, out.data()))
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
        const T3DVector a = out[i], b = Mesh.FVertexNormals->GetItem(int(i));
        worst = std::max({worst, std::abs(a.X - b.X), std::abs(a.Y - b.Y), std::abs(a.Z - b.Z)});
    }
    std::printf("%-10s %10zu corners  cells %7.3f s wall %7.3f s cpu   sorted %7.3f s   %6.1fx   normals "
                "within %.1e\n",
                Name, n, best, bestCpu, sorted, sorted / best, worst);
}
} // namespace

// N triangles round the apex Apex + (0, 0, 5): N corners at one point whose face
// normals are all different, most pairs more than 89 degrees apart.
void AddFan(TGLMesh &M, int N, const T3DVector &Apex)
{
    for (int i = 0; i < N; ++i) {
        const double a = 2 * M_PI * i / N, b = 2 * M_PI * (i + 1) / N;
        M.AddTriangle(VectorAdd(Apex, {0, 0, 5}), VectorAdd(Apex, {std::cos(a), std::sin(a), 0}),
                      VectorAdd(Apex, {std::cos(b), std::sin(b), 0}), 255);
    }
}

int main(int argc, char **argv)
{
    if (argc > 1 && std::string(argv[1]) == "hostile") {
        const int n = argc > 2 ? std::max(1, std::atoi(argv[2])) : 32768;
        TGLMesh fan, far;
        AddFan(fan, n, {0, 0, 0});
        AddFan(far, n, {3e9, -5e9, 1});
        Run("fan", fan, 1, false);
        Run("far fan", far, 1, false);
        return 0;
    }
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
