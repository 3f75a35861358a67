#include "WindowedSimplify.h"

#include "DigitGrouping.h"
#include "WorkerPool.h"

#include <meshoptimizer.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace {
// The cells a pass sorts triangles into: 64 along each axis, walked in Morton order,
// so that consecutive cells make compact windows.
constexpr int CellBits = 6;
constexpr std::uint32_t Cells = 1u << CellBits;
// Passes of each kind at most; a pass that removes less than this share is the last.
constexpr int MaxPasses = 12;
constexpr double StuckShare = 0.002;
// A window whose result fails the edge check is simplified again so many times at
// most, with more vertices locked each time.
constexpr int LockAttempts = 4;
// A simplifier call keeps at least the first of these shares of the triangles it is
// given, or the next when no sound result came of it.
constexpr double StepShares[] = {0.6, 0.85, 0.95};

std::uint32_t Spread(std::uint32_t V)
{
    std::uint32_t r = 0;
    for (int b = 0; b < CellBits; ++b)
        r |= ((V >> b) & 1u) << (3 * b);
    return r;
}

std::uint64_t EdgeKey(std::uint32_t A, std::uint32_t B)
{
    return (std::uint64_t(A) << 32) | B;
}

// How often each directed edge of some triangles is used: an open-addressing table
// (at most half full; key 0 is no edge, as a triangle's corners differ), and the
// distinct edges in the order they were met.
class TEdgeCounts {
  public:
    TEdgeCounts(const std::uint32_t *I, std::size_t Count)
    {
        std::size_t size = 64;
        while (size < 6 * Count)
            size *= 2;
        FKeys.assign(size, 0);
        FCounts.assign(size, 0);
        FMask = size - 1;
        FEdges.reserve(3 * Count);
        for (std::size_t t = 0; t < Count; ++t)
            for (int k = 0; k < 3; ++k) {
                const std::uint64_t e = EdgeKey(I[3 * t + k], I[3 * t + (k + 1) % 3]);
                std::size_t s = Slot(e);
                if (FKeys[s] == 0) {
                    FKeys[s] = e;
                    FEdges.push_back(e);
                }
                ++FCounts[s];
            }
    }
    std::size_t operator()(std::uint32_t A, std::uint32_t B) const
    {
        const std::size_t s = Slot(EdgeKey(A, B));
        return FKeys[s] == 0 ? 0 : FCounts[s];
    }
    const std::vector<std::uint64_t> &Edges() const { return FEdges; }

  private:
    std::size_t Slot(std::uint64_t E) const
    {
        std::size_t s = std::size_t((E * 0x9E3779B97F4A7C15ULL) >> 20) & FMask;
        while (FKeys[s] != 0 && FKeys[s] != E)
            s = (s + 1) & FMask;
        return s;
    }
    std::vector<std::uint64_t> FKeys, FEdges;
    std::vector<std::uint32_t> FCounts;
    std::size_t FMask = 0;
};

// The ends of the edges where Out has a defect In did not have (none: Out is as
// sound as In): a border edge of In missing or used otherwise, an edge In had used
// otherwise than In used it, or a new edge not in exactly one triangle each way.
// Vertices are window-local. (An edge between two border vertices could exist in the
// window beside: SeamEdges lists those for the pass to compare.)
std::vector<std::uint32_t> EdgeFaults(const TEdgeCounts &In, const std::uint32_t *Out, std::size_t OutCount)
{
    const TEdgeCounts out(Out, OutCount);
    std::vector<std::uint32_t> faults;
    const auto fault = [&](std::uint32_t A, std::uint32_t B) {
        faults.push_back(A);
        faults.push_back(B);
    };
    for (std::uint64_t e : In.Edges()) {
        const std::uint32_t a = std::uint32_t(e >> 32), b = std::uint32_t(e);
        if (In(b, a) == 0 && (out(a, b) != In(a, b) || out(b, a) != 0))
            fault(a, b);
    }
    for (std::uint64_t e : out.Edges()) {
        const std::uint32_t a = std::uint32_t(e >> 32), b = std::uint32_t(e);
        const std::size_t inAB = In(a, b), inBA = In(b, a);
        const std::size_t outAB = out(a, b), outBA = out(b, a);
        if (inAB + inBA > 0 ? (outAB != inAB || outBA != inBA) : (outAB != 1 || outBA != 1))
            fault(a, b);
    }
    return faults;
}

