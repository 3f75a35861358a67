// The cost of refining: whole builds (fields, marching cubes, searches, normals) of both
// start fractals, refined and interpolated, each in a fresh child process, taking turns
// (interpolated, refined, interpolated, ...). Prints each pair's wall times and the
// median of the pairs' ratios, refined over interpolated, and the peak memory of both.
//
//   refine_cost [--pairs K] [--steps S] [GRID]    defaults: 7 pairs, 8 steps, grid 256
#include "FractalStreams.h"
#include "ProcessFigures.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
struct TRun {
    double Wall = 0, PeakMiB = 0;
    int Triangles = 0;
    std::uint64_t Evaluations = 0;
    bool Ok = false;
};

// One build in a child process of its own: its wall time, peak memory and triangles.
TRun Child(bool Box, int Grid, int Refine)
{
    int fd[2];
    if (pipe(fd) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(fd[0]);
        TGLMesh mesh;
        std::uint64_t evaluations = 0;
        TBuildReport report;
        report.Evaluations = &evaluations;
        const auto start = std::chrono::steady_clock::now();
        if (Box) {
            TMandelboxParams p;
            p.Grid = Grid;
            p.Refine = Refine;
            BuildMandelbox(mesh, p, false, report);
        } else {
            TMandelbulbParams p;
            p.Grid = Grid;
            p.Refine = Refine;
            BuildMandelbulb(mesh, p, false, report);
        }
        TRun r;
        r.Wall = Seconds(start);
        r.PeakMiB = double(StatusKB("VmHWM")) / 1024;
        r.Triangles = mesh.TriangleCount();
        r.Evaluations = evaluations;
        r.Ok = true;
        const ssize_t written = write(fd[1], &r, sizeof r);
        _exit(written == ssize_t(sizeof r) ? 0 : 1);
    }
    close(fd[1]);
    TRun r;
    if (pid < 0 || read(fd[0], &r, sizeof r) != ssize_t(sizeof r))
        r.Ok = false;
    close(fd[0]);
    int status = 0;
    if (pid > 0)
        waitpid(pid, &status, 0);
    return r;
}

double Median(std::vector<double> V)
{
    std::sort(V.begin(), V.end());
    const std::size_t n = V.size();
    return n % 2 ? V[n / 2] : (V[n / 2 - 1] + V[n / 2]) / 2;
}
} // namespace

int main(int argc, char **argv)
{
    int pairs = 7, steps = DefaultRefineSteps, grid = 256;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--pairs" && i + 1 < argc)
            pairs = std::max(1, std::atoi(argv[++i]));
        else if (a == "--steps" && i + 1 < argc)
            steps = std::max(1, std::atoi(argv[++i]));
        else if (a.rfind("--", 0) == 0) {
            std::printf("refine_cost [--pairs K] [--steps S] [GRID]\n");
            return a == "--help" ? 0 : 2;
        } else
            grid = std::atoi(argv[i]);
    }
    std::printf("Grid %d, refined in %d steps against interpolated, %d pairs of fresh processes; %u cores.\n",
                grid, steps, pairs, std::thread::hardware_concurrency());
    for (const bool box : {false, true}) {
        std::vector<double> ratios;
        TRun plain, refined;
        std::printf("%s\n", box ? "Mandelbox" : "Mandelbulb");
        for (int k = 0; k < pairs; ++k) {
            plain = Child(box, grid, 0);
            refined = Child(box, grid, steps);
            if (!plain.Ok || !refined.Ok) {
                std::printf("  a build failed\n");
                return 1;
            }
            ratios.push_back(refined.Wall / plain.Wall);
            std::printf("  pair %d: %.3f s, refined %.3f s: %.3fx\n", k + 1, plain.Wall, refined.Wall,
                        ratios.back());
        }
        std::printf("  median %.3fx; %d triangles both; field evaluations %llu, refined %llu; peak %.0f MiB, "
                    "refined %.0f MiB\n",
                    Median(ratios), refined.Triangles, (unsigned long long)plain.Evaluations,
                    (unsigned long long)refined.Evaluations, plain.PeakMiB, refined.PeakMiB);
    }
    return 0;
}
