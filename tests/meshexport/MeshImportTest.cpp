// Meshes of other programs read back: every format our writers write comes back with
// its triangles, places and (where the format keeps them) corner colours; hostile files
// are refused with a message naming them, without a crash or a huge allocation.
#include "MeshImport.h"
#include "MemoryLimit.h"
#include "MeshFormats.h"
#include "TestKit.h"
#include "ZipFixture.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iostream>
#include <limits>

namespace {
// A cube of 6 x 4 x 4 quads around (1, 2, 3), its corners coloured by place: no
// triangle without area, so the writers keep every one.
TGLMesh &Cube()
{
    static TGLMesh *mesh = [] {
        auto *m = new TGLMesh();
        constexpr int N = 4;
        const auto colour = [](const T3DVector &P) {
            return TColor(int(P.X * 50 + 40) | int(P.Y * 50 + 40) << 8 | int(P.Z * 50 + 40) << 16);
        };
        testkit::ForEachBoxQuad(N, [&](const T3DVector(&Box)[4], int, int) {
            T3DVector q[4];
            for (int k = 0; k < 4; ++k)
                q[k] = VectorAdd(Box[k], {1, 2, 3});
            for (const auto &t : {std::array{0, 1, 2}, std::array{0, 2, 3}}) {
                const int at = m->AddTriangle(q[t[0]], q[t[1]], q[t[2]], 0);
                m->SetTriangleColors(at, colour(q[t[0]]), colour(q[t[1]]), colour(q[t[2]]));
            }
        });
        m->CalcNormals();
        m->SetShadeMode(smSmooth);
        return m;
    }();
    return *mesh;
}

void WriteBytes(const std::string &File, const std::string &Bytes)
{
    std::ofstream(File, std::ios::binary) << Bytes;
}

// The triangles of A and B at the same places in the same order (single precision).
void ExpectSameTriangles(const TGLMesh &A, const TGLMesh &B, const std::string &What)
{
    ASSERT_EQ(A.TriangleCount(), B.TriangleCount()) << What;
    for (int t = 0; t < A.TriangleCount(); ++t) {
        T3DTriangle a, b;
        A.GetTriangle(t, a);
        B.GetTriangle(t, b);
        for (int k = 0; k < 3; ++k)
            ASSERT_TRUE(testkit::VectorNear(b[k], a[k], 1e-6))
                << What << ", triangle " << t << ", corner " << k;
    }
}

std::string Little32(std::uint32_t V)
{
    return std::string(reinterpret_cast<const char *>(&V), 4);
}
std::string LittleFloat(float V)
{
    return std::string(reinterpret_cast<const char *>(&V), 4);
}

// (0, 0, 0), (1, 0, 0), (0, 1, 0) as a glTF buffer.
std::string TrianglePositions()
{
    std::string bytes;
    for (float v : {0, 0, 0, 1, 0, 0, 0, 1, 0})
        bytes += LittleFloat(v);
    return bytes;
}

// A glTF showing the triangle of the buffer Uri through one node (with Place).
std::string OneTriangleGltf(const std::string &Uri, const std::string &Place = "")
{
    return R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0)" + Place +
           R"(}],"meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}],"buffers":[{"uri":")" + Uri +
           R"(","byteLength":36}],"bufferViews":[{"buffer":0,"byteLength":36}],)"
           R"("accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3","min":[0,0,0],)"
           R"("max":[1,1,0]}]})";
}
} // namespace

