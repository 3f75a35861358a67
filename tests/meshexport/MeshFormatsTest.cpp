// Every format written from a built surface and read back by independent readers;
// the choice by extension and the failures of a save.
#include "MeshFormats.h"
#include "AtomicSave.h"
#include "ExportMesh.h"
#include "ExportReaders.h"
#include "ExportTopology.h"
#include "FractalStreams.h"
#include "MeshImport.h"
#include "MeshParts.h"
#include "ProcessKit.h"
#include "TestKit.h"
#include "WorkerThreads.h"

#include <QJsonArray>
#include <array>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <minizip/unzip.h>
#include <set>
#include <sstream>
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
    const TExportMesh split = BuildExportMesh(mesh, TExportNormals::Split, true);
    struct TCase {
        const char *Name;
        std::int64_t Vertices; // as assimp reads them; -1: not compared
    } cases[] = {
        {"s.ply", welded.VertexCount()}, {"s.STL", -1}, {"s.obj", -1}, {"s.glb", split.VertexCount()},
        {"s.gltf", split.VertexCount()}, {"s.x", -1},   {"s.3mf", -1}};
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
    TGLMesh mesh;
    mesh.Assign(Box());
    mesh.SetName("Mandelbox");
    const std::string file = testkit::TempDir() + "/box.ply";
    SaveMeshFile(file, mesh);
    const TExportMesh m = BuildExportMesh(mesh, TExportNormals::Corner, true);
    const TPly ply = ReadPly(file);
    EXPECT_EQ(ply.Format, "binary_little_endian");
    EXPECT_NE(ply.Bytes.find("\nobj_info Mandelbox\n"), std::string::npos);
    EXPECT_EQ(ply.Vertices, m.VertexCount());
    EXPECT_EQ(ply.Faces, m.TriangleCount());
    EXPECT_EQ(ply.VertexProperties, (std::vector<std::string>{"x", "y", "z", "nx", "ny", "nz", "uchar red",
                                                              "uchar green", "uchar blue"}));
    // The first triangle's corners as the mesh holds them, with the first corner's colour.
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
        const TColor c = mesh.FColors->At(first)->C[k];
        EXPECT_EQ(v[6], float(c & 0xFF));
        EXPECT_EQ(v[8], float((c >> 16) & 0xFF));
    }
    // Each position once, each normal unit length.
    std::set<std::array<float, 3>> positions;
    for (std::int64_t i = 0; i < ply.Vertices; ++i) {
        const std::vector<float> v = ply.Vertex(i);
        positions.insert({v[0], v[1], v[2]});
        EXPECT_NEAR(std::sqrt(double(v[3]) * v[3] + double(v[4]) * v[4] + double(v[5]) * v[5]), 1.0, 1e-6)
            << i;
    }
    EXPECT_EQ(std::int64_t(positions.size()), ply.Vertices);
}

TEST(MeshFormats, GltfAccessorsGiveTheCountsAndBounds)
{
    TGLMesh mesh;
    mesh.Assign(Box());
    mesh.SetName("Mandel\"box\"");
    const TExportMesh m = BuildExportMesh(mesh, TExportNormals::Split, true);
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
        // The start Mandelbox lies inside its box: closed without capping.
        EXPECT_FALSE(j["materials"].toArray()[0].toObject().contains("doubleSided"));
        EXPECT_EQ(j["nodes"].toArray()[0].toObject()["name"].toString(), "Mandel\"box\"");
        EXPECT_EQ(j["meshes"].toArray()[0].toObject()["name"].toString(), "Mandel\"box\"");
    }
}

// The glTF validator finds no errors and no warnings in what we write: coloured and
// closed, open (double-sided) and transparent, as GLB and as glTF.
TEST(MeshFormats, TheGltfValidatorFindsNothingWrong)
{
    TGLMesh closed, open, glass;
    TMandelboxParams box;
    box.Grid = 30;
    box.Closed = true;
    BuildMandelbox(closed, box, false);
    closed.SetShadeMode(smSmooth);
    for (int t = 0; t < closed.TriangleCount(); ++t)
        closed.SetTriangleColors(t, 0x2040C0, TColor(0x10 * (t % 9)), 0xC04020);
    TMandelbulbParams bulb;
    bulb.Grid = 30;
    bulb.Max.Z = 0.3; // cut open
    BuildMandelbulb(open, bulb, false);
    open.SetShadeMode(smSmooth);
    glass.Assign(open);
    glass.SetShadeMode(smFlat);
    glass.FTransparent = true;
    glass.FTransparency = 50;
    const std::string dir = testkit::TempDir();
    QStringList files{QString::fromStdString(testkit::DataPath("validate-gltf.js"))};
    for (const auto &[mesh, name] : {std::pair{&closed, "closed"}, {&open, "open"}, {&glass, "glass"}})
        for (const char *ext : {".glb", ".gltf"}) {
            files << QString::fromStdString(dir + "/" + name + ext);
            SaveMeshFile(files.back().toStdString(), *mesh);
        }
    const testkit::TRun run = testkit::RunProgram("node", files);
    const std::string out = (run.Out + run.Err).toStdString();
    ASSERT_EQ(run.Code, 0) << out;
    for (int f = 1; f < files.size(); ++f)
        EXPECT_NE(out.find(files[f].toStdString() + ": 0 errors, 0 warnings"), std::string::npos) << out;
}

