/*
 * Writes an export mesh as glTF 2.0, either as one binary container or as JSON text with the
 * buffer embedded in base64. LayoutOf fixes where each array lies in the buffer, Json describes
 * those places, and PutBuffer streams the arrays in the same order, so a change to one of the
 * three needs the others changed too. For a mesh with triangles Json stops inside the buffer
 * object, and the two writers each add the closing part that suits their form. A mesh without
 * triangles gets a complete document with an empty scene and no buffer.
 */
#include "GltfWriter.h"

#include "ExportTopology.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>

namespace {
using TPut = std::function<void(const void *, std::size_t)>;

// Narrows to float first, so the text is the shortest that reads back as the same single-precision
// value; the bounds written this way match the stored positions. to_chars ignores the locale, so
// the decimal sign is a point everywhere.
std::string Num(double V)
{
    char b[40];
    const auto r = std::to_chars(b, b + sizeof b, float(V));
    return std::string(b, r.ptr);
}

// Name as a JSON string's contents (the export name holds no control characters).
std::string JsonEscaped(const std::string &Name)
{
    std::string s;
    for (const char c : Name) {
        if (c == '"' || c == '\\')
            s += '\\';
        s += c;
    }
    return s;
}

std::string Triple(const std::array<float, 3> &V)
{
    return "[" + Num(V[0]) + "," + Num(V[1]) + "," + Num(V[2]) + "]";
}

// sRGB byte to linear byte, as glTF's vertex colours are linear.
std::array<std::uint8_t, 256> LinearTable()
{
    std::array<std::uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i) {
        const double c = i / 255.0;
        const double l = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        // Byte 128 is 0.502, which becomes 0.216 on the linear scale and is stored as 55; 0 and
        // 255 stay as they are.
        t[std::size_t(i)] = std::uint8_t(std::lround(l * 255));
    }
    return t;
}

// The same curve as LinearTable, but without rounding to a byte, because the material's colour is
// written as decimal numbers.
float Linear(float C)
{
    return C <= 0.04045f ? C / 12.92f : std::pow((C + 0.055f) / 1.055f, 2.4f);
}

struct TLayout {
    std::uint64_t Positions = 0, Normals = 0, Colours = 0, Indices = 0, Length = 0;
};

// An absent array takes no bytes, so its offset equals that of the next one. Four vertices with
// normals, no colours and two triangles give Normals 48, Colours 96, Indices 96 and Length 120.
// Every element is a multiple of 4 bytes long, which keeps each offset aligned to 4 as glTF
// requires.
TLayout LayoutOf(const TExportMesh &Mesh)
{
    TLayout l;
    const std::uint64_t n = std::uint64_t(Mesh.VertexCount());
    l.Positions = 0;
    l.Normals = n * 12;
    l.Colours = l.Normals + (Mesh.Normals.empty() ? 0 : n * 12);
    l.Indices = l.Colours + (Mesh.Colors.empty() ? 0 : n * 4);
    l.Length = l.Indices + std::uint64_t(Mesh.Indices.size()) * 4;
    return l;
}

