// A flat base: the grid cut at a height, everything below it outside, the cut capped
// by faces that lie flat in its plane; closed with --closed, the same bits on any
// number of threads, refined or not; and the height at the lowest tenth of the object
// found by scanning planes, as a scan of every corner finds it.
#include "BaseHeight.h"
#include "ClosedMeshCheck.h"
#include "FractalStreams.h"
#include "GridSurface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {
using testkit::CheckClosed;

// Every corner's z, and the triangles whose three corners lie on the lowest z.
struct TBottom {
    double MinZ = std::numeric_limits<double>::infinity();
    int CapTriangles = 0;  // all three corners at MinZ
    int CapFacingDown = 0; // of those, the ones whose normal points to -z
    double CapArea = 0;
};

TBottom BottomOf(const TGLMesh &Mesh)
{
    TBottom b;
    for (int t = 0; t < Mesh.TriangleCount(); ++t) {
        T3DTriangle tri;
        Mesh.GetTriangle(t, tri);
        for (const T3DVector &v : tri)
            b.MinZ = std::min(b.MinZ, v.Z);
    }
    for (int t = 0; t < Mesh.TriangleCount(); ++t) {
        T3DTriangle tri;
        Mesh.GetTriangle(t, tri);
        if (tri[0].Z != b.MinZ || tri[1].Z != b.MinZ || tri[2].Z != b.MinZ)
            continue;
        ++b.CapTriangles;
        const T3DVector n = VectorCross(VectorSubtract(tri[1], tri[0]), VectorSubtract(tri[2], tri[0]));
        b.CapFacingDown += n.Z < 0;
        b.CapArea += VectorLength(n) / 2;
    }
    return b;
}

std::string Bits(const TGLMesh &Mesh)
{
    std::string s(std::size_t(Mesh.TriangleCount()) * 3 * sizeof(T3DVector), '\0');
    for (int t = 0; t < Mesh.TriangleCount(); ++t) {
        T3DTriangle tri;
        Mesh.GetTriangle(t, tri);
        std::memcpy(&s[std::size_t(t) * sizeof tri], tri, sizeof tri);
    }
    return s;
}

struct TBaseCase {
    const char *Name;
    bool Bulb, Closed;
    int Refine;
    double Height; // NaN: at the lowest tenth
};

void BuildCase(const TBaseCase &C, TGLMesh &Mesh)
{
    const bool lowest = std::isnan(C.Height);
    if (C.Bulb) {
        TMandelbulbParams p;
        p.Grid = 40;
        p.Closed = C.Closed;
        p.Refine = C.Refine;
        p.Base = true;
        p.BaseAtLowestTenth = lowest;
        p.BaseHeight = lowest ? 0 : C.Height;
        BuildMandelbulb(Mesh, p, false);
    } else {
        TMandelboxParams p;
        p.Grid = 40;
        p.Closed = C.Closed;
        p.Refine = C.Refine;
        p.Base = true;
        p.BaseAtLowestTenth = lowest;
        p.BaseHeight = lowest ? 0 : C.Height;
        BuildMandelbox(Mesh, p, false);
    }
}

const double Lowest = std::nan("");
const TBaseCase Cases[] = {
    {"bulb closed at the lowest tenth", true, true, 0, Lowest},
    {"bulb closed refined at -0.5", true, true, 8, -0.5},
    {"bulb open on a grid plane (-0.48)", true, false, 0, -0.48},
    {"bulb open refined at the lowest tenth", true, false, 12, Lowest},
    {"box closed at the lowest tenth", false, true, 0, Lowest},
    {"box closed refined at -1.234", false, true, 8, -1.234},
    {"box open at 0.1", false, false, 0, 0.1},
};
} // namespace

// The lowest vertices lie exactly on the cut and make a cap that faces down; nothing
// lies below it; with --closed the whole mesh is watertight.
TEST(BaseCut, TheCutIsAFlatCapAndTheMeshStaysClosed)
{
    for (const TBaseCase &c : Cases) {
        SCOPED_TRACE(c.Name);
        TGLMesh mesh;
        BuildCase(c, mesh);
        ASSERT_GT(mesh.TriangleCount(), 1000);
        const TBottom b = BottomOf(mesh);
        if (!std::isnan(c.Height)) {
            EXPECT_EQ(b.MinZ, c.Height);
        }
        EXPECT_GT(b.CapTriangles, 20);
        EXPECT_EQ(b.CapFacingDown, b.CapTriangles);
        EXPECT_GT(b.CapArea, 0.01);
        if (c.Closed) {
            const testkit::TClosedCheck check = CheckClosed(mesh);
            EXPECT_TRUE(check.Closed())
                << check.UnpairedEdges << " unpaired, " << check.RepeatedEdges << " repeated";
            EXPECT_GT(check.SignedVolume, 0);
        }
    }
}

