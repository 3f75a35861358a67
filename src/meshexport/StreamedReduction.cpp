#include "StreamedReduction.h"

#include "ExportMesh.h"
#include "PositionTable.h"
#include "WindowedSimplify.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <vector>

namespace {
// The accumulated windows are reduced again when they hold this many times the share
// of the budget the slices seen so far deserve.
constexpr double RegrowFactor = 3.0;
// Each window keeps this many times its share of the budget, so the last reduction
// still chooses where to remove triangles over the whole surface.
constexpr double WindowSlack = 1.5;

std::uint32_t Bits(float F)
{
    return F == 0 ? 0u : std::bit_cast<std::uint32_t>(F); // -0 and +0 are one position
}

} // namespace

struct TStreamedReduction::TState {
    TMeshReduction Reduction;
    int Slices = 1, SlicesSeen = 0;
    std::size_t ChunkTriangles = 1;
    std::int64_t Received = 0, LeftOut = 0;
    // The kept vertices (positions and normal sums) and the reduced triangles.
    std::vector<float> Positions;
    std::vector<double> NormalSums;
    std::vector<std::uint32_t> Indices;
    // The full-size triangles of the window being filled, as float corners.
    std::vector<float> Window;
    // Positions of the last window's kept vertices: the next window's seam meets them.
    TPositionTable Frontier;
    std::int64_t LastRegrow = 0;

    // The share of the budget the slices seen so far deserve.
    double Share() const
    {
        if (Reduction.MaxTriangles <= 0)
            return 0;
        return double(Reduction.MaxTriangles) * std::min(1.0, double(SlicesSeen) / double(Slices));
    }

    void ReduceWindow()
    {
        const std::size_t triangles = Window.size() / 9;
        if (triangles == 0)
            return;
        // Window vertices: the frontier's (global numbers) and new ones (numbered after
        // them, taken into the global arrays only when they survive).
        TPositionTable here;
        std::vector<std::uint32_t> windowToGlobal; // the global number, or none
        std::vector<float> local;                  // positions of window vertices
        std::vector<double> sums;                  // normal sums of new window vertices
        constexpr std::uint32_t none = std::numeric_limits<std::uint32_t>::max();
        std::vector<std::uint32_t> indices(3 * triangles);
        for (std::size_t c = 0; c < 3 * triangles; ++c) {
            const float *p = &Window[3 * c];
            const TPositionKey key{Bits(p[0]), Bits(p[1]), Bits(p[2])};
            auto [at, added] = here.try_emplace(key, std::uint32_t(windowToGlobal.size()));
            if (added) {
                const auto f = Frontier.find(key);
                windowToGlobal.push_back(f == Frontier.end() ? none : f->second);
                local.insert(local.end(), p, p + 3);
                sums.insert(sums.end(), {0.0, 0.0, 0.0});
            }
            indices[c] = at->second;
        }
        // Face normals (area-weighted) into the vertices, at full size.
        for (std::size_t t = 0; t < triangles; ++t) {
            const float *a = &Window[9 * t], *b = a + 3, *c = a + 6;
            const double u[3] = {double(b[0]) - a[0], double(b[1]) - a[1], double(b[2]) - a[2]};
            const double v[3] = {double(c[0]) - a[0], double(c[1]) - a[1], double(c[2]) - a[2]};
            const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                                 u[0] * v[1] - u[1] * v[0]};
            for (int k = 0; k < 3; ++k) {
                const std::uint32_t w = indices[3 * t + k];
                double *s = windowToGlobal[w] == none ? &sums[3 * std::size_t(w)]
                                                      : &NormalSums[3 * std::size_t(windowToGlobal[w])];
                for (int j = 0; j < 3; ++j)
                    s[j] += n[j];
            }
        }
        Window.clear();
        // The window's share of the budget, from the surface seen so far.
        std::size_t target = 0;
        if (Reduction.MaxTriangles > 0) {
            const double expected = double(Received) * double(Slices) / double(std::max(1, SlicesSeen));
            const double ratio = std::min(1.0, WindowSlack * double(Reduction.MaxTriangles) / expected);
            target = std::size_t(double(triangles) * ratio);
        }
        std::vector<std::uint32_t> reduced = indices;
        if (target < triangles || Reduction.Tolerance > 0) {
            TSimplifyGoal goal;
            goal.MaxTriangles =
                Reduction.MaxTriangles > 0 ? std::int64_t(std::max<std::size_t>(1, target)) : 0;
            goal.Tolerance = Reduction.Tolerance;
            goal.BestEffort = true;
            SimplifyInWindows(local, reduced, goal);
        }
        // The survivors into the global arrays; they are the next window's frontier.
        Frontier.clear();
        for (std::uint32_t &w : reduced) {
            if (windowToGlobal[w] == none) {
                windowToGlobal[w] = std::uint32_t(Positions.size() / 3);
                Positions.insert(Positions.end(), &local[3 * std::size_t(w)], &local[3 * std::size_t(w)] + 3);
                NormalSums.insert(NormalSums.end(), &sums[3 * std::size_t(w)], &sums[3 * std::size_t(w)] + 3);
            }
            const float *p = &local[3 * std::size_t(w)];
            Frontier.emplace(TPositionKey{Bits(p[0]), Bits(p[1]), Bits(p[2])}, windowToGlobal[w]);
            w = windowToGlobal[w];
        }
        Indices.insert(Indices.end(), reduced.begin(), reduced.end());
        const std::int64_t held = std::int64_t(Indices.size() / 3);
        const double share = Share();
        if (share > 0 && held > RegrowFactor * share && held > 2 * LastRegrow) {
            Reduce(std::int64_t(WindowSlack * share), true, {}, {});
            LastRegrow = std::int64_t(Indices.size() / 3);
        }
    }

    // The accumulated triangles reduced to Target (0: only the tolerance), the open
    // frontier locked; the vertices left unused dropped.
    void Reduce(std::int64_t Target, bool BestEffort, const TProgressProc &OnProgress,
                const TCancelCheck &OnCancel)
    {
        TSimplifyGoal goal;
        goal.MaxTriangles = std::max<std::int64_t>(0, Target);
        goal.Tolerance = Reduction.Tolerance;
        goal.BestEffort = BestEffort;
        SimplifyInWindows(Positions, Indices, goal, OnProgress, OnCancel);
        DropUnused();
    }

    void DropUnused()
    {
        constexpr std::uint32_t none = std::numeric_limits<std::uint32_t>::max();
        const std::size_t vertices = Positions.size() / 3;
        std::vector<std::uint32_t> to(vertices, none);
        for (std::uint32_t i : Indices)
            to[i] = 0;
        std::uint32_t kept = 0;
        for (std::size_t v = 0; v < vertices; ++v)
            if (to[v] != none) {
                to[v] = kept;
                for (int a = 0; a < 3; ++a) {
                    Positions[3 * std::size_t(kept) + a] = Positions[3 * v + a];
                    NormalSums[3 * std::size_t(kept) + a] = NormalSums[3 * v + a];
                }
                ++kept;
            }
        Positions.resize(3 * std::size_t(kept));
        NormalSums.resize(3 * std::size_t(kept));
        for (std::uint32_t &i : Indices)
            i = to[i];
        for (auto it = Frontier.begin(); it != Frontier.end();)
            if (to[it->second] == none)
                it = Frontier.erase(it);
            else {
                it->second = to[it->second];
                ++it;
            }
    }
};

