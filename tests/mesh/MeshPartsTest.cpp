// The connected parts of a mesh and the parts it keeps, on small shapes whose parts
// are known.
#include "MeshParts.h"

#include "GLMesh.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {
// A closed tetrahedron (4 triangles) with its corner at Origin and edges of length Size.
void AddTetrahedron(TGLMesh &M, const T3DVector &Origin, double Size, TColor Color = 1)
{
    // The corners are worked out once and reused, so faces that meet at a corner hold exactly the
    // same doubles. Parts are joined by that equality: corners 1e-12 apart stay separate. Each
    // face is wound to point outwards.
    const T3DVector o = Origin, x = VectorAdd(o, {Size, 0, 0}), y = VectorAdd(o, {0, Size, 0}),
                    z = VectorAdd(o, {0, 0, Size});
    M.AddTriangle(o, y, x, Color);
    M.AddTriangle(o, x, z, Color);
    M.AddTriangle(o, z, y, Color);
    M.AddTriangle(x, y, z, Color);
}

// A cube's 12 triangles from Lo to Lo + Size.
void AddCube(TGLMesh &M, const T3DVector &Lo, double Size, TColor Color = 2)
{
    // Bits 0, 1 and 2 of i pick the far side in X, Y and Z: corner 5 is binary 101, so Lo + (Size,
    // 0, Size).
    const auto p = [&](int i) {
        return VectorAdd(Lo, {(i & 1) * Size, ((i >> 1) & 1) * Size, ((i >> 2) & 1) * Size});
    };
    // The corner numbers run counterclockwise around each face as seen from outside. The loop
    // below cuts a face along the diagonal from its first corner to its third.
    const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                             {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto &q : quads) {
        M.AddTriangle(p(q[0]), p(q[1]), p(q[2]), Color);
        M.AddTriangle(p(q[0]), p(q[2]), p(q[3]), Color);
    }
}

