// The distance between two triangle meshes (PLY files), sampled on both surfaces:
// points spread over each mesh's triangles by area (seeded, the same every run), and
// for each the nearest point of the other mesh, found through a uniform grid of cells
// that lists the triangles overlapping it. Prints the largest and the mean distance
// each way, in units of STEP (a grid step of the build), and the Hausdorff distance.
//
//   mesh_distance FULL.ply REDUCED.ply STEP [SAMPLES]   (SAMPLES per mesh, default 1000000)
#include "PlyReader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {
using TPoint = std::array<double, 3>;

TPoint Sub(const TPoint &A, const TPoint &B)
{
    return {A[0] - B[0], A[1] - B[1], A[2] - B[2]};
}
double Dot(const TPoint &A, const TPoint &B)
{
    return A[0] * B[0] + A[1] * B[1] + A[2] * B[2];
}
TPoint Along(const TPoint &A, const TPoint &D, double T)
{
    return {A[0] + D[0] * T, A[1] + D[1] * T, A[2] + D[2] * T};
}

// The point of triangle ABC nearest to P (by its regions: corners, edges, face).
TPoint Nearest(const TPoint &P, const TPoint &A, const TPoint &B, const TPoint &C)
{
    // The dot products of the two edges from A with the vectors from each corner to P decide in
    // which region of the triangle P lies. The corner and edge tests return early, so each later
    // test relies on the earlier ones having failed, and their order matters.
    const TPoint ab = Sub(B, A), ac = Sub(C, A), ap = Sub(P, A);
    const double d1 = Dot(ab, ap), d2 = Dot(ac, ap);
    if (d1 <= 0 && d2 <= 0)
        return A;
    const TPoint bp = Sub(P, B);
    const double d3 = Dot(ab, bp), d4 = Dot(ac, bp);
    if (d3 >= 0 && d4 <= d3)
        return B;
    // vc, and below it vb and va, are the unnormalised weights of C, B and A for P projected onto
    // the plane. A weight that isn't positive puts P on the outer side of the opposite edge. The
    // divisor d1 - d3 is the squared length of AB: with A (0,0,0), B (4,0,0), C (0,4,0) and P
    // (1,-1,0), d1 is 4 and d3 is -12, so the point lies 4/16 of the way along AB, at (1,0,0).
    const double vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0)
        return Along(A, ab, d1 / (d1 - d3));
    const TPoint cp = Sub(P, C);
    const double d5 = Dot(ab, cp), d6 = Dot(ac, cp);
    if (d6 >= 0 && d5 <= d6)
        return C;
    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0)
        return Along(A, ac, d2 / (d2 - d6));
    const double va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0)
        return Along(B, Sub(C, B), (d4 - d3) / ((d4 - d3) + (d5 - d6)));
    // Here the projection falls inside the face, and dividing by the sum makes the three weights
    // add up to 1; A's share is implied, as the sum starts from A.
    const double denom = 1 / (va + vb + vc);
    const double v = vb * denom, w = vc * denom;
    return {A[0] + ab[0] * v + ac[0] * w, A[1] + ab[1] * v + ac[1] * w, A[2] + ab[2] * v + ac[2] * w};
}

struct TMesh {
    std::vector<TPoint> V;
    std::vector<std::array<std::uint32_t, 3>> T;
};

TMesh Read(const std::string &File)
{
    std::ifstream in(File, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + File);
    const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const TPlyMesh ply = ReadPly(data, 1LL << 32, 1LL << 32);
    TMesh m;
    for (std::size_t i = 0; i < ply.Positions.size(); i += 3)
        m.V.push_back({ply.Positions[i], ply.Positions[i + 1], ply.Positions[i + 2]});
    // Each polygon is cut into a fan round its first corner: a quad 0 1 2 3 gives 0 1 2 and 0 2 3.
    // The offset moves on by n even for a face of fewer than three corners, which yields no
    // triangle, so that the later faces stay aligned with their corners.
    std::size_t at = 0;
    for (std::uint32_t n : ply.Sizes) {
        for (std::uint32_t k = 2; k < n; ++k)
            m.T.push_back({ply.Corners[at], ply.Corners[at + k - 1], ply.Corners[at + k]});
        at += n;
    }
    return m;
}

