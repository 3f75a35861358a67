#include "GridSurface.h"

#include "AppendList.h"
#include "GLMarchingCube2.h"
#include "GridBlockProofs.h"
#include "MarchingCubeTables.h"
#include "MeshSmoothing.h"
#include "WorkerPool.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {
// A corner's dx (CornerOffsets[c][0]) picks the slice's near or far plane.

// The bounds of corners folded one at a time as the mesh folds them (VectorMin and
// VectorMax of the bounds so far and the next corner). A block's fold joins the mesh's
// as if its corners had been folded in there one by one: a coordinate that is not a
// number starts that axis's fold again from the corner after it, so a block with one
// stands alone on that axis.
struct TCornerBounds {
    T3DVector Lo{0, 0, 0}, Hi{0, 0, 0};
    bool Any = false;
    bool Restarts[3] = {false, false, false};

    void Fold(const T3DVector &C)
    {
        if (!Any) {
            Lo = Hi = C;
            Any = true;
        }
        Lo = VectorMin(Lo, C);
        Hi = VectorMax(Hi, C);
        Restarts[0] |= std::isnan(C.X);
        Restarts[1] |= std::isnan(C.Y);
        Restarts[2] |= std::isnan(C.Z);
    }
    // The corners of Later after these.
    void Join(const TCornerBounds &Later)
    {
        if (!Later.Any)
            return;
        if (!Any) {
            *this = Later;
            return;
        }
        double *lo[3] = {&Lo.X, &Lo.Y, &Lo.Z}, *hi[3] = {&Hi.X, &Hi.Y, &Hi.Z};
        const double laterLo[3] = {Later.Lo.X, Later.Lo.Y, Later.Lo.Z},
                     laterHi[3] = {Later.Hi.X, Later.Hi.Y, Later.Hi.Z};
        for (int a = 0; a < 3; ++a) {
            *lo[a] = Later.Restarts[a] || !(*lo[a] < laterLo[a]) ? laterLo[a] : *lo[a];
            *hi[a] = Later.Restarts[a] || !(*hi[a] > laterHi[a]) ? laterHi[a] : *hi[a];
            Restarts[a] |= Later.Restarts[a];
        }
    }
};

// The triangles one worker found in its rows of a slice, in grid order.
struct TRowsOutput {
    TAppendList<T3DVector> Corners; // three per triangle
    // Where each corner was placed in its slice (TGridRun::Place): on a grid point, or
    // strictly inside a grid edge.
    TAppendList<std::uint32_t> Places;
    // Where the block's first row of cubes ends and its last row starts among the corners.
    std::size_t FirstRowEnd = 0, LastRowFrom = 0;
    TCornerBounds Bounds;
    // Once the block joins the mesh: the index of its first corner there; each corner's
    // point key (TPointNumbering), the corners whose place the block before met first
    // (their keys are looked up once that block is done), and the places met first here.
    std::size_t At = 0;
    std::vector<std::int64_t> Keys;
    std::vector<std::uint32_t> Deferred;
    std::int32_t Met = 0;
    // Streamed to a numbering sink: each corner's point number.
    std::vector<std::int32_t> Numbers;
};

// The span of memory a core keeps as one: counters that different workers write each
// get one of their own, so that a write to one does not take the others from every core.
constexpr std::size_t CacheLine = 64;

// A counter of the work handed out, alone on its cache line.
struct alignas(CacheLine) TStepCounter {
    std::atomic<int> Next{0};
};

// Corners placed strictly inside an edge lie at least this far from its ends along it,
// so that no two places come within the tolerance that makes corners one point.
constexpr double PlaceMargin = 4 * CoincidenceTolerance;

// A cube's index from the inside codes of its two ends along the row: bit D0 + 2 D1 of
// the code at end D2 is the corner at offsets (D0, D1, D2).
struct TCubeIndexTable {
    TCubeIndexTable()
    {
        for (int ends = 0; ends < 256; ++ends) {
            int index = 0;
            for (int c = 0; c < 8; ++c) {
                const int *d = CornerOffsets[c];
                if (ends & (1 << (4 * d[2] + d[0] + 2 * d[1])))
                    index |= 1 << c;
            }
            Of[ends] = std::uint8_t(index);
        }
    }
    std::uint8_t Of[256];
};