// The edges of Triangles (Count, window-local) between two vertices of the window's
// border, as global directed edges: only these can meet edges of other windows.
void SeamEdges(const std::uint32_t *In, std::size_t InCount, const std::uint32_t *Triangles,
               std::size_t Count, const std::vector<std::uint32_t> &Global, std::vector<std::uint64_t> &Out)
{
    const TEdgeCounts in(In, InCount);
    std::vector<std::uint8_t> border(Global.size(), 0);
    for (std::uint64_t e : in.Edges()) {
        const std::uint32_t a = std::uint32_t(e >> 32), b = std::uint32_t(e);
        if (in(b, a) == 0)
            border[a] = border[b] = 1;
    }
    for (std::size_t t = 0; t < Count; ++t)
        for (int k = 0; k < 3; ++k) {
            const std::uint32_t a = Triangles[3 * t + k], b = Triangles[3 * t + (k + 1) % 3];
            if (border[a] && border[b])
                Out.push_back(EdgeKey(Global[a], Global[b]));
        }
}

// The triangles of Indices in windows of about SimplifyWindowTriangles: sorted by the
// Morton number of the cell their centroid lies in (the cells shifted by Pass, so
// that the seams of one pass lie inside the windows of the next), cut between cells.
std::vector<std::vector<std::uint32_t>> Windows(const std::vector<float> &P,
                                                const std::vector<std::uint32_t> &I, int Pass,
                                                const TCancelCheck &OnCancel)
{
    // asked every million triangles: the sorting of a large mesh takes a while
    const auto check = [&](std::size_t T) {
        if (T % (std::size_t(1) << 20) == 0 && OnCancel && OnCancel())
            throw EOperationCancelled();
    };
    const std::size_t triangles = I.size() / 3;
    std::array<float, 3> lo{FLT_MAX, FLT_MAX, FLT_MAX}, hi{-FLT_MAX, -FLT_MAX, -FLT_MAX};
    for (std::uint32_t v : I)
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], P[3 * std::size_t(v) + a]);
            hi[a] = std::max(hi[a], P[3 * std::size_t(v) + a]);
        }
    const std::uint32_t shift[3] = {(std::uint32_t(Pass) * 23u) & (Cells - 1),
                                    (std::uint32_t(Pass) * 37u) & (Cells - 1),
                                    (std::uint32_t(Pass) * 11u) & (Cells - 1)};
    std::vector<std::uint32_t> key(triangles);
    std::vector<std::size_t> start(std::size_t(Cells) * Cells * Cells + 1, 0);
    for (std::size_t t = 0; t < triangles; ++t) {
        check(t);
        std::uint32_t k = 0;
        for (int a = 0; a < 3; ++a) {
            double c = 0;
            for (int j = 0; j < 3; ++j)
                c += P[3 * std::size_t(I[3 * t + j]) + a];
            const double extent = double(hi[a]) - lo[a];
            const double f = extent > 0 ? (c / 3 - lo[a]) / extent : 0;
            const std::uint32_t cell = std::min(Cells - 1, std::uint32_t(std::max(0.0, f) * Cells));
            k |= Spread((cell + shift[a]) & (Cells - 1)) << a;
        }
        key[t] = k;
        ++start[k + 1];
    }
    for (std::size_t k = 1; k < start.size(); ++k)
        start[k] += start[k - 1];
    std::vector<std::uint32_t> order(triangles);
    {
        std::vector<std::size_t> at(start.begin(), start.end() - 1);
        for (std::size_t t = 0; t < triangles; ++t)
            order[at[key[t]]++] = std::uint32_t(t);
    }
    std::vector<std::vector<std::uint32_t>> windows;
    std::vector<std::uint32_t> current;
    for (std::size_t k = 0; k + 1 < start.size(); ++k) {
        const std::size_t n = start[k + 1] - start[k];
        if (n == 0)
            continue;
        if (!current.empty() && current.size() / 3 + n > SimplifyWindowTriangles) {
            windows.push_back(std::move(current));
            current.clear();
        }
        for (std::size_t j = start[k]; j < start[k + 1]; ++j) {
            check(j);
            const std::uint32_t t = order[j];
            current.insert(current.end(), &I[3 * std::size_t(t)], &I[3 * std::size_t(t)] + 3);
            if (current.size() / 3 >= SimplifyWindowTriangles) { // a cell too full for one window
                windows.push_back(std::move(current));
                current.clear();
            }
        }
    }
    if (!current.empty())
        windows.push_back(std::move(current));
    return windows;
}

