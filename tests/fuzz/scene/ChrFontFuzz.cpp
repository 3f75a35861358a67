// Feeds any bytes to the CHR stroke-font reader: it must parse them or raise
// EChrFontError, never read out of bounds or crash.
#include "StrokeFontLib.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *Data, std::size_t Size)
{
    try {
        const TChrFontInfo f = LoadChrFont(Data, Size);
        TStrokeFont font;
        font.SetFont(f);
        std::size_t n = 0;
        font.OnSegment = [&](const T3DVector &, const T3DVector &, TColor) { ++n; };
        font.DrawText("The quick brown fox", {0, 0, 0});
    } catch (const EChrFontError &) {
    }
    return 0;
}
