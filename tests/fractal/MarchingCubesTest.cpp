/*
 * Checks marching cubes twice over: first the constant tables, against a JSON data file and
 * against properties worked out from the cube's geometry, then the extraction itself on small
 * analytic fields. Each field gives a value below 1.0 inside and 1.0 or more outside. Extraction
 * runs one polygonisation in its constructor and keeps the mesh, the progress values and the
 * triangle count for the tests to inspect. FieldCalls is shared state, so a test that reads it has
 * to reset it before its run.
 */
#include "GLMarchingCube2.h"
#include "MarchingCubeTables.h"
#include "TestKit.h"

#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <vector>

namespace {
// The integers of the JSON array that follows "Key": in the tables file, flattened.
std::vector<int> JsonInts(const std::string &Text, const std::string &Key)
{
    // A missing key gives npos here, and searching from npos gives npos again, so the loop never
    // starts and the result is empty. The size assertions in the caller then report it.
    std::size_t p = Text.find("\"" + Key + "\"");
    p = Text.find('[', p);
    std::vector<int> out;
    int depth = 0;
    for (std::size_t i = p; i < Text.size(); ++i) {
        const char c = Text[i];
        if (c == '[')
            ++depth;
        else if (c == ']') {
            // Depth is back at zero only at the bracket closing the outer array, so nested rows
            // are flattened and later keys are not read.
            if (--depth == 0)
                break;
        } else if (c == '-' || std::isdigit((unsigned char)c)) {
            std::size_t used;
            out.push_back(std::stoi(Text.substr(i), &used));
            // The loop's own increment takes the last character: for "-12," used is 3, i moves by
            // 2, and the next step lands on the comma.
            i += used - 1;
        }
    }
    return out;
}

TEST(MarchingCubeTables, MatchThePublishedTablesEntryForEntry)
{
    std::ifstream f(testkit::DataPath("mc_tables.json"));
    ASSERT_TRUE(f) << testkit::DataPath("mc_tables.json");
    std::stringstream ss;
    ss << f.rdbuf();
    const std::string text = ss.str();
    const std::vector<int> edges = JsonInts(text, "edge_table"), tris = JsonInts(text, "tri_table"),
                           corners = JsonInts(text, "edge_corners");
    // Sizes are asserted before the loops because the indexing below is unchecked.
    ASSERT_EQ(edges.size(), 256u);
    ASSERT_EQ(tris.size(), 256u * 16);
    ASSERT_EQ(corners.size(), 24u);
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(EdgeTable[i], edges[std::size_t(i)]) << i;
        for (int k = 0; k < 16; ++k)
            ASSERT_EQ(TriTable[i][k], tris[std::size_t(16 * i + k)]) << i << "," << k;
    }
    for (int e = 0; e < 12; ++e) {
        EXPECT_EQ(EdgeCorners[e][0], corners[std::size_t(2 * e)]);
        EXPECT_EQ(EdgeCorners[e][1], corners[std::size_t(2 * e + 1)]);
    }
}

TEST(MarchingCubeTables, DefiningProperties)
{
    for (int c = 0; c < 256; ++c) {
        // An edge is cut when exactly one of its ends is inside. For c = 1 only corner 0 is
        // inside, so edges 0, 3 and 8 are cut and the mask is 1 + 8 + 256 = 265.
        int cut = 0, named = 0;
        for (int e = 0; e < 12; ++e)
            if (((c >> EdgeCorners[e][0]) & 1) != ((c >> EdgeCorners[e][1]) & 1))
                cut |= 1 << e;
        // The scan relies on every row holding a -1 terminator within its 16 entries.
        for (int k = 0; TriTable[c][k] != -1; ++k)
            named |= 1 << TriTable[c][k];
        EXPECT_EQ(EdgeTable[c], cut) << c;
        EXPECT_EQ(named, cut) << c;
    }
    // The corners are the cube's eight, and each edge joins two that differ on one axis.
    std::set<int> places;
    for (const int *d : CornerOffsets)
        places.insert(d[0] + 2 * d[1] + 4 * d[2]);
    EXPECT_EQ(places.size(), 8u);
    for (const int(&e)[2] : EdgeCorners) {
        int differ = 0;
        for (int a = 0; a < 3; ++a)
            differ += std::abs(CornerOffsets[e[0]][a] - CornerOffsets[e[1]][a]);
        EXPECT_EQ(differ, 1) << e[0] << "-" << e[1];
    }
}

