// Showing a freshly built fractal the way the window does, checked on the view's
// fractal mesh and on the picture it draws.
#include "FractalDisplay.h"
#include "GLShapes.h"
#include "ViewTestKit.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

using namespace viewkit;

namespace {
// A torus stands in for a built fractal: 242 coloured triangles with normals.
std::unique_ptr<TGLMesh> Built()
{
    auto m = std::make_unique<TGLMesh>();
    AddTorus(*m, 11, 11, nullptr);
    m->SetColor(clRed);
    return m;
}
} // namespace

TEST(FractalDisplay, AViewWithoutItsBaseObjectsIsRefusedUntouched)
{
    EnsureApp();
    TGLViewer v; // never shown: no context, no fractal mesh
    v.SetCullBackFaces(false);
    TFractalLook look;
    EXPECT_THROW(ShowBuiltFractal(v, *Built(), look), EViewError);
    EXPECT_FALSE(v.CullBackFaces());
    EXPECT_THROW(ApplyFractalShading(v, smWire), EViewError);
    EXPECT_FALSE(v.WireFrameLight());
}

TEST(FractalDisplay, ABuildIsShownFittedWithTheWindowsLook)
{
    auto v = MakeView(200, 150);
    ASSERT_TRUE(v->HasUsableContext());
    TGLMesh &fractal = FractalMesh(*v);
    // What an earlier build and the user left behind.
    fractal.RotateBy(30, 40, 0);
    fractal.FEmission = {1, 1, 1, 1};
    v->SetCullBackFaces(false);
    const auto built = Built();

    TFractalLook look;
    look.Shade = smFlat;
    look.Mirror = true;
    look.MirrorLook = mlMedium;
    TGLMesh &shown = ShowBuiltFractal(*v, *built, look);
    EXPECT_EQ(&shown, &fractal);
    EXPECT_EQ(shown.Name(), "Mandelbrot");
    EXPECT_EQ(shown.TriangleCount(), 242);
    EXPECT_EQ(built->TriangleCount(), 242); // the build is copied, not taken
    EXPECT_EQ(shown.GetColor(), clRed);
    EXPECT_TRUE(shown.FTwoSided);
    EXPECT_TRUE(v->CullBackFaces());
    EXPECT_EQ(shown.ShadeMode(), smFlat);
    EXPECT_FALSE(v->WireFrameLight());
    EXPECT_EQ(shown.FOrientation, IdentityQuaternion);
    EXPECT_EQ(shown.FEmission.X, 0);
    // Fitted: the ball about the origin through the farthest corner fills 90 % of the
    // view's height (the narrower direction of a 200 x 150 view) seen from the eye.
    double farthest = 0;
    for (const T3DVector &c : *built->FVertices)
        farthest = std::max(farthest, double(VectorLength(c)));
    double tanX = 0, tanY = 0;
    v->FieldTangents(tanX, tanY);
    EXPECT_DOUBLE_EQ(tanX, 0.1);
    EXPECT_DOUBLE_EQ(tanY, 0.075);
    EXPECT_NEAR(shown.UniformScale(), 0.9 * 10 * std::sin(std::atan(0.075)) / farthest, 1e-9);
    EXPECT_TRUE(shown.FTexture->FEnabled);
    EXPECT_EQ(shown.FTexture->FWidth, 256);
    EXPECT_EQ(shown.FTexture->FTexGenMode, tgSphereMap);

    const QImage img = v->GrabBitmap();
    KeepShot(img, "fractal_display");
    // The ring fills the view around its empty middle; the corners stay black.
    const auto lit = [](unsigned c) { return Red(c) + Green(c) + Blue(c) > 60; };
    EXPECT_GT(CountPixels(img, [](unsigned c) { return Red(c) + Green(c) + Blue(c) > 60; }), 200 * 150 / 4);
    EXPECT_FALSE(lit(Rgb(img, 1, 1)));
    EXPECT_FALSE(lit(Rgb(img, 100, 75)));
    EXPECT_TRUE(lit(Rgb(img, 100, 75 - 45)));

    // The next build in wire frame, the mirror off: its picture stays for later.
    look.Shade = smWire;
    look.Mirror = false;
    look.TwoSided = false;
    ShowBuiltFractal(*v, *built, look);
    EXPECT_TRUE(v->WireFrameLight());
    EXPECT_EQ(shown.ShadeMode(), smWire);
    EXPECT_FALSE(shown.FTwoSided);
    EXPECT_FALSE(shown.FTexture->FEnabled);
    EXPECT_EQ(shown.FTexture->FWidth, 256);
}

TEST(FractalDisplay, AMovedBuildIsTakenWithoutACopy)
{
    auto v = MakeView(200, 150);
    ASSERT_TRUE(v->HasUsableContext());
    const auto copied = Built();
    auto moved = Built();
    TFractalLook look;
    TGLMesh &shown = ShowBuiltFractal(*v, std::move(*moved), look);
    const double scale = shown.UniformScale();
    EXPECT_EQ(moved->TriangleCount(), 0);
    EXPECT_EQ(moved->FVertexNormals->Count(), 0);
    ASSERT_EQ(shown.TriangleCount(), 242);
    ASSERT_EQ(shown.FVertexNormals->Count(), 3 * 242);
    for (int i = 0; i < 3 * 242; ++i) {
        ASSERT_EQ(shown.FVertices->GetItem(i), copied->FVertices->GetItem(i)) << i;
        ASSERT_EQ(shown.FVertexNormals->GetItem(i), copied->FVertexNormals->GetItem(i)) << i;
    }
    EXPECT_EQ(shown.GetMin(), copied->GetMin());
    EXPECT_EQ(shown.GetMax(), copied->GetMax());
    // The emptied build is a mesh of its own again: what it gets stays out of the view.
    moved->AddTriangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, clRed);
    EXPECT_EQ(moved->FVertexNormals->Count(), 3);
    EXPECT_EQ(shown.TriangleCount(), 242);
    EXPECT_EQ(shown.FVertexNormals->Count(), 3 * 242);
    // Shown the same as a copy of the same build.
    ShowBuiltFractal(*v, *copied, look);
    EXPECT_EQ(shown.UniformScale(), scale);
}