// One pass over every window; per window Target(triangles) triangles at most. Returns
// the triangles left.
class TPass {
  public:
    TPass(const std::vector<float> &P, std::vector<std::uint32_t> &I, TWorkerPool *Pool,
          const TProgressProc &OnProgress, const TCancelCheck &OnCancel)
        : FP(P), FI(I), FPool(Pool), FProgress(OnProgress), FCancel(OnCancel)
    {
    }

    // Ratio: the share of each window's triangles kept (1: only the tolerance limits);
    // Progress(windows done, windows) maps the pass into the caller's bar.
    void Run(int Pass, double Ratio, double Tolerance,
             const std::function<void(std::size_t, std::size_t)> &Progress)
    {
        if (FCancel && FCancel())
            throw EOperationCancelled();
        const std::vector<std::vector<std::uint32_t>> windows = Windows(FP, FI, Pass, FCancel);
        std::vector<std::vector<std::uint32_t>> results(windows.size());
        std::vector<std::vector<std::uint64_t>> seams(windows.size()), before(windows.size());
        std::atomic<std::size_t> next{0}, done{0};
        std::atomic<bool> stop{false};
        // With worker threads the caller only watches: it reports progress and asks the
        // cancel check every few milliseconds, and a Cancel stops every window at its
        // next simplifier call. Alone, it asks between those calls itself.
        const bool watched = FPool && FPool->Size() > 1 && windows.size() > 1;
        const std::function<bool()> stopped = [&] {
            if (watched)
                return stop.load();
            if (FCancel && FCancel())
                stop = true;
            else if (Progress)
                Progress(done.load(), windows.size());
            return stop.load();
        };
        const auto work = [&](int Worker) {
            if (watched && Worker == 0) {
                while (done.load() < windows.size() && !stop.load()) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    if (FCancel && FCancel())
                        stop = true;
                    else if (Progress)
                        Progress(done.load(), windows.size());
                }
                return;
            }
            for (;;) {
                if (stop.load())
                    return;
                const std::size_t w = next.fetch_add(1);
                if (w >= windows.size())
                    return;
                const std::size_t count = windows[w].size() / 3;
                const std::size_t target = Ratio >= 1 ? 0 : std::size_t(double(count) * Ratio);
                std::vector<std::uint32_t> unchanged; // the seam edges the window had
                SimplifyWindow(FP.data(), windows[w].data(), count, count, 0, unchanged, &before[w]);
                SimplifyWindow(FP.data(), windows[w].data(), count, target, Tolerance, results[w], &seams[w],
                               stopped);
                ++done;
            }
        };
        if (watched)
            FPool->Run(work);
        else
            work(0);
        if (stop.load())
            throw EOperationCancelled();
        KeepSeamsWhole(windows, results, seams, before);
        if (FCancel && FCancel())
            throw EOperationCancelled();
        std::size_t total = 0;
        for (const auto &r : results)
            total += r.size();
        std::vector<std::uint32_t> joined;
        joined.reserve(total);
        for (const auto &r : results)
            joined.insert(joined.end(), r.begin(), r.end());
        FI.swap(joined);
    }

  private:
    // Two windows may each join the same two seam vertices (or one join two that the
    // other already joins): the edge would lie in more than two triangles. Such windows
    // keep their triangles as they were, until no edge between seam vertices is used
    // more than once each way.
    void KeepSeamsWhole(const std::vector<std::vector<std::uint32_t>> &Windows,
                        std::vector<std::vector<std::uint32_t>> &Results,
                        std::vector<std::vector<std::uint64_t>> &Seams,
                        const std::vector<std::vector<std::uint64_t>> &Had) const
    {
        // The uses the windows' own triangles made of those edges (an edge the surface
        // already had in more than two triangles stays as it was).
        std::vector<std::uint64_t> Before;
        for (const auto &h : Had)
            Before.insert(Before.end(), h.begin(), h.end());
        std::sort(Before.begin(), Before.end());
        for (;;) {
            std::vector<std::pair<std::uint64_t, std::uint32_t>> uses; // (directed edge, window)
            for (std::size_t w = 0; w < Seams.size(); ++w)
                for (std::uint64_t e : Seams[w])
                    uses.emplace_back(e, std::uint32_t(w));
            std::sort(uses.begin(), uses.end());
            std::vector<std::uint8_t> revert(Windows.size(), 0);
            bool any = false;
            for (std::size_t i = 0; i < uses.size();) {
                std::size_t j = i;
                while (j < uses.size() && uses[j].first == uses[i].first)
                    ++j;
                const auto had = std::equal_range(Before.begin(), Before.end(), uses[i].first);
                if (j - i > std::max<std::size_t>(1, std::size_t(had.second - had.first)))
                    for (std::size_t k = i; k < j; ++k)
                        if (Results[uses[k].second] != Windows[uses[k].second]) {
                            revert[uses[k].second] = 1;
                            any = true;
                        }
                i = j;
            }
            if (!any)
                return;
            for (std::size_t w = 0; w < Windows.size(); ++w)
                if (revert[w]) {
                    Results[w] = Windows[w];
                    Seams[w].clear();
                    std::vector<std::uint32_t> unused;
                    SimplifyWindow(FP.data(), Windows[w].data(), Windows[w].size() / 3, Windows[w].size() / 3,
                                   0, unused, &Seams[w]);
                }
        }
    }

    const std::vector<float> &FP;
    std::vector<std::uint32_t> &FI;
    TWorkerPool *FPool;
    const TProgressProc &FProgress;
    const TCancelCheck &FCancel;
};
// One simplifier call on Current (window-local triangles over the vertices P, Vertices
// of them) down to Target triangles: Current becomes the result when it has no fault,
// else the vertices around the faults are locked (each given a triangle of its own
// with two new vertices beside it, which makes it a border vertex) and the call made
// again, a wider ring each time. False when no attempt came out sound (Current as it
// was).
bool SimplifyStep(const std::vector<float> &P, std::size_t Vertices, std::vector<std::uint32_t> &Current,
                  std::size_t Target, float Error, const std::vector<std::uint8_t> &Border,
                  std::vector<std::uint8_t> &Locked, const std::function<bool()> &Stop);
