// The export mesh: welding, triangles left out, colours and the limits of uint32.
#include "ExportMesh.h"
#include "FractalStreams.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {
// One mesh and what its export should hold. LeftOut counts triangles dropped for having no area,
// and Coloured tells whether a colour list is expected at all.
struct TWeldCase {
    const char *Name;
    std::function<void(TGLMesh &)> Make;
    TExportNormals Normals;
    std::int64_t Vertices, Triangles, LeftOut;
    bool Coloured;
};

// One colour throughout. Its two triangles have 6 corners at 4 positions.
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
        {"a different colour at a shared corner: one vertex by position",
         [](TGLMesh &M) {
             Quad(M);
             M.CalcNormals(true);
             // Recolours triangle 1's first corner, (1,0,0), which triangle 0 also uses. Joining
             // by position ignores the difference, so 4 vertices remain.
             M.SetTriangleColors(1, 0x00FF00, 0x336699, 0x336699);
         },
         TExportNormals::Corner, 4, 2, 0, true},
        {"... and two vertices split by colour",
         [](TGLMesh &M) {
             Quad(M);
             M.CalcNormals(true);
             // (1,0,0) now carries two colours and becomes two vertices: 4 + 1 = 5.
             M.SetTriangleColors(1, 0x00FF00, 0x336699, 0x336699);
         },
         TExportNormals::Split, 5, 2, 0, true},
        {"a folded pair drawn flat: one vertex per position",
         [](TGLMesh &M) {
             M.AddTriangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 0xFFFFFF);
             M.AddTriangle({1, 0, 0}, {0, 1, 0}, {1, 1, 1}, 0xFFFFFF);
             M.CalcNormals(false);
             M.SetShadeMode(smFlat);
         },
         TExportNormals::Corner, 4, 2, 0, false},
        {"... and split: face normals part the shared edge",
         [](TGLMesh &M) {
             // The faces meet at the edge from (1,0,0) to (0,1,0) with different normals. Each end
             // of it becomes two vertices, and the two free corners make 2 * 2 + 2 = 6.
             M.AddTriangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 0xFFFFFF);
             M.AddTriangle({1, 0, 0}, {0, 1, 0}, {1, 1, 1}, 0xFFFFFF);
             M.CalcNormals(false);
             M.SetShadeMode(smFlat);
         },
         TExportNormals::Split, 6, 2, 0, false},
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
             // The one triangle with area, and so the only one exported.
             M.AddTriangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 0xFFFFFF);
             M.AddTriangle({2, 0, 0}, {2, 0, 0}, {3, 1, 0}, 0xFFFFFF);
             // The two X values differ as doubles, but floats near 5 are about 5e-7 apart, so both
             // round to 5. The test for area has to look at the rounded positions that are
             // written.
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
        // Colours were asked for in each case, but a mesh of a single colour gets no list.
        EXPECT_EQ(m.Colors.empty(), !c.Coloured);
        // Normals, like positions, are three floats to a vertex, so the two lists have equal
        // length.
        EXPECT_EQ(m.Normals.size(), c.Normals != TExportNormals::None ? m.Positions.size() : 0u);
        for (std::uint32_t i : m.Indices)
            EXPECT_LT(std::int64_t(i), m.VertexCount());
        // ExportLeavesOut judges one triangle by itself. It must agree with what the build
        // skipped, or a count made with it would not match the exported mesh.
        std::int64_t counted = 0;
        for (int t = 0; t < mesh.TriangleCount(); ++t)
            counted += ExportLeavesOut(mesh, t) ? 1 : 0;
        EXPECT_EQ(counted, c.LeftOut);
    }
}

