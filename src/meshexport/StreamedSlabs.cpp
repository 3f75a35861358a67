#include "StreamedSlabs.h"

#include "ExportMesh.h"
#include "MeshSmoothing.h"
#include "StreamIO.h"
#include "WorkerPool.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {
// The angle within which face normals are smoothed together (CalcNormals' default), and
// the cosine of a little less than half of it, as the smoothing tests against it.
constexpr double SmoothAngle = 89.0;
double CosHalfAngle()
{
    const double half = (SmoothAngle / 2 - 1e-4) * M_PI / 180;
    return half <= 0 ? 2 : (half < M_PI ? std::cos(half) : -2);
}

std::array<float, 3> ToFloat(const T3DVector &V)
{
    return {float(V.X), float(V.Y), float(V.Z)};
}

std::uint32_t Bits(float F)
{
    return F == 0 ? 0u : std::bit_cast<std::uint32_t>(F); // -0 and +0 are one value, as in the welding
}

using TKey = std::array<std::uint32_t, 3>;

TKey KeyOf(const std::array<float, 3> &P)
{
    return {Bits(P[0]), Bits(P[1]), Bits(P[2])};
}

bool SameKey(const TKey &A, const TKey &B)
{
    return A[0] == B[0] && A[1] == B[1] && A[2] == B[2];
}

// The welded vertices of one slab's positions by their bits: open addressing, at most
// half full, emptied for the slab after next.
class TVertexTable {
  public:
    TVertexTable() { FSlots.resize(1024); }
    // The vertex at Key, or -1.
    std::int64_t Find(const TKey &Key) const
    {
        const std::size_t mask = FSlots.size() - 1;
        for (std::size_t s = Home(Key); FSlots[s].Used; s = (s + 1) & mask)
            if (SameKey(FSlots[s].Key, Key))
                return FSlots[s].Vertex;
        return -1;
    }
    // Notes the vertex at Key (once per key).
    void Add(const TKey &Key, std::uint32_t Vertex)
    {
        if (2 * (FUsed + 1) > FSlots.size())
            Grow();
        const std::size_t mask = FSlots.size() - 1;
        std::size_t s = Home(Key);
        while (FSlots[s].Used) {
            if (SameKey(FSlots[s].Key, Key))
                return;
            s = (s + 1) & mask;
        }
        FSlots[s] = {Key, Vertex, true};
        ++FUsed;
    }
    void Clear()
    {
        if (FUsed == 0)
            return;
        std::fill(FSlots.begin(), FSlots.end(), TSlot{});
        FUsed = 0;
    }

  private:
    struct TSlot {
        TKey Key{0, 0, 0};
        std::uint32_t Vertex = 0;
        bool Used = false;
    };
    std::size_t Home(const TKey &K) const
    {
        std::uint64_t h = 0xCBF29CE484222325ULL;
        for (std::uint32_t v : K) {
            h ^= v;
            h *= 0x100000001B3ULL;
            h ^= h >> 29;
        }
        return std::size_t((h * 0x9E3779B97F4A7C15ULL) >> 20) & (FSlots.size() - 1);
    }
    void Grow()
    {
        std::vector<TSlot> old(FSlots.size() * 2);
        old.swap(FSlots);
        FUsed = 0;
        for (const TSlot &s : old)
            if (s.Used)
                Add(s.Key, s.Vertex);
    }
    std::vector<TSlot> FSlots;
    std::size_t FUsed = 0;
};

// What the smoothing knows of a point.
struct TPoint {
    T3DVector Sum{0, 0, 0}; // its corners' face normals, in corner order
    T3DVector HeldFace{0, 0, 0};
    double HeldLength = 0;
    std::int64_t HeldTriangle = -1; // the face the others are held against (-1: none yet)
    std::int32_t Count = 0;
    bool Loose = false; // a face lies beyond half the angle from the held one
};