bool SimplifyStep(const std::vector<float> &P, std::size_t Vertices, std::vector<std::uint32_t> &Current,
                  std::size_t Target, float Error, const std::vector<std::uint8_t> &Border,
                  std::vector<std::uint8_t> &Locked, const std::function<bool()> &Stop)
{
    const TEdgeCounts inEdges(Current.data(), Current.size() / 3);
    std::vector<std::uint32_t> result;
    for (int attempt = 0; attempt < LockAttempts; ++attempt) {
        if (attempt > 0 && Stop && Stop())
            return false;
        std::vector<std::uint32_t> in = Current;
        std::vector<float> q(P.begin(), P.begin() + std::ptrdiff_t(3 * Vertices));
        for (std::size_t v = 0; v < Vertices; ++v)
            if (Locked[v]) {
                const std::uint32_t d = std::uint32_t(q.size() / 3);
                // one step of the float apart, or the simplifier takes them for v
                for (int k = 0; k < 2; ++k) {
                    q.insert(q.end(), &P[3 * v], &P[3 * v] + 3);
                    float &c = q[q.size() - 3 + std::size_t(k)];
                    c = std::nextafter(c, FLT_MAX);
                }
                in.insert(in.end(), {std::uint32_t(v), d, d + 1});
            }
        result.assign(in.size(), 0);
        std::size_t n = meshopt_simplify(result.data(), in.data(), in.size(), q.data(), q.size() / 3, 12,
                                         3 * Target + (in.size() - Current.size()), Error,
                                         meshopt_SimplifyLockBorder, nullptr);
        // the locking triangles out again
        std::size_t kept = 0;
        for (std::size_t i = 0; i < n; i += 3)
            if (result[i] < Vertices && result[i + 1] < Vertices && result[i + 2] < Vertices) {
                std::copy(&result[i], &result[i] + 3, &result[kept]);
                kept += 3;
            }
        result.resize(n = kept);
        if (n == Current.size())
            return true; // nothing collapsed
        const std::vector<std::uint32_t> faults = EdgeFaults(inEdges, result.data(), n / 3);
        if (faults.empty()) {
            Current.swap(result);
            return true;
        }
        // the faults' vertices and two rings of triangles around them
        std::vector<std::uint8_t> near(Vertices, 0);
        for (std::uint32_t v : faults)
            near[v] = 1;
        for (int ring = 0; ring < 2; ++ring) {
            std::vector<std::uint8_t> wider = near;
            for (std::size_t i = 0; i < Current.size(); i += 3)
                if (near[Current[i]] || near[Current[i + 1]] || near[Current[i + 2]])
                    for (int k = 0; k < 3; ++k)
                        wider[Current[i + k]] = 1;
            near.swap(wider);
        }
        for (std::size_t v = 0; v < Vertices; ++v)
            Locked[v] |= near[v] && !Border[v];
    }
    return false;
}
} // namespace

