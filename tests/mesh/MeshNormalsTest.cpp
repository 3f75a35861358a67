#include "GLMesh.h"
#include "MemoryLimit.h"
#include "MeshSmoothing.h"
#include "Progress.h"
#include "TestKit.h"
#include "WorkerThreads.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {
// Every face normal of M, in triangle order.
std::vector<T3DVector> FaceNormals(const TGLMesh &M)
{
    std::vector<T3DVector> f;
    for (int t = 0; t < M.TriangleCount(); ++t)
        f.push_back(M.FaceNormal(t));
    return f;
}

// Two triangles hinged on the edge (0,0,0)-(1,0,0):
//
//   T1: (0,0,0) (1,0,0) (0.5,1,0)              face normal (0, 0, 1)
//   T2: (1,0,0) (0,0,0) (0.5,-cos a, sin a)    face normal (0, sin a, cos a)
//
// so the face normals are a degrees apart. Corners 0, 1 (T1) and 4, 3 (T2) coincide.
void AddHinge(TGLMesh &m, double Degrees)
{
    const double a = Degrees * M_PI / 180;
    m.AddTriangle({0, 0, 0}, {1, 0, 0}, {0.5, 1, 0}, clRed);
    m.AddTriangle({1, 0, 0}, {0, 0, 0}, {0.5, -std::cos(a), std::sin(a)}, clRed);
}

TEST(MeshNormals, SharedCornersAverageWithinTheAngle)
{
    struct Case {
        const char *Name;
        double Degrees;
        bool BothCount;
    } cases[] = {{"60 degrees: both normals", 60, true},
                 {"90 degrees is not below 89", 90, false},
                 {"folded back at 180", 180, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        TGLMesh m;
        AddHinge(m, c.Degrees);
        m.CalcNormals();
        const double a = c.Degrees * M_PI / 180;
        const T3DVector f1{0, 0, 1}, f2{0, std::sin(a), std::cos(a)};
        const T3DVector n0 = m.FVertexNormals->GetItem(0);
        const T3DVector expected = c.BothCount ? VectorScale(VectorAdd(f1, f2), 0.5) : VectorScale(f1, 0.5);
        EXPECT_VEC_NEAR(n0, expected, 1e-12);
        if (c.BothCount) {
            EXPECT_NEAR(VectorLength(n0), 0.8660254, 1e-6);
        }
        // The third corners are shared only when folded flat back onto each other;
        // otherwise they keep their own face normal, undivided.
        const double div = c.Degrees == 180 ? 0.5 : 1;
        EXPECT_VEC_NEAR(m.FVertexNormals->GetItem(2), VectorScale(f1, div), 1e-12);
        EXPECT_VEC_NEAR(m.FVertexNormals->GetItem(5), VectorScale(f2, div), 1e-12);
    }
}

TEST(MeshNormals, CoincidenceUsesATolerance)
{
    struct Case {
        const char *Name;
        T3DVector Shift;
        bool Same;
    } cases[] = {{"1e-12 in every axis", {1e-12, 1e-12, 1e-12}, true},
                 {"2e-11 in X", {2e-11, 0, 0}, false},
                 {"2e-11 in Z only", {0, 0, 2e-11}, false}};
    const double a = M_PI / 3;
    const T3DVector f1{0, 0, 1}, f2{0, std::sin(a), std::cos(a)};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        // The 60-degree hinge, with T2's copy of the origin moved by Shift.
        TGLMesh m;
        m.AddTriangle({0, 0, 0}, {1, 0, 0}, {0.5, 1, 0}, clRed);
        m.AddTriangle({1, 0, 0}, c.Shift, {0.5, -std::cos(a), std::sin(a)}, clRed);
        m.CalcNormals();
        const T3DVector expected = c.Same ? VectorScale(VectorAdd(f1, f2), 0.5) : f1;
        EXPECT_VEC_NEAR(m.FVertexNormals->GetItem(0), expected, 1e-9);
    }
}

