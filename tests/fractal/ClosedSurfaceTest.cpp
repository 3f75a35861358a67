// Closed runs of the grid extractor: every part capped at the box, watertight and
// facing outward, for shapes the box cuts in every way and for both fractals.
#include "ClosedMeshCheck.h"
#include "FractalStreams.h"
#include "GridSurface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {
using testkit::CheckClosed;
using testkit::TClosedCheck;

// Below 1 within Radius of Centre.
TFieldFunction Ball(T3DVector Centre, double Radius)
{
    return [=](const TCubeCorner &C) { return VectorLength(VectorSubtract(C.Position, Centre)) / Radius; };
}

// A value in [0, 2) from the position's bits: every corner inside or outside at
// random, so every cube case and every ambiguous face turns up.
double Scrambled(const TCubeCorner &C)
{
    std::uint64_t h = 0x9E3779B97F4A7C15ull;
    for (double d : {C.Position.X, C.Position.Y, C.Position.Z}) {
        std::uint64_t bits;
        std::memcpy(&bits, &d, sizeof bits);
        h = (h ^ bits) * 0xBF58476D1CE4E5B9ull;
        h ^= h >> 31;
    }
    return double(h >> 11) / double(1ull << 52);
}

TClosedCheck Extract(const TFieldFunction &Field, int Grid, bool Closed, int *Triangles = nullptr)
{
    TGLMesh mesh;
    TGridSurfaceParams p;
    p.GridSize = Grid;
    p.Closed = Closed;
    PolygoniseGrid(mesh, p, Field);
    if (Triangles)
        *Triangles = mesh.TriangleCount();
    return CheckClosed(mesh);
}

TEST(ClosedSurface, EveryShapeTheBoxCutsIsCappedWatertightAndFacesOutward)
{
    const double pi = std::acos(-1.0);
    struct {
        const char *Name;
        TFieldFunction Field;
        int Grid;
        double Volume; // of the capped solid; 0 when not known
    } cases[] = {
        {"ball inside the box", Ball({0, 0, 0}, 0.7), 16, 4 * pi * 0.343 / 3},
        {"ball cut by one face", Ball({0.8, 0, 0}, 0.6), 16, 0},
        {"ball cut by a corner", Ball({1, 1, 1}, 0.7), 16, pi * 0.343 / 6},
        {"ball cut by an edge, odd grid", Ball({1, 1, 0}, 0.5), 15, pi * 0.125 / 3},
        {"two balls, one cut",
         [](const TCubeCorner &C) {
             return std::min(Ball({-0.5, 0, 0}, 0.3)(C), Ball({1, 0, 0}, 0.4)(C));
         },
         12, 0},
        {"slab through the whole box", [](const TCubeCorner &C) { return 1 + C.Position.X - 0.3; }, 8,
         1.3 * 4},
        // Corners at exactly 1.0 count as outside and their edges' vertices go halfway:
        // the surface at x = 0.375, between the grid planes 0.25 and 0.5.
        {"slab whose surface lies on a grid plane",
         [](const TCubeCorner &C) { return 1 + C.Position.X - 0.5; }, 8, 1.375 * 4},
        {"the whole box inside", [](const TCubeCorner &) { return 0.0; }, 5, 8},
        {"corners inside or outside at random", Scrambled, 24, 0},
        {"smallest grid at random", Scrambled, 1, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const TClosedCheck r = Extract(c.Field, c.Grid, true);
        EXPECT_TRUE(r.Closed()) << r.UnpairedEdges << " unpaired, " << r.RepeatedEdges << " repeated of "
                                << r.Edges << " edges";
        EXPECT_GT(r.SignedVolume, 0);
        if (c.Volume > 0) {
            EXPECT_NEAR(r.SignedVolume, c.Volume, 0.08 * c.Volume);
        }
    }
}

TEST(ClosedSurface, ASurfaceTheBoxCutsIsOpenWithoutCaps)
{
    const TClosedCheck open = Extract(Ball({0.8, 0, 0}, 0.6), 16, false);
    EXPECT_GT(open.UnpairedEdges, 0);
    // Inside the box nothing is capped: a ball it holds whole gets the same triangles.
    int openCount = 0, closedCount = 0;
    Extract(Ball({0, 0, 0}, 0.7), 16, false, &openCount);
    Extract(Ball({0, 0, 0}, 0.7), 16, true, &closedCount);
    EXPECT_EQ(closedCount, openCount);
}

TEST(ClosedSurface, BothFractalsAreWatertightAtSmallGrids)
{
    for (int grid : {MinGridSize, 9, 16, 30}) {
        SCOPED_TRACE(grid);
        for (bool box : {false, true}) {
            SCOPED_TRACE(box ? "Mandelbox" : "Mandelbulb");
            TGLMesh mesh;
            if (box) {
                // A box that cuts the Mandelbox through its middle.
                TMandelboxParams p;
                p.Grid = grid;
                p.Max = {3, 3, 0.5};
                p.Closed = true;
                BuildMandelbox(mesh, p, false);
            } else {
                // A box that cuts the bulb through its middle.
                TMandelbulbParams p;
                p.Grid = grid;
                p.Min = {-1.2, -1.2, -0.4};
                p.Closed = true;
                BuildMandelbulb(mesh, p, false);
            }
            const TClosedCheck r = CheckClosed(mesh);
            EXPECT_TRUE(r.Closed()) << r.UnpairedEdges << " unpaired, " << r.RepeatedEdges << " repeated of "
                                    << r.Edges << " edges";
            EXPECT_GT(r.SignedVolume, 0);
            // The normals the mesh keeps face the way its corners wind.
        }
    }
}
} // namespace
