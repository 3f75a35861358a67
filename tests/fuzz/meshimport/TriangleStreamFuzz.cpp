// libFuzzer target for the program's side of the import helper's triangle stream:
// any bytes, fed in pieces whose sizes the first byte picks, end in triangles or in
// a fault, and never in more triangles than the stream said or was allowed.
#include "TriangleStream.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *Data, std::size_t Size)
{
    if (Size < 1)
        return 0;
    const std::size_t piece = 1 + Data[0] % 64;
    constexpr std::int64_t Max = 10000;
    std::uint64_t said = 0, got = 0;
    bool begun = false;
    TTriangleStreamReader reader(Max, {[](int P) {
                                           if (P < 0 || P > 100)
                                               __builtin_trap();
                                       },
                                       [&](std::uint64_t N, bool) {
                                           if (begun || N > std::uint64_t(Max))
                                               __builtin_trap();
                                           begun = true;
                                           said = N;
                                       },
                                       [&](const float(&)[9], const std::uint32_t(&)[3]) {
                                           if (!begun || ++got > said)
                                               __builtin_trap();
                                       }});
    try {
        for (std::size_t at = 1; at < Size; at += piece)
            reader.Feed(reinterpret_cast<const char *>(Data) + at, std::min(piece, Size - at));
        if (reader.Done() && got != said)
            __builtin_trap();
    } catch (const ETriangleStreamFault &) {
    }
    return 0;
}
