// The depth-band tables, the band model of the colour bar and the painting of a mesh
// by distance, without a window.
#include "DepthPaint.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {
struct TableCase {
    const char *Name;
    TColorCount Count;
    int Length;
    TColor First, Last; // first and last visible band
};

TEST(DepthColors, TablesHaveTheirLengthsAndEnds)
{
    const TableCase cases[] = {
        {"dc12", dc12, 13, 0x000080, 0xFF00FF}, {"dc20", dc20, 20, 0xFFFFFF, 0x800000},
        {"dc24", dc24, 24, 0x0000FF, 0x7F00FF}, {"dc30", dc30, 30, 0xFFFFFF, 0x800000},
        {"dc32", dc32, 33, 0x00F0FF, 0x000000},
    };
    for (const TableCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TDepthArray a;
        DepthColorTable(c.Count, a);
        ASSERT_EQ(int(a.size()), c.Length);
        EXPECT_EQ(DepthColorLength(c.Count), c.Length);
        EXPECT_EQ(a[0], clBlack);
        EXPECT_EQ(a[1], c.First);
        EXPECT_EQ(a.back(), c.Last);
    }
    TDepthArray a;
    DepthColorTable(dc32, a);
    EXPECT_EQ(a[16], 0x0000FFu); // the yellow-to-red half ends in pure red
    EXPECT_EQ(a[17], 0x0000F0u); // and the red half starts one step darker
    EXPECT_EQ(a[2], 0x00E0FFu);
}

TEST(ColorBands, SetColorCountSpreadsTheNewTable)
{
    TColorBands b;
    EXPECT_EQ(b.ColorCount(), dc12);
    EXPECT_EQ(b.Count(), 13);
    b.SetColorCount(dc20);
    ASSERT_EQ(b.Count(), 20); // 19 visible bands
    EXPECT_EQ(b.Band(1).Color, 0xFFFFFFu);
    EXPECT_EQ(b.Band(19).Color, 0x800000u);
    EXPECT_EQ(b.Band(0).Bottom, 0);
    EXPECT_EQ(b.Band(19).Bottom, BarPositions);
    EXPECT_EQ(b.Band(1).Bottom, 100000 / 19);
}

TEST(ColorBands, RowsOnABarOf265Pixels)
{
    TColorBands b; // dc12, spread evenly
    EXPECT_EQ(b.Band(1).Bottom, 8333);
    EXPECT_EQ(b.Row(0, 265), 0);
    EXPECT_EQ(b.Row(1, 265), 22); // band 1 spans rows 0 to 22
    EXPECT_EQ(b.Row(12, 265), 265);
    EXPECT_EQ(b.BandAtY(10, 265), 1);
    EXPECT_EQ(b.BandAtY(264, 265), 12);
    EXPECT_EQ(b.BandAtY(266, 265), -1);
    EXPECT_EQ(b.BoundaryAt(23, 265), 1);
    EXPECT_EQ(b.BoundaryAt(30, 265), -1);
    b.FAdjustEnds = false;
    EXPECT_EQ(b.BoundaryAt(0, 265), -1);
    EXPECT_EQ(b.BoundaryAt(21, 265), 1);
    b.FAdjustable = false;
    EXPECT_EQ(b.BoundaryAt(21, 265), -1);
}

TEST(ColorBands, DepthsFollowTheRange)
{
    TColorBands b;
    b.SetRange(2.0, 1.0);
    EXPECT_DOUBLE_EQ(b.Band(0).Depth, 2.0);
    EXPECT_DOUBLE_EQ(b.Band(12).Depth, 1.0);
    EXPECT_EQ(b.BandAt(2.0), 1); // the greatest distance is band 1
    EXPECT_EQ(b.ColorAt(2.0), b.Band(1).Color);
    EXPECT_EQ(b.BandAt(1.0), 12);
    EXPECT_EQ(b.BandAt(2.5), -1);
    // Outside every band: the nearer end band, never a read past the table.
    EXPECT_EQ(b.ColorAt(2.5), b.Band(1).Color);
    EXPECT_EQ(b.ColorAt(0.5), b.Band(12).Color);
    EXPECT_EQ(b.ColorAt(std::nan("")), b.Band(12).Color);
}

TEST(ColorBands, SelectionIgnoresBandsThatDoNotExist)
{
    TColorBands b;
    EXPECT_EQ(b.Selected(), 1);
    EXPECT_FALSE(b.SetSelected(13));
    EXPECT_FALSE(b.SetSelected(-1));
    EXPECT_FALSE(b.SetSelected(1));
    EXPECT_TRUE(b.SetSelected(12));
    b.SetColorCount(dc32);
    EXPECT_TRUE(b.SetSelected(32));
    b.SetColorCount(dc12); // 32 is gone: the last band is selected instead
    EXPECT_EQ(b.Selected(), 12);
}

TEST(ColorBands, DraggingABoundaryPastItsNeighboursPushesThem)
{
    TColorBands b;                   // dc12: boundaries at 0, 8333, 16666, 25000, ...
    const int height = 100;          // the gap is 2 pixels = 2000 positions
    b.MoveBoundary(3, 5000, height); // boundary 3 above boundary 2 (16666)
    EXPECT_EQ(b.Band(3).Bottom, 5000);
    EXPECT_EQ(b.Band(2).Bottom, 3000); // two pixels above it
    EXPECT_EQ(b.Band(1).Bottom, 1000);
    EXPECT_EQ(b.Band(0).Bottom, 0);     // never past the top edge
    EXPECT_EQ(b.Band(4).Bottom, 33333); // below: untouched
    EXPECT_DOUBLE_EQ(b.Band(3).Depth, b.DepthAt(5000));
    b.MoveBoundary(3, 150000, height); // dragged off the bottom
    EXPECT_EQ(b.Band(3).Bottom, BarPositions);
    for (int i = 4; i < b.Count(); ++i)
        EXPECT_EQ(b.Band(i).Bottom, BarPositions) << i;
}