class TGridRun {
  public:
    TGridRun(const TGridSurfaceParams &P, const TFieldFunction &Field, const TCancelCheck &Cancelled)
        : FParams(P), FField(Field), FCancelled(Cancelled), Outer(P.Closed ? 1 : 0),
          N(P.GridSize + 2 * Outer), Row(std::size_t(N) + 1)
    {
        // The same step and corner positions the per-cube sampler computes.
        FStep = VectorDivideBy(VectorSubtract(P.Max, P.Min), double(P.GridSize));
        for (std::vector<double> &plane : FPlanes)
            plane.resize(Row * Row);
        if (P.RefineSteps > 0) {
            for (auto &plane : FPlaneCrossings)
                for (std::vector<double> &axis : plane)
                    axis.resize(Row * Row);
            FSliceCrossings.resize(Row * Row);
            FSearchedRow = std::make_unique<std::atomic<int>[]>(Row);
            for (std::size_t j = 0; j < Row; ++j)
                FSearchedRow[j].store(-1, std::memory_order_relaxed);
            if (P.Rows)
                FRows = P.Rows;
            else
                FRows = [this](const T3DVector *Positions, double *Values, std::size_t Count) {
                    TCubeCorner corner;
                    for (std::size_t i = 0; i < Count; ++i) {
                        corner.Position = Positions[i];
                        Values[i] = FField(corner);
                    }
                };
            FSearch.Steps = P.RefineSteps;
            FSearch.InsideOutside = P.InsideOutside;
            FSearch.RootsAtEnds = !P.Closed;
        }
        // The band narrowed and the ball shrunk by a cube's diagonal (and a little more
        // for rounding): a corner in either has every corner of its eight cubes there.
        const double diagonal = VectorLength(FStep) * 1.001;
        const double from = (std::sqrt(P.OutsideFromSquared) + diagonal) * (1 + 1e-12);
        const double to = (std::sqrt(P.OutsideToSquared) - diagonal) * (1 - 1e-12);
        FDefers = from < to;
        if (FDefers) {
            FDeferFrom = from * from;
            FDeferTo = to * to;
        }
        if (P.BoxValue)
            FProofs = std::make_unique<TGridBlockProofs>(N, GridProofBlock);
        const double inside = (std::sqrt(P.InsideSquared) - diagonal) * (1 - 1e-12);
        if (inside > 0) {
            FDefers = true;
            FInside = inside * inside;
        }
        // The planes of corners at or below the cut (none when its lowest plane of the box
        // is above it).
        if (P.Cut && Position(0, 0, Outer).Z <= P.CutZ)
            for (int k = 0; k <= N && Position(0, 0, k).Z <= P.CutZ; ++k)
                FCutBelow = k + 1;
        // Grid points closer than the tolerance, or not numbers, cannot tell corners apart.
        for (const double step : {FStep.X, FStep.Y, FStep.Z})
            if (!(std::fabs(step) > 2 * PlaceMargin) || !std::isfinite(step))
                FUnplaced = true;
        for (const T3DVector &v : {P.Min, P.Max})
            if (!std::isfinite(v.X) || !std::isfinite(v.Y) || !std::isfinite(v.Z))
                FUnplaced = true;
    }

    // The place of a corner within slice I: the grid point or grid edge it lies on,
    // numbered (((D * Row) + J) * Row + K) * 4 + T for the grid point (I + D, J, K) with
    // T 0 for the point itself and 1 + A for the edge from it along axis A. Corners at
    // one place are one point, and corners at different places are further apart than
    // the tolerance, unless Unplaced says otherwise.
    std::uint32_t Place(int D, int J, int K, int T) const
    {
        return std::uint32_t(((std::size_t(D) * Row + std::size_t(J)) * Row + std::size_t(K)) * 4 +
                             std::size_t(T));
    }
    // True when some corner lay within the tolerance of a grid point it was not placed
    // at (or was not a number): places then do not decide which corners are one point.
    bool Unplaced() const { return FUnplaced.load(std::memory_order_relaxed); }

    // The corner at grid indices A, B, C (the outer layer of a closed run at -1 and
    // GridSize + 1 in the box's own indices).
    T3DVector Position(int A, int B, int C) const
    {
        return VectorAdd(VectorMultiply(FStep, {double(A - Outer), double(B - Outer), double(C - Outer)}),
                         FParams.Min);
    }
    // A corner of a closed run's outer layer.
    bool OuterCorner(int A, int B, int C) const
    {
        return Outer && (A == 0 || B == 0 || C == 0 || A == N || B == N || C == N);
    }
    // A corner at or below the cut: at grid index C along z.
    bool CutCorner(int C) const { return C < FCutBelow; }

    // True once the build was asked to stop. Every worker asks between its rows, one
    // at a time (a busy check is not waited for), and tells the others: a worker the
    // system lets wait delays no one.
    bool Stopping()
    {
        if (FCancelled && !FStop.load(std::memory_order_relaxed) && FAsking.try_lock()) {
            const bool stop = FCancelled();
            FAsking.unlock();
            if (stop)
                FStop.store(true, std::memory_order_relaxed);
        }
        return FStop.load(std::memory_order_relaxed);
    }
    bool Stopped() const { return FStop.load(); }