// The vertex a point's corners met last (kept apart from what the smoothing knows, which
// is summed at the same time): the slab, the vertex and its position's bits.
struct TPointVertex {
    std::int64_t Slab = -1;
    std::uint32_t Vertex = 0;
    TKey Key{0, 0, 0};
};

struct TSlab {
    std::vector<T3DVector> Corners, Faces; // three corners and one face normal per triangle
    std::vector<double> FaceLengths;
    std::vector<std::array<float, 9>> Floats; // the corners as written
    std::vector<std::int32_t> Points;         // each corner's point
    std::vector<T3DVector> Smoothed;          // each corner's smoothed normal
    std::vector<std::array<float, 3>> Units;  // and as it is written
    std::vector<std::uint32_t> Vertex;        // each corner's vertex (not for left-out triangles)
    std::vector<std::uint8_t> LeftOut;        // per triangle: two corners at one position
    std::vector<std::uint32_t> FirstCorners;  // of the vertices first met here, in their order
    std::uint32_t FirstVertex = 0;
    std::int64_t FirstTriangle = 0, Index = 0;
    std::int32_t FirstPoint = 0, EndPoint = 0; // the points first met here
    bool Numbered = true;
    void Clear()
    {
        Corners.clear();
        Faces.clear();
        FaceLengths.clear();
        Floats.clear();
        Points.clear();
        Smoothed.clear();
        Units.clear();
        Vertex.clear();
        LeftOut.clear();
        FirstCorners.clear();
        Numbered = true;
    }
};

// The x range of positions (NaN passes by).
struct TRange {
    float Lo = INFINITY, Hi = -INFINITY;
    void Add(float X)
    {
        Lo = X < Lo ? X : Lo;
        Hi = X > Hi ? X : Hi;
    }
    void Add(const TRange &R)
    {
        Lo = std::min(Lo, R.Lo);
        Hi = std::max(Hi, R.Hi);
    }
    bool Meets(const TRange &R) const { return Lo <= R.Hi && R.Lo <= Hi; }
};
} // namespace

struct TStreamedSlabs::TState {
    TMeshFormat Format;
    bool Normals;
    int SlicesPerSlab, Slices = 0;
    TSaveSink &First;
    TSaveSink *Second;
    std::string FileName;
    const double CosHalf = CosHalfAngle();
    TWorkerPool Pool;

    // The slabs in the window, oldest first (at most three), and the one being filled.
    std::vector<std::unique_ptr<TSlab>> Window, Free;
    std::unique_ptr<TSlab> Current = std::make_unique<TSlab>();
    // Whole slabs waiting for the slabs' thread (the first is being taken), and what
    // stopped it.
    std::deque<std::unique_ptr<TSlab>> Queue;
    std::mutex Lock;
    std::condition_variable Changed;
    bool Ending = false, Abandoned = false;
    std::exception_ptr Error;
    std::atomic<std::uint64_t> Written{0}; // bytes put by the slabs taken so far
    std::thread Thread;
    std::int64_t Slabs = 0, TrianglesIn = 0;
    // A slab without numbers was met: smoothing by position from then on.
    bool ByPosition = false;
    // The points from Base on.
    std::vector<TPoint> Points;
    std::vector<TPointVertex> PointVertices;
    std::int64_t PointBase = 0, PointsEnd = 0;
    TVertexTable Previous, Present; // the vertices at the positions of the last slab and this one
    TRange Older, BeforeLast, Last; // x ranges of the slabs before the last two, and of those
    std::int64_t Vertices = 0, Faces = 0, LeftOut = 0;
    TPositionBox Box;
    // Scratch lists.
    std::vector<T3DVector> WindowCorners, WindowFaces, WindowNormals, GatherCorners;
    std::vector<std::int32_t> GatherPoints;
    std::vector<float> NewNormals;
    std::vector<std::vector<std::array<std::uint32_t, 2>>> Others;

