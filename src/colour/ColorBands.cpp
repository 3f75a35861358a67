/*
 * Keeps the bands as boundary positions and derives their depths from them. Edits of the range or
 * the positions end in UpdateDepths, because BandAt and ColorAt search the stored depths and would
 * otherwise use old ones. Pixel questions go through Row with the bar's height passed in, so no
 * height is kept here. A new colour count runs LoadColors before SpreadEvenly, as the spacing
 * depends on the number of entries loaded. The gradients change colours and leave positions alone.
 */
#include "ColorBands.h"

#include "BitmapLib.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {
THSV ColorToHSV(TColor C)
{
    // TColor holds red in its low byte, hence the swap; HSVToColor passes the channels by name and
    // needs none.
    return RGBToHSV(SwapRedBlue(C));
}
TColor HSVToColor(const THSV &HSV)
{
    const TRGBTriple t = HSVToRGB(HSV);
    return BytesToColor(t.rgbtRed, t.rgbtGreen, t.rgbtBlue);
}
} // namespace

TColorBands::TColorBands()
{
    // The band count is still 0 here, so this just stores the range; SpreadEvenly fills in the
    // depths once LoadColors has set the count.
    SetRange(BarPositions, 0);
    LoadColors();
    SpreadEvenly();
}

void TColorBands::SetRange(double Top, double Bottom)
{
    FTop = Top;
    FBottom = Bottom;
    // Negative when Top is less than Bottom; DepthAt then rises down the bar.
    FSpan = Top - Bottom;
    UpdateDepths();
}

void TColorBands::UpdateDepths()
{
    for (int i = 0; i < FBandCount; ++i)
        FBands[std::size_t(i)].Depth = DepthAt(FBands[std::size_t(i)].Bottom);
}

void TColorBands::SpreadEvenly()
{
    FBands[0].Bottom = 0;
    // With 13 entries boundary 1 lands on 8333 and boundary 12 on exactly 100000. A single entry
    // skips the loop and with it the division by zero.
    for (int i = 1; i < FBandCount; ++i)
        FBands[std::size_t(i)].Bottom = std::int32_t(std::int64_t(i) * BarPositions / (FBandCount - 1));
    UpdateDepths();
}

void TColorBands::SpacePositions(int S, int E)
{
    S = std::max(S, 0);
    E = std::min(E, FBandCount - 1);
    if (E - S >= 2) {
        const std::int64_t from = Band(S).Bottom, to = Band(E).Bottom;
        // Each position is computed from the fixed ends, so truncation does not add up: 0 and
        // 100000 three apart give 33333 and 66666.
        for (int i = S + 1; i < E; ++i)
            Band(i).Bottom = std::int32_t(from + (i - S) * (to - from) / (E - S));
    }
    UpdateDepths();
}

int TColorBands::BandAt(double D) const
{
    for (int k = 1; k < FBandCount; ++k) {
        const double a = Band(k - 1).Depth, b = Band(k).Depth;
        // Depths may rise or fall along the bar, so the ends are ordered first. A depth on a
        // shared boundary goes to the lower band number, and NaN fails both tests.
        if (std::min(a, b) <= D && D <= std::max(a, b))
            return k;
    }
    return -1;
}

TColor TColorBands::ColorAt(double D) const
{
    const int k = BandAt(D);
    if (k >= 0)
        return Band(k).Color;
    if (FBandCount < 2)
        return clBlack;
    // NaN makes the comparison false and takes the last band; a tie takes band 1.
    return std::fabs(D - FTop) <= std::fabs(D - FBottom) ? Band(1).Color : Band(FBandCount - 1).Color;
}

void TColorBands::SetColorCount(TColorCount V)
{
    if (V == FColorCount)
        return;
    FColorCount = V;
    LoadColors();
    SpreadEvenly();
}

void TColorBands::LoadColors()
{
    TDepthArray table;
    DepthColorTable(FColorCount, table);
    // Entries beyond the fixed array's size are cut off.
    FBandCount = std::min(int(table.size()), MaxColorBands);
    for (int i = 0; i < FBandCount; ++i)
        Band(i).Color = table[std::size_t(i)];
    // A selection past the new last band would point at a band that is not shown.
    if (FSelected >= FBandCount)
        FSelected = FBandCount - 1;
}

bool TColorBands::SetSelected(int V)
{
    if (V == FSelected || V < 0 || V >= FBandCount)
        return false;
    FSelected = V;
    return true;
}

int TColorBands::Row(int I, int Height) const
{
    // Rounds down: position 20000 on a bar 265 high is row 53.
    return int(std::int64_t(Height) * Band(I).Bottom / BarPositions);
}