bool SimplifyWindow(const float *Positions, const std::uint32_t *Indices, std::size_t Count,
                    std::size_t Target, double Tolerance, std::vector<std::uint32_t> &Out,
                    std::vector<std::uint64_t> *Seams, const std::function<bool()> &Stop)
{
    // The window's own vertices, numbered 0..n-1 in the order of their global numbers.
    std::vector<std::uint32_t> global(Indices, Indices + 3 * Count);
    std::sort(global.begin(), global.end());
    global.erase(std::unique(global.begin(), global.end()), global.end());
    std::vector<std::uint32_t> local(3 * Count);
    for (std::size_t i = 0; i < 3 * Count; ++i)
        local[i] = std::uint32_t(std::lower_bound(global.begin(), global.end(), Indices[i]) - global.begin());
    std::vector<float> p(3 * global.size());
    for (std::size_t v = 0; v < global.size(); ++v)
        for (int a = 0; a < 3; ++a)
            p[3 * v + a] = Positions[3 * std::size_t(global[v]) + a];
    float error = FLT_MAX;
    if (Tolerance > 0) {
        const float scale = meshopt_simplifyScale(p.data(), global.size(), 12);
        error = scale > 0 ? float(Tolerance / scale) : 0.0f;
    }
    // A collapse next to a locked vertex can fold a triangle over a border or join two
    // edges into one: the vertices around such a fault are locked (each given a
    // triangle of its own with two new vertices at its place, which makes it a border
    // vertex) and the window simplified again, a ring wider each time.
    const TEdgeCounts inEdges(local.data(), Count);
    // The ring beside the border is locked from the start: collapsing one of its
    // vertices onto the border could join two seam vertices that the window beside
    // joins already.
    std::vector<std::uint8_t> border(global.size(), 0), locked(global.size(), 0);
    for (std::uint64_t e : inEdges.Edges()) {
        const std::uint32_t a = std::uint32_t(e >> 32), b = std::uint32_t(e);
        if (inEdges(b, a) == 0)
            border[a] = border[b] = 1;
    }
    for (std::size_t i = 0; i < local.size(); i += 3)
        if (border[local[i]] || border[local[i + 1]] || border[local[i + 2]])
            for (int k = 0; k < 3; ++k)
                locked[local[i + k]] = !border[local[i + k]];
    // Steps of at most a share each: collapses far at once fold more often.
    // A step that cannot be made sound is tried smaller.
    std::vector<std::uint32_t> result = local;
    bool reduced = false;
    std::size_t share = 0;
    while (result.size() / 3 > Target && share < std::size(StepShares)) {
        const std::size_t from = result.size();
        const std::size_t step = std::max(Target, std::size_t(double(from / 3) * StepShares[share]));
        if (Stop && Stop()) {
            result = local;
            reduced = false;
            break;
        }
        if (!SimplifyStep(p, global.size(), result, step, error, border, locked, Stop)) {
            ++share;
            continue;
        }
        reduced = true;
        if (result.size() >= from - from / 200)
            break; // the surface gives no more
    }
    const bool allowed = reduced || result.size() == local.size();
    const std::size_t n = result.size();
    if (Seams)
        SeamEdges(local.data(), Count, result.data(), n / 3, global, *Seams);
    for (std::uint32_t v : result)
        Out.push_back(global[v]);
    return allowed;
}