    TState(TMeshFormat F, bool N, int S, TSaveSink &A, TSaveSink *B, const std::string &Name)
        : Format(F), Normals(N), SlicesPerSlab(S < 1 ? 1 : S), First(A), Second(B), FileName(Name)
    {
    }

    TPoint &PointOf(std::int32_t P) { return Points[std::size_t(std::int64_t(P) - PointBase)]; }

    // The points of slab S: those it meets first get room; a number below the points
    // kept or far beyond the ones met is refused.
    void TakePoints(TSlab &S)
    {
        S.FirstPoint = std::int32_t(PointsEnd);
        std::int64_t end = PointsEnd;
        const std::int64_t most = PointsEnd + std::int64_t(S.Points.size());
        for (const std::int32_t p : S.Points) {
            if (p < PointBase || p >= most)
                throw std::invalid_argument("Cannot stream " + Quoted(FileName) +
                                            ": a corner's point number is out of order");
            end = std::max<std::int64_t>(end, std::int64_t(p) + 1);
        }
        PointsEnd = end;
        S.EndPoint = std::int32_t(end);
        Points.resize(std::size_t(PointsEnd - PointBase));
        PointVertices.resize(Points.size());
    }

    // The points of slab S's corners take their face normals, in corner order, as the
    // in-memory smoothing sums them (a corner's own triangle, or a degenerate one, is
    // not held against).
    void Accumulate(const TSlab &S)
    {
        const std::size_t n = S.Points.size();
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t t = i / 3;
            const T3DVector &g = S.Faces[t];
            const std::int64_t triangle = S.FirstTriangle + std::int64_t(t);
            TPoint &p = PointOf(S.Points[i]);
            p.Sum = VectorAdd(p.Sum, g);
            ++p.Count;
            if (p.Loose || p.HeldTriangle == triangle || (g.X == 0 && g.Y == 0 && g.Z == 0))
                continue;
            if (p.HeldTriangle < 0) {
                p.HeldTriangle = triangle;
                p.HeldFace = g;
                p.HeldLength = S.FaceLengths[t];
                continue;
            }
            if (!(VectorDot(p.HeldFace, g) >= CosHalf * p.HeldLength * S.FaceLengths[t]))
                p.Loose = true;
        }
    }

    // The smoothed normals of the corners of the points slab S met first that are
    // loose, in S and in Next: each point's corners (in corner order) smoothed as the
    // point smoothing smooths its loose points.
    void SmoothLoosePoints(TSlab &S, TSlab *Next)
    {
        const std::int32_t p0 = S.FirstPoint, p1 = S.EndPoint;
        // Where each loose point's corners go among the gathered ones.
        std::vector<std::int64_t> at(std::size_t(p1 - p0), -1);
        std::int64_t total = 0;
        for (std::int32_t p = p0; p < p1; ++p)
            if (PointOf(p).Loose) {
                at[std::size_t(p - p0)] = total;
                total += PointOf(p).Count;
            }
        if (total == 0)
            return;
        // Every corner of the loose points, in corner order within each point.
        struct TGathered {
            TSlab *Slab;
            std::uint32_t Corner;
        };
        std::vector<TGathered> gathered(static_cast<std::size_t>(total));
        std::vector<std::int64_t> fill = at;
        for (TSlab *s : {&S, Next}) {
            if (!s)
                continue;
            for (std::size_t i = 0; i < s->Points.size(); ++i) {
                const std::int32_t p = s->Points[i];
                if (p >= p0 && p < p1 && at[std::size_t(p - p0)] >= 0)
                    gathered[std::size_t(fill[std::size_t(p - p0)]++)] = {s, std::uint32_t(i)};
            }
        }
        // In runs of whole points of about the same work, shared out among the workers.
        constexpr std::int64_t Run = 9000;
        std::vector<std::array<std::int32_t, 2>> runs;
        std::int64_t inRun = 0;
        for (std::int32_t p = p0; p < p1; ++p) {
            if (!PointOf(p).Loose)
                continue;
            if (runs.empty() || (inRun > 0 && inRun + PointOf(p).Count > Run)) {
                runs.push_back({p, p + 1});
                inRun = 0;
            }
            runs.back()[1] = p + 1;
            inRun += PointOf(p).Count;
        }
        std::atomic<std::size_t> nextRun{0};
        const auto smoothRuns = [&](int) {
            std::vector<T3DVector> faces, out;
            for (std::size_t r; (r = nextRun.fetch_add(1)) < runs.size();) {
                for (std::int32_t p = runs[r][0]; p < runs[r][1]; ++p) {
                    const TPoint &point = PointOf(p);
                    if (!point.Loose)
                        continue;
                    const std::int64_t a = at[std::size_t(p - p0)];
                    faces.resize(std::size_t(point.Count));
                    out.resize(faces.size());
                    for (std::int64_t g = a; g < a + point.Count; ++g) {
                        const TGathered &c = gathered[std::size_t(g)];
                        faces[std::size_t(g - a)] = c.Slab->Faces[c.Corner / 3];
                    }
                    SmoothPointCorners(faces.data(), faces.size(), SmoothAngle, out.data());
                    for (std::int64_t g = a; g < a + point.Count; ++g) {
                        const TGathered &c = gathered[std::size_t(g)];
                        c.Slab->Smoothed[c.Corner] = out[std::size_t(g - a)];
                    }
                }
            }
        };
        // A few runs are not worth waking the workers for.
        if (runs.size() < 4)
            smoothRuns(0);
        else
            Pool.Run(smoothRuns);
    }

    // The smoothed normals of slab S's corners, once the slab after it (Next, null at the
    // end) is in: from their points' sums, or by position over S and its neighbours.
    void SmoothSlab(TSlab &S, TSlab *Prev, TSlab *Next)
    {
        if (ByPosition) {
            WindowCorners.clear();
            WindowFaces.clear();
            for (const TSlab *s : {Prev, &S, Next})
                if (s) {
                    WindowCorners.insert(WindowCorners.end(), s->Corners.begin(), s->Corners.end());
                    WindowFaces.insert(WindowFaces.end(), s->Faces.begin(), s->Faces.end());
                }
            WindowNormals.resize(WindowCorners.size());
            if (!SmoothCornerNormals(WindowCorners.data(), WindowFaces.data(), WindowCorners.size(),
                                     SmoothAngle, WindowNormals.data()))
                throw std::runtime_error("Cannot stream " + Quoted(FileName) +
                                         ": corners too close to be grouped slab by slab");
            const std::size_t from = Prev ? Prev->Corners.size() : 0;
            std::copy(WindowNormals.begin() + std::ptrdiff_t(from),
                      WindowNormals.begin() + std::ptrdiff_t(from + S.Corners.size()), S.Smoothed.begin());
            UnitNormals(S);
            return;
        }
        SmoothLoosePoints(S, Next);
        InParts(S.Points.size(), [&](std::size_t From, std::size_t To) {
            for (std::size_t i = From; i < To; ++i) {
                const TPoint &p = PointOf(S.Points[i]);
                if (!p.Loose)
                    S.Smoothed[i] = VectorDivideBy(p.Sum, double(p.Count));
            }
        });
        UnitNormals(S);
    }

    // Work(Piece, From, To) over 0..Count in pieces of CornerPiece on the workers.
    static constexpr std::size_t CornerPiece = 16384;
    static constexpr std::size_t SmallSlab = 16384;
    template <class TWork> void InPieces(std::size_t Count, const TWork &Work)
    {
        std::atomic<std::size_t> next{0};
        const auto run = [&](int) {
            for (std::size_t at; (at = next.fetch_add(CornerPiece)) < Count;)
                Work(at / CornerPiece, at, std::min(Count, at + CornerPiece));
        };
        if (Count <= CornerPiece)
            run(0);
        else
            Pool.Run(run);
    }

    // Work(From, To) over 0..Count in pieces on the workers.
    template <class TWork> void InParts(std::size_t Count, const TWork &Work)
    {
        constexpr std::size_t Piece = 16384;
        if (Count <= Piece) {
            Work(std::size_t(0), Count);
            return;
        }
        std::atomic<std::size_t> next{0};
        Pool.Run([&](int) {
            for (std::size_t at; (at = next.fetch_add(Piece)) < Count;)
                Work(at, std::min(Count, at + Piece));
        });
    }

    // Slab S's corners smoothed: their normals as every format writes them.
    void UnitNormals(TSlab &S)
    {
        S.Units.resize(S.Corners.size());
        InParts(S.Corners.size(), [&](std::size_t From, std::size_t To) {
            for (std::size_t i = From; i < To; ++i)
                S.Units[i] = ExportUnitNormal(S.Smoothed[i], S.Faces[i / 3]);
        });
    }

    static const std::array<float, 3> &UnitNormal(const TSlab &S, std::size_t Corner)
    {
        return S.Units[Corner];
    }

    // Slab S's triangles welded: each corner's vertex, new vertices numbered in the
    // order of their first corners; faces (and STL's facets, and the positions of flat
    // vertices) written.
    void Weld(TSlab &S)
    {
        const std::size_t triangles = S.Faces.size();
        S.Vertex.resize(S.Corners.size());
        S.FirstVertex = std::uint32_t(Vertices);
        const bool points = S.Numbered && S.Points.size() == S.Corners.size();
        TRange range;
        for (std::size_t t = 0; t < triangles; ++t) {
            if (S.LeftOut[t]) {
                ++LeftOut;
                continue;
            }
            std::array<float, 3> p[3];
            std::memcpy(p, S.Floats[t].data(), sizeof p);
            if (3 * (Faces + 1) > MaxExportIndices)
                CheckExportLimits(Faces + 1); // throws
            ++Faces;
            for (int k = 0; k < 3; ++k)
                range.Add(p[k][0]);
            if (Format == TMeshFormat::Stl) {
                const std::array<float, 3> n = ToFloat(S.Faces[t]);
                char *b = First.Reserve(50);
                std::memcpy(b, n.data(), 12);
                for (int k = 0; k < 3; ++k) {
                    std::memcpy(b + 12 + 12 * k, p[k].data(), 12);
                    Box.Add(p[k].data());
                }
                b[48] = b[49] = 0;
                First.Commit(50);
                continue;
            }
            char *face = Second->Reserve(13);
            face[0] = 3;
            for (int k = 0; k < 3; ++k) {
                const std::size_t corner = 3 * t + std::size_t(k);
                const TKey key = KeyOf(p[k]);
                TPointVertex *point =
                    points ? &PointVertices[std::size_t(std::int64_t(S.Points[corner]) - PointBase)]
                           : nullptr;
                std::uint32_t index;
                if (point && point->Slab == S.Index && SameKey(point->Key, key))
                    index = point->Vertex;
                else {
                    index = VertexAt(key, p[k], S, corner);
                    if (point && point->Slab != S.Index) {
                        point->Slab = S.Index; // the point's first corner in this slab
                        point->Vertex = index;
                        point->Key = key;
                    }
                }
                S.Vertex[corner] = index;
                std::memcpy(face + 1 + 4 * k, &index, 4);
            }
            Second->Commit(13);
        }
        // A position's corners must lie in two neighbouring slabs at most.
        Older.Add(BeforeLast);
        BeforeLast = Last;
        if (range.Meets(Older))
            throw std::runtime_error("Cannot stream " + Quoted(FileName) +
                                     ": positions too close to be welded slab by slab");
        Last = range;
        Previous.Clear();
        std::swap(Previous, Present);
    }

    // The vertex at position P (bits Key) of corner Corner of slab S: one met in this
    // slab or the last, else a new one.
    std::uint32_t VertexAt(const TKey &Key, const std::array<float, 3> &P, TSlab &S, std::size_t Corner)
    {
        std::int64_t found = Present.Find(Key);
        if (found >= 0)
            return std::uint32_t(found);
        found = Previous.Find(Key);
        if (found < 0) {
            if (Vertices >= MaxExportVertices)
                CheckExportLimits(Faces * 3); // throws
            found = Vertices++;
            S.FirstCorners.push_back(std::uint32_t(Corner));
            Box.Add(P.data());
            if (!Normals) {
                char *b = First.Reserve(12);
                std::memcpy(b, P.data(), 12);
                First.Commit(12);
            }
        }
        Present.Add(Key, std::uint32_t(found));
        return std::uint32_t(found);
    }

    // The vertices first met in slab S written with their normals, the unit sum of the
    // distinct normals of their corners in S and Next.
    void WriteVertices(const TSlab &S, const TSlab *Next)
    {
        const std::size_t added = S.FirstCorners.size();
        if (added == 0)
            return;
        NewNormals.resize(3 * added);
        for (std::size_t v = 0; v < added; ++v) {
            const std::array<float, 3> n = UnitNormal(S, S.FirstCorners[v]);
            std::memcpy(&NewNormals[3 * v], n.data(), 12);
        }
        // The corners whose normal is not their vertex's first are found on the workers,
        // piece by piece of S's and Next's corners, and met in corner order.
        const std::uint32_t base = S.FirstVertex, end = base + std::uint32_t(added);
        const std::size_t inS = S.Corners.size(), all = inS + (Next ? Next->Corners.size() : 0);
        const std::size_t pieces = (all + CornerPiece - 1) / CornerPiece;
        Others.resize(std::max(Others.size(), pieces));
        InPieces(all, [&](std::size_t Piece, std::size_t From, std::size_t To) {
            std::vector<std::array<std::uint32_t, 2>> &others = Others[Piece];
            others.clear();
            for (std::size_t i = From; i < To; ++i) {
                const TSlab &s = i < inS ? S : *Next;
                const std::size_t c = i < inS ? i : i - inS;
                if (s.LeftOut[c / 3])
                    continue;
                const std::uint32_t v = s.Vertex[c];
                if (v < base || v >= end)
                    continue;
                const std::array<float, 3> &n = s.Units[c];
                const float *first = &NewNormals[3 * std::size_t(v - base)];
                if (Bits(n[0]) != Bits(first[0]) || Bits(n[1]) != Bits(first[1]) ||
                    Bits(n[2]) != Bits(first[2]))
                    others.push_back({std::uint32_t(i), v - base});
            }
        });
        TPositionNormals sums(NewNormals);
        for (std::size_t p = 0; p < pieces; ++p)
            for (const auto &[i, v] : Others[p])
                sums.Met(v, i < inS ? S.Units[i] : Next->Units[i - inS]);
        sums.Finish();
        for (std::size_t v = 0; v < added; ++v) {
            const std::array<float, 3> p = ToFloat(S.Corners[S.FirstCorners[v]]);
            char *b = First.Reserve(24);
            std::memcpy(b, p.data(), 12);
            std::memcpy(b + 12, &NewNormals[3 * v], 12);
            First.Commit(24);
        }
    }

    // Slab Current is whole: it is taken in, the slab before it smoothed, the one before
    // that written.
    // Current is whole: it goes to the slabs' own thread (which takes at most two
    // slabs ahead, so that memory stays bounded), and the next one is begun.
    void EndSlab()
    {
        std::unique_lock<std::mutex> hold(Lock);
        Changed.wait(hold, [&] { return Queue.size() < 2 || Error; });
        if (Error)
            std::rethrow_exception(Error);
        Queue.push_back(std::move(Current));
        if (Free.empty())
            Current = std::make_unique<TSlab>();
        else {
            Current = std::move(Free.back());
            Free.pop_back();
        }
        hold.unlock();
        Changed.notify_all();
        Current->Clear();
        Slices = 0;
    }

    // The slabs' thread: each slab taken in turn until the last.
    void Loop()
    {
        for (;;) {
            std::unique_ptr<TSlab> slab;
            {
                std::unique_lock<std::mutex> hold(Lock);
                Changed.wait(hold, [&] { return !Queue.empty() || Ending; });
                if (Queue.empty() || Abandoned)
                    return;
                slab = std::move(Queue.front());
            }
            try {
                Take(std::move(slab));
            } catch (...) {
                std::lock_guard<std::mutex> hold(Lock);
                Error = std::current_exception();
                Queue.clear();
                Changed.notify_all();
                return;
            }
            {
                std::lock_guard<std::mutex> hold(Lock);
                Queue.pop_front();
            }
            Changed.notify_all();
        }
    }

    // Waits for the slabs' thread to take every slab handed to it.
    void Join()
    {
        {
            std::lock_guard<std::mutex> hold(Lock);
            Ending = true;
        }
        Changed.notify_all();
        if (Thread.joinable())
            Thread.join();
    }

    // A whole slab taken in: the slab before it smoothed, the one before that written.
    void Take(std::unique_ptr<TSlab> Slab)
    {
        std::unique_ptr<TSlab> slab = std::move(Slab);
        TSlab &s = *slab;
        // What each triangle is as written, on the workers: its face normal and that
        // normal's length, its corners in single precision, and whether two of them are
        // at one position.
        const std::size_t triangles = s.Corners.size() / 3;
        s.Faces.resize(triangles);
        s.FaceLengths.resize(triangles);
        s.Floats.resize(triangles);
        s.LeftOut.resize(triangles);
        InParts(triangles, [&](std::size_t From, std::size_t To) {
            for (std::size_t t = From; t < To; ++t) {
                const T3DVector *c = &s.Corners[3 * t];
                s.Faces[t] = TriangleNormal(c[0], c[1], c[2]);
                s.FaceLengths[t] = VectorLength(s.Faces[t]);
                const std::array<float, 3> p[3] = {ToFloat(c[0]), ToFloat(c[1]), ToFloat(c[2])};
                for (int k = 0; k < 3; ++k)
                    std::memcpy(&s.Floats[t][3 * std::size_t(k)], p[k].data(), 12);
                s.LeftOut[t] = p[0] == p[1] || p[1] == p[2] || p[0] == p[2];
            }
        });
        s.Index = Slabs++;
        s.FirstTriangle = TrianglesIn;
        TrianglesIn += std::int64_t(s.Faces.size());
        s.Numbered = s.Numbered && s.Points.size() == s.Corners.size();
        if (!s.Numbered)
            ByPosition = true;
        else if (Format != TMeshFormat::Stl)
            TakePoints(s);
        Window.push_back(std::move(slab));
        const std::size_t n = Window.size();
        // The weld goes on beside the smoothing: they touch other parts of the slabs and
        // the points.
        // A small slab is taken here in turn: threads of its own would wait longer for
        // the cores than its work takes.
        const bool small = s.Corners.size() < SmallSlab;
        const auto weld = [&] { Weld(*Window[n - 1]); };
        std::future<void> welded;
        if (small)
            weld();
        else
            welded = std::async(std::launch::async, weld);
        if (Normals) {
            s.Smoothed.resize(s.Corners.size());
            // So does the smoothing of the slab before the last (whose points' sums were
            // made whole with the last), and the writing of the vertices of the one before
            // it, while this slab's corners are summed into their points (other points).
            const auto smooth = [&] {
                if (n >= 3)
                    SmoothSlab(*Window[n - 3], n >= 4 ? Window[n - 4].get() : nullptr, Window[n - 2].get());
                if (n >= 4)
                    WriteVertices(*Window[n - 4], Window[n - 3].get());
            };
            std::future<void> smoothed;
            if (small)
                smooth();
            else
                smoothed = std::async(std::launch::async, smooth);
            if (!ByPosition)
                Accumulate(s);
            if (!small)
                smoothed.get();
        }
        if (!small)
            welded.get();
        if (n >= 4) {
            {
                std::lock_guard<std::mutex> hold(Lock);
                Free.push_back(std::move(Window[0]));
            }
            Window.erase(Window.begin());
        }
        DropPoints();
        Written = First.Written() + (Second ? Second->Written() : 0);
    }

    // Points met first before the slab two before the last are done with.
    void DropPoints()
    {
        if (Window.size() < 3 || !Window[Window.size() - 3]->Numbered)
            return;
        const std::int64_t keep = Window[Window.size() - 3]->FirstPoint;
        const std::int64_t dead = keep - PointBase;
        if (dead > 0 && std::size_t(dead) * 2 > Points.size()) {
            Points.erase(Points.begin(), Points.begin() + std::ptrdiff_t(dead));
            PointVertices.erase(PointVertices.begin(), PointVertices.begin() + std::ptrdiff_t(dead));
            PointBase = keep;
        }
    }

    void Flush()
    {
        if (Slices > 0 || !Current->Corners.empty())
            EndSlab();
        Join();
        if (Error)
            std::rethrow_exception(Error);
        // The last two slabs are smoothed, the last three written.
        const std::size_t n = Window.size();
        const auto at = [&](std::size_t Back) { return n >= Back ? Window[n - Back].get() : nullptr; };
        if (Normals && n >= 2)
            SmoothSlab(*at(2), at(3), at(1));
        if (Normals && n >= 3)
            WriteVertices(*at(3), at(2));
        if (Normals && n >= 1)
            SmoothSlab(*at(1), at(2), nullptr);
        if (Normals && n >= 2)
            WriteVertices(*at(2), at(1));
        if (Normals && n >= 1)
            WriteVertices(*at(1), nullptr);
        Window.clear();
    }
};

