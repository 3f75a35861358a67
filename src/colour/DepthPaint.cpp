/*
 * Measures the mesh's corner distances, sets them as the range of the bands and then looks up a
 * colour per corner; the range has to come first, as ColorAt depends on it.
 */
#include "DepthPaint.h"

#include <algorithm>

void CalcDepthRange(const TGLMesh &Mesh, double &Least, double &Greatest)
{
    Least = 1e18;
    Greatest = -1e18;
    for (const T3DVector &v : *Mesh.FVertices) {
        const double d = VectorLength(v);
        Least = std::min(Least, d);
        Greatest = std::max(Greatest, d);
    }
}

void ApplyDepthColors(TGLMesh &Mesh, TColorBands &Bands)
{
    double least, greatest;
    CalcDepthRange(Mesh, least, greatest);
    Bands.SetRange(greatest, least);
    // The smaller count keeps the loop within both the vertices and the colours.
    const int triangles = std::min(Mesh.TriangleCount(), Mesh.FColors->Count());
    const T3DVector *corner = Mesh.FVertices->begin();
    for (int t = 0; t < triangles; ++t, corner += 3)
        Mesh.SetTriangleColors(t, Bands.ColorAt(VectorLength(corner[0])),
                               Bands.ColorAt(VectorLength(corner[1])),
                               Bands.ColorAt(VectorLength(corner[2])));
}

void ApplyDepthColors(TGLMesh &Mesh, TColorCount Count)
{
    TColorBands bands;
    // Returns at once for dc12, which the constructor has already loaded.
    bands.SetColorCount(Count);
    ApplyDepthColors(Mesh, bands);
}
