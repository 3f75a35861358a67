// Cross-checks with an independent X reader and writer (assimp's command-line tool):
// what we write it reads with the same counts and extent, and what it writes we read
// with the right geometry.
#include "GLXFileReader.h"
#include "GLXFileWriter.h"
#include "TestKit.h"
#include "XFileTestKit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>

namespace {
std::string AssimpPath()
{
    for (const char *dir : {"/usr/bin", "/usr/local/bin"}) {
        const std::string p = std::string(dir) + "/assimp";
        if (::access(p.c_str(), X_OK) == 0)
            return p;
    }
    return "";
}

// Runs assimp with the arguments (paths of our own temporary folder); returns its
// output and sets Status to its exit status.
std::string RunAssimp(const std::string &Args, int &Status)
{
    const std::string command = AssimpPath() + " " + Args + " 2>&1";
    std::FILE *p = ::popen(command.c_str(), "r");
    if (!p) {
        Status = -1;
        return "";
    }
    std::string out;
    std::array<char, 4096> buf;
    std::size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0)
        out.append(buf.data(), n);
    Status = ::pclose(p);
    return out;
}

std::string ShellQuoted(const std::string &Path)
{
    return "'" + Path + "'";
}

// A bumpy strip of triangles sharing corners, coloured in bands, plus a lone triangle.
void MakeScene(TGLMeshList &Scene)
{
    TGLMesh *strip = Scene.AddMesh();
    strip->SetName("Mandelbrot");
    const auto at = [](int i, int j) { return T3DVector{i * 0.5, j * 0.25, 0.1 * std::sin(i + 2.0 * j)}; };
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 3; ++j) {
            const TColor c = (i % 3 == 0) ? clRed : (i % 3 == 1 ? clLime : clBlue);
            strip->AddTriangle(at(i, j), at(i + 1, j), at(i + 1, j + 1), c);
            strip->AddTriangle(at(i, j), at(i + 1, j + 1), at(i, j + 1), c);
        }
    strip->CalcNormals(true);
    xtest::AddUnitTriangle(Scene, clBlue)->SetName("GridMesh");
}

using TTriangleKey = std::array<long long, 9>;

std::vector<TTriangleKey> Triangles(const TGLMeshList &L)
{
    std::vector<TTriangleKey> all;
    for (int m = 0; m < L.Count(); ++m)
        for (int t = 0; t < L.Items(m)->TriangleCount(); ++t) {
            std::array<std::array<long long, 3>, 3> c;
            for (int k = 0; k < 3; ++k) {
                const T3DVector v = L.Items(m)->FVertices->GetItem(3 * t + k);
                c[std::size_t(k)] = {std::llround(v.X * 1e5), std::llround(v.Y * 1e5),
                                     std::llround(v.Z * 1e5)};
            }
            std::rotate(c.begin(), std::min_element(c.begin(), c.end()), c.end());
            TTriangleKey key;
            for (int k = 0; k < 9; ++k)
                key[std::size_t(k)] = c[std::size_t(k / 3)][std::size_t(k % 3)];
            all.push_back(key);
        }
    std::sort(all.begin(), all.end());
    return all;
}

class XFilePeer : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // A missing peer is a failure: the check it makes would silently not happen.
        ASSERT_FALSE(AssimpPath().empty())
            << "the assimp command is not installed (Debian package assimp-utils)";
        Dir = testkit::TempDir();
    }
    std::string Dir;
};

