// The view's bookkeeping and the OpenGL state it issues: projection, lights, fog,
// pick list, events, and what happens without a usable context.
#include "OpenGL15.h"
#include "ViewTestKit.h"

#include <QOpenGLContext>
#include <QOpenGLWidget>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

using namespace viewkit;

TEST(ViewState, ProjectionShowsAThousandPixelsPerUnitAtDistanceOne)
{
    auto v = MakeView(1000, 500);
    ASSERT_TRUE(v->HasUsableContext());
    v->Render(false);
    EXPECT_DOUBLE_EQ(v->FWindow->FWidthUnits, 10);
    EXPECT_DOUBLE_EQ(v->FWindow->FHeightUnits, 5);
    double p[16];
    GL::glGetDoublev(GL_PROJECTION_MATRIX, p);
    // A frustum of +-0.5 by +-0.25 at the near plane 1.
    EXPECT_NEAR(p[0], 2 / 1.0, 1e-9);
    EXPECT_NEAR(p[5], 2 / 0.5, 1e-9);
    GLint vp[4];
    GL::glGetIntegerv(GL_VIEWPORT, vp);
    EXPECT_EQ(vp[2], 1000);
    EXPECT_EQ(vp[3], 500);
}

TEST(ViewState, LightsAreIssuedInEyeCoordinates)
{
    auto v = MakeView(64, 64);
    ASSERT_TRUE(v->HasUsableContext());
    v->Render(false);
    TGLLightSource &l = v->FLights->Sources(0);
    GLfloat cut = 0, pos[4] = {};
    GL::glGetLightfv(GL_LIGHT0, GL_SPOT_CUTOFF, &cut);
    GL::glGetLightfv(GL_LIGHT0, GL_POSITION, pos);
    EXPECT_EQ(cut, 180);
    EXPECT_EQ((std::array<float, 4>{pos[0], pos[1], pos[2], pos[3]}), (std::array<float, 4>{8, 8, 16, 1}));
    EXPECT_TRUE(GL::glIsEnabled(GL_LIGHT0));
    EXPECT_FALSE(GL::glIsEnabled(GL_LIGHT1));

    // Directional: shines from the eye's side whatever the position holds.
    l.FLightType = ltDirectional;
    l.FLightPosition = {1, 2, 3, 1};
    l.Apply();
    GL::glGetLightfv(GL_LIGHT0, GL_POSITION, pos);
    EXPECT_EQ((std::array<float, 4>{pos[0], pos[1], pos[2], pos[3]}), (std::array<float, 4>{0, 0, 1, 0}));
    // Back to a point light: W is forced to 1; a spot light keeps W as stored.
    l.FLightType = ltPoint;
    l.FLightPosition.W = 0;
    l.Apply();
    EXPECT_EQ(l.FLightPosition.W, 1);
    l.FLightType = ltSpot;
    l.FLightPosition.W = 0;
    l.Apply();
    GL::glGetLightfv(GL_LIGHT0, GL_SPOT_CUTOFF, &cut);
    EXPECT_EQ(cut, 15);
    EXPECT_EQ(l.FLightPosition.W, 0);

    // A disabled light switches off and leaves the modelview alone.
    GL::glMatrixMode(GL_MODELVIEW);
    GL::glLoadIdentity();
    GL::glTranslated(1, 2, 3);
    l.FEnabled = false;
    l.Apply();
    double mv[16];
    GL::glGetDoublev(GL_MODELVIEW_MATRIX, mv);
    EXPECT_EQ(mv[12], 1);
    EXPECT_FALSE(GL::glIsEnabled(GL_LIGHT0));

    // A reset keeps each light's enabled state.
    l.FSpotCutoff = 40;
    v->ResetLights();
    EXPECT_FALSE(l.FEnabled);
    EXPECT_EQ(l.FSpotCutoff, 15);
    EXPECT_EQ(l.FLightType, ltPoint);
}

