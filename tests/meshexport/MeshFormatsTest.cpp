// Every format written from a built surface and read back by independent readers;
// the choice by extension and the failures of a save.
#include "MeshFormats.h"
#include "AtomicSave.h"
#include "ExportMesh.h"
#include "ExportReaders.h"
#include "FractalStreams.h"
#include "MeshImport.h"
#include "MeshParts.h"
#include "TestKit.h"

#include <QJsonArray>
#include <array>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace exporttest;

namespace {
// The grid-30 Mandelbox: many triangles with two corners at one position, coloured
// by corner so that colours go into the files.
const TGLMesh &Box()
{
    static TGLMesh *mesh = [] {
        auto *m = new TGLMesh();
        TMandelboxParams p;
        p.Grid = 30;
        BuildMandelbox(*m, p, false);
        m->SetShadeMode(smSmooth);
        for (int t = 0; t < m->TriangleCount(); ++t)
            m->SetTriangleColors(t, TColor(0x102030 + (t % 7) * 0x10), 0x808080, 0x204060);
        return m;
    }();
    return *mesh;
}

std::int64_t LeftOutOf(const TGLMesh &Mesh)
{
    std::int64_t n = 0;
    for (int t = 0; t < Mesh.TriangleCount(); ++t)
        n += ExportLeavesOut(Mesh, t) ? 1 : 0;
    return n;
}

void WriteText(const std::string &File, const std::string &Text)
{
    std::ofstream(File, std::ios::binary) << Text;
}
} // namespace

TEST(MeshFormats, EveryFormatIsReadBackWithTheBuiltTrianglesLessTheOnesLeftOut)
{
    const TGLMesh &mesh = Box();
    const std::int64_t leftOut = LeftOutOf(mesh);
    ASSERT_GT(leftOut, 0) << "the fixture should have triangles without area";
    const std::int64_t kept = mesh.TriangleCount() - leftOut;
    const TExportMesh welded = BuildExportMesh(mesh, TExportNormals::Corner, true);
    struct TCase {
        const char *Name;
        std::int64_t Vertices; // as assimp reads them; -1: not compared
    } cases[] = {
        {"s.ply", welded.VertexCount()},  {"s.STL", -1}, {"s.obj", -1}, {"s.glb", welded.VertexCount()},
        {"s.gltf", welded.VertexCount()}, {"s.x", -1},   {"s.3mf", -1}};
    const std::string dir = testkit::TempDir();
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string file = dir + "/" + c.Name;
        const bool x = std::string(c.Name) == "s.x";
        const TMeshSaveResult r = SaveMeshFile(file, mesh);
        EXPECT_EQ(r.Triangles, x ? mesh.TriangleCount() : kept);
        EXPECT_EQ(r.LeftOut, x ? 0 : leftOut);
        const TPeerCounts peer = AssimpCounts(file);
        ASSERT_TRUE(peer.Ran) << peer.Output;
        EXPECT_EQ(peer.Faces, r.Triangles) << peer.Output;
        if (c.Vertices >= 0) {
            EXPECT_EQ(peer.Vertices, c.Vertices) << peer.Output;
        }
    }
    EXPECT_TRUE(std::filesystem::exists(dir + "/s.mtl"));
    const TAdmeshCounts stl = AdmeshCounts(dir + "/s.STL");
    ASSERT_TRUE(stl.Ran) << stl.Output;
    EXPECT_EQ(stl.Facets, kept) << stl.Output;
    EXPECT_EQ(stl.Degenerate, 0) << stl.Output;
}

