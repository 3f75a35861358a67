/*
 * Checks that a mesh's corners, vertex normals, colours and bounding box stay consistent while
 * triangles are added, appended, merged, copied, moved or cleared. A triangle owns three corners,
 * three vertex normals and one colour triple, so many tests compare those counts after an
 * operation. AddTriangle extends the arrays together, while AppendTriangles can leave the vertex
 * normals to a later CalcNormals. Other tests follow the culling grid, which Render builds and a
 * change of shading or a clear discards. Two tests run under a memory limit and report through an
 * exit code.
 */
#include "GLMesh.h"
#include "MemoryLimit.h"
#include "TestKit.h"

#include <cmath>

namespace {
TEST(Mesh, AddTriangleKeepsArraysInStepAndBoundsCurrent)
{
    TGLMesh m;
    EXPECT_EQ(m.FShadeMode, smFlat);
    EXPECT_EQ(m.GetColor(), 0xFFFFFFu);
    // A triangle without area is still stored and numbered. Its normal is zero, as there is no
    // direction to scale to unit length, and the box becomes its single point.
    EXPECT_EQ(m.AddTriangle({1, 2, 3}, {1, 2, 3}, {1, 2, 3}, clRed), 0); // degenerate
    EXPECT_EQ(m.FaceNormal(0), (T3DVector{0, 0, 0}));
    EXPECT_EQ(m.GetMin(), (T3DVector{1, 2, 3}));
    // The return value is the index of the new triangle.
    EXPECT_EQ(m.AddTriangle({0, 5, 0}, {2, 0, 0}, {0, 0, -1}, clLime), 1);
    EXPECT_EQ(m.TriangleCount(), 2);
    EXPECT_EQ(m.FVertexNormals->Count(), 6);
    EXPECT_EQ(m.FColors->Count(), 2);
    // The box is the union of both triangles: Z runs from -1 in the second to 3 in the first.
    EXPECT_EQ(m.GetMin(), (T3DVector{0, 0, -1}));
    EXPECT_EQ(m.GetMax(), (T3DVector{2, 5, 3}));
    // The first triangle's colour answers for the mesh, not the latest one, which is lime. An
    // empty mesh answered white above.
    EXPECT_EQ(m.GetColor(), clRed);
}

TEST(Mesh, AppendedTrianglesMatchAddTriangleAndTheirNormalsComeLater)
{
    const T3DVector corners[6] = {{0, 5, 0}, {2, 0, 0}, {0, 0, -1}, {1, 1, 1}, {3, 1, 1}, {1, 4, 2}};
    TGLMesh added, appended;
    for (int t = 0; t < 2; ++t)
        added.AddTriangle(corners[3 * t], corners[3 * t + 1], corners[3 * t + 2], clRed);
    // The last argument leaves the vertex normals out for now; corners, colours and the box are
    // complete at once.
    appended.AppendTriangles(corners, 2, clRed, false);
    EXPECT_EQ(appended.FVertexNormals->Count(), 0);
    EXPECT_EQ(appended.GetMin(), added.GetMin());
    EXPECT_EQ(appended.GetMax(), added.GetMax());
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(appended.FVertices->GetItem(i), added.FVertices->GetItem(i));
    EXPECT_EQ(appended.FColors->GetItem(1), added.FColors->GetItem(1));
    // Flat: the vertex normals catch up as zeros; smooth: each corner gets its own.
    TGLMesh flat;
    // Copied before appended gets its own normals, because this half needs a mesh that still has
    // none.
    flat.Assign(appended);
    flat.CalcNormals(false);
    ASSERT_EQ(flat.FVertexNormals->Count(), 6);
    EXPECT_EQ(flat.FVertexNormals->GetItem(5), (T3DVector{0, 0, 0}));
    appended.CalcNormals();
    added.CalcNormals();
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(appended.FVertexNormals->GetItem(i), added.FVertexNormals->GetItem(i));
}

TEST(Mesh, ClearResetsGeometryAndBoxButKeepsName)
{
    TGLMesh m;
    m.SetName("Fractal");
    // Each property set from here on differs from what a clear gives, so that the checks can tell
    // a reset from a value that was kept.
    m.SetShadeMode(smSmooth);
    m.AddTriangle({5, 5, 5}, {6, 5, 5}, {5, 6, 5}, clRed);
    m.Translate(1, 2, 3);
    m.SetUniformScale(3);
    m.FShininess = 50;
    m.Clear();
    EXPECT_EQ(m.TriangleCount(), 0);
    EXPECT_EQ(m.FVertexNormals->Count(), 0);
    EXPECT_EQ(m.GetMin(), (T3DVector{0, 0, 0}));
    EXPECT_EQ(m.GetMax(), (T3DVector{0, 0, 0}));
    EXPECT_EQ(m.FPosition, (T3DVector{0, 0, 0}));
    EXPECT_EQ(m.UniformScale(), 1);
    EXPECT_EQ(m.FShininess, 10);
    EXPECT_EQ(m.Name(), "Fractal");
    EXPECT_EQ(m.FShadeMode, smSmooth);
    // The first triangle after a clear sets the box to its own box.
    m.AddTriangle({-1, 2, 3}, {1, 2, 3}, {0, 4, 3}, clRed);
    // If the cleared box's (0,0,0) were counted in, the minimum would be (-1,0,0).
    EXPECT_EQ(m.GetMin(), (T3DVector{-1, 2, 3}));
    EXPECT_EQ(m.GetMax(), (T3DVector{1, 4, 3}));
}

TEST(Mesh, PolygonsAreFansAroundTheCentroid)
{
    TGLMesh m;
    T3DVector hex[6];
    // A circle of radius 1 around (10,0,0) in steps of 60 degrees, so the centroid is known.
    for (int k = 0; k < 6; ++k)
        hex[k] = {std::cos(k * M_PI / 3) + 10, std::sin(k * M_PI / 3), 0};
    m.AddHexagon(hex, clRed);
    ASSERT_EQ(m.TriangleCount(), 6);
    for (int t = 0; t < 6; ++t) {
        T3DTriangle tri;
        m.GetTriangle(t, tri);
        // The centre is a computed mean and needs a tolerance. The rim corners are passed through
        // unchanged and must match exactly.
        EXPECT_VEC_NEAR(tri[0], (T3DVector{10, 0, 0}), 1e-12);
        EXPECT_VEC_NEAR(tri[1], hex[t], 0);
        // The remainder closes the fan: triangle 5 ends at corner 0.
        EXPECT_VEC_NEAR(tri[2], hex[(t + 1) % 6], 0);
    }
    TGLMesh q;
    q.AddQuad({0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, clRed);
    T3DTriangle t0, t1;
    q.GetTriangle(0, t0);
    q.GetTriangle(1, t1);
    // The quad is cut along the diagonal from its second corner to its fourth, (1,0,0) to (0,1,0).
    EXPECT_EQ(t0[2], (T3DVector{0, 1, 0}));
    EXPECT_EQ(t1[0], (T3DVector{1, 0, 0}));
    EXPECT_EQ(q.FaceNormal(1), (T3DVector{0, 0, 1}));
}

TEST(Mesh, AssignCopiesGeometryAndMaterial)
{
    TGLMesh a;
    a.SetName("Source");
    a.AddTriangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, clRed);
    a.AddTriangle({0, 0, 1}, {1, 0, 1}, {0, 1, 1}, clLime);
    a.CalcNormals();
    a.FTransparency = 40;
    a.SetTwoSided(true);
    TGLMesh b;
    // The target starts with geometry of its own, so the checks show that Assign replaces it. Left
    // in the box, this triangle would keep the maximum at 9 instead of 1.
    b.AddTriangle({9, 9, 9}, {8, 9, 9}, {9, 8, 9}, clBlue);
    b.Assign(a);
    EXPECT_EQ(b.Name(), "Source");
    EXPECT_EQ(b.TriangleCount(), 2);
    EXPECT_EQ(b.FColors->GetColor(1), clLime);
    EXPECT_EQ(b.FVertexNormals->GetItem(5), a.FVertexNormals->GetItem(5));
    EXPECT_EQ(b.GetMax(), (T3DVector{1, 1, 1}));
    EXPECT_EQ(b.FTransparency, 40);
    EXPECT_TRUE(b.FTwoSided);
    EXPECT_FALSE(b.FOctTreeValid);
}

TEST(Mesh, MergeBringsTheOtherMeshIntoOwnCoordinates)
{
    TGLMesh a, b;
    a.AddTriangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, clRed);
    a.Translate(10, 0, 0);
    b.AddTriangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, clLime);
    b.CalcNormals();
    b.Translate(0, 5, 0);
    b.SetOrientationAngles(0, 90, 0); // turns +Z normals to +X
    // The path is b's coordinates, then the shared parent's, then a's, so a's own move by 10 is
    // taken off again.
    a.Merge(b);
    ASSERT_EQ(a.TriangleCount(), 2);
    T3DTriangle t;
    a.GetTriangle(1, t);
    // b's (1,0,0) turned by 90 about Y is (0,0,-1), moved to (0,5,-1) in the parent,
    // and (-10,5,-1) in a's coordinates.
    EXPECT_VEC_NEAR(t[1], (T3DVector{-10, 5, -1}), 1e-12);
    EXPECT_VEC_NEAR(a.FaceNormal(1), (T3DVector{1, 0, 0}), 1e-12);
    EXPECT_EQ(a.FVertexNormals->Count(), 6);
    EXPECT_EQ(a.FColors->GetColor(1), clLime);
    // The box joins a's triangle, from (0,0,0) to (1,1,0), with b's corners at (-10,5,0),
    // (-10,5,-1) and (-10,6,0).
    EXPECT_VEC_NEAR(a.GetMin(), (T3DVector{-10, 0, -1}), 1e-12);
    EXPECT_VEC_NEAR(a.GetMax(), (T3DVector{1, 6, 0}), 1e-12);

    TGLMesh flat;
    flat.AddTriangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, clRed);
    // A zero scale squashes Z, so there is no way back from the parent's coordinates into this
    // mesh's, and the merge has to refuse.
    flat.FScale = {1, 1, 0};
    EXPECT_THROW(flat.Merge(b), EInvertError);
}