TEST(MeshImport, EveryWrittenFormatIsReadBackWithItsTrianglesAndColours)
{
    const TGLMesh &cube = Cube();
    const std::string dir = testkit::TempDir();
    const struct {
        const char *File;
        // How far each channel of a corner's colour may be off; -1: the format keeps
        // no corner colours (glTF's are linear bytes, coarse in the dark).
        int Colours;
    } cases[] = {{"cube.ply", 0}, {"cube.stl", -1}, {"cube.obj", 1},
                 {"cube.glb", 4}, {"cube.gltf", 4}, {"cube.3mf", -1}};
    for (const auto &c : cases) {
        const std::string file = dir + "/" + c.File;
        SaveMeshFile(file, cube);
        TGLMesh read;
        std::vector<int> progress;
        ReadMeshFile(file, read, [&progress](int P) { progress.push_back(P); });
        ExpectSameTriangles(cube, read, c.File);
        ASSERT_FALSE(progress.empty()) << c.File;
        EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end())) << c.File;
        EXPECT_EQ(progress.back(), 100) << c.File;
        // Normals as for a loaded X file: the cube's sides are flat, its edges creases.
        ASSERT_EQ(read.FVertexNormals->Count(), read.FVertices->Count()) << c.File;
        for (int i = 0; i < read.FVertices->Count(); i += 7)
            EXPECT_VEC_NEAR(*read.FVertexNormals->At(i), *cube.FVertexNormals->At(i), 1e-6)
                << c.File << " " << i;
        for (int t = 0; t < read.TriangleCount(); t += 5)
            for (int k = 0; k < 3; ++k) {
                const TColor expected = c.Colours >= 0 ? cube.FColors->At(t)->C[k] : clWhite;
                const TColor got = read.FColors->At(t)->C[k];
                for (int shift : {0, 8, 16})
                    EXPECT_LE(std::abs(int(got >> shift & 0xFF) - int(expected >> shift & 0xFF)),
                              std::max(c.Colours, 0))
                        << c.File << " triangle " << t << " corner " << k;
            }
    }
}

// ASCII STL, with a solid name and no colours; OBJ polygons; a mirroring node swaps
// the corners so that the triangles still face out.
TEST(MeshImport, ReadsAsciiStlPolygonsAndMirroredNodes)
{
    const std::string dir = testkit::TempDir();
    const std::string stl = dir + "/two.stl";
    WriteBytes(stl, "solid two\n"
                    " facet normal 0 0 1\n  outer loop\n   vertex 0 0 0\n   vertex 1 0 0\n   vertex 0 1 0\n"
                    "  endloop\n endfacet\n"
                    " facet normal 0 0 1\n  outer loop\n   vertex 1 0 0\n   vertex 1 1 0\n   vertex 0 1 0\n"
                    "  endloop\n endfacet\n"
                    "endsolid two\n");
    TGLMesh mesh;
    ReadMeshFile(stl, mesh);
    ASSERT_EQ(mesh.TriangleCount(), 2);
    T3DTriangle t;
    mesh.GetTriangle(1, t);
    EXPECT_VEC_NEAR(t[0], T3DVector(1, 0, 0), 0);
    EXPECT_VEC_NEAR(t[1], T3DVector(1, 1, 0), 0);
    EXPECT_VEC_NEAR(mesh.FaceNormal(0), T3DVector(0, 0, 1), 1e-12);

    // Polygons become fans of triangles.
    const std::string obj = dir + "/polygons.obj";
    WriteBytes(obj, "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv -1 1 0\nf 1 2 3 4 5\nf 1 2 3 4\n");
    ReadMeshFile(obj, mesh);
    ASSERT_EQ(mesh.TriangleCount(), 5);
    mesh.GetTriangle(2, t);
    EXPECT_VEC_NEAR(t[0], T3DVector(0, 0, 0), 0);
    EXPECT_VEC_NEAR(t[1], T3DVector(0, 1, 0), 0);
    EXPECT_VEC_NEAR(t[2], T3DVector(-1, 1, 0), 0);
    for (int f = 0; f < 5; ++f)
        EXPECT_VEC_NEAR(mesh.FaceNormal(f), T3DVector(0, 0, 1), 1e-12) << f;

    // One triangle shown by a node that mirrors x (its buffer beside it): still facing +z.
    const std::string gltf = dir + "/mirror.gltf";
    WriteBytes(dir + "/mirror.bin", TrianglePositions());
    WriteBytes(gltf, OneTriangleGltf("mirror.bin", R"(,"scale":[-1,1,1])"));
    ReadMeshFile(gltf, mesh);
    ASSERT_EQ(mesh.TriangleCount(), 1);
    mesh.GetTriangle(0, t);
    EXPECT_DOUBLE_EQ(t[0].X + t[1].X + t[2].X, -1);
    EXPECT_VEC_NEAR(mesh.FaceNormal(0), T3DVector(0, 0, 1), 1e-12);
}

namespace {
std::string Big32(std::uint32_t V)
{
    return {char(V >> 24), char(V >> 16), char(V >> 8), char(V)};
}
std::string BigFloat(float V)
{
    std::uint32_t bits;
    std::memcpy(&bits, &V, 4);
    return Big32(bits);
}
} // namespace