int TColorBands::BoundaryAt(int Y, int Height) const
{
    if (!FAdjustable)
        return -1;
    const int first = FAdjustEnds ? 0 : 1;
    const int last = FAdjustEnds ? FBandCount - 1 : FBandCount - 2;
    // Where boundaries crowd together, the lowest index within reach wins.
    for (int i = first; i <= last; ++i)
        if (std::abs(Row(i, Height) - Y) <= 1)
            return i;
    return -1;
}

int TColorBands::BandAtY(int Y, int Height) const
{
    for (int k = 1; k < FBandCount; ++k)
        if (Row(k - 1, Height) <= Y && Y <= Row(k, Height))
            return k;
    return -1;
}

void TColorBands::MoveBoundary(int I, std::int32_t P, int Height)
{
    if (I < 0 || I >= FBandCount)
        return;
    // Two pixels in bar units: at height 265 one pixel rounds to 377, so the gap is 754.
    const std::int32_t gap = 2 * std::int32_t(std::lround(double(BarPositions) / std::max(Height, 1)));
    Band(I).Bottom = std::clamp(P, 0, BarPositions);
    // Pushes run outwards from I, which itself stays at P. With the gap of 754, a boundary dropped
    // at 50000 onto one at 50000 moves that one to 50754. At the edge the limit lets several
    // boundaries share 100000, leaving empty bands between them.
    for (int j = I; j <= FBandCount - 2; ++j)
        if (Band(j).Bottom >= Band(j + 1).Bottom)
            Band(j + 1).Bottom = std::min(Band(j).Bottom + gap, BarPositions);
    for (int j = I; j >= 1; --j)
        if (Band(j - 1).Bottom >= Band(j).Bottom)
            Band(j - 1).Bottom = std::max(Band(j).Bottom - gap, 0);
    UpdateDepths();
}

void TColorBands::HueGradient(int S, int E)
{
    // Swapped ends are put in order before the clamp, so both stay on the bar.
    if (E < S)
        std::swap(S, E);
    S = std::max(S, 1);
    E = std::min(E, FBandCount - 1);
    if (E - S < 3)
        return;
    const THSV a = ColorToHSV(Band(S).Color), b = ColorToHSV(Band(E).Color);
    const double n = E - S;
    for (int i = S + 1; i < E; ++i) {
        const double f = (i - S) / n;
        THSV c;
        // The hue moves by plain number, not the shorter way round: 350 to 10 in four steps passes
        // 265, 180 and 95.
        c.H = a.H + f * (b.H - a.H);
        c.S = a.S + f * (b.S - a.S);
        c.V = a.V + f * (b.V - a.V);
        Band(i).Color = HSVToColor(c);
    }
}

void TColorBands::ColorGradient(int S, int E)
{
    // Swapped ends are put in order before the clamp, so both stay on the bar.
    if (E < S)
        std::swap(S, E);
    S = std::max(S, 1);
    E = std::min(E, FBandCount - 1);
    if (E - S + 1 <= 2)
        return;
    const T3DVector a = ColorToVector(Band(S).Color), b = ColorToVector(Band(E).Color);
    // For S = 1 and E = 4 a channel going from 0 to 1 steps by 0.25, so bands 2 and 3 get 64 and
    // 128.
    const double n = E - S + 1;
    const T3DVector step{(b.X - a.X) / n, (b.Y - a.Y) / n, (b.Z - a.Z) / n};
    T3DVector c = a;
    // Ties go to the even neighbour (the default rounding mode).
    const auto channel = [](double F) {
        // Clamped before the cast, as rounding in the running sum could leave the byte's range.
        return std::uint8_t(std::nearbyint(std::clamp(255.0 * F, 0.0, 255.0)));
    };
    for (int i = S + 1; i < E; ++i) {
        c = {c.X + step.X, c.Y + step.Y, c.Z + step.Z};
        Band(i).Color = BytesToColor(channel(c.X), channel(c.Y), channel(c.Z));
    }
}

TColor HueShift(TColor C, double Degrees)
{
    THSV hsv = ColorToHSV(C);
    // fmod keeps the sign of its first argument: 30 turned by -90 gives -60, lifted to 300 below.
    double h = std::fmod(hsv.H + Degrees, 360.0);
    if (h < 0)
        h += 360.0;
    if (h >= 360.0) // -1e-17 + 360 rounds to 360
        h = 0;
    // An infinite or NaN angle passes both comparisons as NaN and ends up here as hue 0.
    hsv.H = std::isfinite(h) ? h : 0;
    return HSVToColor(hsv);
}
