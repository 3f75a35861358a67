// The triangle budget: fractal surfaces reduced to a number of triangles or a
// tolerance stay closed and oriented where they were, never grow their box, keep only
// vertices they had (with their colours), and come out the same when reduced again;
// the streamed reduction gives a closed mesh within the budget.
#include "MeshReduction.h"
#include "FractalStreams.h"
#include "PositionWeld.h"
#include "StreamedReduction.h"

#include <array>
#include <bit>
#include <cmath>
#include <gtest/gtest.h>
#include <map>
#include <set>

namespace {
using TKey = std::array<float, 3>;

TKey Key(const float *P)
{
    return {P[0] == 0 ? 0.0f : P[0], P[1] == 0 ? 0.0f : P[1], P[2] == 0 ? 0.0f : P[2]};
}

// Every edge in exactly two triangles, once each way (vertices told apart by position).
::testing::AssertionResult ClosedAndOriented(const TExportMesh &M)
{
    std::map<TKey, int> number;
    std::vector<int> of(M.Positions.size() / 3);
    for (std::size_t v = 0; v < of.size(); ++v)
        of[v] = number.emplace(Key(&M.Positions[3 * v]), int(number.size())).first->second;
    std::map<std::pair<int, int>, int> uses;
    for (std::size_t t = 0; t < M.Indices.size(); t += 3)
        for (int k = 0; k < 3; ++k)
            ++uses[{of[M.Indices[t + k]], of[M.Indices[t + (k + 1) % 3]]}];
    for (const auto &[e, n] : uses) {
        const auto back = uses.find({e.second, e.first});
        if (n != 1 || back == uses.end() || back->second != 1)
            return ::testing::AssertionFailure()
                   << "edge " << e.first << "-" << e.second << " used " << n << " times, back "
                   << (back == uses.end() ? 0 : back->second);
    }
    return ::testing::AssertionSuccess();
}

TExportMesh Built(bool Bulb, int Grid, bool Closed, bool Coloured)
{
    TGLMesh mesh;
    if (Bulb) {
        TMandelbulbParams p;
        p.Grid = Grid;
        p.Closed = Closed;
        BuildMandelbulb(mesh, p, false);
    } else {
        TMandelboxParams p;
        p.Grid = Grid;
        p.Closed = Closed;
        BuildMandelbox(mesh, p, false);
    }
    if (Coloured) // colours by height band: one colour per position
        for (int t = 0; t < mesh.TriangleCount(); ++t) {
            TColor c[3];
            for (int k = 0; k < 3; ++k)
                c[k] = std::floor(mesh.FVertices->At(3 * t + k)->Z * 4) > 0 ? 0x0000FF : 0x00FF00;
            mesh.SetTriangleColors(t, c[0], c[1], c[2]);
        }
    return BuildExportMesh(mesh, TExportNormals::Corner, true);
}

struct TCase {
    const char *Name;
    bool Bulb;
    int Grid;
    bool Closed, Coloured;
    double Budget;    // the share of the triangles kept at most; 0: none
    double Tolerance; // in grid steps; 0: none
};

class MeshReductionTest : public ::testing::TestWithParam<TCase> {};

TEST_P(MeshReductionTest, KeepsTheSurfaceSound)
{
    const TCase &c = GetParam();
    const TExportMesh full = Built(c.Bulb, c.Grid, c.Closed, c.Coloured);
    TExportMesh welded = full;
    WeldByPosition(welded);
    const bool closed = ClosedAndOriented(welded);
    if (c.Closed || c.Bulb) {
        ASSERT_TRUE(closed) << "the fixture should be closed";
    }
    const double step = (c.Bulb ? 2.4 : 6.0) / c.Grid;
    TMeshReduction r;
    const std::int64_t budget = std::int64_t(c.Budget * double(full.TriangleCount()));
    r.MaxTriangles = budget;
    r.Tolerance = c.Tolerance * step;
    TExportMesh m = full;
    ReduceExportMesh(m, r);
    SCOPED_TRACE(std::to_string(full.TriangleCount()) + " -> " + std::to_string(m.TriangleCount()));
    if (c.Budget > 0) {
        EXPECT_LE(m.TriangleCount(), budget);
    }
    EXPECT_LT(m.TriangleCount(), full.TriangleCount() * 3 / 4);
    EXPECT_GT(m.TriangleCount(), 0);
    if (closed) {
        EXPECT_TRUE(ClosedAndOriented(m));
    }
    // the box is that of the kept vertices, inside the full one
    for (int a = 0; a < 3; ++a) {
        EXPECT_GE(m.Min[a], full.Min[a]);
        EXPECT_LE(m.Max[a], full.Max[a]);
    }
    // every kept vertex is a vertex of the full mesh, with the colour it had there
    std::map<TKey, std::set<std::uint32_t>> colours;
    for (std::size_t v = 0; v < full.Positions.size() / 3; ++v)
        colours[Key(&full.Positions[3 * v])].insert(full.Colors.empty() ? 0 : full.Colors[v]);
    ASSERT_EQ(m.Colors.empty(), full.Colors.empty());
    ASSERT_EQ(m.Normals.size(), m.Positions.size());
    for (std::size_t v = 0; v < m.Positions.size() / 3; ++v) {
        const auto at = colours.find(Key(&m.Positions[3 * v]));
        ASSERT_NE(at, colours.end()) << "vertex " << v << " is new";
        if (!m.Colors.empty()) {
            EXPECT_TRUE(at->second.count(m.Colors[v])) << "vertex " << v << " changed its colour";
        }
        const float *n = &m.Normals[3 * v];
        EXPECT_NEAR(n[0] * n[0] + n[1] * n[1] + n[2] * n[2], 1.0, 1e-5);
    }
    // reduced again to the same goal: the budget holds, the surface stays sound
    TExportMesh again = m;
    ReduceExportMesh(again, r);
    if (c.Budget > 0) {
        EXPECT_LE(again.TriangleCount(), budget);
    }
    if (closed) {
        EXPECT_TRUE(ClosedAndOriented(again));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, MeshReductionTest,
                         ::testing::Values(TCase{"BulbOpenBudget", true, 40, false, false, 0.2, 0},
                                           TCase{"BoxClosedBudget", false, 60, true, false, 0.4, 0},
                                           TCase{"BoxOpenBudget", false, 40, false, false, 0.65, 0},
                                           TCase{"BoxClosedColoured", false, 50, true, true, 0.45, 0},
                                           TCase{"BulbTolerance", true, 40, true, false, 0, 0.5},
                                           TCase{"BoxToleranceAndBudget", false, 50, true, false, 0.45,
                                                 0.25}),
                         [](const ::testing::TestParamInfo<TCase> &I) { return std::string(I.param.Name); });

// A budget the mesh is within leaves it exactly as it was; a tiny one is refused
// with the count it could reach, and leaves the mesh as it was too.
TEST(MeshReduction, BudgetAboveTheCountOrUnreachable)
{
    const TExportMesh full = Built(true, 30, true, false);
    TExportMesh m = full;
    ReduceExportMesh(m, {full.TriangleCount(), 0});
    EXPECT_EQ(m.Indices, full.Indices);
    EXPECT_EQ(m.Positions, full.Positions);
    EXPECT_EQ(m.Normals, full.Normals);
    try {
        ReduceExportMesh(m, {2, 0});
        FAIL() << "a closed surface came down to 2 triangles";
    } catch (const std::runtime_error &e) {
        EXPECT_NE(std::string(e.what()).find("Cannot reduce the mesh to 2 triangles"), std::string::npos)
            << e.what();
    }
    EXPECT_EQ(m.Indices, full.Indices);
}

// Cancel stops the reduction between windows, leaving the mesh whole; the next
// reduction runs to the end.
TEST(MeshReduction, CancelLeavesTheMeshAsItWas)
{
    const TExportMesh full = Built(false, 80, true, false); // more than one window
    ASSERT_GT(full.TriangleCount(), 2 * std::int64_t(65536));
    TExportMesh m = full;
    int asked = 0;
    const std::int64_t budget = full.TriangleCount() / 2;
    EXPECT_THROW(ReduceExportMesh(m, {budget, 0}, {}, [&] { return ++asked > 1; }), EOperationCancelled);
    EXPECT_EQ(m.Indices, full.Indices);
    ReduceExportMesh(m, {budget, 0});
    EXPECT_LE(m.TriangleCount(), budget);
    EXPECT_TRUE(ClosedAndOriented(m));
}

// The mesh the writers get keeps the material and colours; none when nothing changes.
TEST(MeshReduction, ReducedMeshKeepsTheLook)
{
    TGLMesh mesh;
    TMandelboxParams p;
    p.Grid = 40;
    p.Closed = true;
    BuildMandelbox(mesh, p, false);
    mesh.SetName("Mandelbox");
    mesh.SetColor(0x3366CC);
    mesh.SetShadeMode(smSmooth);
    ASSERT_TRUE(ExportSmooth(mesh));
    EXPECT_EQ(ReducedMesh(mesh, {mesh.TriangleCount(), 0}), nullptr);
    const std::int64_t budget = mesh.TriangleCount() / 2;
    const std::unique_ptr<TGLMesh> r = ReducedMesh(mesh, {budget, 0});
    ASSERT_NE(r, nullptr);
    EXPECT_LE(r->TriangleCount(), budget);
    EXPECT_EQ(r->Name(), "Mandelbox");
    EXPECT_EQ(r->GetColor(), TColor(0x3366CC));
    EXPECT_EQ(r->ShadeMode(), mesh.ShadeMode());
    EXPECT_TRUE(ExportSmooth(*r));
    const TExportMesh e = BuildExportMesh(*r, TExportNormals::Corner, true);
    EXPECT_TRUE(ClosedAndOriented(e));
}

// The streamed reduction: window by window as the slices come, the whole within the
// budget at the end, closed, inside the full surface's box.
TEST(StreamedReduction, ClosedWithinTheBudget)
{
    TMandelboxParams p;
    p.Grid = 90;
    p.Closed = true;
    TGLMesh full;
    BuildMandelbox(full, p, false);
    const std::int64_t budget = 30000;
    TStreamedReduction reduction({budget, 0}, p.Grid, 40000); // chunks of a few slices
    TSurfaceSink sink;
    sink.Triangles = [&](const T3DVector *Corners, std::size_t Count) {
        reduction.Triangles(Corners, Count);
    };
    sink.SliceEnd = [&] { reduction.SliceEnd(); };
    StreamMandelbox(p, false, sink);
    EXPECT_EQ(reduction.Received(), full.TriangleCount());
    EXPECT_LT(reduction.Held(), full.TriangleCount()); // windows were reduced as they came
    const std::unique_ptr<TGLMesh> mesh = reduction.Finish(clWhite);
    EXPECT_LE(mesh->TriangleCount(), budget);
    EXPECT_GT(mesh->TriangleCount(), budget / 2);
    const TExportMesh e = BuildExportMesh(*mesh, TExportNormals::Corner, false);
    EXPECT_TRUE(ClosedAndOriented(e));
    const TExportMesh f = BuildExportMesh(full, TExportNormals::None, false);
    for (int a = 0; a < 3; ++a) {
        EXPECT_GE(e.Min[a], f.Min[a]);
        EXPECT_LE(e.Max[a], f.Max[a]);
    }
}
} // namespace