    // Plane I, rows handed out one at a time, until the build is asked to stop. A corner with no surface near
    // it is not evaluated: it gets +infinity in the outside band (at least 1.0, as its value is) and 0 in the
    // inside ball (below 1.0, as its value is). No cube that uses it has the surface in it, so no vertex is
    // placed by that value.
    void EvaluatePlane(int I, std::atomic<int> &NextRow, std::atomic<std::uint64_t> &Count)
    {
        std::uint64_t done = 0;
        for (int j; !Stopping() && (j = NextRow.fetch_add(1, std::memory_order_relaxed)) <= N;) {
            const std::size_t at = std::size_t(j) * Row;
            double *out = FPlanes[std::size_t(I) % 3].data() + at;
            TCubeCorner corner;
            // With a field of whole rows, the corners that need a value are gathered
            // and their values placed after one call.
            thread_local std::vector<T3DVector> threadGathered;
            thread_local std::vector<double> threadValues;
            thread_local std::vector<int> threadGatheredAt;
            // Each thread's lists, reached once (not through the thread's storage at each use).
            std::vector<T3DVector> &gathered = threadGathered;
            std::vector<double> &values = threadValues;
            std::vector<int> &gatheredAt = threadGatheredAt;
            // Room for the whole row, written in place (no check per corner).
            gathered.resize(Row);
            gatheredAt.resize(Row);
            T3DVector *gather = gathered.data();
            int *gatherAt = gatheredAt.data();
            std::size_t count = 0;
            // The row's x and y, made as Position makes them, once for the row.
            const T3DVector rowStart = Position(I, j, 0);
            double proven = NAN;
            for (int k = 0; k <= N; ++k) {
                if (FProofs && k % GridProofBlock == 0)
                    proven = ProvenBlock(I, j, k);
                if (OuterCorner(I, j, k) || CutCorner(k)) {
                    out[k] = INFINITY;
                    continue;
                }
                if (!std::isnan(proven)) { // 0 or 1: the value of every corner of the block
                    out[k] = proven;
                    continue;
                }
                corner.Position = {rowStart.X, rowStart.Y, FStep.Z * double(k - Outer) + FParams.Min.Z};
                const double d = FDefers ? VectorDot(corner.Position, corner.Position) : 0;
                if (FDefers && d >= FDeferFrom && d <= FDeferTo)
                    out[k] = INFINITY;
                else if (FDefers && d <= FInside)
                    out[k] = 0;
                else if (FParams.Rows) {
                    gather[count] = corner.Position;
                    gatherAt[count++] = k;
                } else {
                    out[k] = FField(corner);
                    ++done;
                }
            }
            if (count == Row) {
                // Every corner of the row: the values go straight to their places.
                FParams.Rows(gather, out, Row);
                done += Row;
            } else if (count > 0) {
                values.resize(count);
                FParams.Rows(gather, values.data(), count);
                for (std::size_t g = 0; g < count; ++g)
                    out[gatherAt[g]] = values[g];
                done += count;
            }
        }
        Count.fetch_add(done, std::memory_order_relaxed);
    }

    bool Refining() const { return FParams.RefineSteps > 0; }

    // The proven value of the block of corners from (I, J, K) on (see BoxValue), or NaN.
    double ProvenBlock(int I, int J, int K)
    {
        return FProofs->Value(I, J, K, [this](int I0, int J0, int K0) {
            const int i1 = std::min(I0 + GridProofBlock - 1, N), j1 = std::min(J0 + GridProofBlock - 1, N),
                      k1 = std::min(K0 + GridProofBlock - 1, N);
            // Positions grow (or fall) with the indices, rounding and all: the block's
            // corners lie between its first and last.
            const T3DVector a = Position(I0, J0, K0), b = Position(i1, j1, k1);
            return FParams.BoxValue(VectorMin(a, b), VectorMax(a, b));
        });
    }

    // The crossing edges slice I needs and no slice before it searched, rows handed out
    // one at a time until the build is asked to stop: those within plane I + 1 (and
    // within plane 0 for the first slice) and those from plane I to I + 1. Edges from a
    // closed run's outer layer keep their vertex at the inside corner and are left out.
    // Each row done is marked for the marching (WaitForSearchedRows); a failed search
    // marks the run, so that no worker waits for a row that will not come.
    void RefinePlaneRows(int I, std::atomic<int> &NextRow, std::atomic<std::uint64_t> &Count)
    {
        try {
            SearchRows(I, NextRow, Count);
        } catch (...) {
            FSearchFailed.store(true);
            throw;
        }
    }

    // True once rows J0..J1 of slice I were searched; false when the build stops or a
    // search failed first.
    bool WaitForSearchedRows(int I, int J0, int J1) const
    {
        for (int j = J0; j <= J1; ++j)
            while (FSearchedRow[std::size_t(j)].load(std::memory_order_acquire) != I) {
                if (FSearchFailed.load() || Stopped())
                    return false;
                std::this_thread::yield();
            }
        return true;
    }

  private:
    void SearchRows(int I, std::atomic<int> &NextRow, std::atomic<std::uint64_t> &Count)
    {
        // Each thread's lists, reached once (not through the thread's storage at each use).
        thread_local std::vector<TCrossingEdge> threadEdges;
        thread_local std::vector<double *> threadTargets;
        thread_local std::vector<double> threadCrossings;
        std::vector<TCrossingEdge> &edges = threadEdges;
        std::vector<double *> &targets = threadTargets;
        std::vector<double> &crossings = threadCrossings;
        std::uint64_t done = 0;
        for (int j; !Stopping() && (j = NextRow.fetch_add(1, std::memory_order_relaxed)) <= N;) {
            edges.clear();
            targets.clear();
            // The edge from grid point (A, B, C) along Axis, which the surface crosses.
            const auto edge = [&](int A, int B, int C, int Axis, double ValueA, double ValueB,
                                  double *Target) {
                const int d[3] = {Axis == 0, Axis == 1, Axis == 2};
                if (OuterCorner(A, B, C) || OuterCorner(A + d[0], B + d[1], C + d[2]) || CutCorner(C) ||
                    CutCorner(C + d[2]))
                    return;
                TCrossingEdge e;
                e.Low = Position(A, B, C);
                const T3DVector high = Position(A + d[0], B + d[1], C + d[2]);
                e.High = Axis == 0 ? high.X : (Axis == 1 ? high.Y : high.Z);
                e.LowValue = ValueA;
                e.HighValue = ValueB;
                e.Axis = Axis;
                edges.push_back(e);
                targets.push_back(Target);
            };
            const auto crosses = [](double A, double B) { return (A >= 1.0) != (B >= 1.0); };
            const std::size_t at = std::size_t(j) * Row;
            // Within plane P: along y to the next row, along z to the next corner.
            const auto inPlane = [&](int P) {
                const double *row = FPlanes[std::size_t(P) % 3].data() + at;
                std::vector<double> *out = FPlaneCrossings[std::size_t(P) & 1];
                // The edges along z first: their points share x and y, which the
                // Mandelbulb's row form turns once.
                for (int k = 0; k < N; ++k)
                    if (crosses(row[k], row[k + 1]))
                        edge(P, j, k, 2, row[k], row[k + 1], &out[1][at + std::size_t(k)]);
                if (j < N) {
                    const double *next = row + Row;
                    for (int k = 0; k <= N; ++k)
                        if (crosses(row[k], next[k]))
                            edge(P, j, k, 1, row[k], next[k], &out[0][at + std::size_t(k)]);
                }
            };
            if (I == FParams.FirstSlice)
                inPlane(I);
            inPlane(I + 1);
            const double *near = FPlanes[std::size_t(I) % 3].data() + at,
                         *far = FPlanes[std::size_t(I + 1) % 3].data() + at;
            for (int k = 0; k <= N; ++k)
                if (crosses(near[k], far[k]))
                    edge(I, j, k, 0, near[k], far[k], &FSliceCrossings[at + std::size_t(k)]);
            if (!edges.empty()) {
                crossings.resize(edges.size());
                done += RefineCrossings(edges.data(), crossings.data(), edges.size(), FSearch, FRows);
                for (std::size_t e = 0; e < edges.size(); ++e)
                    *targets[e] = crossings[e];
            }
            FSearchedRow[std::size_t(j)].store(I, std::memory_order_release);
        }
        Count.fetch_add(done, std::memory_order_relaxed);
    }

