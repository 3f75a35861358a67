/*
 * Writes a binary STL in two passes over the triangles: the first counts those left out, because
 * the facet count stands before the facets, and the second writes the rest. Both ask
 * ExportLeavesOut, so count and facets agree.
 */
#include "StlWriter.h"

#include "ExportMesh.h"

#include <algorithm>
#include <array>
#include <cstring>

std::array<char, 80> StlHeader(const std::string &Name)
{
    std::string text = "Kestrune binary STL";
    if (!Name.empty())
        text += ": " + ExportObjectName(Name);
    std::size_t n = std::min<std::size_t>(text.size(), 80);
    // If byte 80 continues a UTF-8 character, the cut moves back to that character's first byte:
    // with a two-byte character at 79 and 80, n becomes 79.
    while (n < text.size() && n > 0 && (static_cast<unsigned char>(text[n]) >> 6) == 2)
        --n; // not within a character
    std::array<char, 80> header{};
    std::memcpy(header.data(), text.data(), n);
    return header;
}

TStlCounts WriteStl(TSaveSink &Sink, const TGLMesh &Mesh, const std::string &Name,
                    const TExportPlacement &Place)
{
    const int triangles = Mesh.TriangleCount();
    TStlCounts counts;
    for (int t = 0; t < triangles; ++t)
        counts.LeftOut += ExportLeavesOut(Mesh, t) ? 1 : 0;
    counts.Triangles = triangles - counts.LeftOut;

    const std::array<char, 80> header = StlHeader(Name);
    Sink.Put(header.data(), header.size());
    Sink.PutValue(std::uint32_t(counts.Triangles));
    const THuge3DVectorEx &corners = *Mesh.FVertices;
    for (int t = 0; t < triangles; ++t) {
        if (ExportLeavesOut(Mesh, t))
            continue;
        const T3DVector &a = *corners.At(3 * t), &b = *corners.At(3 * t + 1), &c = *corners.At(3 * t + 2);
        const T3DVector n = TriangleNormal(a, b, c);
        float f[12] = {float(n.X), float(n.Y), float(n.Z), float(a.X), float(a.Y), float(a.Z),
                       float(b.X), float(b.Y), float(b.Z), float(c.X), float(c.Y), float(c.Z)};
        // Skips the normal's three floats and moves the three corners.
        Place.ApplyInPlace(f + 3, 3);
        char *p = Sink.Reserve(50);
        std::memcpy(p, f, 48);
        // Twelve floats take 48 bytes; two zero bytes fill the facet up to 50.
        p[48] = p[49] = 0;
        Sink.Commit(50);
    }
    Sink.Flush();
    return counts;
}
