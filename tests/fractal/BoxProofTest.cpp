// Blocks of Mandelbox corners proven all inside or all outside by bounds on their
// orbits: every proof holds for the field's own values, and a build that skips the
// proven blocks gives the triangles and points of the build that evaluates every corner.
#include "FractalJobs.h"
#include "GridSurface.h"
#include "MandelboxBlocks.h"
#include "TestKit.h"

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {
TFractalParams BoxField(int Iterations, double Scale, double MinRadius = 0.5, double MaxRadius = 1,
                        int Escape = 4)
{
    TFractalParams p;
    p.Iterations = Iterations;
    p.Scale = Scale;
    p.MinRadius = MinRadius;
    p.MaxRadius = MaxRadius;
    p.Escape = Escape;
    return p;
}
} // namespace

// Random boxes of many sizes through and around the fractal, with settings that take
// every branch of the folds (radii the other way round, a zero inner radius, no escape,
// no iterations): where a box is proven, its corners, the points on its faces and inside
// it all have the proven value, bit for bit. Proofs are found on both sides.
TEST(BoxProof, EveryProvenBoxHoldsTheFieldsValueAtEveryPointInIt)
{
    const TFractalParams settings[] = {
        BoxField(4, 2),       BoxField(6, -1.7),         BoxField(9, -2.5), BoxField(4, 2, 1.2, 0.4),
        BoxField(4, 2, 0, 1), BoxField(4, 2, 0.5, 1, 0), BoxField(0, 2),    BoxField(12, 3, 0.25, 1, 16),
    };
    std::mt19937_64 random(27);
    std::uniform_real_distribution<double> at(-3.5, 3.5), unit(0, 1);
    int inside = 0, outside = 0;
    for (const TFractalParams &p : settings) {
        SCOPED_TRACE(std::to_string(p.Iterations) + " " + std::to_string(p.Scale) + " " +
                     std::to_string(p.MinRadius));
        for (int b = 0; b < 2000; ++b) {
            const double size = std::pow(10.0, -3 + 3 * unit(random));
            const T3DVector lo{at(random), at(random), at(random)};
            const T3DVector hi = VectorAdd(lo, {size * unit(random), size * unit(random), size});
            const double proven = MandelboxBoxValue(lo, hi, p);
            if (std::isnan(proven))
                continue;
            ASSERT_TRUE(proven == 0 || proven == 1) << proven;
            (proven == 0 ? inside : outside) += 1;
            for (int s = 0; s < 40; ++s) {
                // The eight corners first, then points on the faces and within.
                T3DVector q;
                if (s < 8)
                    q = {s & 1 ? hi.X : lo.X, s & 2 ? hi.Y : lo.Y, s & 4 ? hi.Z : lo.Z};
                else {
                    const double u[3] = {unit(random), unit(random), unit(random)};
                    q = {lo.X + (hi.X - lo.X) * u[0], lo.Y + (hi.Y - lo.Y) * u[1],
                         s % 2 ? hi.Z : lo.Z + (hi.Z - lo.Z) * u[2]};
                    q = VectorMin(VectorMax(q, lo), hi);
                }
                ASSERT_EQ(MandelboxField({q, 0}, p), proven) << q.X << " " << q.Y << " " << q.Z;
            }
        }
    }
    EXPECT_GT(inside, 0);
    EXPECT_GT(outside, 0);
    // Boxes that are not numbers, or reach infinity, prove nothing.
    const TFractalParams start = BoxField(4, 2);
    EXPECT_TRUE(std::isnan(MandelboxBoxValue({NAN, 0, 0}, {1, 1, 1}, start)));
    EXPECT_TRUE(std::isnan(MandelboxBoxValue({0, 0, 0}, {INFINITY, 1, 1}, start)));
}

// The build with the proven blocks skipped against the build that evaluates every
// corner: the same triangles, bounds and normals, at one thread and at several,
// for the start box, scales below and above 0, other radii, a box zoomed in on the
// surface, a closed run, a refined run and an odd grid; the skipped build evaluates fewer corners.
TEST(BoxProof, SkippingProvenBlocksLeavesEveryTriangleAsItWas)
{
    struct TCase {
        const char *Name;
        int Grid, Iterations;
        double Scale, MinRadius;
        T3DVector Min, Max;
        bool Closed;
        int Refine = 0;
    };
    const TCase cases[] = {
        {"start box", 48, 4, 2, 0.5, {-3, -3, -3}, {3, 3, 3}, false},
        {"scale -1.7", 40, 6, -1.7, 0.5, {-3, -3, -3}, {3, 3, 3}, false},
        {"scale -2.5, odd grid", 37, 8, -2.5, 0.5, {-4, -4, -4}, {4, 4, 4}, false},
        {"scale 3, small inner radius", 36, 5, 3, 0.25, {-4.5, -4.5, -4.5}, {4.5, 4.5, 4.5}, false},
        {"zoomed in", 40, 6, 2, 0.5, {0.6, 0.9, -0.4}, {1.4, 1.7, 0.4}, false},
        {"closed", 44, 4, 2, 0.5, {-3, -3, -3}, {3, 3, 3}, true},
        {"refined", 40, 4, 2, 0.5, {-3, -3, -3}, {3, 3, 3}, false, 6},
    };
    for (const TCase &c : cases)
        for (const int threads : {1, 3}) {
            SCOPED_TRACE(std::string(c.Name) + ", threads " + std::to_string(threads));
            TMandelboxParams p;
            p.Grid = c.Grid;
            p.Iterations = c.Iterations;
            p.Scale = c.Scale;
            p.MinRadius = c.MinRadius;
            p.Min = c.Min;
            p.Max = c.Max;
            p.Closed = c.Closed;
            p.Refine = c.Refine;
            TSurfaceJob job = MandelboxJob(p, false, nullptr);
            job.Grid.Threads = threads;
            ASSERT_TRUE(job.Grid.BoxValue);
            TGLMesh skipped, every;
            const std::uint64_t fewer = PolygoniseGrid(skipped, job.Grid, job.Field);
            job.Grid.BoxValue = {};
            const std::uint64_t all = PolygoniseGrid(every, job.Grid, job.Field);
            EXPECT_LT(fewer, all);
            ASSERT_GT(every.TriangleCount(), 0);
            ASSERT_EQ(skipped.TriangleCount(), every.TriangleCount());
            EXPECT_EQ(std::memcmp(skipped.FVertices->begin(), every.FVertices->begin(),
                                  sizeof(T3DVector) * std::size_t(every.FVertices->Count())),
                      0);
            EXPECT_EQ(skipped.GetMin(), every.GetMin());
            EXPECT_EQ(skipped.GetMax(), every.GetMax());
            // The points the grid numbered group the corners alike: the same normals.
            EXPECT_EQ(skipped.HasCornerPoints(), every.HasCornerPoints());
            skipped.CalcNormals();
            every.CalcNormals();
            for (int i = 0; i < every.FVertexNormals->Count(); ++i) {
                const T3DVector a = every.FVertexNormals->GetItem(i), b = skipped.FVertexNormals->GetItem(i);
                ASSERT_EQ(std::memcmp(&a, &b, sizeof a), 0) << i;
            }
        }
}