// A position's vertex: the colour of its first corner, the unit sum of its distinct
// corner normals. Drawn flat (corner normals are face normals), z up:
//
//        2 (0,1,0)            A = 0 1 2, face normal +z
//        | \                  B = 1 2 3, folded up out of the plane (3 at (1,1,1))
//        |  A \               C = 1 4 5, in A's plane: +z again, met a second time at 1
//        0-----1-----5
//              | C /
//              4 (1,-1,0)
TEST(ExportMesh, APositionTakesItsFirstColourAndTheSumOfItsDistinctNormals)
{
    TGLMesh mesh;
    mesh.AddTriangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 0xFFFFFF);
    mesh.AddTriangle({1, 0, 0}, {0, 1, 0}, {1, 1, 1}, 0xFFFFFF);
    mesh.AddTriangle({1, 0, 0}, {1, -1, 0}, {2, 0, 0}, 0xFFFFFF);
    mesh.CalcNormals(false);
    mesh.SetShadeMode(smFlat);
    // All nine corner colours differ, so each vertex below shows which corner its colour came
    // from.
    mesh.SetTriangleColors(0, 0x0000FF, 0x00FF00, 0xFF0000);
    mesh.SetTriangleColors(1, 0x111111, 0x222222, 0x333333);
    mesh.SetTriangleColors(2, 0x444444, 0x555555, 0x666666);
    const TExportMesh m = BuildExportMesh(mesh, TExportNormals::Corner, true);
    ASSERT_EQ(m.VertexCount(), 6);
    // Vertices are numbered as they are first met: A brings 0, 1 and 2, B adds 3, and C reuses 1
    // before adding 4 and 5.
    EXPECT_EQ(m.Indices, (std::vector<std::uint32_t>{0, 1, 2, 1, 2, 3, 1, 4, 5}));
    // Vertices 1 and 2 keep A's colours although B and C come back to them. Vertex 3 is first met
    // as B's third corner, hence 0x333333. The top byte is set to 0xFF.
    EXPECT_EQ(m.Colors, (std::vector<std::uint32_t>{0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFF333333,
                                                    0xFF555555, 0xFF666666}));
    const std::array<float, 3> up{0, 0, 1};
    // B's normal is (1,1,-1) scaled to unit length, about (0.577, 0.577, -0.577).
    const std::array<float, 3> b = ExportUnitNormal(mesh.FaceNormal(1), mesh.FaceNormal(1));
    const auto normal = [&](int V) {
        return std::array<float, 3>{m.Normals[3 * std::size_t(V)], m.Normals[3 * std::size_t(V) + 1],
                                    m.Normals[3 * std::size_t(V) + 2]};
    };
    // +z counts once at 1 though two corners there have it.
    const std::array<float, 3> sum =
        ExportUnitNormal({up[0] + double(b[0]), up[1] + double(b[1]), up[2] + double(b[2])}, {});
    EXPECT_EQ(normal(0), up);
    EXPECT_EQ(normal(1), sum);
    EXPECT_EQ(normal(2), sum);
    EXPECT_EQ(normal(3), b);
    EXPECT_EQ(normal(4), up);
    // The box covers the vertices of each triangle: Y = -1 comes from C, Z = 1 from B.
    EXPECT_EQ(m.Min, (std::array<float, 3>{0, -1, 0}));
    EXPECT_EQ(m.Max, (std::array<float, 3>{2, 1, 1}));

    // Two sheets back to back: the normals cancel, and the first is kept.
    TGLMesh sheets;
    sheets.AddTriangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 0xFFFFFF);
    // The same three corners in the opposite order, so this face points to -z. The sum is zero and
    // has no direction, which is why the first normal has to stand in.
    sheets.AddTriangle({0, 0, 0}, {0, 1, 0}, {1, 0, 0}, 0xFFFFFF);
    sheets.CalcNormals(false);
    sheets.SetShadeMode(smFlat);
    const TExportMesh s = BuildExportMesh(sheets, TExportNormals::Corner, false);
    EXPECT_EQ(s.Normals, (std::vector<float>{0, 0, 1, 0, 0, 1, 0, 0, 1}));

    // Split vertices keep each corner's own normal and colour.
    const TExportMesh split = BuildExportMesh(mesh, TExportNormals::Split, true);
    // A and C agree in position and normal at vertex 1 but not in colour, so none of the 9 corners
    // can be shared.
    ASSERT_EQ(split.VertexCount(), 9);
    for (int t = 0; t < 3; ++t)
        for (int k = 0; k < 3; ++k) {
            const std::uint32_t v = split.Indices[std::size_t(3 * t + k)];
            EXPECT_EQ(split.Colors[v], mesh.FColors->At(t)->C[k] | 0xFF000000u);
            const std::array<float, 3> n = ExportUnitNormal(mesh.FaceNormal(t), mesh.FaceNormal(t));
            EXPECT_EQ(split.Normals[3 * v + 2], n[2]);
        }
}