TEST(MeshParts, PartsAreFoundAndKeptAsAsked)
{
    // Parts is the count before anything is dropped, Dropped counts parts, and Triangles is what
    // remains. Keep is {true, 0} for the largest part alone, or {false, n} for the parts of at
    // least n triangles.
    struct {
        const char *Name;
        std::function<void(TGLMesh &)> Make;
        int Parts;
        TKeepParts Keep;
        int Dropped, Triangles;
    } cases[] = {
        {"empty mesh", [](TGLMesh &) {}, 0, {true, 0}, 0, 0},
        {"one triangle",
         [](TGLMesh &M) {
             M.AddTriangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 1);
         },
         1,
         {true, 0},
         0,
         1},
        {"two triangles joined at one corner only",
         [](TGLMesh &M) {
             M.AddTriangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 1);
             // (1,0,0) is the one shared corner. The minimum of 2 shows the join as well: two
             // parts of one triangle each would both be dropped.
             M.AddTriangle({1, 0, 0}, {2, 0, 0}, {2, 1, 0}, 1);
         },
         1,
         {false, 2},
         0,
         2},
        {"corners 1e-12 apart are not joined",
         [](TGLMesh &M) {
             M.AddTriangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 1);
             M.AddTriangle({1 + 1e-12, 0, 0}, {2, 0, 0}, {2, 1, 0}, 1);
         },
         2,
         {false, 0},
         0,
         2},
        {"cube, tetrahedron and a crumb: the largest",
         [](TGLMesh &M) {
             AddTetrahedron(M, {5, 0, 0}, 1);
             M.AddTriangle({9, 9, 9}, {9.5, 9, 9}, {9, 9.5, 9}, 3);
             // The part to keep is added last, behind 4 + 1 other triangles, so its 12 have to
             // take the places of those dropped before them.
             AddCube(M, {0, 0, 0}, 1);
         },
         3,
         {true, 0},
         2,
         12},
        {"cube, tetrahedron and a crumb: at least 4",
         [](TGLMesh &M) {
             // The tetrahedron has exactly 4 triangles and stays, so the minimum is inclusive: 12
             // + 4 = 16 remain and the single triangle goes.
             AddTetrahedron(M, {5, 0, 0}, 1);
             M.AddTriangle({9, 9, 9}, {9.5, 9, 9}, {9, 9.5, 9}, 3);
             AddCube(M, {0, 0, 0}, 1);
         },
         3,
         {false, 4},
         1,
         16},
        {"an inner shell inside a cube",
         [](TGLMesh &M) {
             // Its corners reach from 0.2 to 0.7 inside the unit cube. Lying inside another part
             // joins nothing; a shared corner is needed.
             AddTetrahedron(M, {0.2, 0.2, 0.2}, 0.5);
             AddCube(M, {0, 0, 0}, 1);
         },
         2,
         {true, 0},
         1,
         12},
        {"two equal parts: the first is the largest",
         [](TGLMesh &M) {
             // A tie for the largest keeps one part, not both: 4 of the 8 triangles remain.
             AddTetrahedron(M, {0, 0, 0}, 1, 7);
             AddTetrahedron(M, {3, 0, 0}, 1, 8);
         },
         2,
         {true, 0},
         1,
         4},
        {"two shells joined at a corner are one part",
         [](TGLMesh &M) {
             AddCube(M, {0, 0, 0}, 1);
             // Its lowest corner (1,1,1) is the first cube's highest, and that single point joins
             // all 24 triangles.
             AddCube(M, {1, 1, 1}, 1);
         },
         1,
         {true, 0},
         0,
         24},
        {"at least more than any part drops them all",
         [](TGLMesh &M) {
             // The cube is the largest part with 12 triangles, one short of 13. The result is an
             // empty mesh, which the last check below counts as 0 parts.
             AddCube(M, {0, 0, 0}, 1);
             AddTetrahedron(M, {3, 0, 0}, 1);
         },
         2,
         {false, 13},
         2,
         0},
        {"0 keeps every part",
         [](TGLMesh &M) {
             AddCube(M, {0, 0, 0}, 1);
             AddTetrahedron(M, {3, 0, 0}, 1);
         },
         2,
         {false, 0},
         0,
         16},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TGLMesh mesh;
        c.Make(mesh);
        // Counted before KeepParts, which changes the mesh in place.
        EXPECT_EQ(CountParts(mesh).Parts, c.Parts);
        const TPartsResult r = KeepParts(mesh, c.Keep);
        EXPECT_EQ(r.Parts, c.Parts);
        EXPECT_EQ(r.Dropped, c.Dropped);
        EXPECT_EQ(r.Triangles, c.Triangles);
        EXPECT_EQ(mesh.TriangleCount(), c.Triangles);
        EXPECT_EQ(mesh.FColors->Count(), c.Triangles);
        EXPECT_EQ(mesh.FVertexNormals->Count(), 3 * c.Triangles);
        // What remains is whole: its parts are all kept.
        EXPECT_EQ(CountParts(mesh).Parts, r.Kept());
    }
}