TEST(MeshFormats, PlyHeaderAndVerticesAreTheWeldedMesh)
{
    const TGLMesh &mesh = Box();
    const std::string file = testkit::TempDir() + "/box.ply";
    SaveMeshFile(file, mesh);
    const TExportMesh m = BuildExportMesh(mesh, TExportNormals::Corner, true);
    const TPly ply = ReadPly(file);
    EXPECT_EQ(ply.Format, "binary_little_endian");
    EXPECT_EQ(ply.Vertices, m.VertexCount());
    EXPECT_EQ(ply.Faces, m.TriangleCount());
    EXPECT_EQ(ply.VertexProperties, (std::vector<std::string>{"x", "y", "z", "nx", "ny", "nz", "uchar red",
                                                              "uchar green", "uchar blue"}));
    // The first triangle's corners as the mesh holds them.
    int first = 0;
    while (ExportLeavesOut(mesh, first))
        ++first;
    const std::vector<std::uint32_t> face = ply.Face(0);
    for (int k = 0; k < 3; ++k) {
        const std::vector<float> v = ply.Vertex(face[std::size_t(k)]);
        const T3DVector p = mesh.FVertices->GetItem(3 * first + k);
        EXPECT_EQ(v[0], float(p.X));
        EXPECT_EQ(v[1], float(p.Y));
        EXPECT_EQ(v[2], float(p.Z));
        // The corner's normal made unit length, as every reader expects it.
        const T3DVector n = mesh.FVertexNormals->GetItem(3 * first + k);
        const double length = std::sqrt(n.X * n.X + n.Y * n.Y + n.Z * n.Z);
        ASSERT_GT(length, 0);
        EXPECT_FLOAT_EQ(v[3], float(n.X / length));
        EXPECT_FLOAT_EQ(v[4], float(n.Y / length));
        EXPECT_FLOAT_EQ(v[5], float(n.Z / length));
        EXPECT_NEAR(std::sqrt(double(v[3]) * v[3] + double(v[4]) * v[4] + double(v[5]) * v[5]), 1.0, 1e-6);
        const TColor c = mesh.FColors->At(first)->C[k];
        EXPECT_EQ(v[6], float(c & 0xFF));
        EXPECT_EQ(v[8], float((c >> 16) & 0xFF));
    }
}

TEST(MeshFormats, GltfAccessorsGiveTheCountsAndBounds)
{
    const TGLMesh &mesh = Box();
    const TExportMesh m = BuildExportMesh(mesh, TExportNormals::Corner, true);
    for (const char *name : {"box.glb", "box.gltf"}) {
        SCOPED_TRACE(name);
        const std::string file = testkit::TempDir() + "/" + name;
        SaveMeshFile(file, mesh);
        const QJsonObject j = ReadGltfJson(file);
        EXPECT_EQ(j["asset"].toObject()["version"].toString(), "2.0");
        const QJsonObject prim = j["meshes"].toArray()[0].toObject()["primitives"].toArray()[0].toObject();
        const QJsonObject attrs = prim["attributes"].toObject();
        const QJsonArray accessors = j["accessors"].toArray();
        const QJsonObject pos = accessors[attrs["POSITION"].toInt()].toObject();
        EXPECT_EQ(pos["count"].toInteger(), m.VertexCount());
        for (int a = 0; a < 3; ++a) {
            EXPECT_FLOAT_EQ(float(pos["min"].toArray()[a].toDouble()), m.Min[std::size_t(a)]);
            EXPECT_FLOAT_EQ(float(pos["max"].toArray()[a].toDouble()), m.Max[std::size_t(a)]);
        }
        EXPECT_EQ(accessors[attrs["NORMAL"].toInt()].toObject()["count"].toInteger(), m.VertexCount());
        EXPECT_EQ(accessors[attrs["COLOR_0"].toInt()].toObject()["count"].toInteger(), m.VertexCount());
        EXPECT_EQ(accessors[prim["indices"].toInt()].toObject()["count"].toInteger(), 3 * m.TriangleCount());
        EXPECT_EQ(accessors[prim["indices"].toInt()].toObject()["componentType"].toInt(), 5125);
        EXPECT_TRUE(j["materials"].toArray()[0].toObject().contains("pbrMetallicRoughness"));
    }
}

TEST(MeshFormats, EmptyMeshWritesValidEmptyFiles)
{
    TGLMesh empty;
    const std::string dir = testkit::TempDir();
    for (const char *name : {"e.ply", "e.stl", "e.obj", "e.glb", "e.gltf"}) {
        SCOPED_TRACE(name);
        const TMeshSaveResult r = SaveMeshFile(dir + "/" + name, empty);
        EXPECT_EQ(r.Triangles, 0);
    }
    const TPly ply = ReadPly(dir + "/e.ply");
    EXPECT_EQ(ply.Vertices, 0);
    EXPECT_EQ(ply.Faces, 0);
    EXPECT_EQ(ReadWholeFile(dir + "/e.stl").size(), 84u);
    // A 3MF object needs triangles: the save is refused and an old file stays.
    WriteText(dir + "/e.3mf", "old package");
    try {
        SaveMeshFile(dir + "/e.3mf", empty);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error &e) {
        EXPECT_NE(std::string(e.what()).find("e.3mf\": the mesh has no triangles"), std::string::npos)
            << e.what();
    }
    EXPECT_EQ(ReadWholeFile(dir + "/e.3mf"), "old package");
    for (const char *name : {"e.glb", "e.gltf"})
        EXPECT_EQ(ReadGltfJson(dir + "/" + name)["asset"].toObject()["version"].toString(), "2.0");
}

