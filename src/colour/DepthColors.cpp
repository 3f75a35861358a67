/*
 * Serves the band colour tables, four written out as constants and the dc32 one computed by
 * MakeTable32. DepthColorTable copies the chosen table into the caller's vector, while
 * DepthColorLength gives its size without a copy. The two switches have to agree: a new count
 * needs a case in both, and a value with no case falls through to the computed table.
 */
#include "DepthColors.h"

#include <array>

namespace {
// Colours are written blue, green, red from the high byte down, so 0x0000FF is red. The order of
// entries is the order of bands from the top of the bar. An array size larger than its list would
// silently append black entries.
constexpr std::array<TColor, 13> Table12 = {0x000000, 0x000080, 0x0000FF, 0x00FFFF, 0x008080,
                                            0x00FF00, 0x008000, 0x808000, 0xFFFF00, 0xFF0000,
                                            0x800000, 0x800080, 0xFF00FF};
constexpr std::array<TColor, 20> Table20 = {
    0x000000, 0xFFFFFF, 0xBFBFBF, 0xA0A0A0, 0xBF80BF, 0xD000D0, 0xA000D0, 0x0000FF, 0x007FFF, 0x00BFFF,
    0x00FFFF, 0x00FFBF, 0x00FF7F, 0x3FFF00, 0xBFFF00, 0xFFFF00, 0xFFBF00, 0xFF7F00, 0xD00000, 0x800000};
constexpr std::array<TColor, 24> Table24 = {0x000000, 0x0000FF, 0x003FFF, 0x007FFF, 0x00BFFF, 0x00FFFF,
                                            0x00FFBF, 0x00FF7F, 0x00FF3F, 0x00FF00, 0x3FFF00, 0x7FFF00,
                                            0xBFFF00, 0xFFFF00, 0xFFBF00, 0xFF7F00, 0xFF3F00, 0xFF0000,
                                            0xFF003F, 0xFF007F, 0xFF00BF, 0xFF00FF, 0xBF00FF, 0x7F00FF};
constexpr std::array<TColor, 30> Table30 = {
    0x000000, 0xFFFFFF, 0xD0D0D0, 0xBFBFBF, 0xA0A0A0, 0x808080, 0xD040D0, 0xFF00FF, 0xD000D0, 0x800080,
    0x4000D0, 0x0000FF, 0x003FFF, 0x007FFF, 0x00BFFF, 0x00FFFF, 0x00FFBF, 0x00FF7F, 0x00FF3F, 0x00FF00,
    0x3FFF00, 0x7FFF00, 0xBFFF00, 0xFFFF00, 0xFFBF00, 0xFF7F00, 0xFF3F00, 0xFF0000, 0xD00000, 0x800000};

// Black, sixteen steps from yellow to red (green falling by 0x10), then sixteen
// steps from red to black (red falling by 0x10).
std::array<TColor, 33> MakeTable32()
{
    std::array<TColor, 33> t{};
    t[0] = 0x000000;
    // Entry 1 is 0x00F0FF and entry 16 is 0x0000FF, where green has reached 0.
    for (int i = 0; i < 16; ++i)
        t[std::size_t(1 + i)] = TColor(0x0000FF | ((0xF0 - 0x10 * i) << 8));
    // Entry 17 is 0x0000F0 and entry 32 is 0, so the last visible band is black.
    for (int i = 0; i < 16; ++i)
        t[std::size_t(17 + i)] = TColor(0xF0 - 0x10 * i);
    return t;
}
} // namespace

int DepthColorLength(TColorCount Count)
{
    switch (Count) {
    case dc12:
        return int(Table12.size());
    case dc20:
        return int(Table20.size());
    case dc24:
        return int(Table24.size());
    case dc30:
        return int(Table30.size());
    case dc32:
        break;
    }
    // Must match the array size in MakeTable32, which is not read here.
    return 33;
}

void DepthColorTable(TColorCount Count, TDepthArray &A)
{
    // Built once, on the first call, whichever table is asked for.
    static const std::array<TColor, 33> Table32 = MakeTable32();
    switch (Count) {
    case dc12:
        // assign replaces the old contents and the size, so the caller's vector may hold anything
        // beforehand.
        A.assign(Table12.begin(), Table12.end());
        return;
    case dc20:
        A.assign(Table20.begin(), Table20.end());
        return;
    case dc24:
        A.assign(Table24.begin(), Table24.end());
        return;
    case dc30:
        A.assign(Table30.begin(), Table30.end());
        return;
    case dc32:
        break;
    }
    A.assign(Table32.begin(), Table32.end());
}