TEST(MeshParts, KeptTrianglesTakeTheirCornersNormalsColoursAndBounds)
{
    TGLMesh mesh;
    // The tetrahedron takes triangles 0 to 3, so the cube's triangle 0 is triangle 4 here. That is
    // why the corner colours below go to 4 in one mesh and 0 in the other.
    AddTetrahedron(mesh, {5, 0, 0}, 1, 11);
    AddCube(mesh, {0, 0, 0}, 2, 22);
    mesh.CalcNormals();
    TGLMesh cube;
    AddCube(cube, {0, 0, 0}, 2, 22);
    cube.CalcNormals();
    mesh.SetTriangleColors(4, 1, 2, 3);
    cube.SetTriangleColors(0, 1, 2, 3);
    const TPartsResult r = KeepParts(mesh, {true, 0});
    EXPECT_EQ(DescribeParts(r), "1 dropped, 1 kept, 12 triangles");
    ASSERT_EQ(mesh.TriangleCount(), cube.TriangleCount());
    for (int i = 0; i < 3 * cube.TriangleCount(); ++i) {
        EXPECT_EQ(mesh.FVertices->GetItem(i), cube.FVertices->GetItem(i));
        EXPECT_EQ(mesh.FVertexNormals->GetItem(i), cube.FVertexNormals->GetItem(i));
    }
    for (int t = 0; t < cube.TriangleCount(); ++t) {
        EXPECT_EQ(mesh.FaceNormal(t), cube.FaceNormal(t));
        EXPECT_EQ(mesh.FColors->GetItem(t).C[1], cube.FColors->GetItem(t).C[1]);
    }
    // The box has to shrink with the geometry: the dropped tetrahedron reached X = 6.
    EXPECT_EQ(mesh.GetMin(), (T3DVector{0, 0, 0}));
    EXPECT_EQ(mesh.GetMax(), (T3DVector{2, 2, 2}));
    EXPECT_FALSE(mesh.FOctTreeValid);
    // A mesh whose vertex normals are still to come keeps none.
    TGLMesh bare;
    const T3DVector corners[6] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 0, 0}, {6, 0, 0}, {5, 1, 0}};
    // The two triangles share no corner, so they are two parts of one triangle, and a minimum of 2
    // drops both. The box then goes back to zeros.
    bare.AppendTriangles(corners, 2, 1, false);
    EXPECT_EQ(KeepParts(bare, {false, 2}).Triangles, 0);
    EXPECT_EQ(bare.FVertexNormals->Count(), 0);
    EXPECT_EQ(bare.GetMax(), (T3DVector{0, 0, 0}));
    // The mesh has 12 triangles by now, and a list of 3 flags does not match it.
    EXPECT_THROW(mesh.KeepTriangles(std::vector<std::uint8_t>(3, 1)), std::invalid_argument);
}

// More corners than one sorted run holds: the runs merged find the same parts.
TEST(MeshParts, ManyPartsAcrossTheSortedRuns)
{
    TGLMesh mesh;
    const int side = 30; // 27,000 tetrahedra, 324,000 corners
    // Steps of 3 between tetrahedra of size 1 keep them apart, and the whole-number coordinates
    // are exact in a double, so corners worked out in different ways still compare equal.
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j)
            for (int k = 0; k < side; ++k)
                AddTetrahedron(mesh, {3.0 * k, 3.0 * j, 3.0 * i}, 1);
    // The last tetrahedron of each row gets a fifth triangle at one of its corners.
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j)
            mesh.AddTriangle({3.0 * (side - 1) + 1, 3.0 * j, 3.0 * i}, {3.0 * side, 3.0 * j, 3.0 * i},
                             {3.0 * side, 3.0 * j + 1, 3.0 * i}, 3);
    // Each extra triangle hangs on an existing corner, so it adds no part.
    const int parts = side * side * side;
    EXPECT_EQ(CountParts(mesh).Parts, parts);
    // Just the 30 * 30 = 900 parts with the extra triangle reach 5, which leaves 4,500 of the
    // 108,900 triangles.
    const TPartsResult r = KeepParts(mesh, {false, 5});
    EXPECT_EQ(r.Parts, parts);
    EXPECT_EQ(r.Kept(), side * side);
    EXPECT_EQ(r.Triangles, 5 * side * side);
}

TEST(MeshParts, ACancelledKeepLeavesTheMeshAsItWas)
{
    TGLMesh mesh;
    AddCube(mesh, {0, 0, 0}, 1);
    AddTetrahedron(mesh, {3, 0, 0}, 1);
    // The callback asks to stop at its first call. Without it the tetrahedron would be dropped, so
    // the 16 triangles below show that nothing was removed before the exception.
    EXPECT_THROW(KeepParts(mesh, {true, 0}, [] { return true; }), EOperationCancelled);
    EXPECT_EQ(mesh.TriangleCount(), 16);
}
} // namespace