TEST(MeshFormats, ExtensionsChooseTheFormatAndOthersAreNamedInOneLine)
{
    EXPECT_EQ(MeshFormatOf("a/B.PLY"), TMeshFormat::Ply);
    EXPECT_EQ(MeshFormatOf("b.Gltf"), TMeshFormat::Gltf);
    EXPECT_EQ(MeshFormatOf("c.x"), TMeshFormat::X);
    for (const char *bad : {"d.fbx", "noext", ".ply", "dir.ply/file", "e.ply.bak"})
        EXPECT_FALSE(MeshFormatOf(bad).has_value()) << bad;
    // File dialogs list the same formats, X files last, each pattern one MeshFormatOf takes.
    EXPECT_EQ(MeshFormatDialogFilters(), "PLY Files (*.ply);;STL Files (*.stl);;Wavefront OBJ Files (*.obj);;"
                                         "glTF Binary Files (*.glb);;glTF Files (*.gltf);;3MF Files (*.3mf);;"
                                         "X Files (*.x)");
    EXPECT_EQ(MeshFormatPatterns(), "*.ply *.stl *.obj *.glb *.gltf *.3mf *.x");
    EXPECT_EQ(MeshFormatName(TMeshFormat::Glb), "glTF binary");
    EXPECT_EQ(MeshFormatName(TMeshFormat::ThreeMf), "3MF");
    TGLMesh mesh;
    mesh.AddTriangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 0xFFFFFF);
    try {
        SaveMeshFile(testkit::TempDir() + "/m.fbx", mesh);
        FAIL() << "no error";
    } catch (const std::runtime_error &e) {
        const std::string s = e.what();
        EXPECT_EQ(s.find('\n'), std::string::npos);
        for (const char *ext : {".x", ".ply", ".stl", ".obj", ".glb", ".gltf", ".3mf"})
            EXPECT_NE(s.find(ext), std::string::npos) << s;
    }
}

