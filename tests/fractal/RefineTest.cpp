// Refined surfaces: every vertex searched on its crossing edge. The vertices lie on the
// surface to the precision the steps promise, the triangles and their corners' points
// stay those of the interpolated build (only positions move, each along its own edge),
// and the bits are the same for any thread count, streamed or in memory.
#include "EdgeRefine.h"
#include "FractalStreams.h"
#include "GridSurface.h"
#include "MandelboxLanes.h"

#include "ClosedMeshCheck.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <stdexcept>
#include <tuple>
#include <vector>

namespace {
constexpr double Radius = 0.83;

// A ball of radius 0.83, as a continuous field (curved: the squared distance) and as
// an inside/outside one (0 inside, 1 outside, as the Mandelbox's).
double SquaredBall(const TCubeCorner &C)
{
    return VectorDot(C.Position, C.Position) / (Radius * Radius);
}
double SteppedBall(const TCubeCorner &C)
{
    return VectorLength(C.Position) < Radius ? 0.0 : 1.0;
}

TGridSurfaceParams BallGrid(int Steps, bool InsideOutside, bool Closed = false)
{
    TGridSurfaceParams p;
    p.Min = {-1.1, -0.95, -1.05};
    p.Max = {1.2, 1.05, 0.9};
    // A closed run cuts the ball with the box: caps on two of its faces.
    if (Closed)
        p.Max = {0.7, 1.05, 0.75};
    p.GridSize = 21;
    p.RefineSteps = Steps;
    p.InsideOutside = InsideOutside;
    p.Closed = Closed;
    return p;
}

double LongestStep(const TGridSurfaceParams &P)
{
    const T3DVector d = VectorSubtract(P.Max, P.Min);
    return std::max({d.X, d.Y, d.Z}) / P.GridSize;
}

std::vector<T3DVector> Corners(const TGLMesh &M)
{
    return {M.FVertices->begin(), M.FVertices->begin() + M.FVertices->Count()};
}

// Each corner numbered by the first corner at its exact position: equal lists mean the
// same corners are one point.
std::vector<int> PointsByPosition(const std::vector<T3DVector> &Corners)
{
    std::map<std::tuple<double, double, double>, int> first;
    std::vector<int> points;
    for (const T3DVector &v : Corners)
        points.push_back(first.emplace(std::make_tuple(v.X, v.Y, v.Z), int(points.size())).first->second);
    return points;
}

// The grid point (Axis -1) or grid edge (from At along Axis) a corner lies on.
struct TPlace {
    std::array<long, 3> At;
    int Axis;
    std::array<long, 3> End() const
    {
        std::array<long, 3> e = At;
        ++e[std::size_t(Axis)];
        return e;
    }
    bool operator==(const TPlace &O) const { return At == O.At && Axis == O.Axis; }
    bool operator<(const TPlace &O) const { return std::tie(At, Axis) < std::tie(O.At, O.Axis); }
};

TPlace PlaceOf(const T3DVector &V, const TGridSurfaceParams &P)
{
    const double v[3] = {V.X, V.Y, V.Z}, lo[3] = {P.Min.X, P.Min.Y, P.Min.Z},
                 hi[3] = {P.Max.X, P.Max.Y, P.Max.Z};
    TPlace place{{0, 0, 0}, -1};
    for (int a = 0; a < 3; ++a) {
        const double t = (v[a] - lo[a]) / (hi[a] - lo[a]) * P.GridSize;
        if (std::fabs(t - std::round(t)) < 1e-7)
            place.At[std::size_t(a)] = long(std::round(t));
        else {
            EXPECT_EQ(place.Axis, -1) << "a corner off the grid's lines";
            place.At[std::size_t(a)] = long(std::floor(t));
            place.Axis = a;
        }
    }
    return place;
}

std::vector<int> PointsOf(const std::vector<TPlace> &Places)
{
    std::map<TPlace, int> first;
    std::vector<int> points;
    for (const TPlace &p : Places)
        points.push_back(first.emplace(p, int(points.size())).first->second);
    return points;
}

bool SameBits(const std::vector<T3DVector> &A, const std::vector<T3DVector> &B)
{
    return A.size() == B.size() && std::memcmp(A.data(), B.data(), A.size() * sizeof(T3DVector)) == 0;
}
} // namespace