  public:
    // The cubes of slice I in rows J0..J1-1, in the order the per-cube sampler visits them.
    void MarchRows(int I, int J0, int J1, TRowsOutput &Out) const
    {
        Out.Corners.clear();
        Out.Places.clear();
        const double *planes[2] = {FPlanes[std::size_t(I) % 3].data(),
                                   FPlanes[std::size_t(I + 1) % 3].data()};
        // Which of the four corners at each place along the row are inside, once per
        // corner: a cube's index is then made of the codes at its two ends.
        thread_local std::vector<std::uint8_t> threadInside;
        std::vector<std::uint8_t> &inside = threadInside; // reached once
        inside.resize(Row);
        static const TCubeIndexTable cubeIndex;
        for (int j = J0; j < J1; ++j) {
            if (j == J1 - 1)
                Out.LastRowFrom = Out.Corners.size();
            const double *row[4] = {planes[0] + std::size_t(j) * Row, planes[1] + std::size_t(j) * Row,
                                    planes[0] + std::size_t(j + 1) * Row,
                                    planes[1] + std::size_t(j + 1) * Row};
            for (std::size_t k = 0; k < Row; ++k)
                inside[k] = std::uint8_t(int(!(row[0][k] >= 1.0)) | (!(row[1][k] >= 1.0) << 1) |
                                         (!(row[2][k] >= 1.0) << 2) | (!(row[3][k] >= 1.0) << 3));
            for (int k = 0; k < N; ++k) {
                const int index = cubeIndex.Of[inside[std::size_t(k)] | (inside[std::size_t(k) + 1] << 4)];
                const int edges = EdgeTable[index];
                if (edges == 0)
                    continue;
                double value[8];
                for (int c = 0; c < 8; ++c) {
                    const int *d = CornerOffsets[c];
                    value[c] = planes[d[0]][std::size_t(j + d[1]) * Row + std::size_t(k + d[2])];
                }
                // Plain storage: only the cut edges are written, and only they are read.
                alignas(T3DVector) unsigned char storage[12 * sizeof(T3DVector)];
                T3DVector *vert = reinterpret_cast<T3DVector *>(storage);
                std::uint32_t place[12];
                for (int e = 0; e < 12; ++e)
                    if (edges & (1 << e)) {
                        const int a = EdgeCorners[e][0], b = EdgeCorners[e][1];
                        const int *da = CornerOffsets[a], *db = CornerOffsets[b];
                        const T3DVector pa = Position(I + da[0], j + da[1], k + da[2]),
                                        pb = Position(I + db[0], j + db[1], k + db[2]);
                        vert[e] = CutCorner(k + da[2]) || CutCorner(k + db[2]) ? CutVertex(I, j, k, da, db)
                                  : Refining() ? RefinedVertex(I, j, k, e, value)
                                  : Outer      ? ClosedVertex(I, j, k, e, value)
                                               : TMarchingCubes::VertexInterp(pa, pb, value[a], value[b]);
                        if (Placing)
                            place[e] = PlaceOn(j, k, da, db, pa, pb, vert[e]);
                    }
                const int *tri = TriTable[index];
                // A cube has at most five triangles.
                Out.Corners.Room(15);
                if (Placing)
                    Out.Places.Room(15);
                for (int t = 0; tri[t] != -1; t += 3) {
                    const int e0 = FParams.Reverse ? tri[t + 2] : tri[t],
                              e2 = FParams.Reverse ? tri[t] : tri[t + 2];
                    Out.Corners.Add(vert[e0]);
                    Out.Corners.Add(vert[tri[t + 1]]);
                    Out.Corners.Add(vert[e2]);
                    if (Placing) {
                        Out.Places.Add(place[e0]);
                        Out.Places.Add(place[tri[t + 1]]);
                        Out.Places.Add(place[e2]);
                    }
                }
            }
            if (j == J0)
                Out.FirstRowEnd = Out.Corners.size();
        }
        Out.Bounds = {};
        for (const T3DVector &c : Out.Corners)
            Out.Bounds.Fold(c);
    }