// One square (a quad, two triangles) in the ways a PLY file can hold it: text and
// both byte orders, colours as bytes or fractions, faces before the vertices, other
// elements and properties between; every one reads as the same two triangles.
TEST(MeshImport, EveryKindOfPlyReadsAlike)
{
    const std::string vertexHeader =
        "element vertex 4\nproperty float x\nproperty float y\nproperty float z\n";
    const std::string faceHeader = "element face 1\nproperty list uchar int vertex_indices\n";
    std::string big;
    for (float v : {0, 0, 0, 2, 0, 0, 2, 1, 0, 0, 1, 0})
        big += BigFloat(v);
    big += '\4' + Big32(0) + Big32(1) + Big32(2) + Big32(3);
    const struct {
        const char *Name;
        std::string Bytes;
        bool Coloured;
    } cases[] = {
        {"ascii",
         "ply\nformat ascii 1.0\ncomment a square\n" + vertexHeader + faceHeader +
             "end_header\n0 0 0\n2 0 0\n2 1 0\n0 1 0\n4 0 1 2 3\n",
         false},
        {"a free-text line before the first element",
         "ply\nformat ascii 1.0\nCreated by an old exporter 1.2\n" + vertexHeader + faceHeader +
             "end_header\n0 0 0\n2 0 0\n2 1 0\n0 1 0\n4 0 1 2 3\n",
         false},
        {"big endian",
         "ply\nformat binary_big_endian 1.0\n" + vertexHeader + faceHeader + "end_header\n" + big, false},
        {"byte colours, faces first, CRLF",
         "ply\r\nformat ascii 1.0\r\n" + faceHeader +
             "element vertex 4\r\nproperty double x\r\nproperty double y\r\nproperty double z\r\n"
             "property uchar red\r\nproperty uchar green\r\nproperty uchar blue\r\nend_header\r\n"
             "4 0 1 2 3\r\n0 0 0 255 0 0\r\n2 0 0 255 0 0\r\n2 1 0 255 0 0\r\n0 1 0 255 0 0\r\n",
         true},
        {"fraction colours, more elements and properties",
         "ply\nformat ascii 1.0\nelement camera 1\nproperty float f\n"
         "element vertex 4\nproperty float nx\nproperty float x\nproperty float y\nproperty float z\n"
         "property list uchar float extra\nproperty float red\nproperty float green\nproperty float blue\n" +
             faceHeader +
             "property int flags\nend_header\n7\n"
             "1 0 0 0 2 9 9 1 0 0\n1 2 0 0 0 1 0 0\n1 2 1 0 1 5 1 0 0\n1 0 1 0 0 1 0 0\n4 0 1 2 3 42\n",
         true},
    };
    const std::string dir = testkit::TempDir();
    for (const auto &c : cases) {
        const std::string file = dir + "/square.ply";
        WriteBytes(file, c.Bytes);
        TGLMesh mesh;
        ReadMeshFile(file, mesh);
        ASSERT_EQ(mesh.TriangleCount(), 2) << c.Name;
        T3DTriangle t;
        mesh.GetTriangle(1, t);
        EXPECT_VEC_NEAR(t[0], T3DVector(0, 0, 0), 0) << c.Name;
        EXPECT_VEC_NEAR(t[1], T3DVector(2, 1, 0), 0) << c.Name;
        EXPECT_VEC_NEAR(t[2], T3DVector(0, 1, 0), 0) << c.Name;
        EXPECT_EQ(mesh.FColors->At(1)->C[2], c.Coloured ? clRed : clWhite) << c.Name;
    }
}

namespace {
// A glTF whose one mesh of Triangles triangles is shown by Nodes nodes; its buffer
// is inline (all indices zero).
std::string InstancedGltf(int Triangles, int Nodes)
{
    const auto base64Zeros = [](int Bytes) { return std::string(std::size_t((Bytes + 2) / 3 * 4), 'A'); };
    const int indexBytes = Triangles * 3 * 4;
    std::string nodes, list;
    for (int n = 0; n < Nodes; ++n) {
        nodes += std::string(n ? "," : "") + R"({"mesh":0})";
        list += std::string(n ? "," : "") + std::to_string(n);
    }
    return R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[)" + list + R"(]}],"nodes":[)" +
           nodes + R"(],"meshes":[{"primitives":[{"attributes":{"POSITION":0},"indices":1}]}],)" +
           R"("buffers":[{"byteLength":)" + std::to_string(36 + indexBytes) +
           R"(,"uri":"data:application/octet-stream;base64,)" + base64Zeros(36 + indexBytes) + R"("}],)" +
           R"("bufferViews":[{"buffer":0,"byteLength":36},{"buffer":0,"byteOffset":36,"byteLength":)" +
           std::to_string(indexBytes) + R"(}],)" +
           R"("accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3","min":[0,0,0],)"
           R"("max":[0,0,0]},{"bufferView":1,"componentType":5125,"count":)" +
           std::to_string(Triangles * 3) + R"(,"type":"SCALAR"}]})";
}
} // namespace

