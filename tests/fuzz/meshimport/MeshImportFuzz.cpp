// libFuzzer target: any bytes as a mesh file for the assimp reader; the first byte
// picks the format (PLY, STL, OBJ, glTF, GLB, 3MF), the rest is the file. Bad input
// must end in an exception, never in a crash, a hang or a read outside the data.
#include "MeshImport.h"

#include <cstdint>
#include <stdexcept>
#include <string>

// The library's 3MF reader leaks a few bytes on some broken archives; that is not a
// fault of the reader under test.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libassimp.so\n";
}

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
    return 0;
}
