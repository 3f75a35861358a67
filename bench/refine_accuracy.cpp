// How close a build's vertices lie to the surface, refined against interpolated: for
// both start fractals at each grid, the mean, 95th percentile and largest distance from
// the built mesh's vertices (each position once) to the nearest triangle of a much finer
// refined build, in the coarse grid's steps, and the share of triangles with two corners
// at one position (as the single-precision numbers every format stores).
//
//   refine_accuracy [--reference GRID] [--steps S,S,...] [--threads T] [GRID...]
//
// Defaults: reference grid 1024 (its vertices searched in 12 steps), steps 8, grids 64
// 128, 6 threads for the distances. The fine surface is streamed into single-precision
// triangles and a grid of cells four of its steps wide, each triangle in the cell of
// its centre; a vertex's nearest triangle is looked for in rings of cells around it
// until no farther ring can hold a nearer one.
#include "FractalStreams.h"
#include "ProcessFigures.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {
using TPoint = std::array<double, 3>;

struct TFine {
    std::vector<float> Corners; // nine per triangle
    std::vector<std::uint32_t> CellStart, Triangles;
    T3DVector Min;
    double Cell = 1;
    int Cells = 1;    // along each axis
    double Reach = 0; // how far a triangle reaches from its centre at most
};

TPoint Sub(const TPoint &A, const TPoint &B)
{
    return {A[0] - B[0], A[1] - B[1], A[2] - B[2]};
}
double Dot(const TPoint &A, const TPoint &B)
{
    return A[0] * B[0] + A[1] * B[1] + A[2] * B[2];
}

// The squared distance from P to triangle ABC (the closest point by its Voronoi regions).
double SquaredDistance(const TPoint &P, const TPoint &A, const TPoint &B, const TPoint &C)
{
    const TPoint ab = Sub(B, A), ac = Sub(C, A), ap = Sub(P, A);
    const auto at = [&](double U, double V) {
        const TPoint q = {A[0] + U * ab[0] + V * ac[0], A[1] + U * ab[1] + V * ac[1],
                          A[2] + U * ab[2] + V * ac[2]};
        const TPoint d = Sub(P, q);
        return Dot(d, d);
    };
    const double d1 = Dot(ab, ap), d2 = Dot(ac, ap);
    if (d1 <= 0 && d2 <= 0)
        return Dot(ap, ap);
    const TPoint bp = Sub(P, B);
    const double d3 = Dot(ab, bp), d4 = Dot(ac, bp);
    if (d3 >= 0 && d4 <= d3)
        return Dot(bp, bp);
    const double vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0)
        return at(d1 / (d1 - d3), 0);
    const TPoint cp = Sub(P, C);
    const double d5 = Dot(ab, cp), d6 = Dot(ac, cp);
    if (d6 >= 0 && d5 <= d6)
        return Dot(cp, cp);
    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0)
        return at(0, d2 / (d2 - d6));
    const double va = d3 * d6 - d5 * d4;
    if (va <= 0 && d4 - d3 >= 0 && d5 - d6 >= 0) {
        const double w = (d4 - d3) / ((d4 - d3) + (d5 - d6));
        return at(1 - w, w);
    }
    const double denom = va + vb + vc;
    if (!(std::fabs(denom) > 0)) // a triangle without area: its corners
        return std::min({Dot(ap, ap), Dot(bp, bp), Dot(cp, cp)});
    return at(vb / denom, vc / denom);
}

int CellOf(double X, double Min, double Cell, int Cells)
{
    return std::clamp(int(std::floor((X - Min) / Cell)), 0, Cells - 1);
}