  private:
    // The vertex on a crossing edge of cube (I, J, K) from a corner at or below the cut
    // (at offsets Da or Db): the inside corner's x and y, the cut's z.
    T3DVector CutVertex(int I, int J, int K, const int *Da, const int *Db) const
    {
        const int *inside = CutCorner(K + Da[2]) ? Db : Da;
        T3DVector v = Position(I + inside[0], J + inside[1], K + inside[2]);
        v.Z = FParams.CutZ;
        return v;
    }

    // The place of vertex V on the edge from grid point (I + Da[0], J + Da[1], K + Da[2])
    // at Pa to the one at offsets Db, at Pb: either end when V is that point, else the
    // edge, noting a V that lies too near an end to be told from it.
    std::uint32_t PlaceOn(int J, int K, const int *Da, const int *Db, const T3DVector &Pa,
                          const T3DVector &Pb, const T3DVector &V) const
    {
        if (V == Pa)
            return Place(Da[0], J + Da[1], K + Da[2], 0);
        if (V == Pb)
            return Place(Db[0], J + Db[1], K + Db[2], 0);
        const int axis = Da[0] != Db[0] ? 0 : (Da[1] != Db[1] ? 1 : 2);
        const int *low = Da[axis] < Db[axis] ? Da : Db;
        const double x = axis == 0 ? V.X : (axis == 1 ? V.Y : V.Z);
        const double a = axis == 0 ? Pa.X : (axis == 1 ? Pa.Y : Pa.Z);
        const double b = axis == 0 ? Pb.X : (axis == 1 ? Pb.Y : Pb.Z);
        if (!(std::fabs(x - a) > PlaceMargin && std::fabs(x - b) > PlaceMargin))
            FUnplaced.store(true, std::memory_order_relaxed);
        return Place(low[0], J + low[1], K + low[2], 1 + axis);
    }

    // The searched vertex on cut edge E of cube (I, J, K): its lower corner with the
    // crossing's coordinate along the edge (a closed run's edges from the outer layer
    // as ClosedVertex places them).
    T3DVector RefinedVertex(int I, int J, int K, int E, const double Value[8]) const
    {
        const int *da = CornerOffsets[EdgeCorners[E][0]], *db = CornerOffsets[EdgeCorners[E][1]];
        if (da[0] + da[1] + da[2] > db[0] + db[1] + db[2])
            std::swap(da, db);
        const int ai = I + da[0], aj = J + da[1], ak = K + da[2];
        if (Outer && (OuterCorner(ai, aj, ak) || OuterCorner(I + db[0], J + db[1], K + db[2])))
            return ClosedVertex(I, J, K, E, Value);
        T3DVector v = Position(ai, aj, ak);
        const std::size_t at = std::size_t(aj) * Row + std::size_t(ak);
        if (da[0] != db[0])
            v.X = FSliceCrossings[at];
        else if (da[1] != db[1])
            v.Y = FPlaneCrossings[std::size_t(ai) & 1][0][at];
        else
            v.Z = FPlaneCrossings[std::size_t(ai) & 1][1][at];
        return v;
    }

    // The vertex on cut edge E of cube (I, J, K) in a closed run: at the inside corner
    // when the other is in the outer layer, else interpolated from the edge's lower
    // corner, so that every cube sharing the edge finds the same position.
    T3DVector ClosedVertex(int I, int J, int K, int E, const double Value[8]) const
    {
        int a = EdgeCorners[E][0], b = EdgeCorners[E][1];
        const int *da = CornerOffsets[a], *db = CornerOffsets[b];
        if (da[0] + da[1] + da[2] > db[0] + db[1] + db[2]) {
            std::swap(a, b);
            std::swap(da, db);
        }
        const int ai = I + da[0], aj = J + da[1], ak = K + da[2];
        const int bi = I + db[0], bj = J + db[1], bk = K + db[2];
        if (OuterCorner(ai, aj, ak))
            return Position(bi, bj, bk);
        if (OuterCorner(bi, bj, bk))
            return Position(ai, aj, ak);
        // Strictly inside the edge: a vertex at a corner (the field exactly 1.0 there, as
        // the Mandelbox's outside corners all are) would be shared by the edges that
        // meet there, and sheets on either side of it would touch. Such a crossing,
        // and one that rounds onto a corner, goes halfway.
        const T3DVector pa = Position(ai, aj, ak), pb = Position(bi, bj, bk);
        const double mu = (1.0 - Value[a]) / (Value[b] - Value[a]);
        if (mu > 0 && mu < 1) {
            const T3DVector v = VectorAdd(pa, VectorMultiply(VectorSubtract(pb, pa), {mu, mu, mu}));
            if (!(v == pa) && !(v == pb))
                return v;
        }
        return VectorMultiply(VectorAdd(pa, pb), {0.5, 0.5, 0.5});
    }

    const TGridSurfaceParams &FParams;
    const TFieldFunction &FField;
    const TCancelCheck &FCancelled;
    std::atomic<bool> FStop{false};
    // Written while the others read what follows: on cache lines of their own.
    alignas(CacheLine) mutable std::atomic<bool> FUnplaced{false};
    alignas(CacheLine) std::mutex FAsking;
    alignas(CacheLine) T3DVector FStep;
    // Field values of three planes in turn: a slice's two, and the one after them,
    // evaluated while the slice is marched.
    std::vector<double> FPlanes[3];
    // A refined run's crossings, by the lower corner of their edge: within planes of
    // even and odd index (along y, along z), and from the slice's near plane to its far
    // one. Only crossing edges are written, and only they are read.
    std::vector<double> FPlaneCrossings[2][2];
    std::vector<double> FSliceCrossings;
    // The slice each row was last searched for, and whether a search failed.
    std::unique_ptr<std::atomic<int>[]> FSearchedRow;
    std::atomic<bool> FSearchFailed{false};
    TFieldRows FRows;
    TEdgeSearch FSearch;
    // The planes along z at or below the cut (0: nothing is cut).
    int FCutBelow = 0;
    // The blocks proven by BoxValue, when it is given.
    std::unique_ptr<TGridBlockProofs> FProofs;
    // The narrowed outside band and inside ball, when there are any.
    bool FDefers = false;
    double FDeferFrom = INFINITY, FDeferTo = 0, FInside = -1;