// Bisection halves the edge per step: the vertex is within half the last bracket, a
// step over 2^(steps + 1), of the ball's radius. The continuous search, which ends once
// its bracket is that narrow, meets a curved field's crossing far closer than that.
// Either beats the interpolation.
TEST(Refine, VerticesLieOnTheSurfaceToTheStepsPrecision)
{
    struct TCase {
        const char *Name;
        TFieldFunction Field;
        bool InsideOutside, Closed;
        int Steps;
        double Within; // in grid steps
    } cases[] = {
        {"inside/outside, 1 step", SteppedBall, true, false, 1, 0.25},
        {"inside/outside, 4 steps", SteppedBall, true, false, 4, 1.0 / 32},
        {"inside/outside, 8 steps", SteppedBall, true, false, 8, 1.0 / 512},
        {"inside/outside, 20 steps, closed", SteppedBall, true, true, 20, 1.0 / (1 << 21)},
        {"continuous, 2 steps", SquaredBall, false, false, 2, 6e-3},
        {"continuous, 8 steps", SquaredBall, false, false, 8, 1e-6},
        {"continuous, 8 steps, closed", SquaredBall, false, true, 8, 1e-6},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        const TGridSurfaceParams p = BallGrid(c.Steps, c.InsideOutside, c.Closed);
        const double step = LongestStep(p);
        TGLMesh refined, interpolated;
        PolygoniseGrid(refined, p, c.Field);
        TGridSurfaceParams plain = p;
        plain.RefineSteps = 0;
        PolygoniseGrid(interpolated, plain, c.Field);
        ASSERT_GT(refined.TriangleCount(), 500);
        const auto worst = [&](const TGLMesh &M) {
            double w = 0;
            for (const T3DVector &v : Corners(M)) {
                // Caps in the box's faces lie inside the ball, not on it.
                if (c.Closed && (v.X == p.Max.X || v.Z == p.Max.Z))
                    continue;
                w = std::max(w, std::fabs(VectorLength(v) - Radius));
            }
            return w / step;
        };
        EXPECT_LE(worst(refined), c.Within);
        EXPECT_LT(worst(refined), worst(interpolated));
    }
}

// The cube cases are the interpolated build's: the same triangles, each corner moved
// along the grid edge it lay on (or staying at the grid point of a closed cap's
// outer edge), one point per grid edge: the interpolated Mandelbox's corners on grid
// points part into one point per edge from there, and no triangle keeps two corners
// at one position. A closed surface stays closed.
TEST(Refine, TopologyIsTheInterpolatedBuilds)
{
    TFractalParams bulb, box;
    box.Iterations = 4;
    box.Escape = 4;
    box.Scale = 2;
    const auto bulbField = [&](const TCubeCorner &C) { return MandelbulbField(C, bulb); };
    const auto boxField = [&](const TCubeCorner &C) { return MandelboxField(C, box); };
    struct TCase {
        const char *Name;
        TFieldFunction Field;
        bool InsideOutside, Closed, Reverse;
        T3DVector Min, Max;
        bool PointsOnGrid; // the interpolated corners lie on grid points
    } cases[] = {
        {"start bulb", bulbField, false, false, false, {-1.2, -1.2, -1.2}, {1.2, 1.2, 1.2}, false},
        {"closed bulb, reversed", bulbField, false, true, true, {-1.2, -1.2, -0.4}, {1.2, 0.5, 1.2}, false},
        {"start box", boxField, true, false, false, {-3, -3, -3}, {3, 3, 3}, true},
        {"closed box cut by its box", boxField, true, true, false, {-3, -3, -3}, {3, 1.3, 2.1}, false},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TGridSurfaceParams p;
        p.Min = c.Min;
        p.Max = c.Max;
        p.GridSize = 30;
        p.Closed = c.Closed;
        p.Reverse = c.Reverse;
        p.InsideOutside = c.InsideOutside;
        TGLMesh interpolated, refined;
        PolygoniseGrid(interpolated, p, c.Field);
        p.RefineSteps = 8;
        PolygoniseGrid(refined, p, c.Field);
        ASSERT_GT(interpolated.TriangleCount(), 1000);
        ASSERT_EQ(refined.TriangleCount(), interpolated.TriangleCount());
        EXPECT_TRUE(refined.HasCornerPoints()); // numbered by the grid, as the interpolated
        const std::vector<T3DVector> before = Corners(interpolated), after = Corners(refined);
        const T3DVector step = VectorDivideBy(VectorSubtract(p.Max, p.Min), p.GridSize);
        int moved = 0, badMoves = 0;
        for (std::size_t i = 0; i < before.size(); ++i) {
            const double d[3] = {after[i].X - before[i].X, after[i].Y - before[i].Y,
                                 after[i].Z - before[i].Z};
            const double s[3] = {step.X, step.Y, step.Z};
            int axes = 0;
            for (int a = 0; a < 3; ++a)
                if (d[a] != 0) {
                    ++axes;
                    badMoves += !(std::fabs(d[a]) < s[a]);
                }
            badMoves += axes > 1;
            moved += axes > 0;
        }
        EXPECT_EQ(badMoves, 0);
        EXPECT_GT(moved, int(before.size()) / 2);
        // Corners are one point exactly when they lie on one grid edge, and each lies on
        // the edge it lay on, or on an edge from the grid point it lay on.
        int lost = 0;
        std::vector<TPlace> places;
        for (std::size_t i = 0; i < before.size(); ++i) {
            const TPlace was = PlaceOf(before[i], p), is = PlaceOf(after[i], p);
            places.push_back(is);
            if (c.PointsOnGrid)
                lost += !(was.Axis < 0 && is.Axis >= 0 && (is.At == was.At || is.End() == was.At));
            else
                lost += !(is == was);
        }
        EXPECT_EQ(lost, 0);
        EXPECT_EQ(PointsByPosition(after), PointsOf(places));
        const testkit::TClosedCheck check = testkit::CheckClosed(refined);
        if (c.Closed) {
            EXPECT_TRUE(check.Closed());
            EXPECT_EQ(check.Dropped, testkit::CheckClosed(interpolated).Dropped); // the caps' corners
        } else {
            EXPECT_EQ(check.Dropped, 0);
        }
    }
}