// Triangles by cell: about two triangles per cell of the box.
class TGrid {
  public:
    explicit TGrid(const TMesh &M) : FM(M)
    {
        FLo = FHi = M.V.empty() ? TPoint{0, 0, 0} : M.V[0];
        for (const TPoint &p : M.V)
            for (int a = 0; a < 3; ++a) {
                FLo[a] = std::min(FLo[a], p[a]);
                FHi[a] = std::max(FHi[a], p[a]);
            }
        // The cells are cubes sized by the longest side of the box, since the search takes one
        // cell width for all axes. The tiny minimum keeps the width above zero when all vertices
        // coincide.
        const double extent = std::max({FHi[0] - FLo[0], FHi[1] - FLo[1], FHi[2] - FLo[2], 1e-12});
        // 2000 triangles give 20 cells a side; a single triangle would give 0, which the clamp
        // raises to 1.
        FN = std::clamp(int(std::cbrt(double(M.T.size()) / 2)) * 2, 1, 512);
        FCell = extent / FN;
        FCells.resize(std::size_t(FN) * FN * FN);
        for (std::uint32_t t = 0; t < M.T.size(); ++t) {
            std::array<int, 3> lo, hi;
            for (int a = 0; a < 3; ++a) {
                double l = 1e300, h = -1e300;
                for (std::uint32_t v : M.T[t]) {
                    l = std::min(l, M.V[v][a]);
                    h = std::max(h, M.V[v][a]);
                }
                // The triangle goes into every cell its bounding box touches, which can be more
                // than it really crosses. Extra entries only cost time, but a missing one could
                // make Distance stop too early.
                lo[a] = Index(l, a);
                hi[a] = Index(h, a);
            }
            for (int x = lo[0]; x <= hi[0]; ++x)
                for (int y = lo[1]; y <= hi[1]; ++y)
                    for (int z = lo[2]; z <= hi[2]; ++z)
                        FCells[(std::size_t(x) * FN + y) * FN + z].push_back(t);
        }
    }
    // The distance from P to the nearest point of the mesh: shells of cells around
    // P's cell until the nearest found lies within the searched shell.
    double Distance(const TPoint &P) const
    {
        std::array<int, 3> c;
        for (int a = 0; a < 3; ++a)
            c[a] = Index(P[a], a);
        double best = 1e300;
        for (int r = 0; r <= FN; ++r) {
            for (int x = c[0] - r; x <= c[0] + r; ++x)
                for (int y = c[1] - r; y <= c[1] + r; ++y)
                    for (int z = c[2] - r; z <= c[2] + r; ++z) {
                        // Only the surface of the cube of cells is new at this radius; its inside
                        // was searched in the earlier rounds. At r = 2 that leaves 98 of 125
                        // cells.
                        if (std::max({std::abs(x - c[0]), std::abs(y - c[1]), std::abs(z - c[2])}) != r)
                            continue;
                        if (x < 0 || y < 0 || z < 0 || x >= FN || y >= FN || z >= FN)
                            continue;
                        for (std::uint32_t t : FCells[(std::size_t(x) * FN + y) * FN + z]) {
                            const auto &tri = FM.T[t];
                            const TPoint q = Nearest(P, FM.V[tri[0]], FM.V[tri[1]], FM.V[tri[2]]);
                            best = std::min(best, std::sqrt(Dot(Sub(P, q), Sub(P, q))));
                        }
                    }
            // Whatever lies in cells not yet searched is at least r cell widths from P, so a
            // nearer find is final. With cells 0.5 wide, after r = 2 a best of 0.9 ends the search
            // and 1.1 needs another shell. This also holds for P outside the box, whose cell is
            // clamped to the border.
            if (best <= r * FCell)
                break;
        }
        return best;
    }

  private:
    // The box's upper border would fall one cell past the end: on a side of 10 with 4 cells, 10 /
    // 2.5 is 4 and becomes 3. Building and searching must share this mapping.
    int Index(double V, int A) const { return std::clamp(int((V - FLo[A]) / FCell), 0, FN - 1); }
    // A reference, so the mesh must outlive the grid and keep its triangles unchanged.
    const TMesh &FM;
    TPoint FLo, FHi;
    int FN = 1;
    double FCell = 1;
    std::vector<std::vector<std::uint32_t>> FCells;
};