  public:
    // Whether the marching notes each corner's place (for a mesh that numbers points).
    bool Placing = true;
    // 1 when a closed run adds its outer layer, else 0.
    const int Outer;
    // Cubes along each axis (the box's and the outer layer's), and corners in a row.
    const int N;
    const std::size_t Row;
};

// The point numbers of a run's corners (see PolygoniseGrid), made by every worker at
// once: a slice's blocks first give each corner a key, then the keys become numbers.
//
// A place's key is the slice and block that met it first, with its rank among the
// places that block met first; keys go up in the order of the places' first corners,
// so the numbers are the keys counted in order. A place lies on a plane of grid points
// and is met by the cubes of at most two neighbouring rows: a block meets a place
// before any other block of its slice unless the block before met it in its last row,
// and then it takes that block's key once that block is done (Settle). No two blocks
// write one entry, and no block reads an entry another writes.
class TPointNumbering {
  public:
    // Row corners in a row of the grid; 0 numbers nothing. IntoMesh: the numbers go to
    // the list a mesh takes (GiveTo), else each block keeps its own (NumberInto).
    explicit TPointNumbering(std::size_t Row, bool IntoMesh = true) : FIntoMesh(IntoMesh)
    {
        if (Row == 0)
            return;
        // Every entry stale at first: from a slice before any plane's.
        for (std::vector<std::int64_t> &table : FTables)
            table.assign(4 * Row * Row, -(std::int64_t(1) << SliceShift));
        FPerPlane = 4 * Row * Row;
        FPoints = std::make_unique<THugeInteger>(1024);
    }
    bool Numbered() const { return FPoints != nullptr; }

    // The keys of block B of slice I (Before: the block before it, or null).
    void Claim(int I, int B, TRowsOutput &Out, const TRowsOutput *Before)
    {
        const std::size_t n = Out.Places.size();
        Out.Keys.resize(n);
        Out.Deferred.clear();
        thread_local std::vector<std::uint32_t> before;
        before.clear();
        if (Before)
            before.assign(Before->Places.begin() + Before->LastRowFrom, Before->Places.end());
        std::sort(before.begin(), before.end());
        const std::int64_t block = (std::int64_t(I) + 1) << SliceShift | std::int64_t(B) << BlockShift;
        std::int32_t met = 0;
        for (std::size_t c = 0; c < n; ++c) {
            const std::uint32_t place = Out.Places[c];
            if (c < Out.FirstRowEnd && std::binary_search(before.begin(), before.end(), place)) {
                Out.Deferred.push_back(std::uint32_t(c));
                continue;
            }
            std::int64_t &entry = Entry(I, place);
            // An entry of the plane two before is stale: its slice is below the plane's.
            if (SliceOf(entry) < I + (place >= FPerPlane) - 1)
                entry = block | met++;
            Out.Keys[c] = entry;
        }
        Out.Met = met;
    }

    // Once every block of slice I has its keys (on one thread): the deferred corners take
    // theirs, the blocks their first numbers, and the points' list grows for the slice.
    void Settle(int I, std::vector<TRowsOutput> &Slice)
    {
        std::vector<std::int32_t> &first = FFirst[std::size_t(I) % 3];
        first.resize(Slice.size());
        std::size_t corners = 0;
        for (std::size_t b = 0; b < Slice.size(); ++b) {
            TRowsOutput &o = Slice[b];
            for (const std::uint32_t c : o.Deferred)
                o.Keys[c] = Entry(I, o.Places[c]);
            first[b] = FNext;
            if (std::int64_t(FNext) + o.Met > INT32_MAX)
                throw std::bad_alloc();
            FNext += o.Met;
            corners += o.Places.size();
        }
        if (corners > 0 && FIntoMesh) {
            // Grown by the array's steps, not to the exact count: a slice at a time would
            // move the whole list once per slice.
            FPoints->Reserve(int(corners));
            FPoints->SetCountToFill(FPoints->Count() + int(corners));
        }
    }

    // The numbers of a settled block's corners (slice I), at its place in the list.
    void Number(int I, const TRowsOutput &Out) const { NumberInto(I, Out, FPoints->At(int(Out.At))); }
    // The same numbers into the block's own list.
    void NumberInto(int I, TRowsOutput &Out) const
    {
        Out.Numbers.resize(Out.Keys.size());
        NumberInto(I, Out, Out.Numbers.data());
    }

    void GiveTo(TGLMesh &Mesh)
    {
        if (FPoints->Count() == 3 * Mesh.TriangleCount())
            Mesh.SetCornerPoints(std::move(FPoints), FNext);
    }