TEST_F(XFilePeer, AssimpReadsWhatWeWriteWithTheSameCounts)
{
    TGLMeshList scene;
    MakeScene(scene);
    const std::string file = Dir + "/peer-scene.x";
    SaveXFile(file, scene);

    int status = 0;
    // A raw import: no joining of corners, no merging of meshes. The peer splits a
    // mesh into one part per material, so the totals are compared.
    const std::string info = RunAssimp("info " + ShellQuoted(file) + " -r", status);
    ASSERT_EQ(status, 0) << info;
    std::smatch vertices, faces;
    ASSERT_TRUE(std::regex_search(info, vertices, std::regex(R"(\nVertices:\s+(\d+))"))) << info;
    ASSERT_TRUE(std::regex_search(info, faces, std::regex(R"(\nFaces:\s+(\d+))"))) << info;
    EXPECT_EQ(std::stoi(vertices[1]),
              scene.Items(0)->FVertices->Count() + scene.Items(1)->FVertices->Count());
    EXPECT_EQ(std::stoi(faces[1]), scene.Items(0)->TriangleCount() + scene.Items(1)->TriangleCount());

    // Exported to another format, the corners come out where we put them (the peer
    // undoes the Z mirroring as we do).
    const std::string obj = Dir + "/peer-scene.obj";
    const std::string out = RunAssimp("export " + ShellQuoted(file) + " " + ShellQuoted(obj), status);
    ASSERT_EQ(status, 0) << out;
    std::ifstream in(obj);
    std::string line;
    int objFaces = 0;
    T3DVector lo{1e9, 1e9, 1e9}, hi{-1e9, -1e9, -1e9};
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string tag;
        s >> tag;
        if (tag == "f")
            ++objFaces;
        else if (tag == "v") {
            T3DVector v;
            s >> v.X >> v.Y >> v.Z;
            lo = VectorMin(lo, v);
            hi = VectorMax(hi, v);
        }
    }
    EXPECT_EQ(objFaces, scene.Items(0)->TriangleCount() + scene.Items(1)->TriangleCount());
    T3DVector wlo = VectorMin(scene.Items(0)->GetMin(), scene.Items(1)->GetMin());
    T3DVector whi = VectorMax(scene.Items(0)->GetMax(), scene.Items(1)->GetMax());
    EXPECT_VEC_NEAR(lo, wlo, 1e-5);
    EXPECT_VEC_NEAR(hi, whi, 1e-5);
}

TEST_F(XFilePeer, WhatAssimpRewritesFromOurFileLoadsBack)
{
    TGLMeshList scene;
    MakeScene(scene);
    const std::string ours = Dir + "/ours.x", theirs = Dir + "/theirs.x";
    SaveXFile(ours, scene);
    int status = 0;
    const std::string out = RunAssimp("export " + ShellQuoted(ours) + " " + ShellQuoted(theirs), status);
    ASSERT_EQ(status, 0) << out;
    TGLMeshList back;
    LoadXFile(theirs, back, {}, false);
    // The peer regroups triangles by material, so the triangles are compared as sets:
    // the same corners with the same winding (each triangle turned to start at its
    // smallest corner), within the peer's 32-bit floats.
    EXPECT_EQ(Triangles(back), Triangles(scene));
}

TEST(XFileFromAssimp, CubeAndPolygonFilesLoadWithTheirGeometry)
{
    TGLMeshList cube;
    LoadXFile(testkit::DataPath("xfiles/cube.x"), cube, {}, false);
    ASSERT_EQ(cube.Count(), 1);
    const TGLMesh &c = *cube.Items(0);
    EXPECT_EQ(c.Name(), "defaultobject_mShape");
    ASSERT_EQ(c.TriangleCount(), 12);
    EXPECT_VEC_NEAR(c.GetMin(), (T3DVector{0, 0, 0}), 1e-9);
    EXPECT_VEC_NEAR(c.GetMax(), (T3DVector{1, 1, 1}), 1e-9);
    // Every triangle faces out of the cube: the winding came through.
    for (int t = 0; t < 12; ++t) {
        T3DTriangle tri;
        c.GetTriangle(t, tri);
        const T3DVector mid = VectorScale(VectorAdd(VectorAdd(tri[0], tri[1]), tri[2]), 1.0 / 3);
        EXPECT_GT(VectorDot(c.FaceNormal(t), VectorSubtract(mid, {0.5, 0.5, 0.5})), 0.1) << t;
    }

    TGLMeshList fan;
    LoadXFile(testkit::DataPath("xfiles/fan.x"), fan, {}, false);
    ASSERT_EQ(fan.Count(), 1);
    const TGLMesh &f = *fan.Items(0);
    ASSERT_EQ(f.TriangleCount(), 2 + 1 + 3);
    double area = 0;
    for (int t = 0; t < f.TriangleCount(); ++t) {
        T3DTriangle tri;
        f.GetTriangle(t, tri);
        const T3DVector n = VectorCross(VectorSubtract(tri[1], tri[0]), VectorSubtract(tri[2], tri[0]));
        EXPECT_VEC_NEAR(VectorNormalize(n), (T3DVector{0, 0, 1}), 1e-9);
        area += VectorLength(n) / 2;
    }
    EXPECT_NEAR(area, 1 + 0.5 + 1.5, 1e-9);
}
} // namespace