TEST(MeshNormals, FindVertexIsALowerBound)
{
    TGLMesh m;
    m.AddTriangle({2, 0, 0}, {0, 0, 0}, {1, 0, 0}, clRed);
    m.AddTriangle({1, 0, 0}, {3, 0, 0}, {1, 1, 0}, clRed);
    m.SortVertices();
    int pos;
    EXPECT_TRUE(m.FindVertex({1, 0, 0}, pos));
    EXPECT_EQ(pos, 1); // sorted: (0,0,0) (1,0,0) (1,0,0) (1,1,0) (2,0,0) (3,0,0)
    EXPECT_FALSE(m.FindVertex({1.5, 0, 0}, pos));
    EXPECT_EQ(pos, 4);
    EXPECT_FALSE(m.FindVertex({9, 0, 0}, pos));
    EXPECT_EQ(pos, 6);
}

TEST(MeshNormals, ProgressStagesAndThrottling)
{
    std::vector<std::pair<std::string, int>> seen;
    TGLMesh empty;
    empty.OnProgress = [&](TGLMesh *, const std::string &msg, int p) { seen.emplace_back(msg, p); };
    empty.CalcNormals();
    // Face normals are made from the corners when read: their stage is done at once.
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, int>>{{"Setting Face Normals", 0},
                                                              {"Face Normals", 100},
                                                              {"Sorting Vertices", 50},
                                                              {"Setting Vertices Normals", 70},
                                                              {"Done", 100}}));
    seen.clear();
    TGLMesh m;
    m.OnProgress = empty.OnProgress;
    for (int i = 0; i < 1000; ++i)
        m.AddTriangle({double(i), 0, 0}, {double(i) + 1, 0, 0}, {double(i), 1, 0}, clRed);
    m.CalcNormals();
    int faces = 0, vertices = 0;
    for (const auto &[msg, p] : seen) {
        faces += msg == "Face Normals";
        vertices += msg == "Vertex Normals";
    }
    EXPECT_EQ(faces, 1);
    EXPECT_GE(vertices, 2); // as the work goes, up to 100
    EXPECT_EQ(seen[seen.size() - 2], (std::pair<std::string, int>{"Vertex Normals", 100}));
    EXPECT_EQ(seen.back(), (std::pair<std::string, int>{"Done", 100}));
}

TEST(MeshNormals, FlatRunLeavesVertexNormals)
{
    TGLMesh m;
    AddHinge(m, 60);
    m.CalcNormals(false);
    EXPECT_EQ(m.FVertexNormals->Count(), 6);
    EXPECT_EQ(m.FVertexNormals->GetItem(0), (T3DVector{0, 0, 0}));
    EXPECT_VEC_NEAR(m.FaceNormal(1), (T3DVector{0, std::sin(M_PI / 3), 0.5}), 1e-12);
}
} // namespace

