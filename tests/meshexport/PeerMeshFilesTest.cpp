// Meshes written by other programs (tests/data/meshes, see its README) read with the
// triangles those programs wrote, in the places they wrote them.
#include "MeshImport.h"
#include "TestKit.h"

#include <gtest/gtest.h>

namespace {
struct TBounds {
    T3DVector Min{1e30, 1e30, 1e30}, Max{-1e30, -1e30, -1e30};
};
TBounds BoundsOf(const TGLMesh &Mesh)
{
    TBounds b;
    for (int t = 0; t < Mesh.TriangleCount(); ++t) {
        T3DTriangle tri;
        Mesh.GetTriangle(t, tri);
        for (const T3DVector &p : tri) {
            b.Min = T3DVector(std::min(b.Min.X, p.X), std::min(b.Min.Y, p.Y), std::min(b.Min.Z, p.Z));
            b.Max = T3DVector(std::max(b.Max.X, p.X), std::max(b.Max.Y, p.Y), std::max(b.Max.Z, p.Z));
        }
    }
    return b;
}
// Positive for closed shapes whose triangles face outwards.
double SignedVolume(const TGLMesh &Mesh)
{
    double v = 0;
    for (int t = 0; t < Mesh.TriangleCount(); ++t) {
        T3DTriangle tri;
        Mesh.GetTriangle(t, tri);
        v += VectorDot(tri[0], VectorCross(tri[1], tri[2])) / 6;
    }
    return v;
}
} // namespace

TEST(PeerMeshFiles, EachProgramsFileGivesTheSceneItWrote)
{
    TGLMesh reference;
    ReadMeshFile(testkit::DataPath("meshes/blender.stl"), reference);
    ASSERT_EQ(reference.TriangleCount(), 132);
    const TBounds expected = BoundsOf(reference);
    // The sphere reaches from -0.5 to 1.5 in x; the turned cube's corner is the top.
    EXPECT_NEAR(expected.Min.X, -0.5, 1e-6);
    EXPECT_GT(expected.Max.Z, 2.5);
    EXPECT_GT(SignedVolume(reference), 4.5); // a sphere of 12 x 6 facets and the cube
    const struct {
        const char *File;
        bool Placed; // where Blender made it (the slicer moves it onto its bed)
    } cases[] = {{"blender.gltf", true}, {"blender.glb", true}, {"blender.obj", true}, {"blender.ply", true},
                 {"assimp.3mf", true},   {"assimp.glb", true},  {"prusa.3mf", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.File);
        for (int time = 0; time < 2; ++time) {
            TGLMesh mesh;
            ReadMeshFile(testkit::DataPath(std::string("meshes/") + c.File), mesh);
            ASSERT_EQ(mesh.TriangleCount(), 132);
            const TBounds got = BoundsOf(mesh);
            EXPECT_VEC_NEAR(VectorSubtract(got.Max, got.Min), VectorSubtract(expected.Max, expected.Min),
                            1e-4);
            if (c.Placed) {
                EXPECT_VEC_NEAR(got.Min, expected.Min, 1e-4);
            }
            // The triangles face outwards: the enclosed volume is the reference's.
            EXPECT_NEAR(SignedVolume(mesh), SignedVolume(reference), 1e-4);
        }
    }
}