int FieldCalls = 0;
double SphereField(const TCubeCorner &C)
{
    ++FieldCalls;
    // Reaches 1.0 at radius 0.8; a point at distance 0.4 gives 0.5 and is inside.
    return VectorLength(C.Position) / 0.8;
}
double OnlyOrigin(const TCubeCorner &C)
{
    // With 0 and 2 at the ends of an edge, the level 1.0 falls exactly halfway.
    return VectorLength(C.Position) == 0 ? 0.0 : 2.0;
}
double AllInside(const TCubeCorner &)
{
    return 0.5;
}
double AllOutside(const TCubeCorner &)
{
    return 1.0;
}
// Inside below x = 0.5, exactly 1.0 on the plane x = 0 grid points, like the stepped box.
double Step(const TCubeCorner &C)
{
    return C.Position.X < 0.1 ? 0.0 : 1.0;
}

struct Extraction {
    TGLMesh Mesh;
    std::vector<int> Progress;
    int Triangles = 0;
    Extraction(TFieldFunction F, int N, T3DVector Min, T3DVector Max, bool Reverse = false)
    {
        TMarchingCubes mc;
        mc.FMin = Min;
        mc.FMax = Max;
        mc.SetGridSize(N);
        mc.Polygonise(
            Mesh, Reverse, [this](int p) { Progress.push_back(p); }, F);
        Triangles = mc.FTriangleCount;
    }
};

TEST(MarchingCubes, SphereIsClosedAndFacesOutward)
{
    FieldCalls = 0;
    const int N = 12;
    Extraction r(SphereField, N, {-1, -1, -1}, {1, 1, 1});
    // Four corners at each of N + 1 levels for each of N * N columns, so stacked cubes share a
    // face's samples: 7488 calls for N = 12, against 13824 at eight per cube.
    EXPECT_EQ(FieldCalls, N * N * (4 * N + 4));
    ASSERT_GT(r.Triangles, 100);
    EXPECT_EQ(r.Mesh.TriangleCount(), r.Triangles);
    const double cell = 2.0 / N;
    std::map<std::pair<std::tuple<long, long, long>, std::tuple<long, long, long>>, int> edges;
    // Rounding to 1e-8 lets corners that differ only in their last bits, when reached from
    // different cubes, count as one point.
    const auto key = [](const T3DVector &v) {
        return std::tuple<long, long, long>(std::lround(v.X * 1e8), std::lround(v.Y * 1e8),
                                            std::lround(v.Z * 1e8));
    };
    for (int t = 0; t < r.Triangles; ++t) {
        T3DTriangle tri;
        r.Mesh.GetTriangle(t, tri);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(VectorLength(tri[k]), 0.8, cell / 2);
        const T3DVector n = VectorCross(VectorSubtract(tri[1], tri[0]), VectorSubtract(tri[2], tri[0]));
        // Slivers of almost no area have no dependable normal. For the others the centroid itself
        // points outward, as the sphere is centred on the origin.
        if (VectorLength(n) > 1e-12) {
            const T3DVector centre = VectorScale(VectorAdd(VectorAdd(tri[0], tri[1]), tri[2]), 1.0 / 3);
            EXPECT_GT(VectorDot(n, centre), 0) << "triangle " << t << " faces inward";
        }
        for (int k = 0; k < 3; ++k)
            ++edges[{key(tri[k]), key(tri[(k + 1) % 3])}];
    }
    // Closed and consistently wound: every directed edge is met once, its reverse once.
    for (const auto &[e, count] : edges) {
        EXPECT_EQ(count, 1);
        EXPECT_EQ(edges.count({e.second, e.first}), 1u);
    }
    EXPECT_EQ(r.Mesh.GetColor(), 255u);
}