// A surface is closed when every edge between two positions is used as often one way
// as back: glTF draws it single-sided then, and both sides of anything else.
TEST(MeshFormats, GltfIsSingleSidedOnlyForAClosedSurface)
{
    // A tetrahedron, closed; with a face less, open; with a face turned, not consistent.
    const T3DVector p[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const int faces[4][3] = {{0, 2, 1}, {0, 1, 3}, {1, 2, 3}, {0, 3, 2}};
    const struct {
        const char *Name;
        int Faces;
        bool Turned, Closed;
    } cases[] = {
        {"closed", 4, false, true}, {"one face less", 3, false, false}, {"a face turned", 4, true, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TGLMesh mesh;
        for (int f = 0; f < c.Faces; ++f) {
            const bool turn = c.Turned && f == 0;
            mesh.AddTriangle(p[faces[f][0]], p[faces[f][turn ? 2 : 1]], p[faces[f][turn ? 1 : 2]], 0xFFFFFF);
        }
        mesh.CalcNormals(false); // a crease at every edge: split vertices in the glTF
        EXPECT_EQ(ExportSurfaceClosed(BuildExportMesh(mesh, TExportNormals::Split, false)), c.Closed);
        const std::string file = testkit::TempDir() + "/tetra.glb";
        SaveMeshFile(file, mesh);
        const QJsonObject material = ReadGltfJson(file)["materials"].toArray()[0].toObject();
        EXPECT_EQ(material.contains("doubleSided"), !c.Closed);
    }
}

// A mesh with no triangle (or none left once those without area are left out): the
// formats that can hold it get a valid empty file; glTF (no accessor may count 0) and
// 3MF (an object needs triangles) refuse it in one line, writing nothing and leaving an
// old file whole.
TEST(MeshFormats, AnEmptyMeshIsWrittenOrRefusedByFormat)
{
    TGLMesh empty, flat;
    flat.AddTriangle({0, 0, 0}, {0, 0, 0}, {1, 0, 0}, 0xFFFFFF); // left out
    const std::string dir = testkit::TempDir();
    const struct {
        const char *Name;
        const char *Refusal; // empty: written
    } cases[] = {{"e.ply", ""},
                 {"e.stl", ""},
                 {"e.obj", ""},
                 {"e.x", ""},
                 {"e.glb", "the mesh has no triangles, and a glTF mesh needs some"},
                 {"e.gltf", "the mesh has no triangles, and a glTF mesh needs some"},
                 {"e.3mf", "the mesh has no triangles, and a 3MF object needs some"}};
    for (const TGLMesh *mesh : {&empty, &flat})
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.Name) + (mesh == &flat ? " (every triangle left out)" : ""));
            const std::string file = dir + "/" + c.Name;
            std::filesystem::remove(file);
            if (std::string(c.Refusal).empty()) {
                const TMeshSaveResult r = SaveMeshFile(file, *mesh);
                EXPECT_EQ(r.Triangles, mesh == &flat && std::string(c.Name) == "e.x" ? 1 : 0);
                EXPECT_TRUE(std::filesystem::exists(file));
                continue;
            }
            for (const bool old : {false, true}) {
                if (old)
                    WriteText(file, "old file");
                try {
                    SaveMeshFile(file, *mesh);
                    ADD_FAILURE() << "no error";
                } catch (const std::runtime_error &e) {
                    EXPECT_EQ(std::string(e.what()), "Cannot save \"" + file + "\": " + c.Refusal);
                }
                if (old)
                    EXPECT_EQ(ReadWholeFile(file), "old file");
                else
                    EXPECT_FALSE(std::filesystem::exists(file));
            }
        }
    const TPly ply = ReadPly(dir + "/e.ply");
    EXPECT_EQ(ply.Vertices, 0);
    EXPECT_EQ(ply.Faces, 0);
    EXPECT_EQ(ReadWholeFile(dir + "/e.stl").size(), 84u);
    EXPECT_EQ(ReadWholeFile(dir + "/e.stl").substr(0, 20), std::string("Kestrune binary STL\0", 20));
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

