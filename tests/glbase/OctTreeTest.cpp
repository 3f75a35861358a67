/*
 * Builds small octrees over an 8 x 8 x 8 grid and checks where items are filed, which cells a view
 * leaves visible and in what order the visible items come back. Items go in through AddTriangle
 * and AddLine; the Visible flags are set by hand or by CullWith; ForEachVisible and VisibleRuns
 * then read both. These two must name the same items in the same order, and each leaves its count
 * of hidden cells in the shared CulledCells, so a test reads that count right after the walk it
 * belongs to.
 */
#include "GLMesh.h"
#include "GLOctTree.h"
#include "TestKit.h"

#include <cmath>
#include <vector>

namespace {
using testkit::Translation;

// Stored by columns, as OpenGL does, so p[11] = -1 makes w the depth in front of the eye. With
// Near = 1 the view reaches as far sideways as it is deep: at depth 3 it covers x from -3 to 3.
T4DMatrix Perspective(double Near, double Far)
{
    // glFrustum(-1, 1, -1, 1, Near, Far)
    T4DMatrix p;
    p[0] = Near;
    p[5] = Near;
    p[10] = -(Far + Near) / (Far - Near);
    p[11] = -1;
    p[14] = -2 * Far * Near / (Far - Near);
    return p;
}

// The lambda captures nothing, so the vector reaches it through the untyped target pointer.
// Overflow items arrive with cell -1.
std::vector<std::pair<int, int>> Visit(const TOctTree &t)
{
    std::vector<std::pair<int, int>> seen;
    t.ForEachVisible(
        [](void *target, int index, int cell) {
            static_cast<std::vector<std::pair<int, int>> *>(target)->emplace_back(index, cell);
        },
        &seen);
    return seen;
}

// An unset tree covers 0..8 on each axis with cells one unit wide. The upper bound 8 belongs to
// cell 7 instead of opening a ninth cell, and a NaN coordinate counts as outside.
TEST(OctTree, LocatesPointsWithTheMaximumInside)
{
    TOctTree t;
    struct Case {
        T3DVector P;
        bool Inside;
        int X, Y, Z;
    } cases[] = {{{8, 8, 8}, true, 7, 7, 7},      {{0, 0, 0}, true, 0, 0, 0},
                 {{1, 2.5, 7.99}, true, 1, 2, 7}, {{8.0001, 0, 0}, false, 0, 0, 0},
                 {{-1e-9, 1, 1}, false, 0, 0, 0}, {{std::nan(""), 1, 1}, false, 0, 0, 0}};
    for (const Case &c : cases) {
        int x = -1, y = -1, z = -1;
        SCOPED_TRACE(testing::Message() << c.P.X << "," << c.P.Y << "," << c.P.Z);
        EXPECT_EQ(t.LocatePoint(c.P, x, y, z), c.Inside);
        if (c.Inside) {
            EXPECT_EQ(x, c.X);
            EXPECT_EQ(y, c.Y);
            EXPECT_EQ(z, c.Z);
        }
    }
}

TEST(OctTree, FilesItemsIntoCellsOrOverflow)
{
    TOctTree t;
    const T3DTriangle inCell = {{0.1, 0.1, 0.1}, {0.9, 0.1, 0.1}, {0.1, 0.9, 0.9}};
    // Spans x 0.5 to 1.5, across the border between cells 0 and 1, so no single cell holds it and
    // it goes to the overflow.
    const T3DTriangle straddling = {{0.5, 0.5, 0.5}, {1.5, 0.5, 0.5}, {0.5, 0.6, 0.5}};
    // One corner at x = 9 leaves the box, so the triangle is refused and item 2 must not turn up
    // in any later visit.
    const T3DTriangle outside = {{0.5, 0.5, 0.5}, {9, 0.5, 0.5}, {0.5, 0.6, 0.5}};
    EXPECT_TRUE(t.AddTriangle(inCell, 0));
    EXPECT_TRUE(t.AddTriangle(straddling, 1));
    EXPECT_FALSE(t.AddTriangle(outside, 2));
    EXPECT_TRUE(t.AddLine({7.5, 7.5, 7.5}, {7.9, 7.1, 8}, 3));
    EXPECT_EQ(t.Cell(0, 0, 0).Triangles->Count(), 1);
    EXPECT_EQ(t.Cell(7, 7, 7).Triangles->GetItem(0), 3);
    EXPECT_EQ(t.Overflow().Count(), 1);

    // Nothing visible: only the overflow is visited, and every cell counts as culled.
    EXPECT_EQ(Visit(t), (std::vector<std::pair<int, int>>{{1, -1}}));
    EXPECT_EQ(CulledCells, 512);
    // Everything visible: cells in x-fastest order, then the overflow.
    for (int z = 0; z < 8; ++z)
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                t.Cell(x, y, z).Visible = true;
    // A cell's number is x + 8y + 64z, so cell (7, 7, 7) is 7 + 56 + 448 = 511.
    EXPECT_EQ(Visit(t), (std::vector<std::pair<int, int>>{{0, 0}, {3, 511}, {1, -1}}));
    EXPECT_EQ(CulledCells, 0);
}

TEST(OctTree, VisibleRunsJoinNeighboursAndEndWithTheOverflow)
{
    // Runs are half open: First is in, End is not. Number 512, one past the last cell, stands for
    // the overflow.
    const auto runs = [](const TOctTree &t) {
        std::vector<std::pair<int, int>> r;
        for (const TCellRun &run : t.VisibleRuns())
            r.emplace_back(run.First, run.End);
        return r;
    };
    using TRuns = std::vector<std::pair<int, int>>;
    TOctTree t;
    // Nothing visible: the overflow alone, every cell culled.
    EXPECT_EQ(runs(t), (TRuns{{512, 513}}));
    EXPECT_EQ(CulledCells, 512);
    // Cells 0-1, 5 and 510-511 visible: the last run takes the overflow in.
    for (int i : {0, 1, 5, 510, 511})
        t.Cell(i % 8, i / 8 % 8, i / 64).Visible = true;
    EXPECT_EQ(runs(t), (TRuns{{0, 2}, {5, 6}, {510, 513}}));
    // Five of the 512 cells are visible, which leaves 507.
    EXPECT_EQ(CulledCells, 507);
    // The runs name the same items, in the same order, as the visit does.
    t.Cell(1, 0, 0).Triangles->Add(7);
    // Filed after item 7 but in an earlier cell, so 4 must still come out first: cell order
    // counts, not the order of adding.
    t.Cell(0, 0, 0).Triangles->Add(4);
    t.Cell(2, 0, 0).Triangles->Add(9); // culled
    t.Cell(7, 7, 7).Triangles->Add(3);
    t.AddTriangle({{0.5, 0.5, 0.5}, {1.5, 0.5, 0.5}, {0.5, 0.6, 0.5}}, 8);
    std::vector<int> fromRuns, fromVisit;
    for (const TCellRun &run : t.VisibleRuns())
        for (int c = run.First; c < run.End; ++c)
            for (int i = 0; i < t.ItemsOf(c).Count(); ++i)
                fromRuns.push_back(t.ItemsOf(c).GetItem(i));
    for (const auto &[index, cell] : Visit(t))
        fromVisit.push_back(index);
    EXPECT_EQ(fromRuns, (std::vector<int>{4, 7, 3, 8}));
    EXPECT_EQ(fromRuns, fromVisit);
}

// With the minimum equal to the maximum, the cells have no width to divide by. Both triangles must
// still land in one common cell and not in the overflow.
TEST(OctTree, EmptyBoxPutsEverythingInOneCell)
{
    TOctTree t;
    t.SetBounds({{2, 2, 2}, {2, 2, 2}});
    const T3DTriangle tri = {{2, 2, 2}, {2, 2, 2}, {2, 2, 2}};
    EXPECT_TRUE(t.AddTriangle(tri, 0));
    EXPECT_TRUE(t.AddTriangle(tri, 1));
    int cells = 0;
    for (int i = 0; i < 512; ++i)
        cells += t.Cell(i % 8, i / 8 % 8, i / 64).Triangles->Count() > 0;
    EXPECT_EQ(cells, 1);
    EXPECT_EQ(t.Overflow().Count(), 0);
}

TEST(OctTree, FrustumCulling)
{
    const T4DMatrix P = Perspective(1, 100);
    TOctTree t;
    t.SetBounds({{-1, -1, -1}, {1, 1, 1}});
    // Box well in front of the camera: everything visible.
    t.CullWith(TOctTree::PlanesFromMatrices(P.M, Translation(0, 0, -10).M));
    int visible = 0;
    for (int i = 0; i < 512; ++i)
        visible += t.Cell(i % 8, i / 8 % 8, i / 64).Visible;
    EXPECT_EQ(visible, 512);
    // Behind the camera: nothing.
    t.CullWith(TOctTree::PlanesFromMatrices(P.M, Translation(0, 0, 10).M));
    visible = 0;
    for (int i = 0; i < 512; ++i)
        visible += t.Cell(i % 8, i / 8 % 8, i / 64).Visible;
    EXPECT_EQ(visible, 0);
    // Off to the right: the box spans x 1.5..3.5 at depths 1..3, where the view is
    // as wide as it is deep. The far left cells are in view, the near right ones not.
    t.CullWith(TOctTree::PlanesFromMatrices(P.M, Translation(2.5, 0, -2).M));
    // Cells are 0.25 wide here. This one spans x 1.5..1.75 at depths 2.75..3, inside the view;
    // cell (7, 4, 7) spans x 3.25..3.5 at depths 1..1.25, well outside it.
    EXPECT_TRUE(t.Cell(0, 4, 0).Visible);
    EXPECT_FALSE(t.Cell(7, 4, 7).Visible);
}

// A plane {a, b, c, d} keeps points where ax + by + cz + d is above zero. The first box reaches
// only x = 0, which gives exactly 0 and fails; a corner at 0.001 is enough to pass.
TEST(OctTree, BoxTouchingAPlaneOnlyWithCornersIsOutside)
{
    TFrustumPlanes planes;
    for (auto &p : planes)
        p = {0, 0, 0, 1};     // always inside
    planes[0] = {1, 0, 0, 0}; // inside for x > 0
    EXPECT_FALSE(TOctTree::BoxInFrustum(planes, {-1, 0, 0}, {0, 1, 1}));
    EXPECT_TRUE(TOctTree::BoxInFrustum(planes, {-1, 0, 0}, {0.001, 1, 1}));
}

TEST(OctTree, ClearEmptiesEveryList)
{
    TOctTree t;
    const T3DTriangle tri = {{0.1, 0.1, 0.1}, {0.2, 0.1, 0.1}, {0.1, 0.2, 0.1}};
    for (int i = 0; i < 100; ++i)
        t.AddTriangle(tri, i);
    t.Clear();
    EXPECT_EQ(t.Cell(0, 0, 0).Triangles->Count(), 0);
    // Clear also shrinks the list that held 100 items, so a refilled tree does not keep the room
    // of its largest load.
    EXPECT_EQ(t.Cell(0, 0, 0).Triangles->Capacity(), 5);
    EXPECT_TRUE(Visit(t).empty());
}
} // namespace
