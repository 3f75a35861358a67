// The fields of the formula table: corners evaluated per second on one thread, every
// corner of the formula's start box at a grid of 256 (or the grids given), and how many
// of them the formula's bounds let the grid method skip (a build of that grid, on four
// threads, counts its evaluations). For the Mandelbulb and the Mandelbox the fractal
// layer's own field runs beside the table's, slice by slice in turns, for the cost of
// going through the table. Each formula runs in a child process of its own.
//
//   formula_bench [--grid N] [NAME...]      default: every formula, grid 256
#include "AllowedCpus.h"
#include "FormulaMesh.h"
#include "FormulaTable.h"
#include "FractalStreams.h"
#include "ProcessFigures.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
struct TResult {
    bool Ok = false;
    double Seconds = 0;       // the table's field over every corner
    double DirectSeconds = 0; // the fractal layer's field, where there is one
    double Sum = 0;           // of the values, so that nothing is left out
    std::uint64_t Corners = 0, Evaluated = 0;
    int Triangles = 0;
};

// The fractal layer's own field of the two first entries, or null.
TFieldFunction DirectField(const TFormula &F, const TFormulaValues &V)
{
    if (F.Name == "mandelbulb") {
        TFractalParams p;
        p.Power = int(V.Numbers[0]);
        p.Iterations = int(V.Numbers[1]);
        return [p](const TCubeCorner &C) { return MandelbulbField(C, p); };
    }
    if (F.Name == "mandelbox") {
        TFractalParams p;
        p.Iterations = int(V.Numbers[0]);
        p.Escape = int(V.Numbers[1]);
        p.MinRadius = V.Numbers[2];
        p.MaxRadius = V.Numbers[3];
        p.Scale = V.Numbers[4];
        return [p](const TCubeCorner &C) { return MandelboxField(C, p); };
    }
    return {};
}

TResult Measure(const TFormula &F, int Grid)
{
    TResult r;
    const TFormulaValues values = StartValues(F);
    const TFieldFunction direct = DirectField(F, values);
    const T3DVector step = VectorDivideBy(VectorSubtract(F.Max, F.Min), Grid);
    for (int i = 0; i <= Grid; ++i)
        for (int pass = direct ? 0 : 1; pass < 2; ++pass) {
            const auto t0 = std::chrono::steady_clock::now();
            double sum = 0;
            TCubeCorner c;
            for (int j = 0; j <= Grid; ++j)
                for (int k = 0; k <= Grid; ++k) {
                    c.Position = {F.Min.X + i * step.X, F.Min.Y + j * step.Y, F.Min.Z + k * step.Z};
                    sum += pass == 0 ? direct(c) : FormulaField(F, c.Position, values);
                }
            (pass == 0 ? r.DirectSeconds : r.Seconds) += Seconds(t0);
            r.Sum += sum;
        }
    r.Corners = std::uint64_t(Grid + 1) * (Grid + 1) * (Grid + 1);
    TFormulaGrid grid = FormulaStartGrid(F);
    grid.Grid = Grid;
    grid.Threads = 4;
    TBuildReport report;
    report.Evaluations = &r.Evaluated;
    TGLMesh mesh;
    BuildFormulaMesh(mesh, F, values, grid, report);
    r.Triangles = mesh.TriangleCount();
    r.Ok = true;
    return r;
}

TResult RunChild(const TFormula &F, int Grid)
{
    int pipefd[2];
    TResult r;
    if (pipe(pipefd) != 0)
        return r;
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipefd[0]);
        const TResult c = Measure(F, Grid);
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
} // namespace

int main(int argc, char **argv)
{
    int grid = 256;
    std::vector<const TFormula *> formulas;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--grid") == 0 && i + 1 < argc)
            grid = std::atoi(argv[++i]);
        else if (const TFormula *f = FindFormula(argv[i]))
            formulas.push_back(f);
        else {
            std::fprintf(stderr, "formula_bench: no formula %s\n", argv[i]);
            return 2;
        }
    }
    if (formulas.empty())
        formulas = FormulaTable();
    std::printf("cores: %d allowed of the machine's %u; fields on one thread, grid %d\n", AllowedCpuCount(),
                std::thread::hardware_concurrency(), grid);
    std::printf("%-24s %-15s %11s %8s %12s %9s %8s %12s %7s\n", "formula", "field", "corners", "field s",
                "corners/s", "vs direct", "vs bulb", "skipped", "skipped%");
    double bulbRate = 0;
    for (const TFormula *f : formulas) {
        const TResult r = RunChild(*f, grid);
        if (!r.Ok) {
            std::printf("%-24s failed\n", f->Name.c_str());
            continue;
        }
        const double rate = r.Corners / r.Seconds;
        if (f->Name == "mandelbulb")
            bulbRate = rate;
        const std::uint64_t skipped = r.Corners - r.Evaluated;
        std::printf("%-24s %-15s %11llu %8.2f %12.3g", f->Name.c_str(),
                    f->Kind == fkContinuous ? "continuous" : "inside/outside", (unsigned long long)r.Corners,
                    r.Seconds, rate);
        if (r.DirectSeconds > 0)
            std::printf(" %8.3fx", r.DirectSeconds / r.Seconds);
        else
            std::printf(" %9s", "-");
        if (bulbRate > 0)
            std::printf(" %7.3fx", rate / bulbRate);
        else
            std::printf(" %8s", "-");
        std::printf(" %12llu %6.1f%%\n", (unsigned long long)skipped, 100.0 * skipped / r.Corners);
        std::fflush(stdout);
    }
    return 0;
}