const std::string ModelRels =
    R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Target="/3D/3dmodel.model" Id="rel0" Type="http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel"/>)"
    R"(</Relationships>)";

// Every hostile file ends in one message naming the file and saying why; the reading
// runs in a child process whose memory can grow by 1 GB only, so a header's count
// that the reader believed would end in a crash, not a refusal.
TEST(MeshImport, HostileFilesAreRefusedWithAMessage)
{
    const std::string dir = testkit::TempDir();
    std::string binaryStl(80, ' ');
    binaryStl += Little32(1000); // triangles said, three given
    for (int t = 0; t < 3; ++t)
        binaryStl += std::string(50, '\0');
    std::string hugeStl(80, ' ');
    hugeStl += Little32(0xFFFFFFFF);
    const std::string nan = LittleFloat(std::numeric_limits<float>::quiet_NaN());
    const std::string plyHeader = "ply\nformat binary_little_endian 1.0\nelement vertex 3\n"
                                  "property float x\nproperty float y\nproperty float z\n"
                                  "element face 1\nproperty list uchar int vertex_indices\nend_header\n";
    const std::string nanPly = plyHeader + LittleFloat(0) + LittleFloat(0) + LittleFloat(0) + nan +
                               LittleFloat(0) + LittleFloat(0) + LittleFloat(0) + LittleFloat(1) +
                               LittleFloat(0) + '\3' + Little32(0) + Little32(1) + Little32(2);
    // One polygon that fans into 3 million triangles, more than the memory left
    // holds: refused before room is made for them.
    std::string fan = "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
                      "property float z\nelement face 1\nproperty list int int vertex_indices\nend_header\n"
                      "0 0 0\n1 0 0\n0 1 0\n3000003";
    for (int i = 0; i < 1000001; ++i)
        fan += " 0 1 2";
    const std::string infObj = "v 0 0 0\nv 1e39 0 0\nv 0 1 0\nf 1 2 3\n";
    const struct {
        const char *File;
        std::string Bytes;
        const char *Why; // in the message
    } cases[] = {
        {"empty.ply", "", "empty"},
        {"garbage.ply", "\x01\x02garbage\xff\xfe", "malformed"},
        {"garbage.glb", "glTF\x02\0\0\0 garbage", "malformed"},
        // A JSON chunk of 1.7 GB said, 12 bytes there: the library would make room first.
        {"chunk.glb", "glTF" + Little32(2) + Little32(32) + Little32(0x690002D0) + "JSON" + "{\"asset\":{}}",
         "cut short"},
        // No glTF file: the library would give it to its own PLY reader, which hangs.
        {"ply.gltf", "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\n", "not a GLTF file"},
        {"garbage.3mf", "PK\x03\x04 not a zip at all", "malformed"},
        {"cut.stl", binaryStl, "malformed"},
        {"huge.stl", hugeStl, "malformed"},
        {"huge.ply",
         "ply\nformat ascii 1.0\nelement vertex 2000000000\nproperty float x\nproperty float y\n"
         "property float z\nelement face 2000000000\nproperty list uchar int vertex_indices\nend_header\n0 0 "
         "0\n",
         "malformed"},
        {"cut.ply", plyHeader + std::string(20, '\0'), "malformed"},
        // A face without corners (the library's triangulation would stop the program).
        {"cornerless.ply", plyHeader + std::string(36, '\0') + '\0' + std::string(12, '\0'), "no triangles"},
        {"endless.ply", "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\n", "no end"},
        {"nonumber.ply",
         "ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\nproperty float y\n"
         "property float z\nend_header\n0 zero 0\n",
         "not a number"},
        {"badindex.ply",
         "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
         "property float z\nelement face 1\nproperty list uchar int vertex_indices\nend_header\n"
         "0 0 0\n1 0 0\n0 1 0\n3 0 1 3\n",
         "missing vertex"},
        // A list count beyond every integer, in text: refused before it becomes one.
        {"hugecount.ply",
         "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
         "property float z\nelement face 1\nproperty list uchar int vertex_indices\nend_header\n"
         "0 0 0\n1 0 0\n0 1 0\n1e30 0 1 2\n",
         "cut short"},
        {"property.ply", "ply\nformat ascii 1.0\nelement vertex 1\nproperty float x y\nend_header\n0\n",
         "unknown type"},
        {"longlist.ply", plyHeader + std::string(36, '\0') + '\xff' + std::string(12, '\0'), "cut short"},
        {"nan.ply", nanPly, "not a finite number"},
        {"fan.ply", fan, "too large"},
        {"inf.obj", infObj, "not a finite number"},
        {"lines.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nl 1 2 3\n", "no triangles"},
        {"index.obj", "v 0 0 0\nv 1 0 0\nf 1 2 9\n", "malformed"},
        // Its buffer is a good one, but outside the file's folder.
        {"sub/outside.gltf", OneTriangleGltf("../outside.bin"), "malformed"},
        {"bomb.gltf", InstancedGltf(1000, 30000), "too large"},
        // The library would stop the program on these two.
        {"nomodel.3mf", ZipOf({{"_rels/.rels", ModelRels}, {"3D/other.model", "<model/>"}}),
         "not in the archive"},
        {"badrels.3mf", ZipOf({{"_rels/.rels", "<Relationships><Rel"}, {"3D/3dmodel.model", "<model/>"}}),
         "no XML"},
        {"scene.x", "xof 0302txt 0032\n", "use .ply"},
    };
    std::filesystem::create_directory(dir + "/sub");
    WriteBytes(dir + "/outside.bin", TrianglePositions());
    for (const auto &c : cases) {
        const std::string file = dir + "/" + c.File;
        WriteBytes(file, c.Bytes);
        // 0: refused as expected; 1: another message; 2: read without complaint.
        const int result = testkit::ExitCodeWithMemoryLimit(std::size_t(1) << 30, [&] {
            TGLMesh mesh;
            try {
                ReadMeshFile(file, mesh);
            } catch (const std::runtime_error &e) {
                const std::string what = e.what();
                std::cerr << c.File << ": " << what << "\n";
                const bool named = what.find(file) != std::string::npos;
                return named && what.find(c.Why) != std::string::npos && mesh.TriangleCount() == 0 ? 0 : 1;
            }
            return 2;
        });
        EXPECT_EQ(result, 0) << c.File << " (1: another message, 2: not refused, -1: crashed)";
    }
    TGLMesh mesh;
    EXPECT_THROW(ReadMeshFile(dir + "/missing.ply", mesh), std::runtime_error);
}

