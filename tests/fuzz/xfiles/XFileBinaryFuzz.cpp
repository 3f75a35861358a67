// libFuzzer target: any bytes as the token stream of a binary X file (the first byte
// picks 4- or 8-byte floats), or a whole file when they start with "xof ". The
// stream is converted to text and the text loaded, as a load does.
#include "GLXFileBinToText.h"
#include "GLXFileReader.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *Data, std::size_t Size)
{
    std::string bytes(reinterpret_cast<const char *>(Data), Size);
    if (bytes.rfind("xof ", 0) != 0) {
        const bool wide = Size > 0 && (Data[0] & 1);
        bytes =
            std::string(wide ? "xof 0302bin 0064" : "xof 0302bin 0032") + (Size > 0 ? bytes.substr(1) : "");
    }
    TMemoryStream stream(bytes.data(), bytes.size());
    std::string text;
    try {
        BinaryXFileToText(stream, text, {});
    } catch (const std::runtime_error &) {
    }
    TGLMeshList meshes;
    try {
        ReadXFileStream(
            stream, meshes, [](int) {}, false);
    } catch (const std::runtime_error &) {
    }
    return 0;
}
