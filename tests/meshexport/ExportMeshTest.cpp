// The export mesh: welding, triangles left out, colours and the limits of uint32.
#include "ExportMesh.h"
#include "FractalStreams.h"

#include <gtest/gtest.h>

namespace {
struct TWeldCase {
    const char *Name;
    std::function<void(TGLMesh &)> Make;
    TExportNormals Normals;
    std::int64_t Vertices, Triangles, LeftOut;
    bool Coloured;
};

void Quad(TGLMesh &M)
{
    M.AddQuad({0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, 0x336699);
}
} // namespace

TEST(ExportMesh, WeldsEqualCornersAndLeavesOutTrianglesWithoutArea)
{
    const TWeldCase cases[] = {
        {"flat quad, smooth: the shared edge's corners are one vertex each",
         [](TGLMesh &M) {
             Quad(M);
             M.CalcNormals(true);
         },
         TExportNormals::Corner, 4, 2, 0, false},
        {"a different colour at a shared corner makes it two vertices",
         [](TGLMesh &M) {
             Quad(M);
             M.CalcNormals(true);
             M.SetTriangleColors(1, 0x00FF00, 0x336699, 0x336699);
         },
         TExportNormals::Corner, 5, 2, 0, true},
        {"a folded pair drawn flat: face normals part the shared edge",
         [](TGLMesh &M) {
             M.AddTriangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 0xFFFFFF);
             M.AddTriangle({1, 0, 0}, {0, 1, 0}, {1, 1, 1}, 0xFFFFFF);
             M.CalcNormals(false);
             M.SetShadeMode(smFlat);
         },
         TExportNormals::Corner, 6, 2, 0, false},
        {"the same pair without normals: positions alone",
         [](TGLMesh &M) {
             M.AddTriangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 0xFFFFFF);
             M.AddTriangle({1, 0, 0}, {0, 1, 0}, {1, 1, 1}, 0xFFFFFF);
             M.CalcNormals(false);
             M.SetShadeMode(smFlat);
         },
         TExportNormals::None, 4, 2, 0, false},
        {"two corners at one position, and two a float's rounding apart",
         [](TGLMesh &M) {
             M.AddTriangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 0xFFFFFF);
             M.AddTriangle({2, 0, 0}, {2, 0, 0}, {3, 1, 0}, 0xFFFFFF);
             M.AddTriangle({5, 0, 0}, {5 + 1e-12, 0, 0}, {5, 1, 0}, 0xFFFFFF);
             M.AddTriangle({7, 7, 7}, {7, 7, 7}, {7, 7, 7}, 0xFFFFFF);
             M.CalcNormals(true);
         },
         TExportNormals::Corner, 3, 1, 3, false},
        {"an empty mesh", [](TGLMesh &) {}, TExportNormals::Corner, 0, 0, 0, false},
    };
    for (const TWeldCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TGLMesh mesh;
        c.Make(mesh);
        const TExportMesh m = BuildExportMesh(mesh, c.Normals, true);
        EXPECT_EQ(m.VertexCount(), c.Vertices);
        EXPECT_EQ(m.TriangleCount(), c.Triangles);
        EXPECT_EQ(m.LeftOut, c.LeftOut);
        EXPECT_EQ(m.Colors.empty(), !c.Coloured);
        EXPECT_EQ(m.Normals.size(), c.Normals == TExportNormals::Corner ? m.Positions.size() : 0u);
        for (std::uint32_t i : m.Indices)
            EXPECT_LT(std::int64_t(i), m.VertexCount());
        std::int64_t counted = 0;
        for (int t = 0; t < mesh.TriangleCount(); ++t)
            counted += ExportLeavesOut(mesh, t) ? 1 : 0;
        EXPECT_EQ(counted, c.LeftOut);
    }
}

TEST(ExportMesh, WeldedCornersKeepTheirPositionsNormalsAndColours)
{
    TGLMesh mesh;
    Quad(mesh);
    mesh.CalcNormals(true);
    mesh.SetTriangleColors(0, 0x0000FF, 0x00FF00, 0xFF0000);
    const TExportMesh m = BuildExportMesh(mesh, TExportNormals::Corner, true);
    ASSERT_EQ(m.TriangleCount(), 2);
    for (int t = 0; t < 2; ++t)
        for (int k = 0; k < 3; ++k) {
            const std::uint32_t v = m.Indices[std::size_t(3 * t + k)];
            const T3DVector p = mesh.FVertices->GetItem(3 * t + k);
            EXPECT_EQ(m.Positions[3 * v], float(p.X));
            EXPECT_EQ(m.Positions[3 * v + 1], float(p.Y));
            EXPECT_EQ(m.Positions[3 * v + 2], float(p.Z));
            EXPECT_FLOAT_EQ(m.Normals[3 * v + 2], float(mesh.FVertexNormals->GetItem(3 * t + k).Z));
            EXPECT_EQ(m.Colors[v], mesh.FColors->At(t)->C[k] | 0xFF000000u);
        }
    EXPECT_EQ(m.Min, (std::array<float, 3>{0, 0, 0}));
    EXPECT_EQ(m.Max, (std::array<float, 3>{1, 1, 0}));
}

TEST(ExportMesh, SmoothBuiltSurfaceHasAboutHalfAsManyVerticesAsTriangles)
{
    TGLMesh mesh;
    TMandelbulbParams p;
    p.Grid = 40;
    BuildMandelbulb(mesh, p, false);
    mesh.SetShadeMode(smSmooth); // as the window shows it at the start
    ASSERT_TRUE(ExportSmooth(mesh));
    const TExportMesh m = BuildExportMesh(mesh, TExportNormals::Corner, true);
    ASSERT_GT(m.TriangleCount(), 1000);
    EXPECT_EQ(m.TriangleCount() + m.LeftOut, mesh.TriangleCount());
    // Half as many on a closed smooth surface; corners at a crease sharper than the
    // smoothing's angle keep normals of their own, and a coarse grid has many.
    const double ratio = double(m.VertexCount()) / double(m.TriangleCount());
    EXPECT_GT(ratio, 0.45);
    EXPECT_LT(ratio, 0.7);
    // Positions alone: every corner of the surface is shared.
    const TExportMesh positions = BuildExportMesh(mesh, TExportNormals::None, false);
    EXPECT_NEAR(double(positions.VertexCount()) / double(positions.TriangleCount()), 0.5, 0.03);
}

TEST(ExportMesh, CountsPastUint32AreRefused)
{
    EXPECT_NO_THROW(CheckExportLimits(0));
    EXPECT_NO_THROW(CheckExportLimits(MaxExportIndices / 3));
    try {
        CheckExportLimits(MaxExportIndices / 3 + 1);
        FAIL() << "no error";
    } catch (const std::runtime_error &e) {
        EXPECT_NE(std::string(e.what()).find("too large"), std::string::npos) << e.what();
    }
}

TEST(ExportMesh, CancelStopsTheWelding)
{
    TGLMesh mesh;
    for (int i = 0; i < 500; ++i)
        mesh.AddTriangle({double(i), 0, 0}, {i + 1.0, 0, 0}, {double(i), 1, 0}, 0xFFFFFF);
    mesh.CalcNormals(true);
    EXPECT_THROW(BuildExportMesh(mesh, TExportNormals::Corner, true, {}, [] { return true; }),
                 EOperationCancelled);
}
