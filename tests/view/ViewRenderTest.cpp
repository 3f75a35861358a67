// The view drawing for real (Mesa under Xvfb), checked on the pixels it reads back.
// A 200 x 200 view shows 100 pixels per unit at the origin: a quad of half-size 0.5
// in the plane z = 0 covers the middle 100 x 100 pixels.
#include "GLShapes.h"
#include "GLTexture.h"
#include "OpenGL15.h"
#include "ViewTestKit.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>
#include <gtest/gtest.h>
#include <set>
#include <thread>

using namespace viewkit;

namespace {
// Corners numbered counter-clockwise seen from the camera:
//   3 --- 2
//   |  /  |      triangles (0, 1, 3) and (1, 2, 3)
//   0 --- 1
void AddQuad(TGLMesh &M, double X0, double Y0, double X1, double Y1, TColor C, bool FacingAway = false)
{
    const T3DVector p0{X0, Y0, 0}, p1{X1, Y0, 0}, p2{X1, Y1, 0}, p3{X0, Y1, 0};
    if (FacingAway)
        M.AddQuad(p3, p2, p1, p0, C);
    else
        M.AddQuad(p0, p1, p2, p3, C);
}

class ViewRender : public ::testing::Test {
  protected:
    void SetUp() override
    {
        View = MakeView(200, 200);
        ASSERT_TRUE(View->HasUsableContext());
        Mesh = View->FFrame->FMeshes->Items(0);
    }
    // A square of half-size S around the origin, then normals. No specular
    // highlight, so the pixels show the surface colour alone.
    void Square(double S, TColor C, bool FacingAway = false)
    {
        AddQuad(*Mesh, -S, -S, S, S, C, FacingAway);
        Mesh->CalcNormals();
        Mesh->FSpecular = {0, 0, 0, 1};
    }
    QImage Grab(const std::string &Shot = {})
    {
        const QImage img = View->GrabBitmap();
        if (!Shot.empty())
            KeepShot(img, Shot);
        return img;
    }
    std::unique_ptr<TGLViewer> View;
    TGLMesh *Mesh = nullptr;
};

bool IsReddish(unsigned C)
{
    return Red(C) > 80 && Red(C) > Green(C) + 40 && Red(C) > Blue(C) + 40;
}
bool IsDark(unsigned C)
{
    return Red(C) < 60 && Green(C) < 60 && Blue(C) < 60;
}
bool IsWhiteish(unsigned C)
{
    return Red(C) > 150 && Green(C) > 150 && Blue(C) > 150;
}
} // namespace

TEST_F(ViewRender, GrabHasTheRedTopRowFirst)
{
    AddQuad(*Mesh, -1.5, 0, 1.5, 1.5, clRed);
    AddQuad(*Mesh, -1.5, -1.5, 1.5, 0, clBlue);
    Mesh->CalcNormals();
    Mesh->FSpecular = {0, 0, 0, 1};
    View->SetWireFrameLight(true); // full ambient: the colours show at full strength
    const QImage img = Grab("grab_red_top");
    ASSERT_EQ(img.size(), QSize(200, 200));
    EXPECT_EQ(img.format(), QImage::Format_RGB32);
    for (int x : {0, 100, 199}) {
        EXPECT_TRUE(IsRed(Rgb(img, x, 0))) << std::hex << Rgb(img, x, 0);
        EXPECT_TRUE(IsBlue(Rgb(img, x, 199))) << std::hex << Rgb(img, x, 199);
    }
}

TEST_F(ViewRender, ShadeModesOfARedSquare)
{
    // A point inside triangle (1, 2, 3), away from the shared diagonal and the edges.
    const int px = 125, py = 75;
    struct {
        TShadeMode Mode;
        const char *Name;
    } const modes[] = {{smFlat, "flat"}, {smSmooth, "smooth"}, {smWire, "wire"}};
    Square(0.5, clRed);
    int filled = 0;
    for (const auto &m : modes) {
        SCOPED_TRACE(m.Name);
        Mesh->SetShadeMode(m.Mode);
        const QImage img = Grab(std::string("square_") + m.Name);
        const int red = CountPixels(img, IsReddish);
        if (m.Mode == smWire) {
            // Only the edges and the diagonal: a few hundred pixels, none inside.
            EXPECT_TRUE(IsDark(Rgb(img, px, py))) << std::hex << Rgb(img, px, py);
            EXPECT_GT(red, 200);
            EXPECT_LT(red, filled / 10);
        } else {
            EXPECT_TRUE(IsReddish(Rgb(img, px, py))) << std::hex << Rgb(img, px, py);
            EXPECT_NEAR(red, 100 * 100, 500);
            EXPECT_TRUE(IsDark(Rgb(img, 20, 20))); // background
            filled = red;
        }
    }
}

