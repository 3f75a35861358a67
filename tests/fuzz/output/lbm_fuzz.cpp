// libFuzzer target: the LBM reader on any bytes must return or throw a
// std::exception, never crash or touch memory outside its buffers.
#include "LBMLib.h"
#include "PictureIO.h"
#include "StreamIO.h"

#include <cstdint>
#include <exception>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *Data, std::size_t Size)
{
    MaxPicturePixels = std::uint64_t(1) << 20; // keeps each run quick
    TMemoryStream s(Data, Size);
    try {
        QImage image;
        TLBMInfo info;
        ReadLBM(s, image, info);
    } catch (const std::exception &) {
    }
    return 0;
}
