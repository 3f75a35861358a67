#include "PlyWriter.h"

#include <bit>
#include <string>

static_assert(std::endian::native == std::endian::little,
              "the binary writers put little-endian values as they are");

void WritePly(TSaveSink &Sink, const TExportMesh &Mesh)
{
    const bool normals = !Mesh.Normals.empty(), colours = !Mesh.Colors.empty();
    std::string h = "ply\nformat binary_little_endian 1.0\ncomment Kestrune\n";
    h += "element vertex " + std::to_string(Mesh.VertexCount()) + "\n";
    h += "property float x\nproperty float y\nproperty float z\n";
    if (normals)
        h += "property float nx\nproperty float ny\nproperty float nz\n";
    if (colours) {
        h += "property uchar red\nproperty uchar green\nproperty uchar blue\n";
        if (!Mesh.Opaque)
            h += "property uchar alpha\n";
    }
    h += "element face " + std::to_string(Mesh.TriangleCount()) + "\n";
    h += "property list uchar uint vertex_indices\nend_header\n";
    Sink.Put(h);

    const std::size_t colourBytes = colours ? (Mesh.Opaque ? 3 : 4) : 0;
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
        p[0] = 3;
        std::memcpy(p + 1, &Mesh.Indices[std::size_t(t) * 3], 12);
        Sink.Commit(13);
    }
    Sink.Flush();
}