void SimplifyInWindows(const std::vector<float> &Positions, std::vector<std::uint32_t> &Indices,
                       const TSimplifyGoal &Goal, const TProgressProc &OnProgress,
                       const TCancelCheck &OnCancel)
{
    const std::int64_t start = std::int64_t(Indices.size() / 3);
    const bool budget = Goal.MaxTriangles > 0 && start > Goal.MaxTriangles;
    if (Goal.Tolerance <= 0 && !budget)
        return;
    std::vector<std::uint32_t> work = Indices;
    std::unique_ptr<TWorkerPool> pool;
    if (std::size_t(start) > SimplifyWindowTriangles)
        pool = std::make_unique<TWorkerPool>();
    TPass pass(Positions, work, pool.get(), OnProgress, OnCancel);
    // The bar: the tolerance passes fill it by windows, the budget passes by the
    // triangles removed of those to remove.
    int shown = -1;
    const auto show = [&](int Percent) {
        Percent = std::clamp(Percent, 0, 99);
        if (OnProgress && Percent > shown)
            OnProgress(shown = Percent);
    };
    int passes = 0;
    if (Goal.Tolerance > 0) {
        const int tolerancePasses = 3;
        for (int k = 0; k < tolerancePasses; ++k) {
            const std::size_t before = work.size();
            const int from = budget ? k * 50 / tolerancePasses : k * 100 / tolerancePasses;
            const int width = budget ? 50 / tolerancePasses : 100 / tolerancePasses;
            pass.Run(passes++, 1, Goal.Tolerance,
                     [&](std::size_t Done, std::size_t Of) { show(from + int(width * Done / Of)); });
            if (double(before - work.size()) < StuckShare * double(before))
                break;
        }
    }
    const std::int64_t budgetStart = std::int64_t(work.size() / 3);
    for (int k = 0;
         Goal.MaxTriangles > 0 && std::int64_t(work.size() / 3) > Goal.MaxTriangles && k < MaxPasses; ++k) {
        const std::size_t before = work.size();
        const double ratio = double(Goal.MaxTriangles) / double(before / 3);
        const int from = Goal.Tolerance > 0 ? 50 : 0;
        const auto progress = [&](std::size_t Done, std::size_t Of) {
            // the triangles left, estimated from the windows done at this pass's ratio
            const double left = double(before / 3) * (1 - double(Done) / double(Of) * (1 - ratio));
            const double share = (double(budgetStart) - left) / double(budgetStart - Goal.MaxTriangles);
            show(from + int((100 - from) * share));
        };
        pass.Run(passes++, ratio, 0, progress);
        if (double(before - work.size()) < StuckShare * double(before))
            break;
    }
    const std::int64_t left = std::int64_t(work.size() / 3);
    if (Goal.MaxTriangles > 0 && left > Goal.MaxTriangles && !Goal.BestEffort)
        throw std::runtime_error("Cannot reduce the mesh to " + WithThousands(Goal.MaxTriangles) +
                                 " triangles without breaking its surface: it comes down to " +
                                 WithThousands(left) + " at the fewest");
    Indices.swap(work);
    if (OnProgress)
        OnProgress(100);
}
