#include "GLMesh.h"
#include "TestKit.h"

#include <cmath>

namespace {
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
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, int>>{{"Setting Face Normals", 0},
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
    EXPECT_EQ(faces, 91);    // every 11th of 1000
    EXPECT_EQ(vertices, 97); // every 31st of 3000
    EXPECT_EQ(seen.back(), (std::pair<std::string, int>{"Done", 100}));
}

TEST(MeshNormals, FlatRunLeavesVertexNormals)
{
    TGLMesh m;
    AddHinge(m, 60);
    m.CalcNormals(false);
    EXPECT_EQ(m.FVertexNormals->Count(), 6);
    EXPECT_EQ(m.FVertexNormals->GetItem(0), (T3DVector{0, 0, 0}));
    EXPECT_VEC_NEAR(m.FFaceNormals->GetItem(1), (T3DVector{0, std::sin(M_PI / 3), 0.5}), 1e-12);
}
} // namespace