TStreamedSlabs::TStreamedSlabs(TMeshFormat Format, bool Normals, int SlicesPerSlab, TSaveSink &First,
                               TSaveSink *Second, const std::string &FileName)
    : F(std::make_unique<TState>(Format, Normals, SlicesPerSlab, First, Second, FileName))
{
    F->Thread = std::thread([this] { F->Loop(); });
}

TStreamedSlabs::~TStreamedSlabs()
{
    {
        std::lock_guard<std::mutex> hold(F->Lock);
        F->Abandoned = true; // what was not finished is not written
    }
    F->Join();
}

void TStreamedSlabs::Triangles(const T3DVector *Corners, const std::int32_t *Points, std::size_t Count)
{
    TSlab &s = *F->Current;
    s.Corners.insert(s.Corners.end(), Corners, Corners + 3 * Count);
    if (Points)
        s.Points.insert(s.Points.end(), Points, Points + 3 * Count);
    else
        s.Numbered = false;
}

void TStreamedSlabs::SliceEnd(bool Numbered)
{
    if (!Numbered)
        F->Current->Numbered = false;
    if (++F->Slices >= F->SlicesPerSlab)
        F->EndSlab();
}

void TStreamedSlabs::Finish()
{
    F->Flush();
}

std::int64_t TStreamedSlabs::Vertices() const
{
    return F->Vertices;
}

std::int64_t TStreamedSlabs::Faces() const
{
    return F->Faces;
}

std::int64_t TStreamedSlabs::LeftOut() const
{
    return F->LeftOut;
}

std::uint64_t TStreamedSlabs::BytesWritten() const
{
    return F->Written.load();
}

const TPositionBox &TStreamedSlabs::Box() const
{
    return F->Box;
}
