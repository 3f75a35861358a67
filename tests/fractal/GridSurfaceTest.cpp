// The grid method of the builders against the reference method: the same triangles
// bit for bit, vertex normals within a few units in the last place, the same reports,
// and each grid corner evaluated once.
#include "GridSurface.h"
#include "FractalStreams.h"
#include "MemoryLimit.h"
#include "TestKit.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <tuple>
#include <vector>

namespace {
// FNV-1a over the triangle arrays: corners, face normals and colours.
std::uint64_t TriangleHash(const TGLMesh &M)
{
    std::uint64_t h = 0xCBF29CE484222325ull;
    const auto add = [&h](const void *data, std::size_t bytes) {
        for (std::size_t i = 0; i < bytes; ++i)
            h = (h ^ static_cast<const unsigned char *>(data)[i]) * 0x100000001B3ull;
    };
    add(M.FVertices->Data(), sizeof(T3DVector) * std::size_t(M.FVertices->Count()));
    for (const TColorTriple &c : *M.FColors)
        add(&c, sizeof c);
    return h;
}

struct TRun {
    std::vector<int> Bar;
    std::vector<std::pair<std::string, int>> Status;
    std::uint64_t Evaluations = 0;
    // The stages in the order they were reported.
    std::vector<std::string> Stages() const
    {
        std::vector<std::string> s;
        for (const auto &[msg, p] : Status)
            if (s.empty() || s.back() != msg)
                s.push_back(msg);
        return s;
    }
};

struct TCase {
    const char *Name;
    bool Box;
    int Grid;
    bool Reverse;
    int Degree, Iterations; // the bulb's; the box's iterations
    double Scale;           // the box's
};

void Build(const TCase &C, TBuildMethod Method, TGLMesh &Mesh, TRun &Run)
{
    TBuildReport report;
    report.Progress = [&](int p) { Run.Bar.push_back(p); };
    report.Status = [&](TGLMesh *, const std::string &m, int p) { Run.Status.emplace_back(m, p); };
    report.Evaluations = &Run.Evaluations;
    if (C.Box) {
        TMandelboxParams p;
        p.Grid = C.Grid;
        p.Iterations = C.Iterations;
        p.Scale = C.Scale;
        BuildMandelbox(Mesh, p, C.Reverse, report, Method);
    } else {
        TMandelbulbParams p;
        p.Grid = C.Grid;
        p.Degree = C.Degree;
        p.Iterations = C.Iterations;
        BuildMandelbulb(Mesh, p, C.Reverse, report, Method);
    }
}

TEST(GridSurface, SameTrianglesAsTheReferenceForBothFields)
{
    const TCase cases[] = {
        {"start bulb", false, 26, false, 8, 2, 0},
        {"bulb reversed, odd grid", false, 17, true, 8, 2, 0},
        {"bulb degree 3", false, 20, false, 3, 4, 0},
        {"bulb degree -2", false, 12, false, -2, 3, 0},
        {"box at grid 24", true, 24, false, 0, 4, 2},
        {"box reversed", true, 19, true, 0, 4, 2},
        {"box scale -1.7", true, 22, false, 0, 6, -1.7},
        {"smallest grid", false, MinGridSize, false, 8, 2, 0},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TGLMesh ref, now;
        TRun refRun, nowRun;
        Build(c, bmReference, ref, refRun);
        Build(c, bmGrid, now, nowRun);
        ASSERT_EQ(now.TriangleCount(), ref.TriangleCount());
        EXPECT_EQ(TriangleHash(now), TriangleHash(ref));
        EXPECT_EQ(now.GetMin(), ref.GetMin());
        EXPECT_EQ(now.GetMax(), ref.GetMax());
        // Vertex normals: the same corners summed in another order, so they may
        // differ in the last bits only; components are at most 1 in size.
        ASSERT_EQ(now.FVertexNormals->Count(), ref.FVertexNormals->Count());
        double apart = 0;
        for (int i = 0; i < now.FVertexNormals->Count(); ++i) {
            const T3DVector a = now.FVertexNormals->GetItem(i), b = ref.FVertexNormals->GetItem(i);
            apart = std::max({apart, std::fabs(a.X - b.X), std::fabs(a.Y - b.Y), std::fabs(a.Z - b.Z)});
        }
        EXPECT_LE(apart, 1e-14);
        // The same bar and stages (each stage reports its own work as it goes); each
        // corner evaluated once instead of 4 N + 4 per row of cubes, and the
        // Mandelbulb's corners far outside and the Mandelbox's proven blocks not at all.
        EXPECT_EQ(nowRun.Bar, refRun.Bar);
        EXPECT_EQ(nowRun.Stages(), refRun.Stages());
        const std::uint64_t n = std::uint64_t(c.Grid), corners = (n + 1) * (n + 1) * (n + 1);
        if (!c.Box && c.Degree < 2)
            EXPECT_EQ(nowRun.Evaluations, corners);
        else
            EXPECT_LE(nowRun.Evaluations, corners);
        EXPECT_EQ(refRun.Evaluations, n * n * (4 * n + 4));
    }
}

// The field of the start Mandelbulb, recording every position it is asked for.
std::mutex AskedLock;
std::map<std::tuple<double, double, double>, int> Asked;
double RecordedMandelbulb(const TCubeCorner &C)
{
    {
        std::lock_guard<std::mutex> lock(AskedLock);
        ++Asked[{C.Position.X, C.Position.Y, C.Position.Z}];
    }
    return MandelbulbField(C, TFractalParams{});
}

TEST(GridSurface, CornersFarFromTheSurfaceAreNotEvaluatedAndNoneTwice)
{
    TMandelbulbParams p;
    ASSERT_EQ(TFractalParams{}.Power, p.Degree);
    ASSERT_EQ(TFractalParams{}.Iterations, p.Iterations);
    TGridSurfaceParams g;
    g.Min = p.Min;
    g.Max = p.Max;
    g.GridSize = 40;
    g.Threads = 3;
    TGLMesh every, banded;
    Asked.clear();
    EXPECT_EQ(PolygoniseGrid(every, g, RecordedMandelbulb), 41u * 41 * 41);
    EXPECT_EQ(Asked.size(), 41u * 41 * 41);
    ASSERT_TRUE(MandelbulbOutsideBand(p.Degree, g.OutsideFromSquared, g.OutsideToSquared));
    g.InsideSquared = MandelbulbInsideSquared(p.Degree, p.Iterations);
    Asked.clear();
    const std::uint64_t evaluations = PolygoniseGrid(banded, g, RecordedMandelbulb);
    // Close to half of the box lies beyond the band's inner sphere, and a tenth
    // within the inside ball.
    EXPECT_LT(evaluations, 41u * 41 * 41 * 6 / 10);
    EXPECT_EQ(evaluations, Asked.size());
    for (const auto &[position, times] : Asked)
        ASSERT_EQ(times, 1);
    ASSERT_EQ(banded.TriangleCount(), every.TriangleCount());
    EXPECT_EQ(TriangleHash(banded), TriangleHash(every));
}

TEST(GridSurface, TheMandelbulbIsOutsideItsBandAndInsideItsBall)
{
    // Points on the band's inner sphere and beyond, and in the inside ball, in many
    // directions, for several degrees and iteration counts; degrees below 2 have
    // neither.
    TFractalParams params;
    const auto field = [&params](double R, int I) {
        // A spiral of directions over the whole sphere.
        const double z = 1 - (I + 0.5) / 200, a = I * 2.399963229728653, s = std::sqrt(1 - z * z);
        TCubeCorner c;
        c.Position = {R * s * std::cos(a), R * s * std::sin(a), R * z};
        return MandelbulbField(c, params);
    };
    for (int degree : {2, 3, 5, 8, 13}) {
        SCOPED_TRACE(degree);
        double from = 0, to = 0;
        ASSERT_TRUE(MandelbulbOutsideBand(degree, from, to));
        ASSERT_LT(from, to);
        for (int iterations : {0, 1, 2, 6, 5000}) {
            SCOPED_TRACE(iterations);
            params.Power = degree;
            params.Iterations = iterations;
            for (double r : {std::sqrt(from), 1.3 * std::sqrt(from), 40.0, std::sqrt(to)})
                for (int i = 0; i < 400; ++i)
                    ASSERT_GE(field(r, i), 1.0) << r << " " << i;
            const double inside = std::sqrt(MandelbulbInsideSquared(degree, iterations));
            ASSERT_GT(inside, iterations < 100 ? 0.1 : 0.0); // it shrinks with the count
            for (double r : {inside, inside / 2, 0.0})
                for (int i = 0; i < 400; ++i)
                    ASSERT_LT(field(r, i), 1.0) << r << " " << i;
        }
    }
    double from = 0, to = 0;
    for (int degree : {1, 0, -2}) {
        EXPECT_FALSE(MandelbulbOutsideBand(degree, from, to));
        EXPECT_EQ(MandelbulbInsideSquared(degree, 2), 0);
    }
}

TEST(GridSurface, AnyNumberOfThreadsGivesTheSameTriangles)
{
    TMandelbulbParams p;
    TFractalParams field;
    field.Power = p.Degree;
    field.Iterations = p.Iterations;
    std::uint64_t first = 0;
    for (int threads : {1, 2, 3, 7}) {
        SCOPED_TRACE(threads);
        TGridSurfaceParams g;
        g.Min = p.Min;
        g.Max = p.Max;
        g.GridSize = 23;
        g.Threads = threads;
        TGLMesh mesh;
        EXPECT_EQ(
            PolygoniseGrid(mesh, g, [&field](const TCubeCorner &C) { return MandelbulbField(C, field); }),
            24u * 24 * 24);
        ASSERT_GT(mesh.TriangleCount(), 0);
        if (!first)
            first = TriangleHash(mesh);
        EXPECT_EQ(TriangleHash(mesh), first);
    }
}

// A ball of radius 0.8 whose field cannot be computed from plane 10 of grid 20 on.
double BallFailingFromPlane10(const TCubeCorner &C)
{
    if (C.Position.X > -1 + 0.1 * 9.5)
        throw std::domain_error("no value here");
    return VectorLength(C.Position) / 0.8;
}

TEST(GridSurface, AFieldThatFailsLeavesTheSlicesBeforeItsPlane)
{
    // The box builder keeps the surface found before its field failed: the slices whose
    // far plane was evaluated, in full, in grid order.
    TGridSurfaceParams g;
    g.GridSize = 20;
    TGLMesh whole;
    PolygoniseGrid(whole, g, [](const TCubeCorner &C) { return VectorLength(C.Position) / 0.8; });
    const double lastPlane = -1 + 0.1 * 9; // slices 0 to 8 lie below it
    int before = 0;
    while (before < whole.TriangleCount() && whole.FVertices->GetItem(3 * before).X <= lastPlane + 1e-9 &&
           whole.FVertices->GetItem(3 * before + 1).X <= lastPlane + 1e-9 &&
           whole.FVertices->GetItem(3 * before + 2).X <= lastPlane + 1e-9)
        ++before;
    ASSERT_GT(before, 0);
    ASSERT_LT(before, whole.TriangleCount());
    for (int threads : {1, 2, 3}) {
        SCOPED_TRACE(threads);
        g.Threads = threads;
        TGLMesh part;
        EXPECT_THROW(PolygoniseGrid(part, g, BallFailingFromPlane10), std::domain_error);
        ASSERT_EQ(part.TriangleCount(), before);
        EXPECT_EQ(
            std::memcmp(part.FVertices->Data(), whole.FVertices->Data(), sizeof(T3DVector) * 3 * before), 0);
    }
}

TEST(GridSurface, CancelStopsWithinARowOfEachWorker)
{
    // Slow corners make one slice last long: a cancel must not wait for the slice to
    // end. The cancel check says yes once 100 corners are done, early in the first
    // plane (201 x 201 corners); each worker finishes at most the row it is in.
    for (int threads : {1, 3}) {
        SCOPED_TRACE(threads);
        std::atomic<int> evaluated{0};
        TGridSurfaceParams g;
        g.GridSize = 200;
        g.Threads = threads;
        TGLMesh mesh;
        int progress = 0;
        EXPECT_THROW(PolygoniseGrid(
                         mesh, g,
                         [&evaluated](const TCubeCorner &C) {
                             ++evaluated;
                             std::this_thread::sleep_for(std::chrono::microseconds(50));
                             return VectorLength(C.Position) / 0.8;
                         },
                         [&progress](int) { ++progress; }, [&evaluated] { return evaluated >= 100; }),
                     EOperationCancelled);
        EXPECT_EQ(progress, 0);
        EXPECT_LT(evaluated, 100 + 2 * threads * 201);
    }
}

TEST(GridSurface, OutOfMemoryFailsTheBuildAndLeavesNoMesh)
{
    // A limit far below what grid 300 needs; 0 is the build failing with an empty mesh,
    // 1 a mesh left behind, 2 a build that reported success.
    for (bool box : {false, true}) {
        SCOPED_TRACE(box ? "box" : "bulb");
        const int code = testkit::ExitCodeWithMemoryLimit(std::size_t(24) << 20, [box] {
            TGLMesh mesh;
            try {
                if (box) {
                    TMandelboxParams p;
                    p.Grid = 300;
                    BuildMandelbox(mesh, p, false);
                } else {
                    TMandelbulbParams p;
                    p.Grid = 400;
                    BuildMandelbulb(mesh, p, false);
                }
            } catch (const std::bad_alloc &) {
                return mesh.TriangleCount() == 0 ? 0 : 1;
            }
            return 2;
        });
        EXPECT_EQ(code, 0);
    }
}
} // namespace

