#include "MeshSmoothing.h"

#include "Progress.h"
#include "WorkerPool.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace {
// Cells are 2^-32 wide: scaling by a power of two is exact, so two corners within the
// tolerance (far below a cell) lie in the same or in adjacent cells, never further.
// Cells are centred on the multiples of their width, so that corners on a coarse grid
// (every corner of a box-like surface) lie in the middle of their cells, away from the
// faces where neighbouring cells would have to be searched.
constexpr double CellScale = 4294967296.0;
constexpr double CoordinateLimit = 1073741824.0; // 2^30: cell numbers fit 64 bits
// From 2^30 on, neighbouring doubles lie far more than the tolerance apart, so corners
// there coincide on an axis only with the very same coordinate: the coordinate's bits
// are its cell, numbered beyond every cell below 2^30 (whose numbers stay within
// 2^62 + 1) and never near a face. An infinite coordinate coincides with the same
// infinity only, as in the sorted search.
constexpr std::int64_t FarCells = (std::int64_t(1) << 62) + 4;
// The tolerance in cell units, with room for the rounding of the fraction.
constexpr double NearFace = 2 * CoincidenceTolerance * CellScale;

struct TCell {
    std::int64_t Key[3];
    // Bit a: a corner lies near the cell's low face on axis a; bit 3 + a: near the high face.
    std::uint8_t Near = 0;
};

// One distinct face normal of a group: how often it occurs, its length and its sum
// weighted by that count.
struct TDistinctNormal {
    T3DVector Normal;
    double Count;
    double Length;
    T3DVector Weighted;
};

