#include "MeshHandover.h"

#include <utility>

void TakeOverGeometry(TGLMesh &To, TGLMesh &From)
{
    // The corner array's events call back into the mesh that owns it (bounds,
    // vertex normals): the arrays change hands, their events stay with the meshes.
    std::swap(To.FVertices, From.FVertices);
    std::swap(To.FVertices->OnVectorChange, From.FVertices->OnVectorChange);
    std::swap(To.FVertices->OnVectorAdd, From.FVertices->OnVectorAdd);
    std::swap(To.FVertices->OnVectorDelete, From.FVertices->OnVectorDelete);
    std::swap(To.FFaceNormals, From.FFaceNormals);
    std::swap(To.FVertexNormals, From.FVertexNormals);
    std::swap(To.FColors, From.FColors);
    const T3DVector toMin = To.GetMin(), toMax = To.GetMax();
    To.SetMin(From.GetMin());
    To.SetMax(From.GetMax());
    From.SetMin(toMin);
    From.SetMax(toMax);
    To.InvalidateGeometry();
    From.InvalidateGeometry();
}