// The 3MF package as the core specification lays it out, read with minizip: one object,
// or one per connected part with its own build item for the parts a build kept, each position once, the
// positions the welded mesh's floats exactly, every corner coloured as its position, the unit and the
// metadata.
TEST(MeshFormats, ThreeMfHoldsThePartsTheirExactPositionsAndTheirColours)
{
    TGLMesh mesh;
    mesh.Assign(Box());
    mesh.SetName("Mandelbox");
    const std::string file = testkit::TempDir() + "/box.3mf";
    {
        // As built: one object of every part, which a slicer keeps together in place.
        SaveMeshFile(file, mesh);
        const TThreeMf all = ReadThreeMf(file);
        ASSERT_EQ(all.Objects.size(), 1u);
        EXPECT_EQ(all.Objects[0].Name, "Mandelbox");
        EXPECT_EQ(all.BuildItems, 1);
    }
    TMeshSaveExtras kept; // the parts a build kept: an object each
    kept.PartsAsObjects = true;
    const TMeshSaveResult saved = SaveMeshFile(MeshTargetOf(file), mesh, kept);
    const TThreeMf m = ReadThreeMf(file);
    EXPECT_EQ(m.Entries,
              (std::vector<std::string>{"[Content_Types].xml", "_rels/.rels", "3D/3dmodel.model"}));
    EXPECT_NE(m.Rels.find("Target=\"/3D/3dmodel.model\""), std::string::npos);
    EXPECT_EQ(m.Rels.find("thumbnail"), std::string::npos);
    EXPECT_EQ(m.Unit, "millimeter");
    EXPECT_EQ(m.Metadata.at("Title"), "Mandelbox");
    EXPECT_EQ(m.Metadata.at("Application"), "Kestrune");
    EXPECT_EQ(m.Metadata.at("Designer"), "");
    EXPECT_EQ(m.Metadata.at("CreationDate").size(), 10u); // YYYY-MM-DD
    const TExportMesh welded = BuildExportMesh(mesh, TExportNormals::None, true);
    const TExportParts parts = ExportPartsOf(welded);
    ASSERT_GT(parts.Count, 10u) << "the fixture should have many parts";
    {
        // The parts --keep counts, of the triangles that are written (some parts are
        // made only of triangles without area).
        TGLMesh written;
        for (int t = 0; t < mesh.TriangleCount(); ++t)
            if (!ExportLeavesOut(mesh, t))
                written.AddTriangle(mesh.FVertices->GetItem(3 * t), mesh.FVertices->GetItem(3 * t + 1),
                                    mesh.FVertices->GetItem(3 * t + 2), 0xFFFFFF);
        EXPECT_EQ(int(parts.Count), CountParts(written).Parts);
    }
    ASSERT_EQ(m.Objects.size(), parts.Count);
    EXPECT_EQ(m.BuildItems, int(parts.Count));
    for (std::size_t o = 0; o < m.Objects.size(); ++o)
        EXPECT_EQ(m.Objects[o].Name, "Mandelbox " + std::to_string(o + 1));
    ASSERT_EQ(std::int64_t(m.Triangles.size() / 3), welded.TriangleCount());
    EXPECT_EQ(saved.Triangles, welded.TriangleCount());
    EXPECT_EQ(std::int64_t(m.Positions.size() / 3), welded.VertexCount());
    // The welded triangles part by part, in the mesh's order within each part.
    std::map<std::array<float, 3>, std::uint32_t> colourAt;
    for (std::size_t v = 0; v < welded.Positions.size(); v += 3)
        colourAt[{welded.Positions[v], welded.Positions[v + 1], welded.Positions[v + 2]}] =
            welded.Colors[v / 3] & 0xFFFFFF;
    EXPECT_EQ(colourAt.size(), std::size_t(welded.VertexCount())) << "each position once";
    std::vector<std::size_t> order;
    for (std::uint32_t p = 0; p < parts.Count; ++p)
        for (std::size_t t = 0; t < parts.TrianglePart.size(); ++t)
            if (parts.TrianglePart[t] == p)
                order.push_back(t);
    std::size_t wrongCorners = 0, wrongColours = 0, object = 0;
    for (std::size_t t = 0; t < order.size(); ++t) {
        while (object + 1 < m.Objects.size() && m.Objects[object + 1].FirstTriangle <= t)
            ++object;
        for (int k = 0; k < 3; ++k) {
            const std::size_t i = 3 * t + std::size_t(k);
            const std::size_t v = m.Objects[object].FirstVertex + m.Triangles[i];
            const std::uint32_t w = welded.Indices[3 * order[t] + std::size_t(k)];
            const std::array<float, 3> at{m.Positions.at(3 * v), m.Positions.at(3 * v + 1),
                                          m.Positions.at(3 * v + 2)};
            for (int a = 0; a < 3; ++a)
                wrongCorners += at[std::size_t(a)] != welded.Positions[3 * w + std::size_t(a)];
            wrongColours += m.Colours.at(m.CornerColours.at(i)) != colourAt.at(at);
        }
    }
    EXPECT_EQ(wrongCorners, 0u);
    EXPECT_EQ(wrongColours, 0u);

    // One part: one object named for the mesh; a thumbnail given goes in with its
    // relationship and content type, stored as it is.
    TGLMesh one;
    one.AddQuad({0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, 0x336699);
    TMeshSaveExtras extras;
    extras.Name = "Mandelbulb";
    extras.Thumbnail = std::string("\x89PNG\r\n\x1A\n", 8) + std::string(100, '\0');
    SaveMeshFile(MeshTargetOf(file), one, extras);
    const TThreeMf t = ReadThreeMf(file);
    EXPECT_EQ(t.Entries, (std::vector<std::string>{"[Content_Types].xml", "_rels/.rels", "3D/3dmodel.model",
                                                   "Metadata/thumbnail.png"}));
    EXPECT_EQ(t.Thumbnail, extras.Thumbnail);
    EXPECT_NE(t.Rels.find("Target=\"/Metadata/thumbnail.png\""), std::string::npos);
    EXPECT_NE(t.Rels.find("relationships/metadata/thumbnail\""), std::string::npos);
    EXPECT_NE(t.ContentTypes.find("Extension=\"png\" ContentType=\"image/png\""), std::string::npos);
    ASSERT_EQ(t.Objects.size(), 1u);
    EXPECT_EQ(t.ObjectName, "Mandelbulb");
    EXPECT_EQ(t.Metadata.at("Title"), "Mandelbulb");
    EXPECT_EQ(t.Positions.size(), 12u);
}

// The model's pieces are made on the worker threads: its deflated bytes are the same
// for any number of them.
TEST(MeshFormats, TheThreeMfIsTheSameOnAnyNumberOfThreads)
{
    TGLMesh mesh;
    TMandelboxParams p;
    p.Grid = 60;
    BuildMandelbox(mesh, p, false);
    const auto deflated = [&](int Threads) {
        SetWorkerThreads(Threads);
        const std::string file = testkit::TempDir() + "/threads.3mf";
        SaveMeshFile(file, mesh);
        SetWorkerThreads(0);
        unzFile zip = unzOpen64(file.c_str());
        EXPECT_NE(zip, nullptr);
        std::string bytes;
        int method = 0, level = 0;
        if (unzLocateFile(zip, "3D/3dmodel.model", 1) == UNZ_OK &&
            unzOpenCurrentFile2(zip, &method, &level, 1) == UNZ_OK) { // raw: the deflated bytes
            char block[65536];
            for (int n; (n = unzReadCurrentFile(zip, block, sizeof block)) > 0;)
                bytes.append(block, std::size_t(n));
            unzCloseCurrentFile(zip);
        }
        unzClose(zip);
        return bytes;
    };
    const std::string one = deflated(1);
    EXPECT_GT(one.size(), 100000u);
    for (const int threads : {2, 7})
        EXPECT_TRUE(deflated(threads) == one) << threads << " threads";
}

// A closed build is closed by its indices in every file that shares vertices: every
// edge between two vertices is used as often one way as back, in the PLY, the OBJ,
// each object of the 3MF and (across its split vertices) the glTF.
TEST(MeshFormats, AClosedBuildIsClosedByItsIndicesInEveryFormat)
{
    const auto paired = [](const std::vector<std::uint32_t> &Indices) {
        std::map<std::pair<std::uint32_t, std::uint32_t>, int> edges;
        for (std::size_t t = 0; t + 2 < Indices.size(); t += 3)
            for (int k = 0; k < 3; ++k) {
                const std::uint32_t a = Indices[t + std::size_t(k)],
                                    b = Indices[t + std::size_t((k + 1) % 3)];
                ++edges[{std::min(a, b), std::max(a, b)}];
                edges[{std::min(a, b), std::max(a, b)}] += a < b ? 1000 : 0;
            }
        std::size_t open = 0;
        for (const auto &[edge, n] : edges)
            open += n / 1000 != n % 1000 - n / 1000; // as many one way as back
        return open;
    };
    const std::string dir = testkit::TempDir();
    for (const bool box : {true, false}) {
        SCOPED_TRACE(box ? "Mandelbox" : "Mandelbulb");
        TGLMesh mesh;
        if (box) {
            TMandelboxParams p;
            p.Grid = 30;
            p.Closed = true;
            BuildMandelbox(mesh, p, false);
        } else {
            TMandelbulbParams p;
            p.Grid = 30;
            p.Closed = true;
            BuildMandelbulb(mesh, p, false);
        }
        mesh.SetShadeMode(smSmooth);
        SaveMeshFile(dir + "/c.ply", mesh);
        const TPly ply = ReadPly(dir + "/c.ply");
        std::vector<std::uint32_t> indices;
        for (std::int64_t f = 0; f < ply.Faces; ++f)
            for (const std::uint32_t i : ply.Face(f))
                indices.push_back(i);
        EXPECT_EQ(paired(indices), 0u) << "PLY";
        EXPECT_GT(indices.size(), 3000u);

        SaveMeshFile(dir + "/c.obj", mesh);
        std::istringstream obj(ReadWholeFile(dir + "/c.obj"));
        indices.clear();
        std::size_t positions = 0, faces = 0;
        for (std::string line; std::getline(obj, line);) {
            if (line.rfind("v ", 0) == 0)
                ++positions;
            if (line.rfind("f ", 0) != 0)
                continue;
            ++faces;
            std::istringstream f(line.substr(2));
            for (std::string corner; f >> corner;) {
                const std::size_t slash = corner.find("//");
                ASSERT_NE(slash, std::string::npos) << line;
                EXPECT_EQ(corner.substr(0, slash), corner.substr(slash + 2)) << "a position's own normal";
                indices.push_back(std::uint32_t(std::stoul(corner.substr(0, slash))));
            }
        }
        EXPECT_EQ(paired(indices), 0u) << "OBJ";
        EXPECT_EQ(positions, std::size_t(ply.Vertices));
        EXPECT_EQ(faces, std::size_t(ply.Faces));

        SaveMeshFile(dir + "/c.3mf", mesh);
        const TThreeMf m = ReadThreeMf(dir + "/c.3mf");
        for (std::size_t o = 0; o < m.Objects.size(); ++o) {
            const std::size_t end =
                o + 1 < m.Objects.size() ? m.Objects[o + 1].FirstTriangle : m.Triangles.size() / 3;
            EXPECT_EQ(paired({m.Triangles.begin() + std::ptrdiff_t(3 * m.Objects[o].FirstTriangle),
                              m.Triangles.begin() + std::ptrdiff_t(3 * end)}),
                      0u)
                << "3MF object " << o;
        }
        EXPECT_EQ(m.Triangles.size(), indices.size());

        SaveMeshFile(dir + "/c.glb", mesh);
        EXPECT_FALSE(
            ReadGltfJson(dir + "/c.glb")["materials"].toArray()[0].toObject().contains("doubleSided"));
    }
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

    // Several parts kept, depth-coloured: an object each, every one manifold and whole.
    TGLMesh parts;
    BuildMandelbox(parts, p, false);
    const TPartsResult kept = KeepParts(parts, TKeepParts{false, 100});
    ASSERT_GT(kept.Kept(), 2);
    for (int t = 0; t < parts.TriangleCount(); ++t)
        parts.SetTriangleColors(t, 0x2040C0, TColor(0x10 * (t % 9)), 0xC04020);
    const std::string several = testkit::TempDir() + "/parts.3mf";
    TMeshSaveExtras asObjects;
    asObjects.PartsAsObjects = true;
    const TMeshSaveResult savedParts = SaveMeshFile(MeshTargetOf(several), parts, asObjects);
    const TSlicerInfo each = SlicerInfo(several);
    ASSERT_TRUE(each.Ran) << each.Output;
    const auto count = [&](const std::string &Text) {
        std::size_t n = 0;
        for (std::size_t at = each.Output.find(Text); at != std::string::npos;
             at = each.Output.find(Text, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count("[parts.3mf]"), std::size_t(kept.Kept())) << each.Output;
    EXPECT_EQ(count("manifold = yes"), std::size_t(kept.Kept())) << each.Output;
    EXPECT_EQ(count("number_of_parts =  1\n"), std::size_t(kept.Kept())) << each.Output;
    EXPECT_EQ(std::int64_t(ReadThreeMf(several).Triangles.size() / 3), savedParts.Triangles);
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