TEST_F(ViewRender, CullingAndTwoSidedLighting)
{
    // A square that turns its back to the camera.
    Square(0.5, clRed, true);
    View->SetCullBackFaces(true);
    EXPECT_EQ(CountPixels(Grab(), IsReddish), 0);

    View->SetCullBackFaces(false);
    const unsigned oneSided = Rgb(Grab("back_one_sided"), 100, 100);
    Mesh->SetTwoSided(true);
    const unsigned twoSided = Rgb(Grab("back_two_sided"), 100, 100);
    // One-sided lighting lights the back with the front's normal, which faces away
    // from the light: only the ambient term is left.
    EXPECT_LT(Red(oneSided), 60);
    EXPECT_GT(Red(twoSided), 150);
    EXPECT_GT(Red(twoSided), Red(oneSided) + 100);
}

TEST_F(ViewRender, FrontBackColorsTellTheTwoSidesApartWithTwoSidedLighting)
{
    // A red square facing the camera on the left, one turning its back on the right;
    // nothing culled.
    AddQuad(*Mesh, -0.9, -0.4, -0.1, 0.4, clRed);
    AddQuad(*Mesh, 0.1, -0.4, 0.9, 0.4, clRed, true);
    Mesh->CalcNormals();
    Mesh->FSpecular = {0, 0, 0, 1};
    View->SetCullBackFaces(false);
    Mesh->SetFrontBackColors(true);
    // With two-sided lighting the front face shows the front colour (green) and the
    // back face the back colour (blue); drawn twice, the state of one draw does not
    // leak into the next.
    Mesh->SetTwoSided(true);
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        const QImage img = Grab("front_back_two_sided");
        const unsigned front = Rgb(img, 50, 100), back = Rgb(img, 150, 100);
        EXPECT_GT(Green(front), Red(front) + 40) << std::hex << front;
        EXPECT_GT(Green(front), Blue(front) + 40) << std::hex << front;
        EXPECT_TRUE(IsBlue(back)) << std::hex << back;
    }
    // Without two-sided lighting the vertex colours win: the front face is red again.
    Mesh->SetTwoSided(false);
    EXPECT_TRUE(IsReddish(Rgb(Grab(), 50, 100)));
    // Off again: both faces in their own red, the back one dark without two sides.
    Mesh->SetFrontBackColors(false);
    const QImage off = Grab();
    EXPECT_TRUE(IsReddish(Rgb(off, 50, 100)));
    EXPECT_LT(Red(Rgb(off, 150, 100)), 60);
    EXPECT_FALSE(IsBlue(Rgb(off, 150, 100)));
}

TEST_F(ViewRender, LightBehindTheObjectDarkensItsFront)
{
    Square(0.5, clRed);
    const unsigned lit = Rgb(Grab(), 100, 100);
    // Eye coordinates: the square sits at z = -10, the light goes further back.
    View->FLights->Sources(0).FLightPosition = {0, 0, -30, 1};
    const unsigned behind = Rgb(Grab("light_behind"), 100, 100);
    EXPECT_GT(Red(lit), 150);
    EXPECT_LT(Red(behind), 60);
}

TEST_F(ViewRender, TransparencyBlendsWithTheBackground)
{
    View->SetScreenColor(clBlue);
    Square(0.5, clRed);
    View->SetWireFrameLight(true);
    Mesh->FTransparent = true;
    Mesh->FTransparency = 50;
    Mesh->FBlendBackground = true; // source alpha, one minus source alpha
    const unsigned mixed = Rgb(Grab("transparent"), 100, 100);
    EXPECT_NEAR(Red(mixed), 128, 30);
    EXPECT_NEAR(Blue(mixed), 128, 30);
    Mesh->FBlendBackground = false; // additive: source alpha, one
    const unsigned added = Rgb(Grab(), 100, 100);
    EXPECT_NEAR(Red(added), 128, 30);
    EXPECT_GT(Blue(added), 230);
}