TEST(ColorBands, SpacePositionsRespacesBetweenTwoBoundaries)
{
    TColorBands b;
    b.MoveBoundary(6, 90000, 100);
    b.SpacePositions(0, 6);
    for (int i = 1; i < 6; ++i)
        EXPECT_EQ(b.Band(i).Bottom, i * 90000 / 6) << i;
    b.SpacePositions(-5, 99); // clamped to the ends; nothing out of range is touched
    EXPECT_EQ(b.Band(12).Bottom, BarPositions);
}

TEST(ColorBands, HueOffsetTurnsTheColourCircle)
{
    const struct {
        const char *Name;
        TColor In;
        double Degrees;
        TColor Out;
    } cases[] = {
        {"red +120 is green", 0x0000FF, 120, 0x00FF00},
        {"red -240 is green", 0x0000FF, -240, 0x00FF00},
        {"red +0 stays", 0x0000FF, 0, 0x0000FF},
        {"blue +120 is red", 0xFF0000, 120, 0x0000FF},
        {"red +3600120 is green", 0x0000FF, 3600120, 0x00FF00},
        {"black stays black", 0x000000, 90, 0x000000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(HueShift(c.In, c.Degrees), c.Out);
    }
}

TEST(ColorBands, GradientsLeaveShortSpansAlone)
{
    TColorBands b;
    const TColor before2 = b.Band(2).Color, before3 = b.Band(3).Color;
    b.HueGradient(1, 3); // E - S = 2: nothing
    EXPECT_EQ(b.Band(2).Color, before2);
    b.ColorGradient(1, 2); // E - S + 1 = 2: nothing
    EXPECT_EQ(b.Band(2).Color, before2);
    EXPECT_EQ(b.Band(3).Color, before3);

    // E - S = 2 changes the one band between: black to white in steps of 1/3.
    b.Band(1).Color = 0x000000;
    b.Band(3).Color = 0xFFFFFF;
    b.ColorGradient(1, 3);
    EXPECT_EQ(b.Band(2).Color, 0x555555u); // 255 / 3 = 85, one step short of white
}

TEST(ColorBands, GradientsOverTheWholeBarClampToTheVisibleBands)
{
    TColorBands b;
    b.Band(1).Color = 0x0000FF;  // red
    b.Band(12).Color = 0xFF0000; // blue
    b.HueGradient(0, b.Count());
    // Hue steps from 0 to 240 in eleven steps: band 7 sits at 130.9 degrees.
    EXPECT_EQ(b.Band(1).Color, 0x0000FFu);
    EXPECT_EQ(b.Band(12).Color, 0xFF0000u);
    EXPECT_EQ(b.Band(7).Color & 0x00FF00, 0x00FF00u); // green at full value
    b.ColorGradient(b.Count(), 0);                    // swapped ends are taken in order
    EXPECT_EQ(b.Band(12).Color, 0xFF0000u);
}

// Two triangles: corners at distances 1 (the origin side) and 3 (the far side).
//   t0: (1,0,0) (0,1,0) (0,0,1)      all at distance 1
//   t1: (3,0,0) (0,3,0) (0,2,0)      distances 3, 3, 2
TEST(DepthPaint, CornersTakeTheColourOfTheirDistance)
{
    TGLMesh mesh;
    mesh.AddTriangle({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, clWhite);
    mesh.AddTriangle({3, 0, 0}, {0, 3, 0}, {0, 2, 0}, clWhite);
    TColorBands bands;
    ApplyDepthColors(mesh, bands);
    EXPECT_DOUBLE_EQ(bands.Top(), 3.0);
    EXPECT_DOUBLE_EQ(bands.Bottom(), 1.0);
    const TColor nearest = bands.Band(12).Color, farthest = bands.Band(1).Color;
    EXPECT_EQ(*mesh.FColors->At(0), (TColorTriple{{nearest, nearest, nearest}}));
    // Distance 2 is the middle of the bar: the boundary between bands 6 and 7.
    EXPECT_EQ(*mesh.FColors->At(1), (TColorTriple{{farthest, farthest, bands.Band(6).Color}}));
}

TEST(DepthPaint, EqualDistancesFallInBandOne)
{
    TGLMesh mesh;
    mesh.AddTriangle({2, 0, 0}, {0, 2, 0}, {0, 0, 2}, clWhite);
    TColorBands bands;
    ApplyDepthColors(mesh, bands);
    const TColor c = bands.Band(1).Color;
    EXPECT_EQ(*mesh.FColors->At(0), (TColorTriple{{c, c, c}}));
}

TEST(DepthPaint, AnEmptyMeshLeavesTheAccumulatorsAsTheRange)
{
    TGLMesh mesh;
    TColorBands bands;
    ApplyDepthColors(mesh, bands);
    EXPECT_EQ(bands.Top(), -1e18);
    EXPECT_EQ(bands.Bottom(), 1e18);
    EXPECT_EQ(mesh.FColors->Count(), 0);
}
} // namespace
