// The printed size: every format's file read back has its longest side at the size
// asked for (glTF in metres), its lowest point on z = 0 and its middle on x = y = 0;
// a based mesh stands on a flat cap there, a closed one stays watertight; the same
// request streamed gives the same bytes (StreamedMeshFileTest); the slicer takes it.
#include "ExportPlacement.h"
#include "ExportReaders.h"
#include "FractalStreams.h"
#include "MeshFormats.h"
#include "MeshParts.h"
#include "ProcessKit.h"
#include "TestKit.h"

#include <QJsonArray>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <sstream>

using namespace exporttest;

namespace {
struct TMeshCase {
    const char *Name;
    bool Bulb, Closed, Base;
};
constexpr TMeshCase MeshCases[] = {{"bulb closed based", true, true, true},
                                   {"box closed based", false, true, true},
                                   {"bulb open", true, false, false}};

const TGLMesh &Built(const TMeshCase &C)
{
    static std::map<std::string, TGLMesh *> built;
    TGLMesh *&mesh = built[C.Name];
    if (!mesh) {
        mesh = new TGLMesh();
        if (C.Bulb) {
            TMandelbulbParams p;
            p.Grid = 36;
            p.Closed = C.Closed;
            p.Base = C.Base;
            BuildMandelbulb(*mesh, p, false);
        } else {
            TMandelboxParams p;
            p.Grid = 36;
            p.Closed = C.Closed;
            p.Base = C.Base;
            BuildMandelbox(*mesh, p, false);
        }
        mesh->SetShadeMode(smSmooth);
    }
    return *mesh;
}

// Positions and triangles as a file holds them (STL: three new corners per facet).
struct TReadBack {
    std::vector<float> P;
    std::vector<std::uint32_t> T;
};

TReadBack ReadBack(const std::string &File, TMeshFormat Format)
{
    TReadBack r;
    if (Format == TMeshFormat::Ply) {
        const TPly ply = ReadPly(File);
        for (std::int64_t v = 0; v < ply.Vertices; ++v) {
            const std::vector<float> x = ply.Vertex(v);
            r.P.insert(r.P.end(), x.begin(), x.begin() + 3);
        }
        for (std::int64_t f = 0; f < ply.Faces; ++f) {
            const std::vector<std::uint32_t> i = ply.Face(f);
            r.T.insert(r.T.end(), i.begin(), i.end());
        }
    } else if (Format == TMeshFormat::Stl) {
        const std::string b = ReadWholeFile(File);
        std::uint32_t n = 0;
        std::memcpy(&n, b.data() + 80, 4);
        EXPECT_EQ(b.size(), 84 + 50 * std::size_t(n));
        for (std::uint32_t f = 0; f < n; ++f) {
            float c[9];
            std::memcpy(c, b.data() + 84 + 50 * std::size_t(f) + 12, 36);
            for (int k = 0; k < 3; ++k) {
                r.T.push_back(std::uint32_t(r.P.size() / 3));
                r.P.insert(r.P.end(), c + 3 * k, c + 3 * k + 3);
            }
        }
    } else if (Format == TMeshFormat::Obj) {
        std::istringstream in(ReadWholeFile(File));
        for (std::string line; std::getline(in, line);) {
            std::istringstream l(line);
            std::string tag;
            l >> tag;
            if (tag == "v") {
                float x, y, z;
                l >> x >> y >> z;
                r.P.insert(r.P.end(), {x, y, z});
            } else if (tag == "f")
                for (std::string corner; l >> corner;)
                    r.T.push_back(std::uint32_t(std::stoul(corner) - 1));
        }
    } else if (Format == TMeshFormat::ThreeMf) {
        const TThreeMf m = ReadThreeMf(File);
        EXPECT_EQ(m.Unit, "millimeter");
        r.P = m.Positions;
        r.T = m.Triangles;
        // Each part is an object of its own, its corners numbered within it.
        for (std::size_t o = 0; o < m.Objects.size(); ++o) {
            const std::size_t end =
                o + 1 < m.Objects.size() ? m.Objects[o + 1].FirstTriangle : r.T.size() / 3;
            for (std::size_t t = 3 * m.Objects[o].FirstTriangle; t < 3 * end; ++t)
                r.T[t] += std::uint32_t(m.Objects[o].FirstVertex);
        }
    }
    return r;
}

struct TBox {
    std::array<double, 3> Min{1e300, 1e300, 1e300}, Max{-1e300, -1e300, -1e300};
    double Longest() const { return std::max({Max[0] - Min[0], Max[1] - Min[1], Max[2] - Min[2]}); }
};

TBox BoxOf(const std::vector<float> &P)
{
    TBox b;
    for (std::size_t i = 0; i < P.size(); i += 3)
        for (int a = 0; a < 3; ++a) {
            b.Min[a] = std::min(b.Min[a], double(P[i + a]));
            b.Max[a] = std::max(b.Max[a], double(P[i + a]));
        }
    return b;
}

void ExpectPlaced(const TBox &B, double Length)
{
    EXPECT_NEAR(B.Longest(), Length, Length * 1e-6);
    EXPECT_EQ(B.Min[2], 0.0);
    EXPECT_NEAR(B.Min[0] + B.Max[0], 0, Length * 1e-6);
    EXPECT_NEAR(B.Min[1] + B.Max[1], 0, Length * 1e-6);
}

// The triangles lying in z = 0 (facing down), and the edges, welded by position, that
// are not used exactly once in each direction.
struct TTopology {
    int CapTriangles = 0, CapFacingDown = 0, BadEdges = 0;
};

TTopology TopologyOf(const TReadBack &R)
{
    TTopology t;
    std::map<std::array<float, 3>, std::uint32_t> ids;
    std::vector<std::uint32_t> id(R.P.size() / 3);
    for (std::size_t v = 0; v < id.size(); ++v)
        id[v] = ids.emplace(std::array<float, 3>{R.P[3 * v], R.P[3 * v + 1], R.P[3 * v + 2]},
                            std::uint32_t(ids.size()))
                    .first->second;
    std::map<std::pair<std::uint32_t, std::uint32_t>, int> directed;
    for (std::size_t f = 0; f < R.T.size(); f += 3) {
        const float *a = &R.P[3 * R.T[f]], *b = &R.P[3 * R.T[f + 1]], *c = &R.P[3 * R.T[f + 2]];
        if (a[2] == 0 && b[2] == 0 && c[2] == 0) {
            ++t.CapTriangles;
            const double nz = double(b[0] - a[0]) * (c[1] - a[1]) - double(b[1] - a[1]) * (c[0] - a[0]);
            t.CapFacingDown += nz < 0;
        }
        for (int k = 0; k < 3; ++k)
            ++directed[{id[R.T[f + k]], id[R.T[f + (k + 1) % 3]]}];
    }
    for (const auto &[edge, count] : directed)
        if (count != 1 || !directed.count({edge.second, edge.first}))
            ++t.BadEdges;
    return t;
}
} // namespace