TEST(Mesh, SetColorRecoloursEveryCorner)
{
    TGLMesh m;
    m.AddTriangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, clRed);
    // Three different corner colours, so that recolouring just one of them would show.
    m.SetTriangleColors(0, 1, 2, 3);
    m.SetColor(clBlue);
    EXPECT_EQ(m.FColors->GetItem(0), (TColorTriple{{clBlue, clBlue, clBlue}}));
}

TEST(Mesh, RenderWithoutAContextBuildsTheGridAndDrawsNothing)
{
    TGLMesh m;
    for (int i = 0; i < 20; ++i)
        m.AddTriangle({double(i), 0, 0}, {double(i) + 0.5, 0, 0}, {double(i), 0.5, 0}, clRed);
    for (TShadeMode mode : {smWire, smFlat, smSmooth}) {
        m.SetShadeMode(mode);
        m.FShowNormals = true;
        // Nothing can be drawn without a context, yet the grid and texture coordinates are
        // prepared.
        m.Render();
        EXPECT_TRUE(m.FOctTreeValid);
        EXPECT_TRUE(m.FTexCoordsValid);
    }
    // Changing the mode forces the grid to be rebuilt.
    m.SetShadeMode(smWire);
    // The loop ended in smSmooth with a valid grid, so this is a real change of mode.
    EXPECT_FALSE(m.FOctTreeValid);
}