namespace {
// A fan of N triangles around the apex (0, 0, Height) over a unit circle: N corners
// meet at the apex, each triangle with a face normal of its own.
void AddCone(TGLMesh &m, int N, double Height)
{
    for (int i = 0; i < N; ++i) {
        const double a = 2 * M_PI * i / N, b = 2 * M_PI * (i + 1) / N;
        m.AddTriangle({0, 0, Height}, {std::cos(a), std::sin(a), 0}, {std::cos(b), std::sin(b), 0}, clRed);
    }
}

// Cones whose apex copies are moved apart by less than the coincidence tolerance, on
// both sides of the places where position cells meet (odd multiples of 2^-33) and of
// grid points, so that one apex spreads over two or more cells.
void AddSplitApexCones(TGLMesh &m)
{
    const double face = std::ldexp(1.0, -33), jitter = 4e-12;
    const double bases[] = {face, 3 * face, -face, 3.0 / 128, 1.0, -3.0};
    for (const double base : bases)
        for (int i = 0; i < 8; ++i) {
            const double a = 2 * M_PI * i / 8, b = 2 * M_PI * (i + 1) / 8;
            const double dx = (i & 1) ? jitter : -jitter, dy = (i & 2) ? jitter : -jitter;
            const double dz = (i & 4) ? jitter : -jitter;
            m.AddTriangle({base + dx, base + dy, base + dz},
                          {base + std::cos(a), base + std::sin(a), base - 1},
                          {base + std::cos(b), base + std::sin(b), base - 1}, clRed);
        }
}

TEST(MeshNormals, CellGroupingAgreesWithTheSortedSearch)
{
    struct Case {
        const char *Name;
        int Fan;
        double Height;
    } cases[] = {{"flat cone: one sum at the apex", 300, 0.3},
                 {"steep cone: normals beyond the angle", 300, 5},
                 {"hinges", 0, 0},
                 {"apexes split over cell faces", -1, 0},
                 // Enough corners for several workers and chunks, with the same apexes in the
                 // first and the last worker's share.
                 {"apexes in every worker's share", -2, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        TGLMesh m;
        if (c.Fan == -2) {
            AddSplitApexCones(m);
            for (int i = 0; i < 300; ++i) // a folded sheet of 30,000 triangles
                for (int j = 0; j < 50; ++j) {
                    const auto p = [](int x, int y) {
                        return T3DVector{x / 8.0, y / 8.0, 10.0 + (x & 1) + (y % 3)};
                    };
                    m.AddTriangle(p(i, j), p(i + 1, j), p(i + 1, j + 1), clRed);
                    m.AddTriangle(p(i, j), p(i + 1, j + 1), p(i, j + 1), clRed);
                }
            AddSplitApexCones(m);
        } else if (c.Fan < 0)
            AddSplitApexCones(m);
        else if (c.Fan)
            AddCone(m, c.Fan, c.Height);
        else
            for (double deg : {10.0, 60.0, 95.0, 180.0})
                AddHinge(m, deg);
        m.CalcNormals();
        TGLMesh reference;
        reference.Assign(m);
        reference.CalcVertexNormalsSorted(89.0);
        ASSERT_EQ(m.FVertexNormals->Count(), reference.FVertexNormals->Count());
        // The same corners are summed; only the order of the additions differs.
        for (int i = 0; i < m.FVertexNormals->Count(); ++i)
            ASSERT_TRUE(testkit::VectorNear(m.FVertexNormals->GetItem(i),
                                            reference.FVertexNormals->GetItem(i), 1e-13))
                << i;
    }
}

TEST(MeshNormals, ManyCornersAtOnePointSmoothInLinearTime)
{
    // 20,000 corners at one point: pairwise, 4e8 angle tests per pass.
    TGLMesh cone, degenerate;
    AddCone(cone, 20000, 0.2);
    for (int t = 0; t < 6667; ++t)
        degenerate.AddTriangle({0, 0, 0}, {0, 0, 0}, {0, 0, 0}, clRed);
    cone.CalcNormals();
    degenerate.CalcNormals();
    // The apex takes the mean of all face normals: straight up, 1/sqrt(1 + h^2) long.
    const T3DVector apex = cone.FVertexNormals->GetItem(0);
    EXPECT_NEAR(apex.X, 0, 1e-12);
    EXPECT_NEAR(apex.Y, 0, 1e-12);
    EXPECT_NEAR(apex.Z, 1 / std::sqrt(1 + 0.2 * 0.2), 1e-6);
    EXPECT_EQ(cone.FVertexNormals->GetItem(3 * 19999), apex);
    for (int i = 0; i < degenerate.FVertexNormals->Count(); ++i)
        ASSERT_EQ(degenerate.FVertexNormals->GetItem(i), (T3DVector{0, 0, 0}));
}
} // namespace

namespace {
// The vertex normal of corner I by its definition, over every corner of the mesh: the
// mean of the face normals of the corners at its point that lie within MaxAngle of
// its own (all of them in the divisor).
T3DVector NormalByDefinition(const TGLMesh &M, int I, double MaxAngle = 89.0)
{
    const std::vector<T3DVector> faces = FaceNormals(M);
    const T3DVector *v = M.FVertices->begin(), *f = faces.data();
    T3DVector sum{0, 0, 0};
    int count = 0;
    for (int j = 0; j < M.FVertices->Count(); ++j) {
        if (TGLMesh::CompareVertices(v[I], v[j]) != 0)
            continue;
        ++count;
        if (VectorAngle(f[I / 3], f[j / 3]) * 180 / M_PI < MaxAngle)
            sum = VectorAdd(sum, f[j / 3]);
    }
    return VectorDivideBy(sum, count);
}

// Inputs that once took time or memory growing with the square of a group: one point
// where a great many corners with different face normals meet, and a vertex far out.
TEST(MeshNormals, HostileGroupsSmoothByTheirDefinition)
{
    struct Case {
        const char *Name;
        int Fan;
        double Height;
        T3DVector Apex;
    } cases[] = {
        // 20,000 face normals about the apex, most pairs beyond 89 degrees: pairwise, a
        // table of 4e8 entries.
        {"steep fan of 20,000", 20000, 5, {0, 0, 0}},
        {"fan of 20,000 at a far apex", 20000, 5, {3e9, -5e9, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        TGLMesh m;
        for (int i = 0; i < c.Fan; ++i) {
            const double a = 2 * M_PI * i / c.Fan, b = 2 * M_PI * (i + 1) / c.Fan;
            m.AddTriangle(VectorAdd(c.Apex, {0, 0, c.Height}),
                          VectorAdd(c.Apex, {std::cos(a), std::sin(a), 0}),
                          VectorAdd(c.Apex, {std::cos(b), std::sin(b), 0}), clRed);
        }
        // The whole smoothing in a child whose memory may grow by 64 MB only.
        const int code = testkit::ExitCodeWithMemoryLimit(std::size_t(64) << 20, [&] {
            std::vector<T3DVector> out(std::size_t(m.FVertices->Count()));
            if (!SmoothCornerNormals(m.FVertices->begin(), FaceNormals(m).data(), out.size(), 89.0,
                                     out.data()))
                return 2;
            for (int i = 0; i < m.FVertices->Count(); i += 997)
                if (!testkit::VectorNear(out[std::size_t(i)], NormalByDefinition(m, i), 1e-13))
                    return 3;
            return 0;
        });
        EXPECT_EQ(code, 0); // 2: gave up, 3: a wrong normal, -1: out of memory
        m.CalcNormals();
        for (int i : {0, 1, 2, 30000, 59999})
            EXPECT_TRUE(testkit::VectorNear(m.FVertexNormals->GetItem(i), NormalByDefinition(m, i), 1e-13))
                << i;
    }
}

// Far corners coincide only with the very same coordinates: beyond 2^30 neighbouring
// doubles lie further apart than the tolerance.
TEST(MeshNormals, FarCornersGroupByTheirPosition)
{
    TGLMesh m;
    const double far = 1.5 * std::ldexp(1.0, 40), next = std::nextafter(far, 1e300);
    for (double x : {far, -far})
        for (double deg : {10.0, 60.0, 95.0}) {
            const double a = deg * M_PI / 180;
            m.AddTriangle({x, 0, 0}, {x + 1, 0, 0}, {x + 0.5, 1, 0}, clRed);
            m.AddTriangle({x + 1, 0, 0}, {x, 0, 0}, {x + 0.5, -std::cos(a), std::sin(a)}, clRed);
        }
    m.AddTriangle({next, 0, 0}, {next, 1, 0}, {next, 0, 1}, clRed); // one ulp beyond: apart
    m.AddTriangle({1, 2, 3}, {2, 2, 3}, {1, 3, 3}, clRed);
    m.AddTriangle({2, 2, 3}, {1, 2, 3}, {1, 2, 4}, clRed);
    std::vector<T3DVector> out(std::size_t(m.FVertices->Count()));
    ASSERT_TRUE(
        SmoothCornerNormals(m.FVertices->begin(), FaceNormals(m).data(), out.size(), 89.0, out.data()));
    for (int i = 0; i < m.FVertices->Count(); ++i)
        ASSERT_TRUE(testkit::VectorNear(out[std::size_t(i)], NormalByDefinition(m, i), 1e-15)) << i;
    // The corner one ulp away stands alone.
    EXPECT_EQ(out[36], m.FaceNormal(12));
    // An infinite coordinate is a far one too; one that is not a number leaves the
    // grouping to the sorted search.
    const double inf = std::numeric_limits<double>::infinity();
    const T3DVector corners[6] = {{inf, 0, 0}, {0, 0, 0}, {0, 1, 0}, {inf, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    const T3DVector faces[2] = {{0, 0, 1}, {0, 1, 0}};
    T3DVector n[6];
    ASSERT_TRUE(SmoothCornerNormals(corners, faces, 6, 100.0, n));
    EXPECT_EQ(n[0], (T3DVector{0, 0.5, 0.5}));
    EXPECT_EQ(n[3], (T3DVector{0, 0.5, 0.5}));
    EXPECT_EQ(n[1], (T3DVector{0, 0, 1}));
    const T3DVector bad[3] = {{std::nan(""), 0, 0}, {0, 0, 0}, {0, 1, 0}};
    EXPECT_FALSE(SmoothCornerNormals(bad, faces, 3, 89.0, n));
}

// A sheet of 2 R^2 triangles with a fold every other column.
void AddSheet(TGLMesh &M, int R)
{
    for (int i = 0; i < R; ++i)
        for (int j = 0; j < R; ++j) {
            const auto p = [](int x, int y) { return T3DVector{x / 8.0, y / 8.0, double(x & 1)}; };
            M.AddTriangle(p(i, j), p(i + 1, j), p(i + 1, j + 1), clRed);
            M.AddTriangle(p(i, j), p(i + 1, j + 1), p(i, j + 1), clRed);
        }
}

// The point numbers of AddSheet's corners: point (x, y) is x (R + 1) + y.
void NumberSheet(TGLMesh &M, int R)
{
    auto points = std::make_unique<THugeInteger>(8);
    const auto add = [&](int x, int y) { points->Add(x * (R + 1) + y); };
    for (int i = 0; i < R; ++i)
        for (int j = 0; j < R; ++j) {
            add(i, j), add(i + 1, j), add(i + 1, j + 1);
            add(i, j), add(i + 1, j + 1), add(i, j + 1);
        }
    M.SetCornerPoints(std::move(points), (R + 1) * (R + 1));
}

// The normals stage reports as it goes and stops at the first check after Cancel, by
// position cells and by point numbers alike, on any number of workers: whichever
// worker finishes a piece of the work reports and asks.
TEST(MeshNormals, NormalsStageReportsAsItGoesAndStopsWhenCancelled)
{
    constexpr int R = 320; // 204,800 triangles
    TGLMesh m;
    AddSheet(m, R);
    struct Log {
        std::vector<std::pair<std::string, int>> Reports;
        int Checks = 0, ChecksAfterCancel = 0, ReportsAfterCancel = 0;
        bool Cancelled = false;
    };
    const auto watch = [&m](Log &L, const std::string &Stage, int CancelAt) {
        m.OnProgress = [&L](TGLMesh *, const std::string &Msg, int P) {
            L.Reports.emplace_back(Msg, P);
            L.ReportsAfterCancel += L.Cancelled ? 1 : 0;
        };
        m.OnCancel = [&L, Stage, CancelAt] {
            ++L.Checks;
            L.ChecksAfterCancel += L.Cancelled ? 1 : 0;
            if (!L.Reports.empty() && L.Reports.back().first == Stage && L.Reports.back().second >= CancelAt)
                L.Cancelled = true;
            return L.Cancelled;
        };
    };
    for (const int workers : {1, 2, 7})
        for (const bool numbered : {false, true}) {
            SCOPED_TRACE(std::to_string(workers) +
                         (numbered ? " workers, point numbers" : " workers, cells"));
            SetWorkerThreads(workers);
            // A whole run: each stage's reports rise, and the vertex stage reports
            // between its beginning and its end.
            Log whole;
            watch(whole, "", 1000);
            if (numbered)
                NumberSheet(m, R);
            m.CalcNormals();
            EXPECT_EQ(m.HasCornerPoints(), false);
            std::vector<int> vertex, face;
            for (const auto &[msg, p] : whole.Reports) {
                if (msg == "Vertex Normals")
                    vertex.push_back(p);
                if (msg == "Face Normals")
                    face.push_back(p);
            }
            ASSERT_FALSE(vertex.empty());
            EXPECT_TRUE(std::is_sorted(vertex.begin(), vertex.end()));
            EXPECT_TRUE(std::is_sorted(face.begin(), face.end()));
            EXPECT_EQ(vertex.back(), 100);
            const auto between =
                std::count_if(vertex.begin(), vertex.end(), [](int p) { return p > 0 && p < 100; });
            EXPECT_GE(between, 10);
            EXPECT_GE(whole.Checks, 10);
            EXPECT_EQ(face, std::vector<int>{100}); // nothing to make
            // Cancelled in the middle of each stage: the next check stops it, nothing follows.
            struct Cancel {
                const char *Stage;
                int At;
            } cancels[] = {{"Vertex Normals", 1}, {"Vertex Normals", 50}};
            for (const Cancel &c : cancels) {
                SCOPED_TRACE(std::string(c.Stage) + " at " + std::to_string(c.At));
                Log log;
                watch(log, c.Stage, c.At);
                if (numbered)
                    NumberSheet(m, R);
                EXPECT_THROW(m.CalcNormals(), EOperationCancelled);
                EXPECT_TRUE(log.Cancelled);
                EXPECT_EQ(log.ChecksAfterCancel, 0);
                EXPECT_EQ(log.ReportsAfterCancel, 0);
                ASSERT_FALSE(log.Reports.empty());
                EXPECT_EQ(log.Reports.back().first, c.Stage);
                EXPECT_LT(log.Reports.back().second, 100);
            }
        }
    SetWorkerThreads(0);
    m.OnProgress = nullptr;
    m.OnCancel = nullptr;
}
} // namespace

// Point numbers are taken only when they fit the corners, give the normals the
// positions give, and are forgotten when the corners change.
TEST(MeshNormals, CornerPointsFitTheCornersOrAreNotTaken)
{
    const auto numbers = [](std::initializer_list<std::int32_t> List) {
        auto a = std::make_unique<THugeInteger>(8);
        for (const std::int32_t p : List)
            a->Add(p);
        return a;
    };
    TGLMesh m, byPosition;
    AddHinge(m, 40);
    AddHinge(byPosition, 40);
    // Corners 0 and 4 are one point, 1 and 3 another.
    m.SetCornerPoints(numbers({0, 1, 2, 1, 0}), 4); // one number short
    EXPECT_FALSE(m.HasCornerPoints());
    m.SetCornerPoints(numbers({0, 1, 2, 1, 0, 4}), 4); // a number out of range
    EXPECT_FALSE(m.HasCornerPoints());
    m.SetCornerPoints(numbers({0, 1, 2, 1, 0, -1}), 4);
    EXPECT_FALSE(m.HasCornerPoints());
    m.SetCornerPoints(numbers({0, 1, 2, 1, 0, 3}), 4);
    ASSERT_TRUE(m.HasCornerPoints());
    m.CalcNormals(true, 89);
    byPosition.CalcNormals(true, 89);
    EXPECT_FALSE(m.HasCornerPoints());
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(m.FVertexNormals->GetItem(i), byPosition.FVertexNormals->GetItem(i)) << i;
    m.SetCornerPoints(numbers({0, 1, 2, 1, 0, 3}), 4);
    m.AddTriangle({2, 0, 0}, {3, 0, 0}, {2, 1, 0}, clRed);
    EXPECT_FALSE(m.HasCornerPoints());
}

namespace {
// A gently curved height field z = 0.1 (x^2 + y^2) on a 7 x 7 grid of points, two
// triangles a square, with the grid points' numbers for its corners.
void AddBowl(TGLMesh &M, std::vector<std::int32_t> &Points)
{
    const auto at = [](int I, int J) {
        const double x = I - 3, y = J - 3;
        return T3DVector{x, y, 0.1 * (x * x + y * y)};
    };
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j) {
            M.AddTriangle(at(i, j), at(i + 1, j), at(i + 1, j + 1), clRed);
            M.AddTriangle(at(i, j), at(i + 1, j + 1), at(i, j + 1), clRed);
            for (const auto &[a, b] :
                 {std::pair{i, j}, {i + 1, j}, {i + 1, j + 1}, {i, j}, {i + 1, j + 1}, {i, j + 1}})
                Points.push_back(a * 7 + b);
        }
}
} // namespace

// Normals made from point numbers are kept once per point, and read, keep, copy and
// change as a normal per corner would.
TEST(MeshNormals, NormalsSharedByAPointActAsOnePerCorner)
{
    TGLMesh m, byPosition;
    std::vector<std::int32_t> points, again;
    AddBowl(m, points);
    AddBowl(byPosition, again);
    auto numbers = std::make_unique<THugeInteger>(8);
    for (const std::int32_t p : points)
        numbers->Add(p);
    m.SetCornerPoints(std::move(numbers), 49);
    ASSERT_TRUE(m.HasCornerPoints());
    m.CalcNormals(true, 89);
    byPosition.CalcNormals(true, 89);
    ASSERT_NE(m.FVertexNormals->Entries(), nullptr);
    EXPECT_EQ(m.FVertexNormals->Normals().Count(), 49);
    ASSERT_EQ(m.FVertexNormals->Count(), 216);
    const auto sameNormals = [](const TGLMesh &A, const TGLMesh &B) {
        int differ = A.FVertexNormals->Count() == B.FVertexNormals->Count() ? 0 : -1;
        for (int i = 0; differ >= 0 && i < A.FVertexNormals->Count(); ++i)
            differ += !(A.FVertexNormals->GetItem(i) == B.FVertexNormals->GetItem(i));
        return differ;
    };
    EXPECT_EQ(sameNormals(m, byPosition), 0);
    std::vector<T3DVector> before;
    for (int i = 0; i < 216; ++i)
        before.push_back(m.FVertexNormals->GetItem(i));

    TGLMesh copy;
    copy.CopyGeometry(m);
    EXPECT_NE(copy.FVertexNormals->Entries(), nullptr);
    EXPECT_EQ(sameNormals(copy, byPosition), 0);

    // Every third triangle kept: the entries move with their corners.
    std::vector<std::uint8_t> keep(72);
    for (std::size_t t = 0; t < keep.size(); t += 3)
        keep[t] = 1;
    copy.KeepTriangles(keep);
    byPosition.KeepTriangles(keep);
    EXPECT_NE(copy.FVertexNormals->Entries(), nullptr);
    EXPECT_EQ(sameNormals(copy, byPosition), 0);

    // One corner's normal changed: the others at its point keep theirs.
    m.SetVertexNormal(4, {0, 0, -1});
    int differ = 0;
    for (int i = 0; i < 216; ++i)
        differ += !(m.FVertexNormals->GetItem(i) == (i == 4 ? T3DVector{0, 0, -1} : before[std::size_t(i)]));
    EXPECT_EQ(differ, 0);
    EXPECT_EQ(m.FVertexNormals->Entries(), nullptr); // a normal per corner from then on

    // All the normals set at once on a mesh that shares them: one per corner, as given.
    THuge3DVector given(8);
    for (int i = 0; i < 216; ++i)
        given.Add(T3DVector{double(i), 0, 1});
    TGLMesh shared;
    std::vector<std::int32_t> unused;
    AddBowl(shared, unused);
    auto sharedPoints = std::make_unique<THugeInteger>(8);
    for (const std::int32_t p : points)
        sharedPoints->Add(p);
    shared.SetCornerPoints(std::move(sharedPoints), 49);
    shared.CalcNormals();
    ASSERT_NE(shared.FVertexNormals->Entries(), nullptr);
    shared.SetVertexNormals(given);
    EXPECT_EQ(shared.FVertexNormals->Entries(), nullptr);
    for (int i = 0; i < 216; ++i)
        EXPECT_EQ(shared.FVertexNormals->GetItem(i), (T3DVector{double(i), 0, 1})) << i;
}