TEST(ViewState, FogIsIssuedOnceDisabledAndOnlyOnChanges)
{
    auto v = MakeView(64, 64);
    ASSERT_TRUE(v->HasUsableContext());
    v->Render(false);
    GLint mode = 0, hint = 0;
    GLfloat density = 0, start = -1, end = 0, color[4] = {};
    GL::glGetIntegerv(GL_FOG_MODE, &mode);
    GL::glGetIntegerv(GL_FOG_HINT, &hint);
    GL::glGetFloatv(GL_FOG_DENSITY, &density);
    GL::glGetFloatv(GL_FOG_START, &start);
    GL::glGetFloatv(GL_FOG_END, &end);
    GL::glGetFloatv(GL_FOG_COLOR, color);
    EXPECT_FALSE(GL::glIsEnabled(GL_FOG));
    EXPECT_EQ(mode, GL_EXP2);
    EXPECT_EQ(hint, GL_NICEST);
    EXPECT_FLOAT_EQ(density, 0.1f);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 1);
    EXPECT_EQ((std::array<float, 4>{color[0], color[1], color[2], color[3]}),
              (std::array<float, 4>{1, 1, 1, 1}));

    GL::glFogf(GL_FOG_DENSITY, 0.5f);
    v->FFog->SetFogDensity(0.1); // unchanged: nothing is issued
    GL::glGetFloatv(GL_FOG_DENSITY, &density);
    EXPECT_FLOAT_EQ(density, 0.5f);
    v->FFog->SetFogType(ftLinear);
    GL::glGetFloatv(GL_FOG_DENSITY, &density);
    GL::glGetIntegerv(GL_FOG_MODE, &mode);
    EXPECT_FLOAT_EQ(density, 0.1f);
    EXPECT_EQ(mode, GL_LINEAR);
}

TEST(ViewState, BaseObjectsPickListAndEvents)
{
    auto v = MakeView(100, 100);
    ASSERT_TRUE(v->HasUsableContext());
    ASSERT_EQ(v->SceneObjectCount(), 3);
    EXPECT_EQ(v->SceneObjects(0)->Name(), "BaseMesh");
    EXPECT_EQ(v->SceneObjects(1)->Name(), "BaseString");
    EXPECT_EQ(v->SceneObjects(2)->Name(), "BaseLines");
    EXPECT_EQ(v->FFrame->Name(), "BaseFrame");

    std::vector<std::string> events;
    v->OnObjectChange = [&](TGLViewer *) { events.push_back("object"); };
    v->OnChange = [&](TGLViewer *) { events.push_back("change"); };
    TGLMesh *grid = v->FFrame->FMeshes->AddMesh();
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[0], "object");
    EXPECT_EQ(events[1], "change");
    EXPECT_EQ(v->SceneObjectCount(), 4);

    // One pick entry per drawn object, in drawing order: meshes, strings, lines.
    v->Render(false);
    ASSERT_EQ(v->FPickList.size(), 4u);
    EXPECT_EQ(v->FPickList[1].Object, grid);
    EXPECT_EQ(v->FPickList[2].Kind, 1);
    EXPECT_EQ(v->FPickList[3].Kind, 2);

    // A hidden mesh takes no entry, but its matrix still follows the frame.
    grid->FVisible = false;
    v->FFrame->FPosition = {1, 2, -3};
    v->Render(false);
    EXPECT_EQ(v->FPickList.size(), 3u);
    EXPECT_DOUBLE_EQ(grid->FObjectMatrix[12], 1);
    EXPECT_DOUBLE_EQ(grid->FObjectMatrix[14], -3 - 10); // under the camera at z = 10

    // A hidden root frame draws nothing.
    v->FFrame->FVisible = false;
    v->Render(false);
    EXPECT_TRUE(v->FPickList.empty());
}

TEST(ViewState, SettersInvalidateOnlyOnChange)
{
    auto v = MakeView(64, 64);
    ASSERT_TRUE(v->HasUsableContext());
    int paints = 0;
    v->OnPaint = [&](TGLViewer *) { ++paints; };
    QTest::qWait(50);
    paints = 0;
    v->SetScreenColor(v->ScreenColor());
    QTest::qWait(50);
    EXPECT_EQ(paints, 0);
    v->SetScreenColor(clRed);
    QTRY_VERIFY(paints > 0);
    const QImage img = v->GrabBitmap();
    EXPECT_EQ(Rgb(img, 1, 1), 0xFF0000u);
}

TEST(ViewState, DefaultScenesAndFitAll)
{
    auto v = MakeView(200, 100, true);
    ASSERT_TRUE(v->HasUsableContext());
    TGLMesh *m = v->FFrame->FMeshes->Items(0);
    EXPECT_EQ(m->TriangleCount(), 180);
    v->SetSceneType(stTorus);
    EXPECT_EQ(m->TriangleCount(), 242);
    EXPECT_EQ(m->GetColor(), clBlue);
    v->FitAll();
    const double D = VectorLength(VectorSubtract(v->SceneMax(), v->SceneMin()));
    EXPECT_NEAR(m->FPosition.Z, 10 - 10 * D / 2, 1e-9);
    v->SetShowDefaultScene(false);
    EXPECT_EQ(m->TriangleCount(), 0);
}