TFine BuildFine(bool Box, int Grid)
{
    TFine f;
    TSurfaceSink sink;
    sink.Triangles = [&f](const T3DVector *C, std::size_t T) {
        for (std::size_t i = 0; i < 3 * T; ++i)
            for (const double x : {C[i].X, C[i].Y, C[i].Z})
                f.Corners.push_back(float(x));
    };
    sink.SliceEnd = [] {};
    T3DVector min, max;
    if (Box) {
        TMandelboxParams p;
        p.Grid = Grid;
        p.Refine = 12;
        min = p.Min;
        max = p.Max;
        StreamMandelbox(p, false, sink);
    } else {
        TMandelbulbParams p;
        p.Grid = Grid;
        p.Refine = 12;
        min = p.Min;
        max = p.Max;
        StreamMandelbulb(p, false, sink);
    }
    const double step = (max.X - min.X) / Grid;
    f.Min = min;
    f.Cell = 4 * step;
    f.Cells = (Grid + 3) / 4;
    f.Reach = 2 * step; // a triangle lies within one cube of the grid
    const std::size_t triangles = f.Corners.size() / 9;
    const auto cellOf = [&f](std::size_t T) {
        const float *c = &f.Corners[9 * T];
        const double x = (double(c[0]) + c[3] + c[6]) / 3, y = (double(c[1]) + c[4] + c[7]) / 3,
                     z = (double(c[2]) + c[5] + c[8]) / 3;
        return (std::size_t(CellOf(x, f.Min.X, f.Cell, f.Cells)) * std::size_t(f.Cells) +
                std::size_t(CellOf(y, f.Min.Y, f.Cell, f.Cells))) *
                   std::size_t(f.Cells) +
               std::size_t(CellOf(z, f.Min.Z, f.Cell, f.Cells));
    };
    const std::size_t cells = std::size_t(f.Cells) * std::size_t(f.Cells) * std::size_t(f.Cells);
    f.CellStart.assign(cells + 1, 0);
    for (std::size_t t = 0; t < triangles; ++t)
        ++f.CellStart[cellOf(t) + 1];
    for (std::size_t c = 0; c < cells; ++c)
        f.CellStart[c + 1] += f.CellStart[c];
    f.Triangles.resize(triangles);
    std::vector<std::uint32_t> next(f.CellStart.begin(), f.CellStart.end() - 1);
    for (std::size_t t = 0; t < triangles; ++t)
        f.Triangles[next[cellOf(t)]++] = std::uint32_t(t);
    return f;
}

// The distance from P to the fine surface; a negative number when none lies within Limit.
double Distance(const TFine &F, const TPoint &P, double Limit)
{
    const int c[3] = {CellOf(P[0], F.Min.X, F.Cell, F.Cells), CellOf(P[1], F.Min.Y, F.Cell, F.Cells),
                      CellOf(P[2], F.Min.Z, F.Cell, F.Cells)};
    double best = INFINITY;
    for (int r = 0;; ++r) {
        for (int a = c[0] - r; a <= c[0] + r; ++a)
            for (int b = c[1] - r; b <= c[1] + r; ++b)
                for (int d = c[2] - r; d <= c[2] + r; ++d) {
                    if (std::max({std::abs(a - c[0]), std::abs(b - c[1]), std::abs(d - c[2])}) != r)
                        continue;
                    if (a < 0 || b < 0 || d < 0 || a >= F.Cells || b >= F.Cells || d >= F.Cells)
                        continue;
                    const std::size_t cell =
                        (std::size_t(a) * std::size_t(F.Cells) + std::size_t(b)) * std::size_t(F.Cells) +
                        std::size_t(d);
                    for (std::uint32_t i = F.CellStart[cell]; i < F.CellStart[cell + 1]; ++i) {
                        const float *t = &F.Corners[9 * std::size_t(F.Triangles[i])];
                        best = std::min(best, SquaredDistance(P, {t[0], t[1], t[2]}, {t[3], t[4], t[5]},
                                                              {t[6], t[7], t[8]}));
                    }
                }
        // A triangle of a farther ring has its centre at least r cells away.
        const double bound = r * F.Cell - F.Reach;
        if (bound > 0 && best <= bound * bound)
            return std::sqrt(best);
        if (bound > Limit)
            return best <= Limit * Limit ? std::sqrt(best) : -1;
    }
}

struct TFigures {
    double Mean = 0, P95 = 0, Max = 0;
    std::size_t Vertices = 0, Far = 0;
    int Triangles = 0, TwoCornersAtOne = 0;
    double Seconds = 0;
};