std::uint64_t Mix(std::uint64_t x)
{
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// Every bit of the three cell numbers reaches the low bits the table uses: corners on
// grid lines have cell numbers whose low bits are all zero.
std::uint64_t HashKey(const std::int64_t K[3])
{
    return Mix(Mix(Mix(std::uint64_t(K[0])) ^ std::uint64_t(K[1])) ^ std::uint64_t(K[2]));
}

// Open-addressing table of the occupied cells.
class TCellTable {
  public:
    explicit TCellTable(std::size_t Expected)
    {
        std::size_t n = 1024;
        FShift = 54;
        while (n < 2 * Expected) {
            n *= 2;
            --FShift;
        }
        FSlots.assign(n, -1);
    }
    std::vector<TCell> Cells;

    // The slot a hash starts from: its top bits, so that hashes with the same top bits
    // share one stretch of the table.
    std::size_t Home(std::uint64_t Hash) const { return std::size_t(Hash >> FShift); }

    // The cell's number, or -1 when the cell is not in the table.
    std::int32_t Lookup(const std::int64_t K[3]) const
    {
        const std::size_t mask = FSlots.size() - 1;
        for (std::size_t s = Home(HashKey(K));; s = (s + 1) & mask) {
            const std::int32_t c = FSlots[s];
            if (c < 0)
                return -1;
            const std::int64_t *k = Cells[std::size_t(c)].Key;
            if (k[0] == K[0] && k[1] == K[1] && k[2] == K[2])
                return c;
        }
    }

    // Starts fetching the slot a hash starts from.
    void Prefetch(std::uint64_t Hash) const { __builtin_prefetch(FSlots.data() + Home(Hash)); }

    // The cell's number, a new cell when it is not in the table yet; Hash is HashKey(K).
    std::int32_t Add(const std::int64_t K[3], std::uint64_t Hash)
    {
        const std::size_t mask = FSlots.size() - 1;
        for (std::size_t s = Home(Hash);; s = (s + 1) & mask) {
            const std::int32_t c = FSlots[s];
            if (c < 0) {
                if (2 * (Cells.size() + 1) > FSlots.size()) {
                    Rehash();
                    return Add(K, Hash);
                }
                FSlots[s] = std::int32_t(Cells.size());
                Cells.push_back({{K[0], K[1], K[2]}, 0});
                return FSlots[s];
            }
            const std::int64_t *k = Cells[std::size_t(c)].Key;
            if (k[0] == K[0] && k[1] == K[1] && k[2] == K[2])
                return c;
        }
    }

    // Empty again, keeping the room it has.
    void Clear()
    {
        std::fill(FSlots.begin(), FSlots.end(), -1);
        Cells.clear();
    }

  private:
    std::vector<std::int32_t> FSlots;
    int FShift;
    void Rehash()
    {
        FSlots.assign(2 * FSlots.size(), -1);
        --FShift;
        const std::size_t mask = FSlots.size() - 1;
        for (std::size_t c = 0; c < Cells.size(); ++c) {
            std::size_t s = Home(HashKey(Cells[c].Key));
            while (FSlots[s] >= 0)
                s = (s + 1) & mask;
            FSlots[s] = std::int32_t(c);
        }
    }
};

// The cell of a corner and whether it lies near the cell's faces; false for a
// coordinate that is not a number.
bool CellOf(const T3DVector &V, std::int64_t Key[3], std::uint8_t &Near)
{
    Near = 0;
    for (int a = 0; a < 3; ++a) {
        const double x = a == 0 ? V.X : (a == 1 ? V.Y : V.Z);
        if (!(std::fabs(x) < CoordinateLimit)) {
            if (std::isnan(x))
                return false;
            std::int64_t bits, limit;
            const double ax = std::fabs(x);
            std::memcpy(&bits, &ax, sizeof bits);
            std::memcpy(&limit, &CoordinateLimit, sizeof limit);
            Key[a] = x > 0 ? FarCells + (bits - limit) : -FarCells - (bits - limit);
            continue;
        }
        // q - f is exact; low is the distance from the low face of the centred cell,
        // within a rounding far below the room NearFace leaves.
        const double q = x * CellScale, f = std::floor(q), frac = q - f;
        const bool up = frac >= 0.5;
        Key[a] = std::int64_t(f) + (up ? 1 : 0);
        const double low = up ? frac - 0.5 : frac + 0.5;
        if (low <= NearFace)
            Near |= std::uint8_t(1u << a);
        if (1 - low <= NearFace)
            Near |= std::uint8_t(8u << a);
    }
    return true;
}

bool SameBits(const T3DVector &A, const T3DVector &B)
{
    return std::memcmp(&A, &B, sizeof(T3DVector)) == 0;
}

std::int32_t Root(std::vector<std::int32_t> &Parent, std::int32_t c)
{
    while (Parent[std::size_t(c)] != c) {
        Parent[std::size_t(c)] = Parent[std::size_t(Parent[std::size_t(c)])];
        c = Parent[std::size_t(c)];
    }
    return c;
}

void Unite(std::vector<std::int32_t> &Parent, std::int32_t a, std::int32_t b)
{
    a = Root(Parent, a);
    b = Root(Parent, b);
    if (a != b)
        Parent[std::size_t(std::max(a, b))] = std::min(a, b);
}

double Axis(const T3DVector &V, int a)
{
    return a == 0 ? V.X : (a == 1 ? V.Y : V.Z);
}

// True when every pair of the corners is within the tolerance on every axis: the
// extent of the set per axis, computed as the difference of its two extreme members.
bool IsOnePoint(const T3DVector *V, const std::int32_t *Members, std::size_t K)
{
    for (int a = 0; a < 3; ++a) {
        double lo = Axis(V[Members[0]], a), hi = lo;
        for (std::size_t i = 1; i < K; ++i) {
            const double x = Axis(V[Members[i]], a);
            lo = std::min(lo, x);
            hi = std::max(hi, x);
        }
        if (std::fabs(hi - lo) > CoincidenceTolerance)
            return false;
    }
    return true;
}

bool Coincide(const T3DVector &A, const T3DVector &B)
{
    return !(std::fabs(A.X - B.X) > CoincidenceTolerance) && !(std::fabs(A.Y - B.Y) > CoincidenceTolerance) &&
           !(std::fabs(A.Z - B.Z) > CoincidenceTolerance);
}

// Splits a group that is not one point into the sets of mutually near corners (by
// every pair); false when the nearness chains through corners that are not near.
bool SplitGroup(const T3DVector *V, const std::int32_t *Members, std::size_t K,
                std::vector<std::vector<std::int32_t>> &Parts)
{
    std::vector<std::int32_t> parent(K);
    for (std::size_t i = 0; i < K; ++i)
        parent[i] = std::int32_t(i);
    for (std::size_t i = 0; i < K; ++i)
        for (std::size_t j = i + 1; j < K; ++j)
            if (Coincide(V[Members[i]], V[Members[j]]))
                Unite(parent, std::int32_t(i), std::int32_t(j));
    std::vector<std::int32_t> slot(K, -1);
    const std::size_t first = Parts.size();
    for (std::size_t i = 0; i < K; ++i) {
        const std::int32_t r = Root(parent, std::int32_t(i));
        if (slot[std::size_t(r)] < 0) {
            slot[std::size_t(r)] = std::int32_t(Parts.size());
            Parts.emplace_back();
        }
        Parts[std::size_t(slot[std::size_t(r)])].push_back(Members[i]);
    }
    for (std::size_t p = first; p < Parts.size(); ++p)
        if (!IsOnePoint(V, Parts[p].data(), Parts[p].size()))
            return false;
    return true;
}

// Whether two face normals lie within MaxAngle degrees, exactly as VectorAngle and the
// degree conversion decide it. The cosine of the angle decides at once when it is
// clearly away from CosMax, the cosine of MaxAngle (NAN when unused); a cosine 1e-9
// away is an angle at least 1e-9 radians away, far beyond the rounding of acos.
bool WithinAngle(const T3DVector &F, double LengthF, const T3DVector &G, double LengthG, double MaxAngle,
                 double CosMax)
{
    const double p = LengthF * LengthG;
    if (p == 0)
        return 0 < MaxAngle;
    double c = VectorDot(F, G) / p;
    if (c > CosMax + 1e-9)
        return true;
    if (c < CosMax - 1e-9)
        return false;
    if (c > 1)
        c = 1;
    if (c < -1)
        c = -1;
    return std::acos(c) * 180 / M_PI < MaxAngle;
}

// Groups up to this size take the way without sorting or heap memory.
constexpr std::size_t SmallGroup = 32;
// Up to this many distinct normals a group tests every pair; beyond it, a tree.
constexpr std::size_t PairedNormals = 128;

// The distinct normals of a large group in a tree of boxes around their directions.
// A box whose every direction lies clearly within the angle of the asked normal (or
// clearly beyond it) adds its whole sum (or nothing) without visiting its members;
// only members near the edge of the angle are tested one by one, as WithinAngle
// decides. Normals that are zero or not finite are not in the tree: a zero normal adds
// nothing to a sum, one that is not finite is within the angle of none.
class TNormalTree {
  public:
    TNormalTree(const std::vector<TDistinctNormal> &D, double MaxAngle, double CosMax)
        : FD(D), FMaxAngle(MaxAngle), FCosMax(CosMax),
          FCosPrune(MaxAngle >= 180 ? -1 : std::cos(MaxAngle * M_PI / 180))
    {
        FUnit.resize(D.size());
        for (std::size_t b = 0; b < D.size(); ++b) {
            const TDistinctNormal &x = D[b];
            if (x.Length > 0 && std::isfinite(x.Length)) {
                FUnit[b] = VectorDivideBy(x.Normal, x.Length);
                FOrder.push_back(std::int32_t(b));
                FFiniteSum = VectorAdd(FFiniteSum, x.Weighted);
            }
        }
        if (!FOrder.empty())
            Build(0, std::int32_t(FOrder.size()));
    }

    // The sum of the weighted normals within the angle of A (A itself included when it
    // is within its own angle).
    T3DVector SumWithin(const TDistinctNormal &A) const
    {
        T3DVector sum{0, 0, 0};
        if (!(FMaxAngle > 0) || !(A.Length == 0 || std::isfinite(A.Length)))
            return sum; // within the angle of nothing
        if (A.Length == 0)
            return FFiniteSum; // within the angle of every finite normal
        const T3DVector u = VectorDivideBy(A.Normal, A.Length);
        constexpr double Margin = 1e-9;
        std::int32_t stack[128];
        int top = 0;
        stack[top++] = 0;
        while (top > 0) {
            const TNode &node = FNodes[std::size_t(stack[--top])];
            double lo = 0, hi = 0;
            for (int a = 0; a < 3; ++a) {
                const double p = Axis(u, a) * Axis(node.Lo, a), q = Axis(u, a) * Axis(node.Hi, a);
                lo += std::min(p, q);
                hi += std::max(p, q);
            }
            if (lo > FCosPrune + Margin) {
                sum = VectorAdd(sum, node.Sum);
                continue;
            }
            if (hi < FCosPrune - Margin)
                continue;
            if (node.Left < 0) {
                for (std::int32_t i = node.Begin; i < node.End; ++i) {
                    const TDistinctNormal &b = FD[std::size_t(FOrder[std::size_t(i)])];
                    if (WithinAngle(A.Normal, A.Length, b.Normal, b.Length, FMaxAngle, FCosMax))
                        sum = VectorAdd(sum, b.Weighted);
                }
                continue;
            }
            stack[top++] = node.Left;
            stack[top++] = node.Right;
        }
        return sum;
    }

  private:
    struct TNode {
        T3DVector Lo, Hi, Sum;
        std::int32_t Begin, End, Left = -1, Right = -1;
    };
    static constexpr std::int32_t Leaf = 8;
    const std::vector<TDistinctNormal> &FD;
    double FMaxAngle, FCosMax, FCosPrune;
    std::vector<T3DVector> FUnit;
    std::vector<std::int32_t> FOrder;
    std::vector<TNode> FNodes;
    T3DVector FFiniteSum{0, 0, 0};

    // The node of FOrder[Begin, End): split at the median of its widest axis, so the
    // depth stays below 64 for any count that fits 32 bits.
    std::int32_t Build(std::int32_t Begin, std::int32_t End)
    {
        const std::int32_t self = std::int32_t(FNodes.size());
        FNodes.push_back({});
        T3DVector lo = FUnit[std::size_t(FOrder[std::size_t(Begin)])], hi = lo;
        for (std::int32_t i = Begin + 1; i < End; ++i) {
            lo = VectorMin(lo, FUnit[std::size_t(FOrder[std::size_t(i)])]);
            hi = VectorMax(hi, FUnit[std::size_t(FOrder[std::size_t(i)])]);
        }
        T3DVector sum{0, 0, 0};
        std::int32_t left = -1, right = -1;
        if (End - Begin <= Leaf) {
            for (std::int32_t i = Begin; i < End; ++i)
                sum = VectorAdd(sum, FD[std::size_t(FOrder[std::size_t(i)])].Weighted);
        } else {
            const T3DVector extent = VectorSubtract(hi, lo);
            const int a = extent.X >= extent.Y && extent.X >= extent.Z ? 0 : (extent.Y >= extent.Z ? 1 : 2);
            const std::int32_t mid = Begin + (End - Begin) / 2;
            std::nth_element(FOrder.begin() + Begin, FOrder.begin() + mid, FOrder.begin() + End,
                             [&](std::int32_t p, std::int32_t q) {
                                 return Axis(FUnit[std::size_t(p)], a) < Axis(FUnit[std::size_t(q)], a);
                             });
            left = Build(Begin, mid);
            right = Build(mid, End);
            sum = VectorAdd(FNodes[std::size_t(left)].Sum, FNodes[std::size_t(right)].Sum);
        }
        FNodes[std::size_t(self)] = {lo, hi, sum, Begin, End, left, right};
        return self;
    }
};

// The normals of the corners of one point.
// CosHalf is the cosine of a little less than half MaxAngle: 2 when no pair can be
// trusted to lie within the angle, -2 when every pair does.
void SmoothGroup(const T3DVector *F, const std::int32_t *Members, std::size_t K, double MaxAngle,
                 double CosHalf, double CosMax, T3DVector *Out)
{
    const auto face = [&](std::size_t i) -> const T3DVector & { return F[Members[i] / 3]; };
    // When every face normal lies within half the angle of one of them, every pair is
    // within the angle and all corners share one sum. A zero normal (a degenerate
    // triangle) is at angle 0 from anything.
    bool shared = CosHalf <= 1;
    const T3DVector *ref = nullptr;
    double refLength = 0;
    for (std::size_t i = 0; i < K && shared; ++i) {
        const T3DVector &g = face(i);
        if (&g == ref || (g.X == 0 && g.Y == 0 && g.Z == 0))
            continue;
        if (!ref) {
            ref = &g;
            refLength = VectorLength(g);
            continue;
        }
        shared = VectorDot(*ref, g) >= CosHalf * refLength * VectorLength(g);
    }
    if (shared) {
        T3DVector sum{0, 0, 0};
        for (std::size_t i = 0; i < K; ++i)
            sum = VectorAdd(sum, face(i));
        const T3DVector n = VectorDivideBy(sum, double(K));
        for (std::size_t i = 0; i < K; ++i)
            Out[Members[i]] = n;
        return;
    }
    // Otherwise each distinct face normal gets its own sum over the distinct normals,
    // each weighted by how often it occurs. The angle test is symmetric, so each pair
    // is tested once.
    if (K <= SmallGroup) {
        // Few corners: the distinct normals are found by comparing bits, in the order
        // of their first corner.
        // Plain storage: every item is written before it is read.
        alignas(T3DVector) unsigned char storage[2][SmallGroup * sizeof(T3DVector)];
        T3DVector *normal = reinterpret_cast<T3DVector *>(storage[0]);
        T3DVector *sum = reinterpret_cast<T3DVector *>(storage[1]);
        double count[SmallGroup], length[SmallGroup];
        std::uint8_t which[SmallGroup];
        std::size_t d = 0;
        for (std::size_t i = 0; i < K; ++i) {
            const T3DVector &g = face(i);
            std::size_t a = 0;
            while (a < d && !SameBits(normal[a], g))
                ++a;
            if (a == d) {
                normal[d] = g;
                count[d++] = 0;
            }
            count[a] += 1;
            which[i] = std::uint8_t(a);
        }
        for (std::size_t a = 0; a < d; ++a) {
            length[a] = VectorLength(normal[a]);
            sum[a] = {0, 0, 0};
        }
        for (std::size_t a = 0; a < d; ++a) {
            const T3DVector wa = VectorScale(normal[a], count[a]);
            if (WithinAngle(normal[a], length[a], normal[a], length[a], MaxAngle, CosMax))
                sum[a] = VectorAdd(sum[a], wa);
            for (std::size_t b = a + 1; b < d; ++b)
                if (WithinAngle(normal[a], length[a], normal[b], length[b], MaxAngle, CosMax)) {
                    sum[a] = VectorAdd(sum[a], VectorScale(normal[b], count[b]));
                    sum[b] = VectorAdd(sum[b], wa);
                }
        }
        for (std::size_t i = 0; i < K; ++i)
            Out[Members[i]] = VectorDivideBy(sum[which[i]], double(K));
        return;
    }
    thread_local std::vector<std::pair<T3DVector, std::int32_t>> normals;
    thread_local std::vector<TDistinctNormal> distinct;
    thread_local std::vector<char> within;
    normals.resize(K);
    for (std::size_t i = 0; i < K; ++i)
        normals[i] = {face(i), Members[i]};
    const auto less = [](const T3DVector &a, const T3DVector &b) {
        return a.X != b.X ? a.X < b.X : (a.Y != b.Y ? a.Y < b.Y : a.Z < b.Z);
    };
    std::sort(normals.begin(), normals.end(),
              [&](const auto &a, const auto &b) { return less(a.first, b.first); });
    distinct.clear();
    for (const auto &[g, m] : normals)
        if (distinct.empty() || less(distinct.back().Normal, g))
            distinct.push_back({g, 1, 0, {}});
        else
            distinct.back().Count += 1;
    const std::size_t d = distinct.size();
    for (TDistinctNormal &x : distinct) {
        x.Length = VectorLength(x.Normal);
        x.Weighted = VectorScale(x.Normal, x.Count);
    }
    std::size_t i = 0;
    if (d > PairedNormals) {
        const TNormalTree tree(distinct, MaxAngle, CosMax);
        for (std::size_t a = 0; a < d; ++a) {
            const T3DVector n = VectorDivideBy(tree.SumWithin(distinct[a]), double(K));
            for (std::size_t c = 0; c < std::size_t(distinct[a].Count); ++c)
                Out[normals[i++].second] = n;
        }
        return;
    }
    within.assign(d * d, 0);
    for (std::size_t a = 0; a < d; ++a)
        for (std::size_t b = a; b < d; ++b)
            within[a * d + b] = within[b * d + a] =
                WithinAngle(distinct[a].Normal, distinct[a].Length, distinct[b].Normal, distinct[b].Length,
                            MaxAngle, CosMax);
    for (std::size_t a = 0; a < d; ++a) {
        T3DVector sum{0, 0, 0};
        for (std::size_t b = 0; b < d; ++b)
            if (within[a * d + b])
                sum = VectorAdd(sum, distinct[b].Weighted);
        const T3DVector n = VectorDivideBy(sum, double(K));
        for (std::size_t c = 0; c < std::size_t(distinct[a].Count); ++c)
            Out[normals[i++].second] = n;
    }
}

// The reports and the stop of one smoothing. Whichever worker finishes a piece of the
// work reports how far the whole has got and asks whether to stop, one worker at a
// time, so reports and checks keep coming however the pieces fall to the workers; every
// worker stops at its next piece once asked to.
class TSmoothingSteps {
  public:
    explicit TSmoothingSteps(const TSmoothingStep &Step) : FStep(Step) {}
    void operator()(double Done)
    {
        if (!FStep || Stop)
            return;
        std::lock_guard<std::mutex> hold(FLock);
        if (Stop)
            return;
        FReached = std::max(FReached, std::min(Done, 1.0));
        if (FStep(FReached))
            Stop = true;
    }
    void ThrowIfStopped() const
    {
        if (Stop)
            throw EOperationCancelled();
    }
    std::atomic<bool> Stop{false};

  private:
    const TSmoothingStep &FStep;
    std::mutex FLock;
    double FReached = 0;
};

// A part of the work, from From to To of the whole, made of Total pieces that any worker
// may finish: each finished piece moves the report on by its share.
class TStagePieces {
  public:
    TStagePieces(TSmoothingSteps &Steps, double From, double To, std::size_t Total)
        : FSteps(Steps), FFrom(From), FTo(To), FTotal(std::max<std::size_t>(Total, 1))
    {
    }
    void Done()
    {
        const std::size_t done = FDone.fetch_add(1) + 1;
        FSteps(FFrom + (FTo - FFrom) * double(std::min(done, FTotal)) / double(FTotal));
    }

  private:
    TSmoothingSteps &FSteps;
    const double FFrom, FTo;
    const std::size_t FTotal;
    std::atomic<std::size_t> FDone{0};
};

// The pieces of Size things cut into pieces of at most Piece.
std::size_t PiecesOf(std::size_t Size, std::size_t Piece)
{
    return (Size + Piece - 1) / Piece;
}

// Smooths the groups: group g holds the corners Members[Start[g]] .. Members[Start[g + 1] - 1],
// in corner order, all at one point; groups that Split marks are left out. Runs of 4096
// groups are handed out to the workers; the reports go from From to 1.
// The threshold angle and the cosines SmoothGroup takes with it.
struct TAngles {
    explicit TAngles(double Max) : MaxAngle(Max)
    {
        const double half = (MaxAngle / 2 - 1e-4) * M_PI / 180;
        CosHalf = half <= 0 ? 2 : (half < M_PI ? std::cos(half) : -2);
        // Where acos is steep (angles near 0 or 180 degrees) every pair takes the exact test.
        CosMax = MaxAngle > 1 && MaxAngle < 179 ? std::cos(MaxAngle * M_PI / 180) : NAN;
    }
    double MaxAngle, CosHalf, CosMax;
};

template <class TIndex>
void SmoothGroups(TWorkerPool &Pool, const T3DVector *FaceNormals, const std::int32_t *Members,
                  const TIndex *Start, std::size_t Groups, const std::vector<bool> *Split, const TAngles &A,
                  T3DVector *Out, TSmoothingSteps &Steps, double From)
{
    const std::size_t runs = PiecesOf(Groups, 4096);
    std::atomic<std::size_t> next{0};
    TStagePieces stage(Steps, From, 1, runs);
    Pool.Run([&](int) {
        for (std::size_t r; !Steps.Stop && (r = next.fetch_add(1)) < runs;) {
            for (std::size_t g = r * 4096; g < std::min(Groups, r * 4096 + 4096); ++g)
                if (!Split || !(*Split)[g])
                    SmoothGroup(FaceNormals, Members + Start[g], Start[g + 1] - Start[g], A.MaxAngle,
                                A.CosHalf, A.CosMax, Out);
            stage.Done();
        }
    });
    Steps.ThrowIfStopped();
}

} // namespace