TEST(MeshList, AddMeshNamesAndAssignCopies)
{
    TGLMeshList list;
    EXPECT_EQ(list.AddMesh()->Name(), "Mesh-0");
    list.Add(new TGLObject());
    TGLMesh *m = list.AddMesh();
    // The number is the position in the list. The plain object took position 1, so the second mesh
    // is 2.
    EXPECT_EQ(m->Name(), "Mesh-2");
    EXPECT_EQ(m->FOwner, &list);
    m->AddTriangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, clRed);
    TGLMeshList copy;
    copy.Assign(list);
    ASSERT_EQ(copy.Count(), 3);
    EXPECT_EQ(copy.Items(2)->TriangleCount(), 1);
    EXPECT_EQ(copy.Items(2)->Name(), "Mesh-2");
}
} // namespace

namespace {
TEST(Mesh, OperationsWithItself)
{
    TGLMesh m;
    m.AddTriangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, clRed);
    m.AddTriangle({0, 0, 1}, {1, 0, 1}, {0, 1, 1}, clLime);
    m.CalcNormals();
    // Clearing the target before copying would lose the source here, as both are the same mesh.
    m.Assign(m);
    EXPECT_EQ(m.TriangleCount(), 2);
    EXPECT_EQ(m.FColors->GetColor(1), clLime);
    // Merged with itself, a mesh holds its triangles twice, in the same place.
    m.Translate(3, 0, 0);
    // The arrays being read are the ones that grow, so the merge must stop at the 2 triangles it
    // began with.
    m.Merge(m);
    ASSERT_EQ(m.TriangleCount(), 4);
    for (int t = 0; t < 2; ++t) {
        T3DTriangle a, b;
        m.GetTriangle(t, a);
        m.GetTriangle(t + 2, b);
        // The way to the parent and back cancels the move by 3, apart from rounding.
        for (int k = 0; k < 3; ++k)
            EXPECT_VEC_NEAR(a[k], b[k], 1e-12);
        EXPECT_EQ(m.FColors->GetColor(t + 2), m.FColors->GetColor(t));
        EXPECT_VEC_NEAR(m.FaceNormal(t + 2), m.FaceNormal(t), 1e-12);
    }
    EXPECT_EQ(m.FVertexNormals->Count(), 12);
}

