// libFuzzer target: any bytes as the body of a text X file (or a whole file when they
// start with "xof "), loaded into a mesh list. Bad input must end in an exception,
// never in a crash, a hang or a read outside the data.
#include "GLXFileReader.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *Data, std::size_t Size)
{
    std::string bytes(reinterpret_cast<const char *>(Data), Size);
    if (bytes.rfind("xof ", 0) != 0)
        bytes.insert(0, "xof 0302txt 0032\n");
    TMemoryStream stream(bytes.data(), bytes.size());
    TGLMeshList meshes;
    try {
        ReadXFileStream(
            stream, meshes, [](int) {}, false);
    } catch (const std::runtime_error &) {
    }
    // Whatever was loaded is consistent: a colour triple per triangle, a normal per corner.
    for (int m = 0; m < meshes.Count(); ++m) {
        const TGLMesh &mesh = *meshes.Items(m);
        if (mesh.FColors->Count() != mesh.TriangleCount() ||
            mesh.FVertexNormals->Count() != mesh.FVertices->Count())
            __builtin_trap();
    }
    return 0;
}
