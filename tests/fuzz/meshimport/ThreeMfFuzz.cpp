// libFuzzer target for our own 3MF reader: the bytes are a model part, packed as the
// root model of a 3MF archive and again as "3D/part.model" (so that components may
// name another part). Bad input must end in an exception, and the triangles given
// must be as many as the reader said and finite.
#include "ThreeMfReader.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <minizip/zip.h>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace {
const char Rels[] =
    R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Target="/3D/3dmodel.model" Id="rel0" Type="http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel"/>)"
    R"(</Relationships>)";

void Add(zipFile Zip, const char *Name, const void *Data, std::size_t Size)
{
    zipOpenNewFileInZip64(Zip, Name, nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 1, 0);
    zipWriteInFileInZip(Zip, Data, unsigned(Size));
    zipCloseFileInZip(Zip);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *Data, std::size_t Size)
{
    static const std::string file = [] {
        std::string dir = "/tmp/kestrune-3mf-fuzz-XXXXXX";
        if (!mkdtemp(dir.data()))
            std::abort();
        return dir + "/fuzz.3mf";
    }();
    zipFile zip = zipOpen64(file.c_str(), APPEND_STATUS_CREATE);
    if (!zip)
        std::abort();
    Add(zip, "_rels/.rels", Rels, sizeof Rels - 1);
    Add(zip, "3D/3dmodel.model", Data, Size);
    Add(zip, "3D/part.model", Data, Size);
    zipClose(zip, nullptr);
    std::int64_t said = -1, given = 0;
    try {
        ReadThreeMf(TInputFile(file), 100000, 100000,
                    {[&](std::int64_t N) { said = N; },
                     [&](const double(&C)[9]) {
                         for (double c : C)
                             if (!std::isfinite(c))
                                 __builtin_trap();
                         ++given;
                     }});
        if (said != given || said < 1 || said > 100000)
            __builtin_trap();
    } catch (const std::runtime_error &) {
    }
    return 0;
}
