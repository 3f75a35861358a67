// Whole surface builds (fields + marching cubes + normals) at several grid sizes for
// both fractals. Each configuration runs in a child process of its own so that its
// peak memory is its own. Prints time per stage, field evaluations and peak memory.
//
//   build_bench [GRID...]        default grids: 64 128 256
#include "GLMarchingCube2.h"
#include "KestruneMandel.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {
std::uint64_t Evaluations = 0;
TFieldFunction Wrapped = nullptr;
double Counting(const TCubeCorner &C)
{
    ++Evaluations;
    return Wrapped(C);
}

struct TResult {
    double Extract = 0, Normals = 0;
    std::uint64_t Evaluations = 0;
    int Triangles = 0;
};

// The same steps as the builders, with the field wrapped in a counter.
TResult RunBuild(bool Bulb, int Grid)
{
    TGLMesh mesh;
    TMarchingCubes mc;
    if (Bulb) {
        TMandelbulbParams p;
        FractalParams.Power = p.Degree;
        FractalParams.Iterations = p.Iterations;
        mc.FMin = p.Min;
        mc.FMax = p.Max;
        Wrapped = MandelbulbField;
    } else {
        TMandelboxParams p;
        FractalParams.Iterations = p.Iterations;
        FractalParams.MaxRadius = p.MaxRadius;
        FractalParams.MinRadius = p.MinRadius;
        FractalParams.Scale = p.Scale;
        FractalParams.Escape = p.Escape;
        mc.FMin = p.Min;
        mc.FMax = p.Max;
        Wrapped = MandelboxField;
    }
    mc.SetGridSize(Grid);
    Evaluations = 0;
    using clock = std::chrono::steady_clock;
    const auto t0 = clock::now();
    mc.Polygonise(mesh, false, nullptr, Counting);
    const auto t1 = clock::now();
    mesh.CalcNormals();
    const auto t2 = clock::now();
    TResult r;
    r.Extract = std::chrono::duration<double>(t1 - t0).count();
    r.Normals = std::chrono::duration<double>(t2 - t1).count();
    r.Evaluations = Evaluations;
    r.Triangles = mesh.TriangleCount();
    return r;
}
} // namespace

int main(int argc, char **argv)
{
    std::vector<int> grids;
    for (int i = 1; i < argc; ++i)
        grids.push_back(std::atoi(argv[i]));
    if (grids.empty())
        grids = {64, 128, 256};
    std::printf("%-10s %5s %10s %14s %10s %10s %10s %10s\n", "fractal", "grid", "triangles", "field evals",
                "extract s", "normals s", "total s", "peak MiB");
    for (bool bulb : {true, false})
        for (int grid : grids) {
            int pipefd[2];
            if (pipe(pipefd) != 0)
                return 1;
            const pid_t pid = fork();
            if (pid == 0) {
                close(pipefd[0]);
                const TResult r = RunBuild(bulb, grid);
                if (write(pipefd[1], &r, sizeof r) != sizeof r)
                    _exit(1);
                _exit(0);
            }
            close(pipefd[1]);
            TResult r;
            const bool got = read(pipefd[0], &r, sizeof r) == sizeof r;
            close(pipefd[0]);
            int status = 0;
            struct rusage ru {};
            wait4(pid, &status, 0, &ru);
            if (!got) {
                std::printf("%-10s %5d failed\n", bulb ? "mandelbulb" : "mandelbox", grid);
                continue;
            }
            std::printf("%-10s %5d %10d %14llu %10.3f %10.3f %10.3f %10.1f\n",
                        bulb ? "mandelbulb" : "mandelbox", grid, r.Triangles,
                        (unsigned long long)r.Evaluations, r.Extract, r.Normals, r.Extract + r.Normals,
                        ru.ru_maxrss / 1024.0);
            std::fflush(stdout);
        }
    return 0;
}