// Samples points of From by area and measures them against To: {largest, mean}.
std::array<double, 2> OneWay(const TMesh &From, const TGrid &To, std::size_t Samples)
{
    // Running sums of the areas: for areas 1 and 3 it holds 1 and 4, and a draw of 2.5 out of 4
    // lands on the second triangle, as three draws in four do.
    std::vector<double> area(From.T.size());
    double total = 0;
    for (std::size_t t = 0; t < From.T.size(); ++t) {
        const TPoint &a = From.V[From.T[t][0]], &b = From.V[From.T[t][1]], &c = From.V[From.T[t][2]];
        const TPoint u = Sub(b, a), v = Sub(c, a);
        const TPoint n{u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        total += std::sqrt(Dot(n, n)) / 2;
        area[t] = total;
    }
    // The fixed seed also means that a larger sample count extends the same series of points, so
    // the largest distance can only stay or grow.
    std::mt19937_64 random(12345);
    std::uniform_real_distribution<double> unit(0, 1);
    double largest = 0, sum = 0;
    for (std::size_t s = 0; s < Samples; ++s) {
        const std::size_t t =
            std::size_t(std::lower_bound(area.begin(), area.end(), unit(random) * total) - area.begin());
        // The minimum guards the index should the search run off the end; it needs at least one
        // triangle, which main checks.
        const auto &tri = From.T[std::min(t, From.T.size() - 1)];
        // Two free fractions along the edges cover a parallelogram; folding the far half back
        // keeps the points even over the triangle. For example, 0.8 and 0.6 become 0.2 and 0.4.
        double r1 = unit(random), r2 = unit(random);
        if (r1 + r2 > 1)
            r1 = 1 - r1, r2 = 1 - r2;
        const TPoint &a = From.V[tri[0]];
        const TPoint p = Along(Along(a, Sub(From.V[tri[1]], a), r1), Sub(From.V[tri[2]], a), r2);
        const double d = To.Distance(p);
        largest = std::max(largest, d);
        sum += d;
    }
    return {largest, sum / double(Samples)};
}
} // namespace

int main(int argc, char **argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: mesh_distance FULL.ply REDUCED.ply STEP [SAMPLES]\n");
        return 2;
    }
    try {
        const TMesh full = Read(argv[1]), reduced = Read(argv[2]);
        const double step = std::stod(argv[3]);
        const std::size_t samples = argc > 4 ? std::stoul(argv[4]) : 1000000;
        // Without this check the distance to an empty mesh would come out as the search's starting
        // value of 1e300.
        if (full.T.empty() || reduced.T.empty())
            throw std::runtime_error("a mesh without triangles");
        const TGrid fullGrid(full), reducedGrid(reduced);
        // Both directions are needed: if the reduced mesh lacks a part, its own points still lie
        // close to the full one, and only full to reduced shows the gap.
        const auto there = OneWay(full, reducedGrid, samples), back = OneWay(reduced, fullGrid, samples);
        // The box can be smaller than the grid's, which spans all vertices, used or not.
        const auto box = [](const TMesh &M) {
            std::array<double, 3> lo{1e300, 1e300, 1e300}, hi{-1e300, -1e300, -1e300};
            for (const auto &t : M.T) // of the vertices the triangles use
                for (std::uint32_t v : t)
                    for (int a = 0; a < 3; ++a) {
                        lo[a] = std::min(lo[a], M.V[v][a]);
                        hi[a] = std::max(hi[a], M.V[v][a]);
                    }
            char s[160];
            std::snprintf(s, sizeof s, "%.4f..%.4f x %.4f..%.4f x %.4f..%.4f", lo[0], hi[0], lo[1], hi[1],
                          lo[2], hi[2]);
            return std::string(s);
        };
        // Distances are divided by STEP, while the boxes stay in the files' own units.
        std::printf("full->reduced max %.3f mean %.4f; reduced->full max %.3f mean %.4f; Hausdorff %.3f; "
                    "box %s (full %s)\n",
                    there[0] / step, there[1] / step, back[0] / step, back[1] / step,
                    std::max(there[0], back[0]) / step, box(reduced).c_str(), box(full).c_str());
    } catch (const std::exception &e) {
        std::fprintf(stderr, "mesh_distance: %s\n", e.what());
        return 1;
    }
    return 0;
}
