// The view on a screen scaled by 200 %: it draws into all its device pixels and
// grabs them, showing the same picture as an unscaled screen with four times the
// pixels.
#include "GLShapes.h"
#include "OpenGL15.h"
#include "ViewTestKit.h"

#include <gtest/gtest.h>

using namespace viewkit;

namespace {
// Before the application object exists: every screen is scaled by 2.
const bool Scaled = qputenv("QT_SCALE_FACTOR", "2");

void AddQuad(TGLMesh &M, double X0, double Y0, double X1, double Y1, TColor C)
{
    M.AddQuad({X0, Y0, 0}, {X1, Y0, 0}, {X1, Y1, 0}, {X0, Y1, 0}, C);
}
} // namespace

TEST(ViewScaled, DrawsAndGrabsEveryDevicePixel)
{
    ASSERT_TRUE(Scaled);
    auto v = MakeView(200, 100);
    ASSERT_TRUE(v->HasUsableContext());
    ASSERT_DOUBLE_EQ(v->devicePixelRatioF(), 2);
    TGLMesh &m = *v->FFrame->FMeshes->Items(0);
    // Red above the middle, blue below, both past every edge of the view; a white
    // square of 0.5 x 0.5 units in the middle (50 user pixels a side).
    AddQuad(m, -3, 0, 3, 3, clRed);
    AddQuad(m, -3, -3, 3, 0, clBlue);
    m.AddQuad({-0.25, -0.25, 0.01}, {0.25, -0.25, 0.01}, {0.25, 0.25, 0.01}, {-0.25, 0.25, 0.01}, clWhite);
    m.CalcNormals();
    m.FSpecular = {0, 0, 0, 1};
    v->SetWireFrameLight(true);

    const QImage img = v->GrabBitmap();
    KeepShot(img, "scaled_view");
    ASSERT_EQ(img.size(), QSize(400, 200));
    EXPECT_DOUBLE_EQ(img.devicePixelRatio(), 2);
    for (int x : {0, 200, 399}) {
        EXPECT_TRUE(IsRed(Rgb(img, x, 0))) << x << " " << std::hex << Rgb(img, x, 0);
        EXPECT_TRUE(IsBlue(Rgb(img, x, 199))) << x << " " << std::hex << Rgb(img, x, 199);
    }
    // The white square sits in the middle with 100 device pixels a side.
    const int white =
        CountPixels(img, [](unsigned c) { return Red(c) > 200 && Green(c) > 200 && Blue(c) > 200; });
    EXPECT_NEAR(white, 100 * 100, 400);
    EXPECT_EQ(Rgb(img, 200, 100), 0xFFFFFFu);

    GLint vp[4];
    GL::glGetIntegerv(GL_VIEWPORT, vp);
    EXPECT_EQ(vp[2], 400);
    EXPECT_EQ(vp[3], 200);
    // Units and fitting stay in the user's pixels.
    EXPECT_DOUBLE_EQ(v->FWindow->FWidthUnits, 2);
    EXPECT_DOUBLE_EQ(v->FWindow->FHeightUnits, 1);
}