TEST_F(ViewRender, CulledCellsDrawOnlyTheirOverflowTriangles)
{
    // One long blue triangle spans the grid's cells (2 x 1 units each) across the
    // middle; small red triangles sit far left and far right, each in one cell.
    Mesh->AddTriangle({-8, -4, 0}, {8, -4, 0}, {0, 4, 0}, clBlue);
    for (int k = 0; k < 5; ++k) {
        const double y = 0.2 + 0.1 * k;
        Mesh->AddTriangle({-7.9, y, 0}, {-7.8, y, 0}, {-7.8, y + 0.05, 0}, clRed);
        Mesh->AddTriangle({7.8, y, 0}, {7.9, y, 0}, {7.9, y + 0.05, 0}, clRed);
    }
    Mesh->CalcNormals();
    View->SetWireFrameLight(true);
    const auto culled = [&] {
        int n = 0;
        for (int z = 0; z < 8; ++z)
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                    n += Mesh->FOctTree->Cell(x, y, z).Visible ? 0 : 1;
        return n;
    };
    const QImage img = Grab("overflow");
    ASSERT_EQ(Mesh->FOctTree->Overflow().Count(), 1);
    EXPECT_TRUE(IsBlue(Rgb(img, 100, 100))) << std::hex << Rgb(img, 100, 100);
    EXPECT_GT(culled(), 0);
    int x, y, z;
    ASSERT_TRUE(Mesh->FOctTree->LocatePoint({-7.85, 0.25, 0}, x, y, z));
    EXPECT_FALSE(Mesh->FOctTree->Cell(x, y, z).Visible);
    EXPECT_EQ(Mesh->FOctTree->Cell(x, y, z).Triangles->Count(), 5);

    // Behind the camera every cell is culled: nothing reaches the screen.
    Mesh->FPosition = {0, 0, 20};
    const QImage behind = Grab();
    EXPECT_EQ(culled(), 512);
    EXPECT_EQ(CountPixels(behind, IsBlue) + CountPixels(behind, IsReddish), 0);
}

TEST_F(ViewRender, SphereMapAndHighlight)
{
    // A grey torus with a strong white highlight: the brightest spot of the plain
    // surface is the highlight, not saturated diffuse light.
    AddTorus(*Mesh, 24, 24, nullptr);
    Mesh->SetColor(0x404040);
    Mesh->SetShadeMode(smSmooth);
    Mesh->FSpecular = {1, 1, 1, 1};
    Mesh->FShininess = 20;
    const QImage plain = Grab("torus_plain");
    Mesh->FTexture->SetMirror(true, false, "SPHEREMAP1");
    const QImage mirror = Grab("torus_mirror_dark");
    Mesh->FTexture->SetMirror(true, true, "SPHEREMAP1");
    const QImage highlight = Grab("torus_mirror_dark_highlight");

    // The dark environment darkens the surface on the whole.
    const auto brightness = [](const QImage &img) {
        long sum = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const unsigned c = Rgb(img, x, y);
                sum += Red(c) + Green(c) + Blue(c);
            }
        return sum;
    };
    EXPECT_LT(brightness(mirror), brightness(plain) * 3 / 4);
    // It keeps a share of the lit surface, so the object stays in sight on black.
    EXPECT_GT(brightness(mirror), brightness(plain) * MirrorLitShare * 9 / 10);
    // Where the plain surface has its highlight: without Highlight the specular term
    // is darkened by the texture too; with it the highlight stays white.
    QPoint peak;
    int best = -1;
    for (int y = 0; y < plain.height(); ++y)
        for (int x = 0; x < plain.width(); ++x) {
            const unsigned c = Rgb(plain, x, y);
            if (Red(c) + Green(c) + Blue(c) > best) {
                best = Red(c) + Green(c) + Blue(c);
                peak = {x, y};
            }
        }
    const auto least = [&](const QImage &img) {
        const unsigned c = Rgb(img, peak.x(), peak.y());
        return std::min({Red(c), Green(c), Blue(c)});
    };
    EXPECT_GT(least(highlight), 200);
    EXPECT_LT(least(mirror), least(highlight) - 60);
    // A mirror is not a flat colour: the picture varies across the surface.
    std::set<unsigned> colours;
    for (int y = 0; y < mirror.height(); ++y)
        for (int x = 0; x < mirror.width(); ++x)
            colours.insert(Rgb(mirror, x, y));
    EXPECT_GT(colours.size(), 300u);
}

TEST_F(ViewRender, DefaultSoccerBallIsBlackAndWhite)
{
    View->resize(400, 400);
    View->setFixedSize(400, 400);
    View->SetScreenColor(0x808000); // teal: black pentagons stand out against it
    View->SetShowDefaultScene(true);
    ASSERT_EQ(Mesh->TriangleCount(), 12 * 5 + 20 * 6);
    const QImage img = Grab("soccer_ball");
    // The faces nearest the camera: triangle 0.. of each face starts at its centre.
    const auto project = [&](const T3DVector &P) {
        const double d = 10 - P.Z;
        return QPoint(int(200 + 1000 * P.X / d), int(200 - 1000 * P.Y / d));
    };
    const auto nearest = [&](int First, int Last, int Step) {
        T3DVector best{0, 0, -10};
        for (int t = First; t < Last; t += Step) {
            T3DTriangle tri;
            Mesh->GetTriangle(t, tri);
            if (tri[0].Z > best.Z)
                best = tri[0];
        }
        return best;
    };
    const QPoint pent = project(nearest(0, 60, 5)), hex = project(nearest(60, 180, 6));
    EXPECT_TRUE(IsDark(Rgb(img, pent.x(), pent.y()))) << std::hex << Rgb(img, pent.x(), pent.y());
    EXPECT_TRUE(IsWhiteish(Rgb(img, hex.x(), hex.y()))) << std::hex << Rgb(img, hex.x(), hex.y());
    EXPECT_EQ(Rgb(img, 2, 2), 0x008080u);
}

