#include "StlWriter.h"

#include "ExportMesh.h"

#include <array>
#include <cstring>

TStlCounts WriteStl(TSaveSink &Sink, const TGLMesh &Mesh, const TExportPlacement &Place)
{
    const int triangles = Mesh.TriangleCount();
    TStlCounts counts;
    for (int t = 0; t < triangles; ++t)
        counts.LeftOut += ExportLeavesOut(Mesh, t) ? 1 : 0;
    counts.Triangles = triangles - counts.LeftOut;

    char header[80] = {};
    std::memcpy(header, "Kestrune binary STL", 19);
    Sink.Put(header, sizeof header);
    Sink.PutValue(std::uint32_t(counts.Triangles));
    const THuge3DVectorEx &corners = *Mesh.FVertices;
    for (int t = 0; t < triangles; ++t) {
        if (ExportLeavesOut(Mesh, t))
            continue;
        const T3DVector &a = *corners.At(3 * t), &b = *corners.At(3 * t + 1), &c = *corners.At(3 * t + 2);
        const T3DVector n = TriangleNormal(a, b, c);
        float f[12] = {float(n.X), float(n.Y), float(n.Z), float(a.X), float(a.Y), float(a.Z),
                       float(b.X), float(b.Y), float(b.Z), float(c.X), float(c.Y), float(c.Z)};
        Place.ApplyInPlace(f + 3, 3);
        char *p = Sink.Reserve(50);
        std::memcpy(p, f, 48);
        p[48] = p[49] = 0;
        Sink.Commit(50);
    }
    Sink.Flush();
    return counts;
}