// Each edge is searched once, whoever marches its cubes: 1 or 7 threads, rows of
// values through the vector lanes or one corner at a time, streamed or into a mesh,
// the same bits.
TEST(Refine, SameBitsForEveryThreadCountAndStreamed)
{
    TFractalParams box;
    box.Iterations = 4;
    box.Escape = 4;
    box.Scale = 2;
    TGridSurfaceParams p;
    p.Min = {-3, -3, -3};
    p.Max = {3, 3, 3};
    p.GridSize = 33;
    p.RefineSteps = 6;
    p.InsideOutside = true;
    const TFieldFunction field = [&](const TCubeCorner &C) { return MandelboxField(C, box); };
    std::vector<T3DVector> first;
    for (const int threads : {1, 2, 7}) {
        for (const bool rows : {false, true}) {
            SCOPED_TRACE(threads * 10 + rows);
            TGridSurfaceParams q = p;
            q.Threads = threads;
            if (rows)
                q.Rows = [&](const T3DVector *P, double *V, std::size_t N) {
                    MandelboxFieldLanes(P, V, N, box);
                };
            TGLMesh mesh;
            PolygoniseGrid(mesh, q, field);
            if (first.empty())
                first = Corners(mesh);
            EXPECT_TRUE(SameBits(Corners(mesh), first));
        }
    }
    for (const bool isBox : {false, true}) {
        SCOPED_TRACE(isBox ? "box" : "bulb");
        TGLMesh built;
        std::vector<T3DVector> streamed;
        TSurfaceSink sink;
        sink.Triangles = [&](const T3DVector *C, std::size_t T) {
            streamed.insert(streamed.end(), C, C + 3 * T);
        };
        sink.SliceEnd = [] {};
        if (isBox) {
            TMandelboxParams b;
            b.Grid = 40;
            b.Refine = 8;
            BuildMandelbox(built, b, false);
            StreamMandelbox(b, false, sink);
        } else {
            TMandelbulbParams b;
            b.Grid = 40;
            b.Refine = 8;
            b.Closed = true;
            BuildMandelbulb(built, b, true);
            StreamMandelbulb(b, true, sink);
        }
        ASSERT_GT(built.TriangleCount(), 1000);
        EXPECT_TRUE(SameBits(streamed, Corners(built)));
    }
}

