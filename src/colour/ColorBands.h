#pragma once
// The bands of the colour bar without the widget: where each boundary sits on the
// bar (0 at the top edge, 100000 at the bottom), the depth at each boundary, the
// band colours, and the edits the bar offers (spreading, dragging a boundary,
// gradients, hue offset). Band k (1 .. n-1) lies between boundaries k-1 and k and is
// painted in FBands[k].Color; entry 0 is the top edge and never shows.
#include "DepthColors.h"

#include <array>
#include <cstdint>

struct TColorBand {
    TColor Color = 0;
    std::int32_t Bottom = 0; // boundary between band i and band i + 1, 0..100000
    double Depth = 0;        // the distance value at that boundary
};

constexpr std::int32_t BarPositions = 100000;
constexpr int MaxColorBands = 48;

class TColorBands {
  public:
    // The dc12 table spread evenly over the range 100000 (top) .. 0 (bottom).
    TColorBands();

    // Depth at the top and bottom edges; the boundaries' depths follow.
    void SetRange(double Top, double Bottom);
    double Top() const { return FTop; }
    double Bottom() const { return FBottom; }
    double DepthAt(double Pos) const { return FTop - (Pos / BarPositions) * FSpan; }
    void UpdateDepths();
    // Boundary i at i * 100000 div (n - 1).
    void SpreadEvenly();
    // The boundaries strictly between S and E spaced evenly between those two.
    void SpacePositions(int S, int E);
    // The first band 1 .. n-1 whose closed depth interval holds D, or -1.
    int BandAt(double D) const;
    // The colour of BandAt(D). A distance outside every band (rounding at the ends of
    // the range, or NaN) gets the colour of the nearer end band.
    TColor ColorAt(double D) const;

    TColorCount ColorCount() const { return FColorCount; }
    // A different count loads its table and spreads it evenly.
    void SetColorCount(TColorCount V);
    // Copies the table of ColorCount into the bands (positions stay).
    void LoadColors();

    int Count() const { return FBandCount; }
    TColorBand &Band(int I) { return FBands[std::size_t(I)]; }
    const TColorBand &Band(int I) const { return FBands[std::size_t(I)]; }

    int Selected() const { return FSelected; }
    // Only for V != Selected and 0 <= V < Count; true when it changed.
    bool SetSelected(int V);

    // Boundary dragging is allowed at all / also for the two end boundaries.
    bool FAdjustable = true;
    bool FAdjustEnds = true;

    // Pixel row of boundary I on a bar Height pixels high.
    int Row(int I, int Height) const;
    // The boundary whose row is within 1 pixel of Y, or -1.
    int BoundaryAt(int Y, int Height) const;
    // The band whose rows hold Y, or -1.
    int BandAtY(int Y, int Height) const;
    // Puts boundary I at position P and pushes its neighbours on, two pixels apart,
    // where they would cross it (never past either edge).
    void MoveBoundary(int I, std::int32_t P, int Height);

    // Bands strictly between S and E (clamped to 1 .. n-1) stepped linearly in HSV;
    // nothing when E - S < 3.
    void HueGradient(int S, int E);
    // Bands strictly between S and E stepped in RGB by (C_E - C_S) / (E - S + 1), so the
    // last stops one step short of C_E; nothing when E - S + 1 <= 2.
    void ColorGradient(int S, int E);

  private:
    double FTop = 0, FBottom = 0, FSpan = 0;
    std::array<TColorBand, MaxColorBands> FBands{};
    int FBandCount = 0;
    int FSelected = 1;
    TColorCount FColorCount = dc12;
};

// C turned round the colour circle by Degrees (any size), through HSV.
TColor HueShift(TColor C, double Degrees);