// A grid-built mesh knows which corners are one point from the grid edge or grid point
// each lies on; its smooth normals must be those of the same triangles grouped by
// position, bit for bit, and a corner too near a grid point to be told from it by
// its edge must send the mesh back to the position grouping.
TEST(GridSurface, CornersGroupedByTheirGridPlacesSmoothAsByPosition)
{
    TFractalParams bulb, box;
    box.Iterations = 4;
    box.Escape = 4;
    box.Scale = 2;
    // The start Mandelbox fills -3..3: its field here is the box's at 2.6 times the position.
    const auto boxField = [&](const TCubeCorner &C) {
        return MandelboxField({VectorScale(C.Position, 2.6), 0}, box);
    };
    const auto sphere = [](const TCubeCorner &C) { return VectorDot(C.Position, C.Position) * 1.7; };
    // Flat faces meeting at creases: the corners on the edges do not share one normal.
    const auto cube = [](const TCubeCorner &C) {
        const T3DVector &p = C.Position;
        return std::max({std::fabs(p.X + 0.03), std::fabs(p.Y - 0.05), std::fabs(p.Z)}) / 0.77;
    };
    // Values of exactly 1.0 put vertices on grid points, shared by every edge that meets there.
    const auto stepped = [](const TCubeCorner &C) {
        return std::round(VectorDot(C.Position, C.Position) * 8) / 4;
    };
    // Values a hair below 1.0 put vertices within the tolerance of a grid point, but not on it.
    const auto hair = [](const TCubeCorner &C) {
        const double v = std::round(VectorDot(C.Position, C.Position) * 8) / 4;
        return v == 1.0 ? 1.0 - 1e-14 : v;
    };
    struct TPlaceCase {
        const char *Name;
        TFieldFunction Field;
        bool Closed, Reverse;
        double MaxAngle;
        bool Placed;
    } cases[] = {
        {"start bulb", [&](const TCubeCorner &C) { return MandelbulbField(C, bulb); }, false, false, 89,
         true},
        {"start box", boxField, false, false, 89, true},
        {"closed box, reversed", boxField, true, true, 89, true},
        {"closed bulb, angle 30", [&](const TCubeCorner &C) { return MandelbulbField(C, bulb); }, true, false,
         30, true},
        {"sphere", sphere, false, false, 89, true},
        {"cube", cube, false, false, 89, true},
        {"cube, reversed, angle 100", cube, false, true, 100, true},
        {"values exactly at the threshold", stepped, false, false, 60, true},
        {"values a hair below it", hair, false, false, 89, false},
    };
    for (const TPlaceCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TGridSurfaceParams p;
        p.Min = {-1.1, -1.2, -1.05};
        p.Max = {1.2, 1.1, 1.15};
        p.GridSize = 23;
        p.Closed = c.Closed;
        p.Reverse = c.Reverse;
        TGLMesh placed, positioned;
        PolygoniseGrid(placed, p, c.Field);
        ASSERT_GT(placed.TriangleCount(), 100);
        EXPECT_EQ(placed.HasCornerPoints(), c.Placed);
        positioned.AppendTriangles(placed.FVertices->begin(), placed.TriangleCount(), 255, false);
        ASSERT_FALSE(positioned.HasCornerPoints());
        placed.CalcNormals(true, c.MaxAngle);
        positioned.CalcNormals(true, c.MaxAngle);
        EXPECT_FALSE(placed.HasCornerPoints()); // their work is done
        ASSERT_EQ(placed.FVertexNormals->Count(), positioned.FVertexNormals->Count());
        int differ = 0;
        for (int i = 0; i < placed.FVertexNormals->Count(); ++i)
            differ += !(placed.FVertexNormals->GetItem(i) == positioned.FVertexNormals->GetItem(i));
        EXPECT_EQ(differ, 0);
        // Placed corners keep their normals once per point (and per crease corner).
        EXPECT_EQ(placed.FVertexNormals->Entries() != nullptr, c.Placed);
        if (c.Placed) {
            EXPECT_LT(placed.FVertexNormals->Normals().Count(), placed.FVertexNormals->Count());
        }
    }
}