bool SmoothCornerNormals(const T3DVector *Corners, const T3DVector *FaceNormals, std::size_t CornerCount,
                         double MaxAngle, T3DVector *Out, const TSmoothingStep &Step)
{
    const std::size_t n = CornerCount;
    if (n == 0)
        return true;
    TWorkerPool pool(n < 30000 ? 1 : 0);
    const int W = pool.Size();
    // The parts of the work: placing the corners in cells, joining cells, grouping the
    // corners, smoothing the groups.
    TSmoothingSteps step(Step);
    std::atomic<bool> &stop = step.Stop;
    const auto stopped = [&] { step.ThrowIfStopped(); };
    constexpr double CellsDone = 0.4, JoinsDone = 0.55, GroupsDone = 0.65, CheckedDone = 0.7;
    // Every corner into its cell, noting corners near a face of their cell. Worker w
    // takes the corners from First(w) to First(w + 1) into a table of its own, so each
    // corner is looked at once; a cell whose corners fall to several workers is in
    // several tables, and its copies are joined below like neighbours. Cells are
    // numbered in corner order, which keeps the later passes local.
    const auto first = [n, W](int w) {
        return n / std::size_t(W) * std::size_t(w) + std::min(n % std::size_t(W), std::size_t(w));
    };
    // On a closed surface about six corners meet at a point: room for that many cells
    // (the table grows when there are more).
    std::vector<TCellTable> tables;
    for (int w = 0; w < W; ++w)
        tables.emplace_back((first(w + 1) - first(w)) / 6 + 16);
    std::vector<std::int32_t> cellOf(n);
    std::atomic<bool> unusable{false};
    constexpr std::size_t Chunk = 32768;
    std::size_t chunks = 0;
    for (int w = 0; w < W; ++w)
        chunks += PiecesOf(first(w + 1) - first(w), Chunk);
    TStagePieces cellsStage(step, 0, CellsDone, chunks);
    pool.Run([&](int w) {
        TCellTable &table = tables[std::size_t(w)];
        // The corners go in chunks small enough for a table of their own cells to stay
        // in the cache: each corner finds its cell there, and only the chunk's cells
        // (a few times fewer than its corners, since neighbouring triangles share
        // corners) go to the worker's large table, in batches whose slots are fetched
        // into the cache first. Cells are added in the order of their first corner.
        constexpr std::size_t Batch = 16, LookBack = 6;
        TCellTable local(Chunk / 4);
        std::vector<std::int32_t> toCell;
        const std::size_t begin = first(w), end = first(w + 1);
        for (std::size_t c0 = begin; c0 < end && !stop; c0 += Chunk) {
            const std::size_t c1 = std::min(end, c0 + Chunk);
            local.Clear();
            for (std::size_t i = c0; i < c1; ++i) {
                // Triangles of one cube share corners: a corner at the very position of
                // one of the few before it takes that corner's cell.
                std::size_t back = 1;
                while (back <= LookBack && back <= i - c0 && !SameBits(Corners[i], Corners[i - back]))
                    ++back;
                if (back <= LookBack && back <= i - c0) {
                    cellOf[i] = cellOf[i - back];
                    continue;
                }
                std::int64_t key[3];
                std::uint8_t near;
                if (!CellOf(Corners[i], key, near)) {
                    unusable = true;
                    return;
                }
                const std::int32_t c = local.Add(key, HashKey(key));
                local.Cells[std::size_t(c)].Near |= near;
                cellOf[i] = c;
            }
            const std::size_t k = local.Cells.size();
            toCell.resize(k);
            std::uint64_t hash[Batch];
            for (std::size_t b0 = 0; b0 < k; b0 += Batch) {
                const std::size_t b1 = std::min(k, b0 + Batch);
                for (std::size_t c = b0; c < b1; ++c) {
                    hash[c - b0] = HashKey(local.Cells[c].Key);
                    table.Prefetch(hash[c - b0]);
                }
                for (std::size_t c = b0; c < b1; ++c) {
                    const TCell &cell = local.Cells[c];
                    toCell[c] = table.Add(cell.Key, hash[c - b0]);
                    table.Cells[std::size_t(toCell[c])].Near |= cell.Near;
                }
            }
            for (std::size_t i = c0; i < c1; ++i)
                cellOf[i] = toCell[std::size_t(cellOf[i])];
            cellsStage.Done();
        }
    });
    stopped();
    if (unusable)
        return false;
    step(CellsDone);
    stopped();
    // Cell c of table w is number Offset[w] + c.
    std::vector<std::size_t> offset(static_cast<std::size_t>(W) + 1, 0);
    for (int w = 0; w < W; ++w)
        offset[std::size_t(w) + 1] = offset[std::size_t(w)] + tables[std::size_t(w)].Cells.size();
    const std::size_t cellCount = offset[std::size_t(W)];
    if (cellCount > std::size_t(INT32_MAX))
        return false;
    // The cell of a key in any table, as its number; -1 when no table has it.
    const auto find = [&](const std::int64_t Key[3], int Below) {
        for (int u = 0; u < Below; ++u) {
            const std::int32_t x = tables[std::size_t(u)].Lookup(Key);
            if (x >= 0)
                return std::int32_t(offset[std::size_t(u)] + std::size_t(x));
        }
        return std::int32_t(-1);
    };
    // A cell joins its copy in an earlier table, and its occupied neighbours where
    // corners of both lie near the shared faces; a wrong join is found below, as a group
    // that is not one point. The workers find the joined pairs in runs of cells and
    // number their own corners' cells; the joins themselves are made afterwards, and
    // the groups they give do not depend on the order of the joins.
    constexpr std::size_t RunLength = 4096;
    std::vector<std::pair<int, std::size_t>> cellRuns;
    for (int w = 0; w < W; ++w)
        for (std::size_t c = 0; c < tables[std::size_t(w)].Cells.size(); c += RunLength)
            cellRuns.emplace_back(w, c);
    std::vector<std::vector<std::pair<std::int32_t, std::int32_t>>> joins(static_cast<std::size_t>(W));
    std::atomic<std::size_t> nextRun{0};
    TStagePieces joinsStage(step, CellsDone, JoinsDone, cellRuns.size());
    pool.Run([&](int w) {
        for (std::size_t i = first(w); i < first(w + 1); ++i)
            cellOf[i] += std::int32_t(offset[std::size_t(w)]);
        auto &found = joins[std::size_t(w)];
        for (std::size_t r; !stop && (r = nextRun.fetch_add(1)) < cellRuns.size(); joinsStage.Done()) {
            const int t = cellRuns[r].first;
            const std::vector<TCell> &cells = tables[std::size_t(t)].Cells;
            for (std::size_t c = cellRuns[r].second;
                 c < std::min(cells.size(), cellRuns[r].second + RunLength); ++c) {
                const std::int32_t self = std::int32_t(offset[std::size_t(t)] + c);
                const std::int64_t *k = cells[c].Key;
                const std::int32_t copy = find(k, t);
                if (copy >= 0)
                    found.emplace_back(self, copy);
                const std::uint8_t near = cells[c].Near;
                if (near == 0)
                    continue;
                for (int dx = -1; dx <= 1; ++dx)
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dz = -1; dz <= 1; ++dz) {
                            const int d[3] = {dx, dy, dz};
                            bool reach = dx || dy || dz;
                            for (int a = 0; a < 3 && reach; ++a)
                                if ((d[a] < 0 && !(near & (1u << a))) || (d[a] > 0 && !(near & (8u << a))))
                                    reach = false;
                            if (!reach)
                                continue;
                            const std::int64_t key[3] = {k[0] + dx, k[1] + dy, k[2] + dz};
                            const std::int32_t x = find(key, W);
                            if (x >= 0)
                                found.emplace_back(self, x);
                        }
            }
        }
    });
    stopped();
    step(JoinsDone);
    stopped();
    std::vector<std::int32_t> parent(cellCount);
    for (std::size_t c = 0; c < cellCount; ++c)
        parent[c] = std::int32_t(c);
    for (const auto &found : joins)
        for (const auto &[a, b] : found)
            Unite(parent, a, b);
    joins.clear();
    tables.clear();
    tables.shrink_to_fit();
    // Every cell points straight at its group's root (a join always points the later
    // cell at the earlier, so one pass in cell order does it), and groups are numbered
    // in the order of their roots.
    std::size_t groups = 0;
    for (std::size_t c = 0; c < cellCount; ++c) {
        parent[c] = parent[std::size_t(parent[c])];
        if (parent[c] == std::int32_t(c))
            ++groups;
    }
    std::vector<std::int32_t> group(cellCount);
    for (std::size_t c = 0, g = 0; c < cellCount; ++c)
        group[c] = parent[c] == std::int32_t(c) ? std::int32_t(g++) : group[std::size_t(parent[c])];
    std::vector<std::int32_t>().swap(parent);
    // The corners of each group in corner order: each worker counts its share of the
    // corners per group, and its share goes after the earlier workers' in each group.
    std::vector<std::size_t> start(groups + 1, 0);
    std::vector<std::vector<std::int32_t>> counts(static_cast<std::size_t>(W));
    pool.Run([&](int w) {
        std::vector<std::int32_t> &count = counts[std::size_t(w)];
        count.assign(groups, 0);
        for (std::size_t i = first(w); i < first(w + 1); ++i) {
            cellOf[i] = group[std::size_t(cellOf[i])];
            ++count[std::size_t(cellOf[i])];
        }
    });
    std::vector<std::int32_t>().swap(group);
    for (std::size_t g = 0; g < groups; ++g) {
        std::size_t at = start[g];
        for (int w = 0; w < W; ++w) {
            const std::size_t c = std::size_t(counts[std::size_t(w)][g]);
            counts[std::size_t(w)][g] = std::int32_t(at - start[g]);
            at += c;
        }
        start[g + 1] = at;
    }
    std::vector<std::int32_t> members(n);
    pool.Run([&](int w) {
        std::vector<std::int32_t> &fill = counts[std::size_t(w)];
        for (std::size_t i = first(w); i < first(w + 1); ++i) {
            const std::size_t g = std::size_t(cellOf[i]);
            members[start[g] + std::size_t(fill[g]++)] = std::int32_t(i);
        }
    });
    counts.clear();
    std::vector<std::int32_t>().swap(cellOf);
    // Groups that are not one point are split by their pairs, or the method gives up.
    // The groups are handed out in runs of 4096.
    const std::size_t runs = PiecesOf(groups, 4096);
    std::vector<std::vector<std::size_t>> mixed(static_cast<std::size_t>(W));
    std::atomic<std::size_t> next{0};
    step(GroupsDone);
    stopped();
    TStagePieces checkStage(step, GroupsDone, CheckedDone, runs);
    pool.Run([&](int w) {
        for (std::size_t r; !stop && (r = next.fetch_add(1)) < runs; checkStage.Done())
            for (std::size_t g = r * 4096; g < std::min(groups, r * 4096 + 4096); ++g) {
                const std::size_t k = start[g + 1] - start[g];
                if (k > 1 && !IsOnePoint(Corners, members.data() + start[g], k))
                    mixed[std::size_t(w)].push_back(g);
            }
    });
    stopped();
    std::vector<std::vector<std::int32_t>> parts;
    std::vector<bool> split(groups, false);
    for (const auto &list : mixed)
        for (const std::size_t g : list) {
            if (!SplitGroup(Corners, members.data() + start[g], start[g + 1] - start[g], parts))
                return false;
            split[g] = true;
        }
    const TAngles angles(MaxAngle);
    SmoothGroups(pool, FaceNormals, members.data(), start.data(), groups, &split, angles, Out, step,
                 CheckedDone);
    for (const auto &p : parts)
        SmoothGroup(FaceNormals, p.data(), p.size(), MaxAngle, angles.CosHalf, angles.CosMax, Out);
    step(1);
    stopped();
    return true;
}