TEST_F(ViewRender, FrameTimingIsMeasuredAroundEachRender)
{
    Square(0.5, clRed);
    int changes = 0;
    View->OnChange = [&](TGLViewer *) { ++changes; };
    View->Render(true);
    EXPECT_GT(View->FrameTime(), 0);
    EXPECT_DOUBLE_EQ(View->FramesPerSecond(), 1 / View->FrameTime());
    EXPECT_EQ(changes, 1);
    View->GrabBitmap(); // renders without events
    EXPECT_EQ(changes, 1);
}

TEST_F(ViewRender, RenderLockHoldsAgainstGrabsDuringAPaint)
{
    Square(0.5, clRed);
    View->SetWireFrameLight(true);
    // A grab asked for from inside the paint is refused; the paint goes on.
    std::string refused;
    View->OnDisplayChanging = [&](TGLViewer *V) {
        try {
            V->GrabBitmap();
        } catch (const EViewError &e) {
            refused = e.what();
        }
    };
    View->Render(true);
    EXPECT_FALSE(refused.empty());
    View->OnDisplayChanging = nullptr;
    EXPECT_TRUE(IsRed(Rgb(Grab(), 100, 100)));

    // A grab from another thread that arrives while a paint is under way waits for
    // the paint to end and then renders on its own.
    std::vector<std::string> order;
    std::unique_ptr<std::thread> worker;
    QImage fromWorker;
    View->OnDisplayChanging = [&](TGLViewer *V) {
        if (worker) {
            order.push_back("grab render");
            return;
        }
        order.push_back("paint starts");
        worker = std::make_unique<std::thread>([&] { fromWorker = V->GrabBitmap(); });
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        order.push_back("paint ends");
    };
    View->Render(true);
    QTRY_VERIFY_WITH_TIMEOUT(!fromWorker.isNull(), 10000);
    worker->join();
    // (Further paints of the widget may follow; the first three events tell.)
    ASSERT_GE(order.size(), 3u);
    order.resize(3);
    EXPECT_EQ(order, (std::vector<std::string>{"paint starts", "paint ends", "grab render"}));
    EXPECT_TRUE(IsRed(Rgb(fromWorker, 100, 100)));

    // A render whose handler raises leaves the lock free.
    View->OnDisplayChanging = [](TGLViewer *) { throw std::runtime_error("handler failed"); };
    EXPECT_THROW(View->Render(false), std::runtime_error);
    View->OnDisplayChanging = nullptr;
    EXPECT_NO_THROW(View->GrabBitmap());
}

TEST_F(ViewRender, ThreeDTextDrawsExtrudedGlyphs)
{
    TGL3DString *s = View->FFrame->FStrings->Items(0);
    s->Render(); // empty: nothing drawn, no glyph lists built
    EXPECT_FALSE(s->FFont.FLoaded);
    s->SetText("Ke");
    s->SetColor(clLime);
    s->SetUniformScale(0.8);
    View->SetWireFrameLight(true);
    const QImage img = Grab("text3d");
    EXPECT_TRUE(s->FFont.FLoaded);
    EXPECT_GT(s->FLineHeight, 0.5);
    EXPECT_LT(s->FLineHeight, 1.0);
    const int green = CountPixels(
        img, [](unsigned c) { return Green(c) > 150 && Green(c) > Red(c) + 60 && Green(c) > Blue(c) + 60; });
    EXPECT_GT(green, 500);
}

TEST_F(ViewRender, VertexNormalsAreDrawnAsGreenLines)
{
    AddTorus(*Mesh, 11, 11, nullptr);
    View->FFrame->RotateBy(60, 0, 0); // the normals of the tube's rim point sideways
    const auto green = [](unsigned c) { return Green(c) > 150 && Red(c) < 80 && Blue(c) < 80; };
    EXPECT_EQ(CountPixels(Grab(), green), 0);
    Mesh->FShowNormals = true;
    EXPECT_GT(CountPixels(Grab("normals"), green), 100);
    EXPECT_NEAR(Mesh->FNormalLength, 0.1 * VectorLength(VectorSubtract(Mesh->GetMax(), Mesh->GetMin())),
                1e-12);
}

TEST_F(ViewRender, CopyToClipboardPutsTheGrabbedPicture)
{
    Square(0.5, clRed);
    View->CopyToClipboard();
    const QImage copied = QGuiApplication::clipboard()->image();
    ASSERT_EQ(copied.size(), QSize(200, 200));
    EXPECT_TRUE(IsRed(copied.pixel(100, 100) & 0xFFFFFF));
}