// The JSON up to the buffer's byteLength and (for .gltf) the opening of its URI.
std::string Json(const TExportMesh &Mesh, const TLayout &L, bool Embedded)
{
    std::string j = R"({"asset":{"version":"2.0","generator":"Kestrune"},"scene":0,)";
    // This document is already closed, so callers must append their closing brackets only when
    // there are triangles.
    if (Mesh.TriangleCount() == 0)
        return j + R"("scenes":[{}]})";
    const bool normals = !Mesh.Normals.empty(), colours = !Mesh.Colors.empty();
    const std::string n = std::to_string(Mesh.VertexCount());
    std::string views, accessors, attributes;
    int index = 0;
    // Adds one buffer view and one accessor together, so both lists share one numbering and the
    // number returned serves for either. Positions get 0; the indices get 1 on a bare mesh and 3
    // when normals and colours are both present.
    const auto add = [&](std::uint64_t Offset, std::uint64_t Length, int Target,
                         const std::string &Accessor) {
        if (index > 0) {
            views += ",";
            accessors += ",";
        }
        views += R"({"buffer":0,"byteOffset":)" + std::to_string(Offset) + R"(,"byteLength":)" +
                 std::to_string(Length) + R"(,"target":)" + std::to_string(Target) + "}";
        accessors += R"({"bufferView":)" + std::to_string(index) + "," + Accessor + "}";
        return index++;
    };
    const std::uint64_t vn = std::uint64_t(Mesh.VertexCount());
    // glTF demands min and max on the position accessor, which is why only this one carries them.
    attributes += R"("POSITION":)" +
                  std::to_string(add(L.Positions, vn * 12, 34962,
                                     R"("componentType":5126,"count":)" + n + R"(,"type":"VEC3","min":)" +
                                         Triple(Mesh.Min) + R"(,"max":)" + Triple(Mesh.Max)));
    if (normals)
        attributes += R"(,"NORMAL":)" +
                      std::to_string(add(L.Normals, vn * 12, 34962,
                                         R"("componentType":5126,"count":)" + n + R"(,"type":"VEC3")"));
    if (colours)
        attributes +=
            R"(,"COLOR_0":)" + std::to_string(add(L.Colours, vn * 4, 34962,
                                                  R"("componentType":5121,"normalized":true,"count":)" + n +
                                                      R"(,"type":"VEC4")"));
    const int indices =
        add(L.Indices, std::uint64_t(Mesh.Indices.size()) * 4, 34963,
            R"("componentType":5125,"count":)" + std::to_string(Mesh.Indices.size()) + R"(,"type":"SCALAR")");
    const TExportMaterial &m = Mesh.Material;
    // Turns the shininess exponent into a roughness: 0 gives 1, 10 gives about 0.41, and larger
    // values approach 0. Clamping negative values to 0 keeps the result within glTF's range of 0
    // to 1.
    const double roughness = std::sqrt(2.0 / (std::max(0.0f, m.Shininess) + 2.0));
    // glTF multiplies the vertex colour by the base colour factor. With vertex colours the alpha
    // is already in them, so the factor's alpha is 1; otherwise transparency would be applied
    // twice.
    std::string material = R"({"name":"KestruneSurface","pbrMetallicRoughness":{"baseColorFactor":[)" +
                           Num(Linear(m.Color[0])) + "," + Num(Linear(m.Color[1])) + "," +
                           Num(Linear(m.Color[2])) + "," + Num(colours ? 1.0f : m.Alpha) +
                           R"(],"metallicFactor":0,"roughnessFactor":)" + Num(roughness) + "}";
    if (!Mesh.Opaque)
        material += R"(,"alphaMode":"BLEND")";
    // An open surface shows its inside through its borders: both sides are drawn.
    if (!ExportSurfaceClosed(Mesh))
        material += R"(,"doubleSided":true)";
    material += "}";
    const std::string name = JsonEscaped(ExportObjectName(Mesh.Name));
    j += R"("scenes":[{"nodes":[0]}],"nodes":[{"mesh":0,"name":")" + name + R"("}],)";
    j += R"("meshes":[{"name":")" + name + R"(","primitives":[{"attributes":{)" + attributes +
         R"(},"indices":)" + std::to_string(indices) + R"(,"material":0,"mode":4}]}],)";
    j += R"("materials":[)" + material + "],";
    j += R"("bufferViews":[)" + views + R"(],"accessors":[)" + accessors + "],";
    j += R"("buffers":[{"byteLength":)" + std::to_string(L.Length);
    // The URI string stays open here for the base64 text that follows.
    if (Embedded)
        j += R"(,"uri":"data:application/octet-stream;base64,)";
    return j;
}

void PutBuffer(const TExportMesh &Mesh, const TPut &Put)
{
    Put(Mesh.Positions.data(), Mesh.Positions.size() * 4);
    Put(Mesh.Normals.data(), Mesh.Normals.size() * 4);
    if (!Mesh.Colors.empty()) {
        static const std::array<std::uint8_t, 256> linear = LinearTable();
        // Colours are converted in blocks on the stack, so no second copy of the whole array is
        // needed.
        std::uint32_t block[4096];
        for (std::size_t i = 0; i < Mesh.Colors.size(); i += 4096) {
            const std::size_t n = std::min<std::size_t>(4096, Mesh.Colors.size() - i);
            for (std::size_t k = 0; k < n; ++k) {
                const std::uint32_t c = Mesh.Colors[i + k];
                // Red, green and blue go through the table and alpha is kept, as it is linear
                // already: 0x80FF0080 becomes 0x80FF0037.
                block[k] = linear[c & 0xFF] | std::uint32_t(linear[(c >> 8) & 0xFF]) << 8 |
                           std::uint32_t(linear[(c >> 16) & 0xFF]) << 16 | (c & 0xFF000000u);
            }
            Put(block, n * 4);
        }
    }
    Put(Mesh.Indices.data(), Mesh.Indices.size() * 4);
}

