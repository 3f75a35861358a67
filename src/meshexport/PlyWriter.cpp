/*
 * Puts a mesh into a sink as a text header, then one packed record per vertex and one per
 * triangle. Whether normals and colours are present is settled once and shapes both the header and
 * the records, which have to agree. Records are built in place between Reserve and Commit, and the
 * final Flush hands over what is still buffered.
 */
#include "PlyWriter.h"

#include <bit>
#include <cstring>
#include <string>

static_assert(std::endian::native == std::endian::little,
              "the binary writers put little-endian values as they are");

std::string PlyHeader(const std::string &Name, std::int64_t Vertices, std::int64_t Faces, bool Normals,
                      bool Colours, bool Alpha)
{
    std::string h = "ply\nformat binary_little_endian 1.0\ncomment Kestrune\nobj_info " + Name + "\n";
    h += "element vertex " + std::to_string(Vertices) + "\n";
    h += "property float x\nproperty float y\nproperty float z\n";
    if (Normals)
        h += "property float nx\nproperty float ny\nproperty float nz\n";
    if (Colours) {
        h += "property uchar red\nproperty uchar green\nproperty uchar blue\n";
        if (Alpha)
            h += "property uchar alpha\n";
    }
    h += "element face " + std::to_string(Faces) + "\n";
    h += "property list uchar uint vertex_indices\nend_header\n";
    return h;
}

void WritePly(TSaveSink &Sink, const TExportMesh &Mesh)
{
    const bool normals = !Mesh.Normals.empty(), colours = !Mesh.Colors.empty();
    Sink.Put(PlyHeader(ExportObjectName(Mesh.Name), Mesh.VertexCount(), Mesh.TriangleCount(), normals,
                       colours, !Mesh.Opaque));

    const std::size_t colourBytes = colours ? (Mesh.Opaque ? 3 : 4) : 0;
    // The record is packed in the order of the header's properties: with normals and opaque
    // colours it takes 12 + 12 + 3 = 27 bytes.
    const std::size_t vertexBytes = 12 + (normals ? 12 : 0) + colourBytes;
    for (std::int64_t v = 0; v < Mesh.VertexCount(); ++v) {
        char *p = Sink.Reserve(vertexBytes);
        std::memcpy(p, &Mesh.Positions[std::size_t(v) * 3], 12);
        std::size_t at = 12;
        if (normals) {
            std::memcpy(p + at, &Mesh.Normals[std::size_t(v) * 3], 12);
            at += 12;
        }
        if (colours)
            std::memcpy(p + at, &Mesh.Colors[std::size_t(v)], colourBytes); // R G B A in byte order
        Sink.Commit(vertexBytes);
    }
    for (std::int64_t t = 0; t < Mesh.TriangleCount(); ++t) {
        char *p = Sink.Reserve(13);
        // One count byte and three 4-byte indices make the 13 bytes, as the header's uchar and
        // uint list type says.
        p[0] = 3;
        std::memcpy(p + 1, &Mesh.Indices[std::size_t(t) * 3], 12);
        Sink.Commit(13);
    }
    Sink.Flush();
}