  private:
    void NumberInto(int I, const TRowsOutput &Out, std::int32_t *out) const
    {
        const std::int32_t *first[2] = {FFirst[std::size_t(I) % 3].data(),
                                        I > 0 ? FFirst[std::size_t(I - 1) % 3].data() : nullptr};
        for (const std::int64_t key : Out.Keys)
            *out++ = first[I - SliceOf(key)][(key >> BlockShift) & BlockMask] + std::int32_t(key & RankMask);
    }

    // Keys: the slice plus one, the block, the rank (a slice has at most 8 Row^2
    // places, and at most 8 * 1024 blocks).
    static constexpr int SliceShift = 40, BlockShift = 24;
    static constexpr std::int64_t BlockMask = (std::int64_t(1) << (SliceShift - BlockShift)) - 1,
                                  RankMask = (std::int64_t(1) << BlockShift) - 1;
    static int SliceOf(std::int64_t Key) { return int(Key >> SliceShift) - 1; }
    // The entry of a place of slice I, in the table of its plane.
    std::int64_t &Entry(int I, std::uint32_t Place)
    {
        const bool far = Place >= FPerPlane; // on the slice's far plane
        return FTables[(std::size_t(I) + far) & 1][Place - (far ? FPerPlane : 0)];
    }

    std::vector<std::int64_t> FTables[2];
    // The first number of each block, for the last three slices settled.
    std::vector<std::int32_t> FFirst[3];
    std::int32_t FNext = 0;
    std::size_t FPerPlane = 1;
    std::unique_ptr<THugeInteger> FPoints;
    bool FIntoMesh = true;
};
} // namespace

int SliceCount(const TGridSurfaceParams &P)
{
    return P.GridSize + (P.Closed ? 2 : 0);
}