// Base64 of everything put, carried over between calls in groups of three bytes.
class TBase64 {
  public:
    explicit TBase64(TSaveSink &Sink) : FSink(Sink) {}
    void Put(const void *Data, std::size_t N)
    {
        const auto *b = static_cast<const std::uint8_t *>(Data);
        for (std::size_t i = 0; i < N; ++i) {
            // Up to two bytes wait here for the next call, since the arrays need not end on a
            // group of three: 16 bytes of colours leave one over.
            FCarry[FHave++] = b[i];
            if (FHave == 3)
                Emit(3);
        }
    }
    // Must be called once, after the last Put; called earlier, it could set padding in the middle
    // of the text.
    void Finish()
    {
        if (FHave > 0)
            Emit(FHave);
    }

  private:
    // Writes four digits for N bytes, with '=' for the missing ones: the single byte 0x4D gives
    // "TQ==". Testing N also keeps bytes left in FCarry by an earlier group out of the result.
    void Emit(int N)
    {
        static const char *digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        const std::uint32_t v = std::uint32_t(FCarry[0]) << 16 | std::uint32_t(N > 1 ? FCarry[1] : 0) << 8 |
                                std::uint32_t(N > 2 ? FCarry[2] : 0);
        char *p = FSink.Reserve(4);
        p[0] = digits[(v >> 18) & 63];
        p[1] = digits[(v >> 12) & 63];
        p[2] = N > 1 ? digits[(v >> 6) & 63] : '=';
        p[3] = N > 2 ? digits[v & 63] : '=';
        FSink.Commit(4);
        FHave = 0;
    }
    TSaveSink &FSink;
    std::uint8_t FCarry[3] = {};
    int FHave = 0;
};
} // namespace

void WriteGlb(TSaveSink &Sink, const TExportMesh &Mesh)
{
    const TLayout layout = LayoutOf(Mesh);
    std::string json = Json(Mesh, layout, false);
    if (Mesh.TriangleCount() > 0)
        json += "}]}";
    // A GLB chunk must be a multiple of 4 bytes long, and trailing spaces are harmless in JSON:
    // 101 bytes get three, 100 get none. The binary chunk needs no padding because its elements
    // are all multiples of 4 bytes.
    json.append((4 - json.size() % 4) % 4, ' ');
    const bool binary = Mesh.TriangleCount() > 0;
    // Summed in 64 bits and checked before the first Put, so a mesh that is too large throws with
    // nothing written. The check also covers the narrowing of both chunk lengths below, as each is
    // smaller than the total.
    const std::uint64_t total = 12 + 8 + json.size() + (binary ? 8 + layout.Length : 0);
    if (total > 0xFFFFFFFFULL)
        throw std::runtime_error("The mesh is too large for a GLB file (4 GB at most)");
    // The first three words are the file header, the last two the header of the JSON chunk.
    const std::uint32_t header[5] = {0x46546C67u, 2, std::uint32_t(total), std::uint32_t(json.size()),
                                     0x4E4F534Au};
    Sink.Put(header, sizeof header);
    Sink.Put(json);
    if (binary) {
        const std::uint32_t chunk[2] = {std::uint32_t(layout.Length), 0x004E4942u};
        Sink.Put(chunk, sizeof chunk);
        PutBuffer(Mesh, [&](const void *D, std::size_t N) { Sink.Put(D, N); });
    }
    Sink.Flush();
}

void WriteGltf(TSaveSink &Sink, const TExportMesh &Mesh)
{
    const TLayout layout = LayoutOf(Mesh);
    Sink.Put(Json(Mesh, layout, true));
    if (Mesh.TriangleCount() > 0) {
        TBase64 base64(Sink);
        PutBuffer(Mesh, [&](const void *D, std::size_t N) { base64.Put(D, N); });
        // Flushes the last partial group, so it has to come before the quote that ends the URI.
        base64.Finish();
        Sink.Put("\"}]}");
    }
    Sink.Put("\n");
    Sink.Flush();
}
