// The build request against the builders it replaces, side by side in one run, each
// measurement in a fresh process of its own: the Mandelbulb and the Mandelbox through
// their builders and through the request (in memory), and a streamed build whole
// against the same grid split into four ranges of slices built one after another.
//
// request_bench [GRID]            runs every measurement, three times each, alternating
// request_bench --one WHAT GRID   one measurement (what the runner starts)
#include "FormulaTable.h"
#include "FractalStreams.h"
#include "ProcessFigures.h"
#include "RequestBuild.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {
double One(const std::string &What, int Grid)
{
    const auto start = std::chrono::steady_clock::now();
    TGLMesh mesh;
    if (What == "bulb-builder") {
        TMandelbulbParams p;
        p.Grid = Grid;
        BuildMandelbulb(mesh, p, false);
    } else if (What == "box-builder") {
        TMandelboxParams p;
        p.Grid = Grid;
        BuildMandelbox(mesh, p, false);
    } else if (What == "bulb-request" || What == "box-request") {
        TBuildRequest r = StartRequest(What == "bulb-request" ? MandelbulbFormula() : MandelboxFormula());
        r.Grid = Grid;
        BuildRequested(r, mesh);
    } else {
        // Streamed, whole or in four ranges; the triangles counted.
        TBuildRequest r = StartRequest(MandelbulbFormula());
        r.Grid = Grid;
        std::size_t triangles = 0;
        r.Sink.Triangles = [&](const T3DVector *, std::size_t N) { triangles += N; };
        const int parts = What == "stream-whole" ? 1 : 4;
        for (int k = 0; k < parts; ++k) {
            r.FirstSlice = Grid * k / parts;
            r.EndSlice = Grid * (k + 1) / parts;
            BuildRequested(r, mesh);
        }
        std::fprintf(stderr, "%s: %zu triangles\n", What.c_str(), triangles);
    }
    return Seconds(start);
}

// WHAT in a fresh process; its seconds.
double Fresh(const char *Self, const std::string &What, int Grid)
{
    int pipeFd[2];
    if (pipe(pipeFd) != 0)
        std::exit(1);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFd[1], 1);
        execl(Self, Self, "--one", What.c_str(), std::to_string(Grid).c_str(), (char *)nullptr);
        _exit(127);
    }
    close(pipeFd[1]);
    char text[64] = {};
    const ssize_t n = read(pipeFd[0], text, sizeof text - 1);
    close(pipeFd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return n > 0 ? std::atof(text) : -1;
}
} // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && std::string(argv[1]) == "--one") {
        std::printf("%.6f\n", One(argv[2], std::atoi(argv[3])));
        return 0;
    }
    const int grid = argc > 1 ? std::atoi(argv[1]) : 200;
    const std::vector<std::string> what = {"bulb-builder", "bulb-request", "box-builder",
                                           "box-request",  "stream-whole", "stream-ranges"};
    std::vector<std::vector<double>> times(what.size());
    for (int round = 0; round < 3; ++round)
        for (std::size_t w = 0; w < what.size(); ++w)
            times[w].push_back(Fresh(argv[0], what[w], grid));
    std::vector<double> median;
    for (std::size_t w = 0; w < what.size(); ++w) {
        std::sort(times[w].begin(), times[w].end());
        median.push_back(times[w][1]);
        std::printf("%-14s grid %d: %.3f s (median of 3 fresh processes)\n", what[w].c_str(), grid,
                    median[w]);
    }
    std::printf("Mandelbulb request / builder: %.3f\n", median[1] / median[0]);
    std::printf("Mandelbox  request / builder: %.3f\n", median[3] / median[2]);
    std::printf("four ranges / whole stream:   %.3f\n", median[5] / median[4]);
    return 0;
}