TEST(ViewState, WithoutAUsableContextTheViewStaysEmpty)
{
    EnsureApp();
    std::vector<QString> shown;
    TScopedErrorReporter collect([&](QWidget *, const QString &T) { shown.push_back(T); });
    // Mesa answers an impossible version with a core-profile context, which cannot
    // draw the fixed-function scene.
    QSurfaceFormat f = TGLViewer::RequestedFormat();
    f.setVersion(9, 9);
    {
        TGLViewer v(nullptr, f);
        v.resize(80, 60);
        v.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&v));
        QTRY_COMPARE(shown.size(), std::size_t(1));
        EXPECT_EQ(shown[0], "SetPixelFormat failed.");
        EXPECT_FALSE(v.HasUsableContext());
        EXPECT_EQ(v.Surface(), nullptr);
        EXPECT_THROW(v.GrabBitmap(), EViewError);
        v.Render(true); // nothing to draw with: nothing happens
        v.hide();
        v.show();
        QTest::qWait(20);
        const QImage seen = v.grab().toImage();
        EXPECT_EQ(seen.pixel(40, 30) & 0xFFFFFF, 0u);
    }
    EXPECT_EQ(shown.size(), 1u); // told once
}

TEST(ViewState, SettersOfAViewWithoutContextKeepItAnEmptyArea)
{
    EnsureApp();
    std::vector<QString> shown;
    TScopedErrorReporter quiet([&](QWidget *, const QString &T) { shown.push_back(T); });
    QSurfaceFormat f = TGLViewer::RequestedFormat();
    f.setVersion(9, 9); // a core-profile context: no surface for the scene
    TGLViewer v(nullptr, f);
    v.resize(80, 60);
    v.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&v));
    ASSERT_EQ(v.Surface(), nullptr);
    struct Case {
        const char *Name;
        std::function<void(TGLViewer &)> Set;
        std::function<bool(const TGLViewer &)> Holds;
    } const cases[] = {
        {"ScreenColor", [](TGLViewer &V) { V.SetScreenColor(clRed); },
         [](const TGLViewer &V) { return V.ScreenColor() == clRed; }},
        {"CullBackFaces", [](TGLViewer &V) { V.SetCullBackFaces(false); },
         [](const TGLViewer &V) { return !V.CullBackFaces(); }},
        {"WireFrameLight", [](TGLViewer &V) { V.SetWireFrameLight(true); },
         [](const TGLViewer &V) { return V.WireFrameLight(); }},
        {"ShowDefaultScene", [](TGLViewer &V) { V.SetShowDefaultScene(true); },
         [](const TGLViewer &V) { return V.ShowDefaultScene(); }},
        {"SceneType", [](TGLViewer &V) { V.SetSceneType(stTorus); },
         [](const TGLViewer &V) { return V.SceneType() == stTorus; }},
        {"DrawingEnabled", [](TGLViewer &V) { V.SetDrawingEnabled(false); },
         [](const TGLViewer &V) { return !V.DrawingEnabled(); }},
        {"ResetLights", [](TGLViewer &V) { V.ResetLights(); },
         [](const TGLViewer &V) { return V.FAmbient.X == 0.1f; }},
        {"FitAll", [](TGLViewer &V) { V.FitAll(); }, [](const TGLViewer &) { return true; }},
        {"Render", [](TGLViewer &V) { V.Render(true); }, [](const TGLViewer &) { return true; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        c.Set(v);
        EXPECT_TRUE(c.Holds(v));
        QCoreApplication::processEvents();
        const QImage seen = v.grab().toImage();
        EXPECT_EQ(seen.pixel(40, 30) & 0xFFFFFF, 0u);
    }
    EXPECT_THROW(v.CopyToClipboard(), EViewError);
    QTRY_COMPARE(shown.size(), std::size_t(1));
}

TEST(ViewState, MovingToAnotherWindowKeepsTheScene)
{
    EnsureApp();
    QWidget first, second;
    first.resize(120, 120);
    second.resize(120, 120);
    auto *v = new TGLViewer(&first);
    v->setGeometry(0, 0, 100, 100);
    v->SetShowDefaultScene(true);
    first.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&first));
    QCoreApplication::processEvents();
    ASSERT_TRUE(v->HasUsableContext());
    v->FFrame->FMeshes->Items(0)->FTexture->SetMirror(true, false, "SPHEREMAP2");
    const QImage before = v->GrabBitmap();
    const QOpenGLContext *firstContext = v->Surface()->context();
    // A new top-level window gives the widget a new context: the scene stays as it
    // was (no second set of base objects) and textures are made again in it.
    v->setParent(&second);
    v->setGeometry(0, 0, 100, 100);
    v->show();
    second.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&second));
    QTRY_VERIFY(v->HasUsableContext());
    EXPECT_EQ(v->SceneObjectCount(), 3);
    EXPECT_NE(v->Surface()->context(), firstContext);
    const QImage after = v->GrabBitmap();
    EXPECT_EQ(after, before);
    delete v;
}