// Format x size x mesh, in memory: the size, the place, the flat base, the closed
// surface, 3MF in millimetres and glTF in metres.
TEST(ExportPlacement, EveryFormatHasTheSizeAndStandsOnItsBase)
{
    const std::string dir = testkit::TempDir() + "/placement";
    std::filesystem::create_directories(dir);
    for (const TMeshCase &m : MeshCases)
        for (const double mm : {0.1, 80.0, 100000.0})
            for (const char *ext : {".ply", ".stl", ".obj", ".3mf", ".glb", ".gltf"}) {
                SCOPED_TRACE(std::string(m.Name) + " at " + std::to_string(mm) + " mm as " + ext);
                TMeshTarget target = MeshTargetOf(dir + "/placed" + ext);
                target.SizeMm = mm;
                const TMeshSaveResult saved = SaveMeshFile(target, Built(m));
                ASSERT_GT(saved.Triangles, 1000);
                if (target.Format == TMeshFormat::Glb || target.Format == TMeshFormat::Gltf) {
                    // The accessor's bounds are the positions' own (the validator checks them).
                    const QJsonObject json = ReadGltfJson(target.FileName);
                    const QJsonObject position = json["accessors"].toArray()[0].toObject();
                    TBox b;
                    for (int a = 0; a < 3; ++a) {
                        b.Min[a] = position["min"].toArray()[a].toDouble();
                        b.Max[a] = position["max"].toArray()[a].toDouble();
                    }
                    ExpectPlaced(b, mm / 1000);
                    continue;
                }
                const TReadBack r = ReadBack(target.FileName, target.Format);
                ASSERT_EQ(r.T.size(), 3 * std::size_t(saved.Triangles));
                ExpectPlaced(BoxOf(r.P), mm);
                const TTopology t = TopologyOf(r);
                if (m.Base) {
                    EXPECT_GT(t.CapTriangles, 20);
                    EXPECT_EQ(t.CapFacingDown, t.CapTriangles);
                }
                if (m.Closed) {
                    EXPECT_EQ(t.BadEdges, 0);
                }
            }
}