// The same triangles bit for bit on 1, 2 and 5 threads, and on a second build.
TEST(BaseCut, EveryThreadCountBuildsTheSameBits)
{
    for (const TBaseCase &c : {Cases[0], Cases[3], Cases[5]}) {
        SCOPED_TRACE(c.Name);
        std::string first;
        for (const int threads : {1, 2, 5, 5}) {
            TGLMesh mesh;
            TGridSurfaceParams p;
            p.Min = {-1.2, -1.2, -1.2};
            p.Max = {1.2, 1.2, 1.2};
            p.GridSize = 33;
            p.Threads = threads;
            p.Closed = c.Closed;
            p.RefineSteps = c.Refine;
            p.Cut = true;
            p.CutZ = -0.517;
            TFractalParams f;
            PolygoniseGrid(mesh, p, [f](const TCubeCorner &C) { return MandelbulbField(C, f); });
            const std::string bits = Bits(mesh);
            if (first.empty())
                first = bits;
            EXPECT_TRUE(bits == first) << threads << " threads";
        }
    }
}

// The plane scan finds the lowest tenth of the object as a look at every corner does,
// for fields whose insides start at different planes (and for none at all).
TEST(BaseCut, TheLowestTenthIsFoundByScanningFromBothEnds)
{
    const struct {
        const char *Name;
        T3DVector Centre;
        double Radius;
    } balls[] = {{"ball in the middle", {0, 0, 0}, 0.6},
                 {"ball low", {0.1, -0.2, -0.55}, 0.3},
                 {"ball through the top", {0, 0, 0.9}, 0.5},
                 {"one corner inside: one plane", {0, 0, 0}, 0.0001},
                 {"nothing inside", {0.01, 0.01, 0.01}, 0.0001}};
    for (const auto &b : balls) {
        SCOPED_TRACE(b.Name);
        TGridSurfaceParams p;
        p.GridSize = 30;
        const TFieldFunction field = [b](const TCubeCorner &C) {
            return VectorLength(VectorSubtract(C.Position, b.Centre)) / b.Radius;
        };
        // Every corner's z where the field is inside.
        const double step = (p.Max.Z - p.Min.Z) / p.GridSize;
        int lo = p.GridSize + 1, hi = -1;
        for (int i = 0; i <= p.GridSize; ++i)
            for (int j = 0; j <= p.GridSize; ++j)
                for (int k = 0; k <= p.GridSize; ++k) {
                    TCubeCorner c;
                    c.Position = VectorAdd(
                        VectorMultiply({step, step, step}, {double(i), double(j), double(k)}), p.Min);
                    if (field(c) < 1) {
                        lo = std::min(lo, k);
                        hi = std::max(hi, k);
                    }
                }
        const double z = LowestTenthHeight(p, field);
        if (hi < 0) {
            EXPECT_LT(z, p.Min.Z); // cuts nothing
            continue;
        }
        const double zLo = p.Min.Z + lo * step, zHi = p.Min.Z + hi * step;
        // In one plane only, the cut goes half a step below it, cutting nothing.
        EXPECT_NEAR(z, hi == lo ? zLo - step / 2 : zLo + (zHi - zLo) / 10, 1e-12);
    }
}

// A cancel during the scan stops the build with an empty mesh; the next build works.
TEST(BaseCut, TheScanCanBeCancelled)
{
    TMandelbulbParams p;
    p.Grid = 60;
    p.Base = true;
    int asked = 0;
    TBuildReport report;
    std::vector<std::string> captions;
    report.Caption = [&](const std::string &C) { captions.push_back(C); };
    report.Cancelled = [&] { return ++asked > 3; };
    TGLMesh mesh;
    EXPECT_THROW(BuildMandelbulb(mesh, p, false, report), EOperationCancelled);
    EXPECT_EQ(mesh.TriangleCount(), 0);
    ASSERT_FALSE(captions.empty());
    EXPECT_EQ(captions.back(), "Finding the base");
    report.Cancelled = {};
    captions.clear();
    BuildMandelbulb(mesh, p, false, report);
    EXPECT_GT(mesh.TriangleCount(), 1000);
    EXPECT_EQ(captions, (std::vector<std::string>{"Finding the base", "Building Mandelbulb"}));
}

// A height outside the box is named as the user's fault.
TEST(BaseCut, AHeightOutsideTheBoxIsAProblem)
{
    const T3DVector lo{-1, -1, -1}, hi{1, 1, 1};
    EXPECT_EQ(BaseHeightProblem(-1, lo, hi), "");
    EXPECT_EQ(BaseHeightProblem(0.99, lo, hi), "");
    EXPECT_EQ(BaseHeightProblem(1, lo, hi), "the base height (1) is not below the top of the box (1)");
    EXPECT_EQ(BaseHeightProblem(-1.5, lo, hi), "the base height (-1.5) is below the bottom of the box (-1)");
    EXPECT_EQ(BaseHeightProblem(std::nan(""), lo, hi), "the base height (nan) is not a number");
}