TEST(Mesh, AddingTrianglesUntilMemoryRunsOutKeepsTheArraysInStep)
{
    // Returns 0 when the allocation failed with every array whole, 1 when they are out
    // of step, 2 when memory never ran out.
    const int code = testkit::ExitCodeWithMemoryLimit(std::size_t(96) << 20, [] {
        TGLMesh m;
        try {
            // The corners alone would need 4,000,000 * 72 bytes = 288 MB at three doubles each,
            // far past the limit of 96 MB.
            for (int t = 0; t < 4000000; ++t)
                m.AddTriangle({double(t), 0, 0}, {double(t), 1, 0}, {double(t), 0, 1}, clRed);
        } catch (const std::bad_alloc &) {
            // Any of the arrays may be the one that could not grow. Those already extended for the
            // same triangle have to be back at its start, or the counts differ.
            const int T = m.TriangleCount();
            const bool inStep = m.FVertices->Count() == 3 * T && m.FVertexNormals->Count() == 3 * T &&
                                m.FColors->Count() == T;
            return inStep ? 0 : 1;
        }
        return 2;
    });
    EXPECT_EQ(code, 0);
}

// The culling grid is made for a mesh with triangles only: a file of many empty meshes
// costs little.
TEST(Mesh, EmptyMeshesMakeNoCullingGrid)
{
    TGLMesh empty, one;
    one.AddTriangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, clRed);
    for (TGLMesh *m : {&empty, &one}) {
        m->FShowNormals = true;
        m->Render();
    }
    EXPECT_EQ(empty.FOctTree, nullptr);
    ASSERT_NE(one.FOctTree, nullptr);
    EXPECT_EQ(one.FOctTree->Overflow().Count(), 1); // across the cells of its box
    one.Clear();
    EXPECT_EQ(one.FOctTree, nullptr);
    // 10,000 empty meshes, each drawn once, in a child whose memory may grow by 48 MB.
    const int code = testkit::ExitCodeWithMemoryLimit(std::size_t(48) << 20, [] {
        TGLMeshList list;
        // 48 MB over 10,000 meshes leaves about 5,000 bytes for each, drawing included.
        for (int i = 0; i < 10000; ++i)
            list.AddMesh()->Render();
        return list.Count() == 10000 ? 0 : 1;
    });
    EXPECT_EQ(code, 0);
}
} // namespace