// Names as files carry them: control characters and bytes of no UTF-8 character as
// '_', at most 64 bytes ending on a character's end, the fractal's name for none.
TEST(ExportMesh, ObjectNamesAreSafeInEveryFormat)
{
    // One '_' stands for each byte replaced, not for each character: the two bytes of an encoded
    // C1 control give two, a surrogate's three bytes give three. A lead byte followed by a space
    // is replaced alone, and the space stays.
    const struct {
        const char *Name, *Expected;
    } cases[] = {
        {"", "Mandelbrot"},
        {"Mandelbox", "Mandelbox"},
        {"two\nlines\tand\x7F", "two_lines_and_"},
        {"W\xC3\xBCrfel", "W\xC3\xBCrfel"},
        {"bad \xC3 byte \xFF", "bad _ byte _"},
        {"overlong \xC0\xAF, C1 \xC2\x85, surrogate \xED\xA0\x80", "overlong __, C1 __, surrogate ___"},
        {"quote\" <tag> &", "quote\" <tag> &"}};
    for (const auto &c : cases)
        EXPECT_EQ(ExportObjectName(c.Name), c.Expected) << c.Name;
    // 63 + 2 = 65 bytes. A cut at 64 would fall inside the last character, so both of its bytes go
    // and 63 remain.
    const std::string longName = std::string(63, 'a') + "\xC3\xBC";
    EXPECT_EQ(ExportObjectName(longName), std::string(63, 'a'));
    EXPECT_EQ(ExportObjectName(std::string(100, 'b')).size(), 64u);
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
    // A ratio says something only on a mesh of some size, and this also rules out a division by
    // zero below.
    ASSERT_GT(m.TriangleCount(), 1000);
    // Each triangle is either exported or counted as left out.
    EXPECT_EQ(m.TriangleCount() + m.LeftOut, mesh.TriangleCount());
    // Half as many on a closed smooth surface; corners at a crease sharper than the
    // smoothing's angle keep normals of their own, and a coarse grid has many.
    const double ratio = double(m.VertexCount()) / double(m.TriangleCount());
    EXPECT_GT(ratio, 0.45);
    EXPECT_LT(ratio, 0.7);
    // Positions alone: every corner of the surface is shared.
    const TExportMesh positions = BuildExportMesh(mesh, TExportNormals::None, false);
    // On a closed surface each triangle has three edges shared by two, so E = 3T/2. By Euler's
    // formula V - E + T is a small constant, which makes V about T/2.
    EXPECT_NEAR(double(positions.VertexCount()) / double(positions.TriangleCount()), 0.5, 0.03);
}

TEST(ExportMesh, CountsPastUint32AreRefused)
{
    EXPECT_NO_THROW(CheckExportLimits(0));
    // Three indices to a triangle, so this is the largest count that still fits, and it is
    // accepted. One more is refused below.
    EXPECT_NO_THROW(CheckExportLimits(MaxExportIndices / 3));
    // Caught by hand because the message is checked too, not just the type.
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
    // Each triangle has an area and shares a corner with the next, so there is real welding to
    // interrupt.
    for (int i = 0; i < 500; ++i)
        mesh.AddTriangle({double(i), 0, 0}, {i + 1.0, 0, 0}, {double(i), 1, 0}, 0xFFFFFF);
    mesh.CalcNormals(true);
    // The callback asks to stop whenever it is called. The build ends with the exception, so the
    // caller never receives a half-welded mesh.
    EXPECT_THROW(BuildExportMesh(mesh, TExportNormals::Corner, true, {}, [] { return true; }),
                 EOperationCancelled);
}