TEST(MeshFormats, FailedSavesSayWhyAndLeaveTheOldFileWhole)
{
    TGLMesh mesh;
    mesh.AddQuad({0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, 0xFFFFFF);
    mesh.CalcNormals(true);
    const std::string dir = testkit::TempDir();
    for (const char *ext : {".ply", ".stl", ".obj", ".glb", ".gltf", ".3mf"}) {
        SCOPED_TRACE(ext);
        // A missing folder.
        EXPECT_THROW(SaveMeshFile(dir + "/missing/m" + ext, mesh), ESaveError);
        // A write-protected file stays as it was.
        const std::string old = dir + "/old" + ext;
        WriteText(old, "old contents");
        ::chmod(old.c_str(), 0444);
        EXPECT_THROW(SaveMeshFile(old, mesh), ESaveError);
        EXPECT_EQ(ReadWholeFile(old), "old contents");
    }
    // A full disk: a link with a mesh extension leads to a device that takes no data.
    // The device stays a device (a library that writes by name must not replace it).
    for (const char *ext : {".ply", ".glb", ".3mf"}) {
        SCOPED_TRACE(ext);
        const std::string link = dir + "/full" + ext;
        std::filesystem::create_symlink("/dev/full", link);
        try {
            SaveMeshFile(link, mesh);
            ADD_FAILURE() << "no error";
        } catch (const ESaveError &e) {
            EXPECT_NE(std::string(e.what()).find("No space left"), std::string::npos) << e.what();
        }
        EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
    }
    // The OBJ's material file is checked before anything is written.
    const std::string obj = dir + "/pair.obj", mtl = dir + "/pair.mtl";
    WriteText(obj, "old obj");
    WriteText(mtl, "old mtl");
    ::chmod(mtl.c_str(), 0444);
    EXPECT_THROW(SaveMeshFile(obj, mesh), ESaveError);
    EXPECT_EQ(ReadWholeFile(obj), "old obj");
    EXPECT_EQ(ReadWholeFile(mtl), "old mtl");
}

TEST(MeshFormats, AClosedLargestPartIsOneWatertightSolidForAdmesh)
{
    // Both fractals cut by their box, capped, the largest part kept: admesh finds
    // nothing to mend.
    const std::string dir = testkit::TempDir();
    for (const bool box : {true, false}) {
        SCOPED_TRACE(box ? "Mandelbox" : "Mandelbulb");
        TGLMesh mesh;
        if (box) {
            TMandelboxParams p;
            p.Grid = 30;
            p.Max.Z = 1;
            p.Closed = true;
            BuildMandelbox(mesh, p, false);
        } else {
            TMandelbulbParams p;
            p.Grid = 40;
            p.Max.Z = 0.3;
            p.Closed = true;
            BuildMandelbulb(mesh, p, false);
        }
        KeepParts(mesh, TKeepParts{true, 0});
        const std::string file = dir + (box ? "/box.stl" : "/bulb.stl");
        const TMeshSaveResult saved = SaveMeshFile(file, mesh);
        const TAdmeshCounts a = AdmeshCounts(file);
        ASSERT_TRUE(a.Ran) << a.Output;
        EXPECT_EQ(a.Facets, saved.Triangles) << a.Output;
        EXPECT_EQ(a.Degenerate, 0) << a.Output;
        EXPECT_EQ(a.Disconnected, 0) << a.Output;
        EXPECT_EQ(a.Reversed, 0) << a.Output;
        EXPECT_EQ(a.Backwards, 0) << a.Output;
        EXPECT_EQ(a.Parts, 1) << a.Output;
    }
}

// The 3MF package as the core specification lays it out, read with minizip: the
// model's positions read back to the welded mesh's floats exactly, its triangles are
// the welded ones on positions met once, and a coloured mesh's corners take their
// colours from the colour group.
TEST(MeshFormats, ThreeMfHoldsTheExactPositionsAndTheCornerColours)
{
    TGLMesh mesh;
    mesh.Assign(Box());
    mesh.SetName("Mandelbox");
    const std::string file = testkit::TempDir() + "/box.3mf";
    const TMeshSaveResult saved = SaveMeshFile(file, mesh);
    const TThreeMf m = ReadThreeMf(file);
    EXPECT_EQ(m.Entries,
              (std::vector<std::string>{"[Content_Types].xml", "_rels/.rels", "3D/3dmodel.model"}));
    EXPECT_NE(m.Rels.find("Target=\"/3D/3dmodel.model\""), std::string::npos);
    EXPECT_EQ(m.Unit, "millimeter");
    EXPECT_EQ(m.ObjectName, "Mandelbox");
    EXPECT_EQ(m.BuildItems, 1);
    const TExportMesh welded = BuildExportMesh(mesh, TExportNormals::None, true);
    ASSERT_EQ(std::int64_t(m.Triangles.size() / 3), welded.TriangleCount());
    EXPECT_EQ(saved.Triangles, welded.TriangleCount());
    std::size_t wrongCorners = 0, wrongColours = 0;
    for (std::size_t i = 0; i < welded.Indices.size(); ++i) {
        const std::uint32_t w = welded.Indices[i], v = m.Triangles[i];
        for (int a = 0; a < 3; ++a)
            wrongCorners +=
                m.Positions.at(3 * v + std::size_t(a)) != welded.Positions[3 * w + std::size_t(a)];
        wrongColours += m.Colours.at(m.CornerColours.at(i)) != (welded.Colors[w] & 0xFFFFFF);
    }
    EXPECT_EQ(wrongCorners, 0u);
    EXPECT_EQ(wrongColours, 0u);
    // Each position once: corners of one position with other colours share a vertex.
    std::set<std::array<float, 3>> distinct;
    for (std::size_t v = 0; v < m.Positions.size(); v += 3)
        distinct.insert({m.Positions[v], m.Positions[v + 1], m.Positions[v + 2]});
    EXPECT_EQ(distinct.size(), m.Positions.size() / 3);
    EXPECT_LT(m.Positions.size() / 3, welded.Positions.size() / 3);
}

// A closed part for printing, as a slicer reads the package: one manifold part with
// every triangle, and every triangle for assimp and for our own reader.
TEST(MeshFormats, ThreeMfIsReadBySlicerAndAssimp)
{
    TGLMesh mesh;
    TMandelboxParams p;
    p.Grid = 30;
    p.Closed = true;
    BuildMandelbox(mesh, p, false);
    KeepParts(mesh, TKeepParts{true, 0});
    const std::string file = testkit::TempDir() + "/closed.3mf";
    const TMeshSaveResult saved = SaveMeshFile(file, mesh);
    const TSlicerInfo info = SlicerInfo(file);
    ASSERT_TRUE(info.Ran) << info.Output;
    EXPECT_EQ(info.Facets, saved.Triangles) << info.Output;
    EXPECT_TRUE(info.Manifold) << info.Output;
    EXPECT_EQ(info.Parts, 1) << info.Output;
    const TPeerCounts peer = AssimpCounts(file);
    ASSERT_TRUE(peer.Ran) << peer.Output;
    EXPECT_EQ(peer.Faces, saved.Triangles) << peer.Output;
    TGLMesh read; // and our own reader, as the window opens it
    ReadMeshFile(file, read);
    EXPECT_EQ(read.TriangleCount(), saved.Triangles);
}

// A write that fails part way (the disk fills: a file size limit here) is reported
// with the file's name and the reason, and the good package it was to replace stays.
TEST(MeshFormats, AThreeMfCutShortLeavesTheOldPackageWhole)
{
    const std::string dir = testkit::TempDir() + "/cut";
    std::filesystem::create_directories(dir);
    const std::string file = dir + "/good.3mf";
    SaveMeshFile(file, Box());
    const std::string good = ReadWholeFile(file);
    ASSERT_GT(good.size(), 100000u);
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = good.size() / 2;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string message;
    try {
        SaveMeshFile(file, Box());
    } catch (const ESaveError &e) {
        message = e.what();
    }
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_NE(message.find("Cannot write file \"" + file + "\". File too large"), std::string::npos)
        << message;
    EXPECT_EQ(ReadWholeFile(file), good);
    EXPECT_EQ(testkit::FilesIn(dir), std::vector<std::string>{"good.3mf"});
    // Once there is room again the same save goes through.
    const TMeshSaveResult again = SaveMeshFile(file, Box());
    EXPECT_EQ(std::int64_t(ReadThreeMf(file).Triangles.size() / 3), again.Triangles);
    EXPECT_EQ(testkit::FilesIn(dir), std::vector<std::string>{"good.3mf"});
}

// The 3MF's own stage reports on and stops when asked: a cancel while the package is
// written (after the welding's asks) leaves the old file and no temporary.
TEST(MeshFormats, AThreeMfSaveReportsProgressAndStopsWhenCancelled)
{
    TGLMesh mesh;
    TMandelboxParams p;
    p.Grid = 120;
    BuildMandelbox(mesh, p, false);
    const std::string dir = testkit::TempDir() + "/cancel";
    std::filesystem::create_directories(dir);
    const std::string file = dir + "/box.3mf";
    std::vector<int> progress;
    int asks = 0;
    SaveMeshFile(
        file, mesh, [&](int P) { progress.push_back(P); }, [&] { return ++asks < 0; });
    ASSERT_FALSE(progress.empty());
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(progress.back(), 100);
    EXPECT_GT(std::count_if(progress.begin(), progress.end(), [](int P) { return P > 90 && P < 100; }), 2)
        << "the package's writing reports as it goes";
    const std::string good = ReadWholeFile(file);
    int asked = 0;
    const int weldAsks = [&] {
        int n = 0;
        BuildExportMesh(mesh, TExportNormals::None, true, {}, [&] { return ++n < 0; });
        return n;
    }();
    EXPECT_THROW(SaveMeshFile(file, mesh, {}, [&] { return ++asked > weldAsks + 1; }), EOperationCancelled);
    EXPECT_GT(asked, weldAsks + 1);
    EXPECT_EQ(ReadWholeFile(file), good);
    EXPECT_EQ(testkit::FilesIn(dir), std::vector<std::string>{"box.3mf"});
}
