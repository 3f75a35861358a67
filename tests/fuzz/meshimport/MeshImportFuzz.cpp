// libFuzzer target: any bytes as a mesh file; the first byte picks the format (PLY,
// STL, OBJ, glTF, GLB, 3MF), the rest is the file. STL, OBJ, glTF and GLB are read by
// the library in the import helper (a crash there is a refusal here), PLY and 3MF by
// our own readers. Bad input must end in an exception, never in a crash, a hang or a
// read outside the data, and whatever is read is a whole mesh of finite corners.
#include "MeshImport.h"

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *Data, std::size_t Size)
{
    if (Size < 1)
        return 0;
    static const char *const extensions[] = {"ply", "stl", "obj", "gltf", "glb", "3mf"};
    const std::string extension = extensions[Data[0] % 6];
    TGLMesh mesh;
    try {
        ReadMeshBytes(Data + 1, Size - 1, extension, mesh);
    } catch (const std::runtime_error &) {
    } catch (const std::bad_alloc &) {
    }
    // Whatever was read is consistent: a colour triple per triangle, a normal per corner.
    if (mesh.FColors->Count() != mesh.TriangleCount() ||
        mesh.FVertexNormals->Count() != mesh.FVertices->Count())
        __builtin_trap();
    for (int t = 0; t < mesh.TriangleCount(); ++t) {
        T3DTriangle corners;
        mesh.GetTriangle(t, corners);
        for (const T3DVector &c : corners)
            if (!std::isfinite(c.X) || !std::isfinite(c.Y) || !std::isfinite(c.Z))
                __builtin_trap();
    }
    return 0;
}