TFigures Measure(const TFine &F, bool Box, int Grid, int Steps, int Threads)
{
    TFigures r;
    TGLMesh mesh;
    const auto start = std::chrono::steady_clock::now();
    double step = 0;
    if (Box) {
        TMandelboxParams p;
        p.Grid = Grid;
        p.Refine = Steps;
        BuildMandelbox(mesh, p, false);
        step = (p.Max.X - p.Min.X) / Grid;
    } else {
        TMandelbulbParams p;
        p.Grid = Grid;
        p.Refine = Steps;
        BuildMandelbulb(mesh, p, false);
        step = (p.Max.X - p.Min.X) / Grid;
    }
    r.Seconds = Seconds(start);
    r.Triangles = mesh.TriangleCount();
    std::vector<TPoint> points;
    for (int t = 0; t < mesh.TriangleCount(); ++t) {
        T3DTriangle tri;
        mesh.GetTriangle(t, tri);
        const T3DVector *v = tri;
        std::array<std::array<float, 3>, 3> f;
        for (int k = 0; k < 3; ++k) {
            f[std::size_t(k)] = {float(v[k].X), float(v[k].Y), float(v[k].Z)};
            points.push_back({v[k].X, v[k].Y, v[k].Z});
        }
        r.TwoCornersAtOne += f[0] == f[1] || f[1] == f[2] || f[2] == f[0];
    }
    std::sort(points.begin(), points.end());
    points.erase(std::unique(points.begin(), points.end()), points.end());
    r.Vertices = points.size();
    std::vector<double> distances(points.size());
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < Threads; ++w)
        workers.emplace_back([&] {
            for (std::size_t i; (i = next.fetch_add(256)) < points.size();)
                for (std::size_t k = i; k < std::min(points.size(), i + 256); ++k)
                    distances[k] = Distance(F, points[k], 3 * step) / step;
        });
    for (std::thread &w : workers)
        w.join();
    std::vector<double> found;
    for (const double d : distances)
        if (d >= 0)
            found.push_back(d);
    r.Far = distances.size() - found.size();
    if (found.empty())
        return r;
    std::sort(found.begin(), found.end());
    double sum = 0;
    for (const double d : found)
        sum += d;
    r.Mean = sum / double(found.size());
    r.P95 = found[std::min(found.size() - 1, std::size_t(0.95 * double(found.size())))];
    r.Max = found.back();
    return r;
}

std::vector<int> Numbers(const char *Text)
{
    std::vector<int> v;
    for (const char *p = Text; *p;) {
        v.push_back(std::atoi(p));
        const char *comma = std::strchr(p, ',');
        if (!comma)
            break;
        p = comma + 1;
    }
    return v;
}
} // namespace

int main(int argc, char **argv)
{
    int reference = 1024, threads = 6;
    std::vector<int> steps = {8}, grids;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--reference" && i + 1 < argc)
            reference = std::atoi(argv[++i]);
        else if (a == "--steps" && i + 1 < argc)
            steps = Numbers(argv[++i]);
        else if (a == "--threads" && i + 1 < argc)
            threads = std::max(1, std::atoi(argv[++i]));
        else if (a == "--help" || a.rfind("--", 0) == 0) {
            std::printf("refine_accuracy [--reference GRID] [--steps S,S,...] [--threads T] [GRID...]\n");
            return a == "--help" ? 0 : 2;
        } else
            grids.push_back(std::atoi(argv[i]));
    }
    if (grids.empty())
        grids = {64, 128};
    std::printf("Distances from the vertices to the surface of a refined build at grid %d, in grid steps;\n"
                "'two at one': triangles with two corners at one position. %u cores.\n\n",
                reference, std::thread::hardware_concurrency());
    for (const bool box : {false, true}) {
        const auto start = std::chrono::steady_clock::now();
        const TFine fine = BuildFine(box, reference);
        std::printf("%s: reference %zu triangles (%.1f s)\n", box ? "Mandelbox" : "Mandelbulb",
                    fine.Corners.size() / 9, Seconds(start));
        std::printf("  grid  steps      mean       p95       max   vertices  far  triangles  two at one\n");
        for (const int grid : grids) {
            std::vector<int> runs = {0};
            runs.insert(runs.end(), steps.begin(), steps.end());
            for (const int s : runs) {
                const TFigures f = Measure(fine, box, grid, s, threads);
                std::printf("  %4d  %5s  %8.4f  %8.4f  %8.4f  %9zu  %3zu  %9d  %6d (%.2f%%)\n", grid,
                            s ? std::to_string(s).c_str() : "off", f.Mean, f.P95, f.Max, f.Vertices, f.Far,
                            f.Triangles, f.TwoCornersAtOne,
                            100.0 * f.TwoCornersAtOne / std::max(1, f.Triangles));
            }
        }
        std::printf("\n");
    }
    return 0;
}