TEST(MarchingCubes, SingleInsideCornerTriangleFacesAwayFromIt)
{
    Extraction r(OnlyOrigin, 1, {0, 0, 0}, {1, 1, 1});
    ASSERT_EQ(r.Triangles, 1);
    EXPECT_EQ(r.Progress, (std::vector<int>{0}));
    T3DTriangle t;
    r.Mesh.GetTriangle(0, t);
    const T3DVector n = VectorNormalize(VectorCross(VectorSubtract(t[1], t[0]), VectorSubtract(t[2], t[0])));
    EXPECT_VEC_NEAR(n, VectorNormalize({1, 1, 1}), 1e-12);
    // Edges 0, 8 and 3 from corner 0 at the origin, crossing at mu = 0.5.
    EXPECT_VEC_NEAR(t[0], (T3DVector{0.5, 0, 0}), 1e-15);
    EXPECT_VEC_NEAR(t[1], (T3DVector{0, 0.5, 0}), 1e-15);
    EXPECT_VEC_NEAR(t[2], (T3DVector{0, 0, 0.5}), 1e-15);

    Extraction rev(OnlyOrigin, 1, {0, 0, 0}, {1, 1, 1}, true);
    T3DTriangle u;
    rev.Mesh.GetTriangle(0, u);
    // Reversal swaps the first and last corners and keeps the middle one, which flips the normal.
    EXPECT_EQ(u[0], t[2]);
    EXPECT_EQ(u[1], t[1]);
    EXPECT_EQ(u[2], t[0]);
}

TEST(MarchingCubes, ProgressPerSlice)
{
    struct Case {
        int N;
        // Percentages are rounded, not truncated: slice 2 of 3 is 66.7 and reports 67. A grid size
        // of zero or less reports nothing.
        std::vector<int> Expected;
    } cases[] = {{1, {0}}, {3, {0, 33, 67}}, {4, {0, 25, 50, 75}}, {0, {}}, {-2, {}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.N);
        Extraction r(AllInside, c.N, {-1, -1, -1}, {1, 1, 1});
        EXPECT_EQ(r.Progress, c.Expected);
        EXPECT_EQ(r.Triangles, 0);
    }
    Extraction outside(AllOutside, 4, {-1, -1, -1}, {1, 1, 1});
    EXPECT_EQ(outside.Triangles, 0);
}

TEST(MarchingCubes, NoFieldSamplesNothing)
{
    TMarchingCubes mc;
    TGLMesh m;
    // The 7 is a marker: without a field the count must stay untouched, although the winding flag
    // is still stored.
    mc.FTriangleCount = 7;
    int calls = 0;
    mc.Polygonise(
        m, true, [&](int) { ++calls; }, nullptr);
    EXPECT_TRUE(mc.FReverseWinding);
    EXPECT_EQ(mc.FTriangleCount, 7);
    EXPECT_EQ(calls, 0);
}

TEST(MarchingCubes, BinaryFieldPutsCrossingsOnTheOutsideCorners)
{
    // Grid planes lie 0.25 apart, so only the plane x = 0 is below the field's 0.1 threshold and
    // all crossings lie between x = 0 and x = 0.25.
    Extraction r(Step, 4, {0, 0, 0}, {1, 1, 1});
    ASSERT_GT(r.Triangles, 0);
    for (const T3DVector &v : *r.Mesh.FVertices)
        EXPECT_EQ(v.X, 0.25); // the grid points with value 1.0, never interpolated
}

TEST(MarchingCubes, VertexInterpExactTests)
{
    const T3DVector a{0, 0, 0}, b{1, 0, 0};
    const double nan = std::nan("");
    // The special cases must win over the formula mu = (1 - V1) / (V2 - V1): equal values would
    // divide by zero, and V1 = -1 with V2 = 0.5 would give 1.33, beyond the edge. A NaN selects
    // its own end. Ordinary values interpolate, as 0 and 4 give 0.25.
    struct Case {
        const char *Name;
        double V1, V2;
        T3DVector Expected;
    } cases[] = {{"V1 is 1", 1.0, 0.5, a},
                 {"V1 is -1", -1.0, 0.5, a},
                 {"V2 is 1", 0.5, 1.0, b},
                 {"equal values", 3, 3, a},
                 {"NaN V1", nan, 2, a},
                 {"NaN V2", 0.5, nan, b},
                 {"between", 0.5, 1.5, {0.5, 0, 0}},
                 {"a quarter", 0, 4, {0.25, 0, 0}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(TMarchingCubes::VertexInterp(a, b, c.V1, c.V2), c.Expected);
    }
}
} // namespace
