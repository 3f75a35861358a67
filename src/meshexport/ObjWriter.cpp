/*
 * Writes an indexed mesh as OBJ text and its material as the MTL text beside it. Each vertex and
 * face line is built directly in the sink's buffer: Reserve gives the room, std::to_chars fills
 * it, and Commit says how many bytes were used. The reserved sizes must therefore cover the
 * longest line possible.
 */
#include "ObjWriter.h"

#include <charconv>
#include <filesystem>

namespace {
// The OBJ's usemtl and the MTL's newmtl must give the same name, or a reader cannot join the two.
constexpr const char *MaterialName = "KestruneSurface";

// "Prefix a b c\n" with the shortest text that reads back as the same floats; with
// Colour, " r g b" (each byte / 255) before the line's end.
void PutTriple(TSaveSink &Sink, const char *Prefix, const float *F, const std::uint32_t *Colour = nullptr)
{
    // The longest shortest-form float has 15 characters, so with a two-letter prefix and a colour
    // the line needs at most 2 + 6 * 16 + 1 = 99 bytes.
    char *p = Sink.Reserve(192), *start = p;
    for (const char *s = Prefix; *s; ++s)
        *p++ = *s;
    for (int i = 0; i < 3; ++i) {
        *p++ = ' ';
        p = std::to_chars(p, start + 127, F[i]).ptr;
    }
    if (Colour)
        for (int i = 0; i < 3; ++i) {
            *p++ = ' ';
            // The lowest byte is red: 0xFF0080FF gives 1, 128 / 255 and 0. The top byte, alpha, is
            // not written.
            p = std::to_chars(p, start + 191, float((*Colour >> (8 * i)) & 0xFF) / 255.0f).ptr;
        }
    *p++ = '\n';
    Sink.Commit(std::size_t(p - start));
}

// Writes "a//a" and returns the place after it: index 4 gives "5//5". The index is widened to 64
// bits before 1 is added, so the largest one does not wrap to 0.
char *PutIndex(char *P, std::uint32_t I)
{
    // OBJ numbers vertices from 1; the normal has the vertex's number
    char *e = std::to_chars(P, P + 12, std::uint64_t(I) + 1).ptr;
    *e++ = '/';
    *e++ = '/';
    return std::to_chars(e, e + 12, std::uint64_t(I) + 1).ptr;
}
} // namespace

std::string ObjMaterialFileName(const std::string &ObjFileName)
{
    std::filesystem::path p(ObjFileName);
    // "part.obj" becomes "part.mtl", and a name without an extension gets one.
    p.replace_extension(".mtl");
    return p.string();
}

void WriteObj(TSaveSink &Sink, const TExportMesh &Mesh, const std::string &MtlName)
{
    Sink.Put("# Kestrune\nmtllib " + MtlName + "\no " + ExportObjectName(Mesh.Name) + "\n");
    const bool colours = !Mesh.Colors.empty();
    for (std::int64_t v = 0; v < Mesh.VertexCount(); ++v)
        PutTriple(Sink, "v", &Mesh.Positions[std::size_t(v) * 3],
                  colours ? &Mesh.Colors[std::size_t(v)] : nullptr);
    const bool normals = !Mesh.Normals.empty();
    if (normals)
        for (std::int64_t v = 0; v < Mesh.VertexCount(); ++v)
            PutTriple(Sink, "vn", &Mesh.Normals[std::size_t(v) * 3]);
    Sink.Put(std::string("usemtl ") + MaterialName + "\n");
    for (std::int64_t t = 0; t < Mesh.TriangleCount(); ++t) {
        // Each corner takes at most a space, two numbers of 10 digits and two slashes, 23 bytes,
        // so a face line stays within 71.
        char *p = Sink.Reserve(128), *start = p;
        *p++ = 'f';
        for (int k = 0; k < 3; ++k) {
            *p++ = ' ';
            const std::uint32_t i = Mesh.Indices[std::size_t(t) * 3 + k];
            // The "//" form points at vn lines, so it is used only when those were written above.
            if (normals)
                p = PutIndex(p, i);
            else
                p = std::to_chars(p, p + 12, std::uint64_t(i) + 1).ptr;
        }
        *p++ = '\n';
        Sink.Commit(std::size_t(p - start));
    }
    Sink.Flush();
}

void WriteMtl(TSaveSink &Sink, const TExportMaterial &Material)
{
    const float ambient[3] = {0, 0, 0};
    Sink.Put(std::string("# Kestrune\nnewmtl ") + MaterialName + "\n");
    PutTriple(Sink, "Ka", ambient);
    PutTriple(Sink, "Kd", Material.Color.data());
    PutTriple(Sink, "Ks", Material.Specular.data());
    char line[64];
    char *e = std::to_chars(line, line + 32, Material.Shininess).ptr;
    Sink.Put("Ns ");
    Sink.Put(line, std::size_t(e - line));
    e = std::to_chars(line, line + 32, Material.Alpha).ptr;
    Sink.Put("\nd ");
    Sink.Put(line, std::size_t(e - line));
    // In MTL, model 2 is shading with highlights, which is what makes Ks and Ns count.
    Sink.Put("\nillum 2\n");
    Sink.Flush();
}