TStreamedReduction::TStreamedReduction(const TMeshReduction &Reduction, int Slices,
                                       std::size_t ChunkTriangles)
    : F(std::make_unique<TState>())
{
    F->ChunkTriangles = std::max<std::size_t>(1, ChunkTriangles);
    F->Reduction = Reduction;
    F->Slices = std::max(1, Slices);
}

TStreamedReduction::~TStreamedReduction() = default;

void TStreamedReduction::Triangles(const T3DVector *Corners, std::size_t Count)
{
    F->Received += std::int64_t(Count);
    for (std::size_t t = 0; t < Count; ++t) {
        const T3DVector *c = Corners + 3 * t;
        const std::array<float, 3> p[3] = {{float(c[0].X), float(c[0].Y), float(c[0].Z)},
                                           {float(c[1].X), float(c[1].Y), float(c[1].Z)},
                                           {float(c[2].X), float(c[2].Y), float(c[2].Z)}};
        if (p[0] == p[1] || p[1] == p[2] || p[0] == p[2]) {
            ++F->LeftOut;
            continue;
        }
        for (const auto &q : p)
            F->Window.insert(F->Window.end(), q.begin(), q.end());
    }
}

void TStreamedReduction::SliceEnd()
{
    ++F->SlicesSeen;
    if (F->Window.size() / 9 >= F->ChunkTriangles)
        F->ReduceWindow();
}

std::unique_ptr<TGLMesh> TStreamedReduction::Finish(TColor Colour, const TProgressProc &OnProgress,
                                                    const TCancelCheck &OnCancel)
{
    TState &s = *F;
    s.ReduceWindow();
    s.Frontier.clear(); // nothing follows: no seam is left open
    if (s.Reduction.MaxTriangles > 0 && std::int64_t(s.Indices.size() / 3) > s.Reduction.MaxTriangles)
        s.Reduce(s.Reduction.MaxTriangles, false, OnProgress, OnCancel);
    else if (s.Reduction.Tolerance > 0 && s.Reduction.MaxTriangles <= 0)
        s.Reduce(0, true, OnProgress, OnCancel);
    TExportMesh m;
    m.Positions = s.Positions;
    m.Indices = s.Indices;
    m.Normals.resize(m.Positions.size());
    for (std::size_t v = 0; v < m.Positions.size() / 3; ++v) {
        const double *n = &s.NormalSums[3 * v];
        const std::array<float, 3> u = ExportUnitNormal({n[0], n[1], n[2]}, {n[0], n[1], n[2]});
        std::copy(u.begin(), u.end(), &m.Normals[3 * v]);
    }
    std::unique_ptr<TGLMesh> out = MeshOfExport(m, nullptr, Colour);
    out->SetShadeMode(smSmooth);
    if (OnProgress)
        OnProgress(100);
    return out;
}

std::int64_t TStreamedReduction::Received() const
{
    return F->Received;
}

std::int64_t TStreamedReduction::LeftOut() const
{
    return F->LeftOut;
}

std::int64_t TStreamedReduction::Held() const
{
    return std::int64_t(F->Indices.size() / 3 + F->Window.size() / 9);
}