// Every worker joins the triangles to the mesh and numbers their points at once, block by
// block: at any number of threads (down to blocks of one row) the points must be
// numbered in the order of their first corners, exactly as one thread walking the
// corners would number them, and the bounds must be those of the corners folded one
// by one. The smoothing keeps one normal per point in point order, so its lists show
// the numbers.
TEST(GridSurface, PointsAreNumberedInCornerOrderAtEveryThreadCount)
{
    TFractalParams bulb;
    // Values of exactly 1.0 put vertices on grid points, met by the cubes of two rows.
    const auto stepped = [](const TCubeCorner &C) {
        return std::round(VectorDot(C.Position, C.Position) * 8) / 4;
    };
    const struct {
        const char *Name;
        TFieldFunction Field;
        bool Closed;
    } cases[] = {
        {"start bulb", [&](const TCubeCorner &C) { return MandelbulbField(C, bulb); }, false},
        {"values at the threshold", stepped, false},
        {"closed bulb", [&](const TCubeCorner &C) { return MandelbulbField(C, bulb); }, true},
    };
    const auto cornerOrder = [](const T3DVector &A, const T3DVector &B) {
        return TGLMesh::CompareVertices(A, B) < 0;
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<T3DVector> firstNormals;
        std::vector<std::int32_t> firstEntries;
        std::uint64_t firstHash = 0;
        for (const int threads : {1, 2, 5, 16, 40}) {
            SCOPED_TRACE(threads);
            TGridSurfaceParams p;
            p.Min = {-1.1, -1.2, -1.05};
            p.Max = {1.2, 1.1, 1.15};
            p.GridSize = 23;
            p.Closed = c.Closed;
            p.Threads = threads;
            TGLMesh mesh, appended;
            PolygoniseGrid(mesh, p, c.Field);
            ASSERT_GT(mesh.TriangleCount(), 100);
            ASSERT_TRUE(mesh.HasCornerPoints());
            appended.AppendTriangles(mesh.FVertices->begin(), mesh.TriangleCount(), 255, false);
            const T3DVector lo = mesh.GetMin(), hi = mesh.GetMax(), alo = appended.GetMin(),
                            ahi = appended.GetMax();
            EXPECT_EQ(std::memcmp(&lo, &alo, sizeof lo), 0);
            EXPECT_EQ(std::memcmp(&hi, &ahi, sizeof hi), 0);
            // The numbers one thread gives: points counted as their first corners come.
            std::map<T3DVector, std::int32_t, decltype(cornerOrder)> points(cornerOrder);
            std::vector<std::int32_t> expected;
            for (int i = 0; i < mesh.FVertices->Count(); ++i)
                expected.push_back(
                    points.emplace(mesh.FVertices->GetItem(i), std::int32_t(points.size())).first->second);
            const std::uint64_t hash = TriangleHash(mesh);
            mesh.CalcNormals();
            const std::int32_t *entries = mesh.FVertexNormals->Entries();
            ASSERT_NE(entries, nullptr);
            const int n = mesh.FVertexNormals->Count();
            int misplaced = 0;
            for (int i = 0; i < n; ++i) // a crease corner's own normal comes after the points
                misplaced +=
                    entries[i] != expected[std::size_t(i)] && entries[i] < std::int32_t(points.size());
            EXPECT_EQ(misplaced, 0);
            const THuge3DVector &normals = mesh.FVertexNormals->Normals();
            if (!firstHash) {
                firstHash = hash;
                firstNormals.assign(normals.begin(), normals.end());
                firstEntries.assign(entries, entries + n);
                continue;
            }
            EXPECT_EQ(hash, firstHash);
            ASSERT_EQ(std::size_t(normals.Count()), firstNormals.size());
            EXPECT_EQ(
                std::memcmp(normals.begin(), firstNormals.data(), sizeof(T3DVector) * firstNormals.size()),
                0);
            EXPECT_TRUE(std::equal(entries, entries + n, firstEntries.begin()));
        }
    }
    // Into a mesh that holds triangles already, the bounds grow from the mesh's own.
    TGridSurfaceParams p;
    p.GridSize = 23;
    p.Threads = 5;
    TGLMesh twice, appended;
    PolygoniseGrid(twice, p, cases[0].Field);
    p.Min = {-0.7, -1.3, -0.4};
    p.Max = {1.4, 0.8, 1.5};
    PolygoniseGrid(twice, p, cases[0].Field);
    appended.AppendTriangles(twice.FVertices->begin(), twice.TriangleCount(), 255, false);
    const T3DVector lo = twice.GetMin(), hi = twice.GetMax(), alo = appended.GetMin(),
                    ahi = appended.GetMax();
    EXPECT_EQ(std::memcmp(&lo, &alo, sizeof lo), 0);
    EXPECT_EQ(std::memcmp(&hi, &ahi, sizeof hi), 0);
    EXPECT_FALSE(twice.HasCornerPoints()); // numbered only into an empty mesh
}