void SmoothPointCorners(const T3DVector *Faces, std::size_t K, double MaxAngle, T3DVector *Out)
{
    // Each corner stands for a triangle of its own (corners 0, 3, 6, ...), as the loose
    // points of SmoothPointNormals are smoothed.
    const TAngles angles(MaxAngle);
    thread_local std::vector<std::int32_t> local;
    thread_local std::vector<T3DVector> out;
    local.resize(K);
    out.resize(3 * K);
    for (std::size_t j = 0; j < K; ++j)
        local[j] = std::int32_t(3 * j);
    SmoothGroup(Faces, local.data(), K, angles.MaxAngle, angles.CosHalf, angles.CosMax, out.data());
    for (std::size_t j = 0; j < K; ++j)
        Out[j] = out[3 * j];
}

void SmoothPointNormals(const T3DVector *Corners, std::int32_t *PointOf, std::size_t CornerCount,
                        std::size_t PointCount, double MaxAngle, THuge3DVector &Normals,
                        const TSmoothingStep &Step)
{
    const std::size_t n = CornerCount;
    Normals.Clear();
    if (n == 0)
        return;
    if (n > std::size_t(INT32_MAX) || PointCount > std::size_t(INT32_MAX))
        throw std::length_error("too many corners to smooth");
    const auto face = [Corners](std::size_t T) {
        return TriangleNormal(Corners[3 * T], Corners[3 * T + 1], Corners[3 * T + 2]);
    };
    TSmoothingSteps steps(Step);
    const TAngles angles(MaxAngle);
    constexpr double SumsDone = 0.45, MembersDone = 0.55;
    constexpr std::size_t Run = std::size_t(1) << 20;
    // Worker w looks after the points from First(w) to First(w + 1): in every pass it
    // reads all the corners and takes those of its own points, so that each point's
    // terms are added by one worker in corner order, as a lone worker would add them.
    TWorkerPool pool(n < 30000 ? 1 : 0);
    const int W = pool.Size();
    const auto first = [PointCount, W](int w) {
        return PointCount / std::size_t(W) * std::size_t(w) +
               std::min(PointCount % std::size_t(W), std::size_t(w));
    };
    // The corners worker w reads in each pass: from the first to the last corner of its
    // points (a built surface numbers its points in corner order, so these barely
    // overlap), found by every worker for a share of the corners.
    const std::size_t q = PointCount / std::size_t(W), r = PointCount % std::size_t(W);
    const auto ownerOf = [q, r](std::size_t P) {
        return P < r * (q + 1) ? P / (q + 1) : r + (P - r * (q + 1)) / q;
    };
    std::vector<std::size_t> spanFrom(std::size_t(W) * std::size_t(W), SIZE_MAX),
        spanTo(std::size_t(W) * std::size_t(W), 0);
    pool.Run([&](int w) {
        std::size_t *from = &spanFrom[std::size_t(w) * std::size_t(W)],
                    *to = &spanTo[std::size_t(w) * std::size_t(W)];
        std::size_t owner = 0, p0 = first(0), p1 = first(1);
        for (std::size_t i = n / std::size_t(W) * std::size_t(w),
                         end = w + 1 == W ? n : n / std::size_t(W) * std::size_t(w + 1);
             i < end; ++i) {
            const std::size_t p = std::size_t(PointOf[i]);
            if (p < p0 || p >= p1) {
                owner = ownerOf(p);
                p0 = first(int(owner));
                p1 = first(int(owner) + 1);
            }
            from[owner] = std::min(from[owner], i);
            to[owner] = i + 1;
        }
    });
    std::vector<std::size_t> readFrom(std::size_t(W), SIZE_MAX), readTo(std::size_t(W), 0);
    std::size_t readPieces = 0;
    for (std::size_t w = 0; w < std::size_t(W); ++w) {
        for (std::size_t v = 0; v < std::size_t(W); ++v) {
            readFrom[w] = std::min(readFrom[w], spanFrom[v * std::size_t(W) + w]);
            readTo[w] = std::max(readTo[w], spanTo[v * std::size_t(W) + w]);
        }
        readFrom[w] = std::min(readFrom[w], readTo[w]);
        readPieces += PiecesOf(readTo[w] - readFrom[w], Run);
    }
    // For every point: the sum of its corners' face normals in corner order (the terms
    // in the order SmoothGroup adds them; it becomes the normal), their count, and the
    // triangle whose face normal the others are held against as SmoothGroup does: -1
    // before any, Loose once one lies beyond half the angle from it (the pairwise test
    // then decides).
    constexpr std::int32_t NoneYet = -1, Loose = -2;
    // Each worker sets up its own points (and is the first to touch their memory).
    Normals.SetCountToFill(int(PointCount));
    T3DVector *sum = Normals.begin();
    const std::unique_ptr<std::int32_t[]> countOf(new std::int32_t[PointCount]),
        heldOf(new std::int32_t[PointCount]);
    std::int32_t *count = countOf.get(), *held = heldOf.get();
    const std::int32_t heldFirst = angles.CosHalf <= 1 ? NoneYet : Loose;
    pool.Run([&](int w) {
        for (std::size_t p = first(w); p < first(w + 1); ++p) {
            sum[p] = {0, 0, 0};
            count[p] = 0;
            held[p] = heldFirst;
        }
    });
    // Every worker reads the corners of its points, run by run.
    TStagePieces sumsStage(steps, 0, SumsDone, readPieces);
    pool.Run([&](int w) {
        const std::size_t p0 = first(w), p1 = first(w + 1), end = readTo[std::size_t(w)];
        T3DVector g{0, 0, 0};
        std::size_t faceOf = SIZE_MAX;
        for (std::size_t i0 = readFrom[std::size_t(w)]; i0 < end && !steps.Stop;
             i0 += Run, sumsStage.Done()) {
            for (std::size_t i = i0; i < std::min(end, i0 + Run); ++i) {
                const std::size_t p = std::size_t(PointOf[i]);
                if (p < p0 || p >= p1)
                    continue;
                const std::size_t t = i / 3;
                if (t != faceOf) {
                    g = face(t);
                    faceOf = t;
                }
                sum[p] = VectorAdd(sum[p], g);
                ++count[p];
                const std::int32_t h = held[p];
                if (h == Loose || h == std::int32_t(t) || (g.X == 0 && g.Y == 0 && g.Z == 0))
                    continue;
                if (h == NoneYet) {
                    held[p] = std::int32_t(t);
                    continue;
                }
                const T3DVector f = face(std::size_t(h));
                if (!(VectorDot(f, g) >= angles.CosHalf * VectorLength(f) * VectorLength(g)))
                    held[p] = Loose;
            }
        }
    });
    steps.ThrowIfStopped();
    // Points whose corners share their sum take its mean; the corners of the others are
    // gathered, point by point in corner order (count becomes where each one's end).
    // Where the corners of each worker's loose points begin among the gathered ones.
    std::vector<std::size_t> looseFrom(static_cast<std::size_t>(W) + 1, 0);
    pool.Run([&](int w) {
        std::size_t k = 0;
        for (std::size_t p = first(w); p < first(w + 1); ++p) {
            if (held[p] == Loose)
                k += std::size_t(count[p]);
            else if (count[p] > 0)
                sum[p] = VectorDivideBy(sum[p], double(count[p]));
        }
        looseFrom[std::size_t(w) + 1] = k;
    });
    for (std::size_t w = 0; w < std::size_t(W); ++w)
        looseFrom[w + 1] += looseFrom[w];
    const std::size_t loose = looseFrom[std::size_t(W)];
    if (loose == 0)
        return;
    const std::unique_ptr<std::int32_t[]> membersOf(new std::int32_t[loose]);
    std::int32_t *members = membersOf.get();
    TStagePieces membersStage(steps, SumsDone, MembersDone, readPieces);
    pool.Run([&](int w) {
        const std::size_t p0 = first(w), p1 = first(w + 1), end = readTo[std::size_t(w)];
        for (std::size_t p = p0, from = looseFrom[std::size_t(w)]; p < p1; ++p)
            if (held[p] == Loose) {
                const std::size_t k = std::size_t(count[p]);
                count[p] = std::int32_t(from);
                from += k;
            }
        for (std::size_t i0 = readFrom[std::size_t(w)]; i0 < end && !steps.Stop;
             i0 += Run, membersStage.Done()) {
            for (std::size_t i = i0; i < std::min(end, i0 + Run); ++i) {
                const std::size_t p = std::size_t(PointOf[i]);
                if (p >= p0 && p < p1 && held[p] == Loose)
                    members[std::size_t(count[p]++)] = std::int32_t(i);
            }
        }
    });
    steps.ThrowIfStopped();
    // Each loose point is smoothed from copies of its face normals, its corners numbered
    // 0, 3, 6, ... so that each stands for a triangle of its own. That changes no result:
    // SmoothGroup already found that not all of them share one sum, and a copy can only
    // fail that test where its triangle did; beyond it, only the normals' values and
    // order count. Corners with one normal share an entry (looked for among a few
    // before): the point's first takes the point's own entry, the others go to the
    // worker's list and are numbered once every worker is done (-1 - k until then).
    std::vector<std::vector<T3DVector>> extra(static_cast<std::size_t>(W));
    constexpr std::size_t PointRun = 4096;
    std::size_t pointRuns = 0;
    for (int w = 0; w < W; ++w)
        pointRuns += PiecesOf(first(w + 1) - first(w), PointRun);
    TStagePieces looseStage(steps, MembersDone, 1, pointRuns);
    pool.Run([&](int w) {
        const std::size_t p0 = first(w), p1 = first(w + 1);
        std::vector<T3DVector> faces, out;
        std::vector<std::int32_t> local;
        std::vector<T3DVector> &more = extra[std::size_t(w)];
        std::size_t from = looseFrom[std::size_t(w)];
        for (std::size_t p = p0; p < p1 && !steps.Stop; ++p) {
            if ((p - p0) % PointRun == PointRun - 1 || p + 1 == p1)
                looseStage.Done(); // the piece this point ends, a little early
            if (held[p] != Loose)
                continue;
            const std::size_t to = std::size_t(count[p]), k = to - from;
            faces.resize(k);
            local.resize(k);
            out.resize(3 * k);
            for (std::size_t j = 0; j < k; ++j) {
                faces[j] = face(std::size_t(members[from + j] / 3));
                local[j] = std::int32_t(3 * j);
            }
            SmoothGroup(faces.data(), local.data(), k, angles.MaxAngle, angles.CosHalf, angles.CosMax,
                        out.data());
            sum[p] = out[0];
            PointOf[members[from]] = std::int32_t(p);
            for (std::size_t j = 1; j < k; ++j) {
                std::size_t same = j;
                for (std::size_t b = j > 8 ? j - 8 : 0; b < j && same == j; ++b)
                    if (SameBits(out[3 * b], out[3 * j]))
                        same = b;
                if (same < j)
                    PointOf[members[from + j]] = PointOf[members[from + same]];
                else {
                    more.push_back(out[3 * j]);
                    PointOf[members[from + j]] = -std::int32_t(more.size());
                }
            }
            from = to;
        }
    });
    steps.ThrowIfStopped();
    std::vector<std::size_t> base(static_cast<std::size_t>(W) + 1, PointCount);
    for (int w = 0; w < W; ++w)
        base[std::size_t(w) + 1] = base[std::size_t(w)] + extra[std::size_t(w)].size();
    if (base[std::size_t(W)] > std::size_t(INT32_MAX))
        throw std::length_error("too many corners to smooth");
    Normals.SetCountToFill(int(base[std::size_t(W)]));
    for (int w = 0; w < W; ++w)
        std::copy(extra[std::size_t(w)].begin(), extra[std::size_t(w)].end(),
                  Normals.begin() + base[std::size_t(w)]);
    pool.Run([&](int w) {
        std::size_t from = looseFrom[std::size_t(w)];
        for (std::size_t p = first(w); p < first(w + 1); ++p) {
            if (held[p] != Loose)
                continue;
            const std::size_t to = std::size_t(count[p]);
            for (std::size_t j = from; j < to; ++j) {
                std::int32_t &e = PointOf[members[j]];
                if (e < 0)
                    e = std::int32_t(base[std::size_t(w)] + std::size_t(-std::int64_t(e) - 1));
            }
            from = to;
        }
    });
}