std::uint64_t PolygoniseGrid(TGLMesh &Mesh, const TGridSurfaceParams &Params, const TFieldFunction &Field,
                             const TProgressProc &Progress, const TCancelCheck &Cancelled,
                             const TSurfaceSink *Sink)
{
    if (!Field || Params.GridSize <= 0)
        return 0;
    const int first = Params.FirstSlice, end = Params.EndSlice < 0 ? SliceCount(Params) : Params.EndSlice;
    if (first < 0 || end > SliceCount(Params) || first >= end)
        throw std::invalid_argument("the slices " + std::to_string(first) + " to " + std::to_string(end) +
                                    " are not a range within 0 to " + std::to_string(SliceCount(Params)));
    if (!Sink && (first != 0 || end != SliceCount(Params)))
        throw std::invalid_argument("a range of slices goes to a sink only");
    TGridRun run(Params, Field, Cancelled);
    const int N = run.N;
    TWorkerPool pool(Params.Threads);
    // Step I marches slice I and evaluates the plane after its far one, with no wait
    // between the kinds of work: a worker first takes blocks of slice I - 1 (into the mesh
    // at their place, and their points' keys) and blocks of slice I - 2 (their points'
    // numbers), then blocks of slice I's rows while there are any, then rows of the
    // plane. The triangles join the mesh in block order, which is the grid order. Two
    // steps after the last slice finish its joining.
    const int blocks = std::min(N, 8 * pool.Size());
    // A numbering sink gets each slice once its numbers are made, two steps after its
    // triangles, while the next slice is marched: a fourth slice's room keeps it.
    const bool numberedSink = Sink && Sink->NumberedTriangles;
    const std::size_t ring = numberedSink ? 4 : 3;
    std::vector<TRowsOutput> outputs[4];
    for (std::vector<TRowsOutput> &o : outputs)
        o.resize(static_cast<std::size_t>(blocks));
    const auto sliceOf = [&](int I) -> std::vector<TRowsOutput> & { return outputs[std::size_t(I) % ring]; };
    // Into an empty mesh (or to a numbering sink), each corner's point is numbered as it
    // joins: the corners of one place share a number, numbers go up in the order of their
    // first corner.
    run.Placing = (!Sink && Mesh.TriangleCount() == 0) || numberedSink;
    TPointNumbering points(run.Placing ? run.Row : 0, !Sink);
    // Whether some corner of a slice, or of one before it, was too near a grid point to be
    // told apart by its place (by the slice's room in the ring).
    bool unplacedBy[4] = {false, false, false, false};
    T3DVector *meshCorners = nullptr; // where the mesh's corner 0 would be
    // Slice I's room in the mesh (before the step that fills it), or its triangles to
    // the sink.
    const auto makeRoom = [&](int I) {
        std::vector<TRowsOutput> &slice = sliceOf(I);
        TCornerBounds bounds;
        if (Mesh.TriangleCount() > 0) {
            bounds.Lo = Mesh.GetMin();
            bounds.Hi = Mesh.GetMax();
            bounds.Any = true;
        }
        std::size_t at = std::size_t(Mesh.TriangleCount()) * 3, corners = 0;
        for (TRowsOutput &o : slice) {
            o.At = at + corners;
            corners += o.Corners.size();
            bounds.Join(o.Bounds);
        }
        if (corners > std::size_t(INT32_MAX) - at)
            throw std::bad_alloc();
        if (corners > 0)
            meshCorners = Mesh.GrowTriangles(int(corners / 3), 255, bounds.Lo, bounds.Hi) - at;
    };
    const auto toSink = [&](const std::vector<TRowsOutput> &Slice) {
        for (const TRowsOutput &o : Slice)
            if (!o.Corners.empty())
                Sink->Triangles(o.Corners.data(), o.Corners.size() / 3);
        Sink->SliceEnd();
    };
    const auto toNumberedSink = [&](int I, bool Numbered) {
        Numbered = Numbered && !unplacedBy[std::size_t(I) % ring];
        for (const TRowsOutput &o : sliceOf(I))
            if (!o.Corners.empty())
                Sink->NumberedTriangles(o.Corners.data(), Numbered ? o.Numbers.data() : nullptr,
                                        o.Corners.size() / 3);
        if (Sink->NumberedSliceEnd)
            Sink->NumberedSliceEnd(Numbered);
    };
    alignas(CacheLine) std::atomic<std::uint64_t> evaluations{0};
    TStepCounter counters[6];
    std::atomic<int> &nextBlock = counters[0].Next, &nextRow = counters[1].Next,
                     &nextSearchRow = counters[2].Next, &marched = counters[3].Next,
                     &nextJoin = counters[4].Next, &nextNumber = counters[5].Next;
    int slice = 0;
    const std::function<void(int)> step = [&](int Worker) {
        // Never stopped half way: the mesh holds every slice before the one that fails.
        if (slice >= first + 1 && Sink) {
            if (Worker == 0 && slice - 1 < end)
                toSink(sliceOf(slice - 1));
            if (Worker == 0 && numberedSink && slice >= first + 3)
                toNumberedSink(slice - 3, true);
            if (points.Numbered() && slice - 1 < end)
                for (int b; (b = nextJoin.fetch_add(1, std::memory_order_relaxed)) < blocks;) {
                    std::vector<TRowsOutput> &joining = sliceOf(slice - 1);
                    points.Claim(slice - 1, b, joining[std::size_t(b)],
                                 b > 0 ? &joining[std::size_t(b) - 1] : nullptr);
                }
        } else if (slice >= first + 1 && slice - 1 < end)
            for (int b; (b = nextJoin.fetch_add(1, std::memory_order_relaxed)) < blocks;) {
                std::vector<TRowsOutput> &joining = sliceOf(slice - 1);
                TRowsOutput &o = joining[std::size_t(b)];
                std::copy(o.Corners.begin(), o.Corners.end(), meshCorners + o.At);
                if (points.Numbered())
                    points.Claim(slice - 1, b, o, b > 0 ? &joining[std::size_t(b) - 1] : nullptr);
            }
        if (slice >= first + 2 && slice - 2 < end && points.Numbered())
            for (int b; (b = nextNumber.fetch_add(1, std::memory_order_relaxed)) < blocks;) {
                if (Sink)
                    points.NumberInto(slice - 2, sliceOf(slice - 2)[std::size_t(b)]);
                else
                    points.Number(slice - 2, sliceOf(slice - 2)[std::size_t(b)]);
            }
        if (slice >= end)
            return;
        // A refined slice's edges are searched first; a block is marched once the rows
        // of its corners are searched (by whichever workers took them).
        if (run.Refining())
            run.RefinePlaneRows(slice, nextSearchRow, evaluations);
        for (int b; !run.Stopping() && (b = nextBlock.fetch_add(1, std::memory_order_relaxed)) < blocks;) {
            const int j0 = int(std::int64_t(N) * b / blocks), j1 = int(std::int64_t(N) * (b + 1) / blocks);
            if (run.Refining() && !run.WaitForSearchedRows(slice, j0, j1))
                break;
            run.MarchRows(slice, j0, j1, sliceOf(slice)[std::size_t(b)]);
            marched.fetch_add(1);
        }
        if (slice + 2 <= end)
            run.EvaluatePlane(slice + 2, nextRow, evaluations);
    };
    for (int p = first; p < first + 2; ++p) {
        nextRow = 0;
        pool.Run([&](int) { run.EvaluatePlane(p, nextRow, evaluations); });
        if (run.Stopped())
            throw EOperationCancelled();
    }
    // A numbering sink takes its last slice two steps after the last.
    for (int i = first; i < end + (numberedSink ? 3 : 2); ++i) {
        if (i < end && run.Stopping())
            throw EOperationCancelled();
        if (i < end && Progress)
            Progress(StepPercent(i - first, end - first));
        if (i == end + 1 && !points.Numbered())
            break;
        slice = i;
        nextBlock = 0;
        nextRow = 0;
        nextSearchRow = 0;
        marched = 0;
        nextJoin = 0;
        nextNumber = 0;
        if (i >= first + 1 && !Sink && i - 1 < end)
            makeRoom(i - 1);
        if (i >= first + 2 && points.Numbered() && i - 2 < end)
            points.Settle(i - 2, sliceOf(i - 2));
        try {
            pool.Run(step);
        } catch (...) {
            // The field failed on the plane after next: the slices before it still
            // join the mesh, as a sampler that stops at the failing plane leaves them.
            if (numberedSink) {
                // The slices whose numbers were made go numbered, the others without.
                if (i - 2 >= first && i - 2 < end)
                    toNumberedSink(i - 2, true);
                if (i - 1 >= first && i - 1 < end)
                    toNumberedSink(i - 1, false);
            }
            if (marched == blocks) {
                if (Sink)
                    toSink(sliceOf(i));
                if (numberedSink)
                    toNumberedSink(i, false);
                else
                    for (const TRowsOutput &o : sliceOf(i))
                        Mesh.AppendTriangles(o.Corners.data(), int(o.Corners.size() / 3), 255, false);
            }
            throw;
        }
        if (i < end && run.Stopped())
            throw EOperationCancelled();
        if (i < end)
            unplacedBy[std::size_t(i) % ring] = run.Unplaced();
    }
    if (points.Numbered() && !run.Unplaced())
        points.GiveTo(Mesh);
    return evaluations;
}