// A size for an X file is refused before anything is written; a size the placement
// cannot scale (an empty mesh) writes the empty file as without one.
TEST(ExportPlacement, AnXFileTakesNoSizeAndAnEmptyMeshStaysEmpty)
{
    const std::string dir = testkit::TempDir() + "/placement-x";
    std::filesystem::create_directories(dir);
    TMeshTarget x = MeshTargetOf(dir + "/scene.x");
    x.SizeMm = 80;
    EXPECT_THROW(SaveMeshFile(x, Built(MeshCases[2])), std::runtime_error);
    EXPECT_FALSE(std::filesystem::exists(x.FileName));
    TGLMesh empty;
    for (const char *ext : {".ply", ".stl"}) {
        TMeshTarget plain = MeshTargetOf(dir + "/plain" + ext), sized = MeshTargetOf(dir + "/sized" + ext);
        sized.SizeMm = 80;
        SaveMeshFile(plain, empty);
        SaveMeshFile(sized, empty);
        EXPECT_EQ(ReadWholeFile(plain.FileName), ReadWholeFile(sized.FileName)) << ext;
    }
}

// Normals keep their direction and their length: the same bits as without a size.
TEST(ExportPlacement, NormalsStayAsTheyWere)
{
    const std::string dir = testkit::TempDir() + "/placement-normals";
    std::filesystem::create_directories(dir);
    TMeshTarget plain = MeshTargetOf(dir + "/plain.ply"), sized = MeshTargetOf(dir + "/sized.ply");
    sized.SizeMm = 80;
    SaveMeshFile(plain, Built(MeshCases[0]));
    SaveMeshFile(sized, Built(MeshCases[0]));
    const TPly a = ReadPly(plain.FileName), b = ReadPly(sized.FileName);
    ASSERT_EQ(a.Vertices, b.Vertices);
    ASSERT_EQ(a.VertexProperties.size(), 6u);
    for (std::int64_t v = 0; v < a.Vertices; v += 97) {
        const std::vector<float> p = a.Vertex(v), q = b.Vertex(v);
        EXPECT_EQ(std::vector<float>(p.begin() + 3, p.end()), std::vector<float>(q.begin() + 3, q.end()));
    }
}

// The closed, based start fractals at 80 mm (the Mandelbox's largest part), as STL, OBJ
// and 3MF: the slicer reads them as they are (manifold, one part, no repairs, the size)
// and slices each to G-code.
TEST(ExportPlacement, TheSlicerTakesTheSizedBasedFractalsWithoutRepairs)
{
    const std::string dir = testkit::TempDir() + "/placement-slicer";
    std::filesystem::create_directories(dir);
    for (const TMeshCase &m : {MeshCases[0], MeshCases[1]}) {
        TGLMesh mesh;
        mesh.Assign(Built(m));
        KeepParts(mesh, TKeepParts{true, 0});
        for (const char *ext : {".stl", ".obj", ".3mf"}) {
            SCOPED_TRACE(std::string(m.Name) + ext);
            TMeshTarget target = MeshTargetOf(dir + "/" + (m.Bulb ? "bulb" : "box") + ext);
            target.SizeMm = 80;
            const TMeshSaveResult saved = SaveMeshFile(target, mesh);
            const TSlicerInfo info = SlicerInfo(target.FileName);
            ASSERT_TRUE(info.Ran) << info.Output;
            EXPECT_TRUE(info.Manifold) << info.Output;
            EXPECT_EQ(info.Parts, 1) << info.Output;
            EXPECT_EQ(info.Facets, saved.Triangles);
            EXPECT_EQ(info.Output.find("min_z = 0.000000") != std::string::npos, true) << info.Output;
            for (const char *repair : {"degenerate_facets", "edges_fixed", "facets_removed",
                                       "facets_reversed", "backwards_edges", "facets_added"})
                EXPECT_EQ(info.Output.find(repair), std::string::npos) << repair << "\n" << info.Output;
            const std::string gcode = target.FileName + ".gcode";
            const testkit::TRun run = testkit::RunProgram(
                "prusa-slicer", {"--export-gcode", QString::fromStdString(target.FileName), "--output",
                                 QString::fromStdString(gcode)});
            EXPECT_EQ(run.Code, 0) << run.Err.toStdString();
            const std::string g = ReadWholeFile(gcode);
            EXPECT_GT(g.size(), 10000u);
            EXPECT_NE(g.find("G1 Z"), std::string::npos);
        }
    }
}