namespace {
TEST(Mesh, TakeGeometryMovesTheArraysWithoutACopy)
{
    TGLMesh source, target;
    source.AddTriangle({0, 0, 0}, {2, 0, 0}, {0, 3, 0}, clRed);
    source.CalcNormals();
    target.AddTriangle({9, 9, 9}, {8, 9, 9}, {9, 8, 9}, clLime);
    target.SetName("Kept");
    target.SetShadeMode(smWire);
    target.Translate(1, 2, 3);
    target.FSpecular = {0, 0, 0, 1};
    // The address is noted before the move, to compare the block itself and not just its contents.
    const T3DVector *corners = source.FVertices->begin();
    target.TakeGeometry(source);
    EXPECT_EQ(target.FVertices->begin(), corners); // the same block, not a copy
    // Cleared first: name and shading stay, place and material start again.
    EXPECT_EQ(target.Name(), "Kept");
    EXPECT_EQ(target.ShadeMode(), smWire);
    EXPECT_EQ(target.FPosition, (T3DVector{0, 0, 0}));
    EXPECT_EQ(target.FSpecular.X, 0.5f);
    EXPECT_EQ(target.TriangleCount(), 1);
    EXPECT_EQ(target.FColors->GetColor(0), clRed);
    EXPECT_EQ(target.GetMax(), (T3DVector{2, 3, 0}));
    EXPECT_EQ(source.TriangleCount(), 0);
    EXPECT_EQ(source.FVertexNormals->Count(), 0);
    // Each mesh's corner events act on its own arrays.
    target.AddTriangle({0, 0, 5}, {1, 0, 5}, {0, 1, 5}, clRed);
    // The source must remain usable after giving its arrays away. Events still tied to the old
    // arrays would put these normals and this box into the other mesh.
    source.AddTriangle({0, 0, -1}, {1, 0, -1}, {0, 1, -1}, clRed);
    EXPECT_EQ(target.FVertexNormals->Count(), 6);
    EXPECT_EQ(target.GetMax().Z, 5);
    EXPECT_EQ(source.FVertexNormals->Count(), 3);
    EXPECT_EQ(source.GetMin().Z, -1);
}

TEST(Mesh, CopyGeometryLeavesTheSourceAsItIs)
{
    TGLMesh source, target;
    source.AddTriangle({0, 0, 0}, {2, 0, 0}, {0, 3, 0}, clRed);
    source.CalcNormals();
    target.SetName("Kept");
    target.CopyGeometry(source);
    EXPECT_EQ(target.Name(), "Kept");
    ASSERT_EQ(target.TriangleCount(), 1);
    // Different blocks, so a later change to one mesh cannot reach the other.
    EXPECT_NE(target.FVertices->begin(), source.FVertices->begin());
    EXPECT_EQ(target.FVertexNormals->GetItem(2), source.FVertexNormals->GetItem(2));
    EXPECT_EQ(target.GetMax(), (T3DVector{2, 3, 0}));
    EXPECT_EQ(source.TriangleCount(), 1);
    // The copy's corner events act on its own arrays.
    target.AddTriangle({0, 0, 5}, {1, 0, 5}, {0, 1, 5}, clRed);
    EXPECT_EQ(target.FVertexNormals->Count(), 6);
    EXPECT_EQ(source.FVertexNormals->Count(), 3);
}
} // namespace