namespace {
// A white square of half-size 0.3 around (X, Y) in the plane z = 0.
TGLMesh *AddSquare(TGLViewer &V, double X, double Y)
{
    TGLMesh *m = V.FFrame->FMeshes->AddMesh();
    m->AddQuad({X - 0.3, Y - 0.3, 0}, {X + 0.3, Y - 0.3, 0}, {X + 0.3, Y + 0.3, 0}, {X - 0.3, Y + 0.3, 0},
               clWhite);
    m->CalcNormals();
    return m;
}
} // namespace

TEST(ViewState, GLNamesAreMadeOnFirstUseAndForgottenWithTheirContext)
{
    EnsureApp();
    QWidget first, second;
    first.resize(220, 220);
    second.resize(220, 220);
    auto *v = new TGLViewer(&first);
    v->setGeometry(0, 0, 200, 200);
    first.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&first));
    QCoreApplication::processEvents();
    ASSERT_TRUE(v->HasUsableContext());

    // Objects made while the context is current hold no names; drawing a plain
    // scene makes none (no mirror, no cube map, no background image).
    TGLMesh *plain = AddSquare(*v, -0.5, 0.5);
    v->GrabBitmap();
    EXPECT_EQ(plain->FTexture->FTextureID, 0u);
    EXPECT_EQ(plain->FTexture->FCubeMap->FTextureID, 0u);
    for (const auto &f : plain->FTexture->FCubeMap->FFaces)
        EXPECT_EQ(f->FTextureID, 0u);
    EXPECT_EQ(v->FBackTexture->FTextureID, 0u);

    // A cube-mapped square drawn in the first context, then hidden.
    TGLMesh *cube = AddSquare(*v, 0.5, 0.5);
    TGLObjectTexture &ct = *cube->FTexture;
    ct.FEnabled = true;
    ct.FMapping = tmCubeMap;
    for (auto &f : ct.FCubeMap->FFaces)
        f->LoadFromResource("SPHEREMAP1");
    v->GrabBitmap();
    EXPECT_NE(ct.FCubeMap->FTextureID, 0u);
    cube->FVisible = false;

    // The view moves to another window: a new context, where mirrored squares make
    // their textures afresh.
    v->setParent(&second);
    v->setGeometry(0, 0, 200, 200);
    v->show();
    second.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&second));
    QTRY_VERIFY(v->HasUsableContext());
    EXPECT_EQ(ct.FCubeMap->FTextureID, 0u);
    std::vector<TGLMesh *> mirrors;
    for (double x : {-0.5, 0.5})
        for (double y : {-0.5, 0.0})
            mirrors.push_back(AddSquare(*v, x, y));
    for (std::size_t i = 0; i < mirrors.size(); ++i)
        mirrors[i]->FTexture->SetMirror(true, false, "SPHEREMAP" + std::to_string(1 + i % 3));
    const QImage before = v->GrabBitmap();
    for (TGLMesh *m : mirrors)
        EXPECT_NE(m->FTexture->FTextureID, 0u);

    // Deleting the square whose texture lived in the first context frees nothing
    // in the second: every mirror keeps its picture.
    v->FFrame->FMeshes->Delete(v->FFrame->FMeshes->IndexOf(cube));
    const QImage after = v->GrabBitmap();
    KeepShot(before, "names_before");
    KeepShot(after, "names_after");
    EXPECT_EQ(after, before);
    delete v;
}

TEST(ViewState, ObjectsCaptureTheMatricesTheyAreDrawnWith)
{
    auto v = MakeView(100, 100);
    ASSERT_TRUE(v->HasUsableContext());
    v->FFrame->FPosition = {0.5, -1, -2};
    v->FFrame->RotateBy(10, 0, 20);
    TGLMesh *m = v->FFrame->FMeshes->Items(0);
    m->FPosition = {1, 2, -3};
    m->FRotationCentre = {0.5, 0, 0.25};
    m->RotateBy(30, 40, 50);
    m->FScale = {2, 3, 4};
    v->Render(false);
    // The parent is the frame as drawn; the object adds its own transform on top.
    EXPECT_EQ(m->FParentMatrix, v->FFrame->FObjectMatrix);
    const T4DMatrix local = m->LocalMatrix();
    for (const T3DVector p :
         {T3DVector{0, 0, 0}, T3DVector{1, 0, 0}, T3DVector{0, 1, 0}, T3DVector{-2, 3, 5}}) {
        const T3DVector want = MatrixTransformPoint(m->FParentMatrix, MatrixTransformPoint(local, p));
        const T3DVector got = MatrixTransformPoint(m->FObjectMatrix, p);
        EXPECT_NEAR(got.X, want.X, 1e-5);
        EXPECT_NEAR(got.Y, want.Y, 1e-5);
        EXPECT_NEAR(got.Z, want.Z, 1e-5);
    }
    // And the camera 10 units back is under everything.
    EXPECT_NEAR(v->FFrame->FParentMatrix[14], -10, 1e-9);
}
