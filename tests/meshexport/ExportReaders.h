#pragma once
// What the tests read back from exported files: the counts an independent program
// reports (assimp, admesh), a PLY's header and vertices, a glTF's JSON.
#include <QJsonObject>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace exporttest {
struct TPeerCounts {
    bool Ran = false; // the program ran and said what it read
    std::int64_t Faces = -1, Vertices = -1;
    std::string Output;
};
// "assimp info -r FILE": the faces and vertices it imported.
TPeerCounts AssimpCounts(const std::string &File);
// admesh's report: facets, degenerate and disconnected facets, parts, facets it had to
// reverse and backwards edges.
struct TAdmeshCounts {
    bool Ran = false;
    std::int64_t Facets = -1, Degenerate = -1, Disconnected = -1, Parts = -1, Reversed = -1, Backwards = -1;
    std::string Output;
};
TAdmeshCounts AdmeshCounts(const std::string &File);

struct TPly {
    std::string Format;
    std::int64_t Vertices = -1, Faces = -1;
    std::vector<std::string> VertexProperties; // names in order
    std::size_t DataStart = 0;
    std::string Bytes; // the whole file
    // Vertex I's property values as floats (uchar properties as their byte value).
    std::vector<float> Vertex(std::int64_t I) const;
    std::vector<std::uint32_t> Face(std::int64_t I) const;
};
// Throws std::runtime_error for a file that is no PLY this writer could have made.
TPly ReadPly(const std::string &File);

// "prusa-slicer --info FILE": the facets it read, whether the mesh is manifold, and
// its parts.
struct TSlicerInfo {
    bool Ran = false;
    std::int64_t Facets = -1, Parts = -1;
    bool Manifold = false;
    std::string Output;
};
TSlicerInfo SlicerInfo(const std::string &File);

// A 3MF package as minizip and an XML reader find it.
struct TThreeMf {
    std::vector<std::string> Entries; // in the zip's order
    std::string Rels, ContentTypes;   // _rels/.rels, [Content_Types].xml
    std::string Thumbnail;            // Metadata/thumbnail.png
    std::string Unit, ObjectName;     // the first object's name
    std::map<std::string, std::string> Metadata;
    struct TObject {
        std::string Name;
        std::size_t FirstVertex = 0, FirstTriangle = 0; // into Positions / 3 and Triangles / 3
    };
    std::vector<TObject> Objects;
    int BuildItems = 0;
    std::vector<float> Positions;             // x y z per vertex, as the text reads back
    std::vector<std::uint32_t> Triangles;     // v1 v2 v3 per triangle, numbered within its object
    std::vector<std::uint32_t> Colours;       // the colour group's 0xBBGGRR
    std::vector<std::uint32_t> CornerColours; // p1 p2 p3 per triangle (empty without colours)
};
// Throws std::runtime_error for a package that cannot be read.
TThreeMf ReadThreeMf(const std::string &File);

// The JSON of a .glb (its first chunk) or a .gltf.
QJsonObject ReadGltfJson(const std::string &File);
std::string ReadWholeFile(const std::string &File);
} // namespace exporttest