// The search's evaluations count with the corners', and a cancel asked while the
// edges are searched stops the build within a row of each worker.
TEST(Refine, SearchesCountAndStopWhenCancelled)
{
    TGridSurfaceParams p = BallGrid(5, true);
    std::atomic<std::uint64_t> evaluations{0};
    const TFieldFunction counted = [&](const TCubeCorner &C) {
        ++evaluations;
        return SteppedBall(C);
    };
    TGLMesh mesh;
    const std::uint64_t reported = PolygoniseGrid(mesh, p, counted);
    EXPECT_EQ(reported, evaluations.load());
    EXPECT_GT(reported, 22u * 22 * 22);

    // A point off the grid's corners is a searched one: cancel from the first of them on.
    std::atomic<std::uint64_t> searched{0}, afterCancel{0};
    std::atomic<bool> cancel{false};
    const T3DVector step = VectorDivideBy(VectorSubtract(p.Max, p.Min), p.GridSize);
    const TFieldFunction watched = [&](const TCubeCorner &C) {
        const double t[3] = {(C.Position.X - p.Min.X) / step.X, (C.Position.Y - p.Min.Y) / step.Y,
                             (C.Position.Z - p.Min.Z) / step.Z};
        bool onGrid = true;
        for (const double x : t)
            onGrid = onGrid && std::fabs(x - std::round(x)) < 1e-6;
        if (!onGrid) {
            if (cancel)
                ++afterCancel;
            if (++searched == 1)
                cancel = true;
        }
        return SteppedBall(C);
    };
    p.Threads = 3;
    TGLMesh stopped;
    EXPECT_THROW(PolygoniseGrid(stopped, p, watched, {}, [&] { return cancel.load(); }), EOperationCancelled);
    // At most a row of edges per worker (each edge 5 points) after the cancel.
    EXPECT_LT(afterCancel.load(), 3u * 5 * 3 * 23);
}

// The search itself on single edges: the inside test's bracket, a continuous field's
// root, a root at an end kept where it is only for an open surface, and values that
// are not numbers halved by the inside test.
TEST(Refine, EdgeSearchesStayInsideTheEdge)
{
    const TFieldRows line = [](const T3DVector *P, double *V, std::size_t N) {
        for (std::size_t i = 0; i < N; ++i)
            V[i] = 0.5 + P[i].Y; // 1.0 at y = 0.5
    };
    const TFieldRows notANumber = [](const T3DVector *P, double *V, std::size_t N) {
        for (std::size_t i = 0; i < N; ++i)
            V[i] = P[i].Y < 0.3 ? NAN : 2.0; // NaN counts as inside
    };
    struct TCase {
        const char *Name;
        TCrossingEdge Edge;
        TEdgeSearch Search;
        const TFieldRows *Field;
        double Expected, Within;
    } cases[] = {
        {"straight field, from below", {{0, 0, 0}, 1, 0.5, 1.5, 1}, {3, false, true}, &line, 0.5, 1e-15},
        {"straight field, from above", {{0, 0, 0}, 1, 1.5, 0.5, 1}, {3, false, true}, &line, 0.5, 1e-15},
        {"root at the upper end, open", {{0, -0.5, 0}, 0.5, 0.0, 1.0, 1}, {8, false, true}, &line, 0.5, 0},
        {"root at the upper end, closed",
         {{0, -0.5, 0}, 0.5, 0.0, 1.0, 1},
         {8, false, false},
         &line,
         0.5,
         1.0 / 256},
        {"not a number inside", {{0, 0, 0}, 1, NAN, 2.0, 1}, {10, false, true}, &notANumber, 0.3, 1.0 / 1024},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        double x = -1;
        RefineCrossings(&c.Edge, &x, 1, c.Search, *c.Field);
        EXPECT_NEAR(x, c.Expected, c.Within);
        if (!c.Search.RootsAtEnds) {
            EXPECT_LT(x, c.Edge.High);
            EXPECT_GT(x, c.Edge.Low.Y);
        }
    }
}

// A field that fails on a searched point of slice 10 fails the build there: the
// workers waiting for that slice's rows stop, and the slices before it are those of
// the whole refined run.
TEST(Refine, AFailedSearchLeavesTheSlicesBeforeIt)
{
    TGridSurfaceParams p = BallGrid(6, true);
    p.Threads = 4;
    const double failFrom = p.Min.X + (p.Max.X - p.Min.X) / p.GridSize * 10.5;
    const T3DVector step = VectorDivideBy(VectorSubtract(p.Max, p.Min), p.GridSize);
    const TFieldFunction failing = [&](const TCubeCorner &C) {
        const double t = (C.Position.X - p.Min.X) / step.X;
        if (C.Position.X > failFrom - step.X && std::fabs(t - std::round(t)) > 1e-6)
            throw std::domain_error("no value here");
        return SteppedBall(C);
    };
    TGLMesh whole, failed;
    PolygoniseGrid(whole, p, SteppedBall);
    EXPECT_THROW(PolygoniseGrid(failed, p, failing), std::domain_error);
    ASSERT_GT(failed.TriangleCount(), 50);
    ASSERT_LT(failed.TriangleCount(), whole.TriangleCount());
    const std::vector<T3DVector> all = Corners(whole), kept = Corners(failed);
    EXPECT_TRUE(
        SameBits(kept, std::vector<T3DVector>(all.begin(), all.begin() + std::ptrdiff_t(kept.size()))));
    for (const T3DVector &v : kept)
        ASSERT_LT(v.X, failFrom);
}