// Every time the cancel check is asked (while the file is read, while its triangles
// are copied, between the normals' batches) a yes stops the reading; the mesh is
// left empty.
TEST(MeshImport, CancelStopsEveryStageAndLeavesTheMeshEmpty)
{
    const std::string file = testkit::TempDir() + "/cube.ply";
    SaveMeshFile(file, Cube());
    int asks = 0;
    std::vector<std::string> stages;
    {
        TGLMesh mesh;
        mesh.OnProgress = [&](TGLMesh *, const std::string &Msg, int) {
            if (stages.empty() || stages.back() != Msg)
                stages.push_back(Msg);
        };
        ReadMeshFile(file, mesh, {}, [&asks] { return ++asks < 0; });
        ASSERT_EQ(mesh.TriangleCount(), Cube().TriangleCount());
    }
    ASSERT_GT(asks, 100);
    ASSERT_FALSE(stages.empty()) << "the normals report their stages";
    for (int after : {0, 1, asks / 4, asks / 2, 3 * asks / 4, asks - 1}) {
        TGLMesh mesh;
        int asked = 0;
        EXPECT_THROW(ReadMeshFile(file, mesh, {}, [&] { return ++asked > after; }), EOperationCancelled)
            << after << " of " << asks;
        EXPECT_EQ(mesh.TriangleCount(), 0) << after;
    }
}
