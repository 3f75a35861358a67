// What the window shows turned: an opened mesh, an X scene and a fractal built in a
// range off the origin stay whole in the middle of the view whichever way they are
// turned, because each turns about its own centre; Reset Scale brings them back.
#include "FractalDisplay.h"
#include "Fxcombo.h"
#include "GLViewer.h"
#include "KestruneMain.h"
#include "MeshFormats.h"
#include "PictureExtent.h"
#include "TestKit.h"
#include "VectorSpin.h"
#include "ViewTestKit.h"
#include "WindowTestKit.h"
#include "intspin.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>

namespace {
// A closed box of side 2 with N x N quads per side, around Centre.
void WriteBox(const std::string &File, int N, const T3DVector &Centre)
{
    TGLMesh mesh;
    testkit::ForEachBoxQuad(N, [&](const T3DVector(&q)[4], int Axis, int) {
        T3DVector c[4];
        for (int k = 0; k < 4; ++k)
            c[k] = VectorAdd(q[k], Centre);
        mesh.AddQuad(c[0], c[1], c[2], c[3], TColor(0x3060C0 + Axis * 0x300030));
    });
    mesh.CalcNormals();
    SaveMeshFile(File, mesh);
}

class ViewFitTest : public TWindowTest {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(FSettings.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, FSettings.path());
        TWindowTest::SetUp();
        Window->AutoColorChk->setChecked(false);
        Window->IncCombo->setCurrentText(QStringLiteral("30"));
    }
    // The view's picture: whole, at least half the shorter side, its middle near the
    // view's (within a tenth of each side).
    void ExpectWholeInTheMiddle(const std::string &What)
    {
        SCOPED_TRACE(What);
        Window->GLViewer1->Render(true);
        const QImage shot = Window->GLViewer1->GrabBitmap();
        pictureextent::ExpectWholeAndLarge(shot, 8);
        const QPoint middle = pictureextent::ExtentOf(shot, 8).Drawn.center();
        EXPECT_NEAR(middle.x(), shot.width() / 2, shot.width() / 10) << "drawn off the middle";
        EXPECT_NEAR(middle.y(), shot.height() / 2, shot.height() / 10) << "drawn off the middle";
    }
    // Turned 60 degrees one way after another, then reset.
    void TurnAndLook(const std::string &What)
    {
        const std::pair<const char *, std::function<void()>> turns[] = {
            {"as opened", [] {}},
            {"yawed 60", [this] { Window->YawLeftBtnClick(), Window->YawLeftBtnClick(); }},
            {"then pitched 60", [this] { Window->PitchUpBtnClick(), Window->PitchUpBtnClick(); }},
            {"then rolled 30", [this] { Window->RollLeftBtnClick(); }},
            {"reset", [this] { Window->ResetBtnClick(); }}};
        for (const auto &[name, turn] : turns) {
            turn();
            ExpectWholeInTheMiddle(What + ", " + name);
            if (std::string(name) == "then rolled 30")
                viewkit::KeepShot(Window->grab().toImage(), "view-fit-turned");
        }
        // The scene was placed, not the frame: the status line's place is the user's.
        for (QLabel *at : {Window->DisPosX, Window->DisPosY, Window->DisPosZ})
            EXPECT_EQ(at->text(), QStringLiteral("0.0")) << What;
        EXPECT_EQ(Window->YawDis->text(), QStringLiteral("0.0")) << What;
    }

    QTemporaryDir FSettings;
    QString Dir = QString::fromStdString(testkit::TempDir());
};

TEST_F(ViewFitTest, FilesFarFromTheOriginTurnAboutTheirOwnMiddle)
{
    const struct {
        const char *File;
        T3DVector Centre;
    } cases[] = {{"far.ply", {6, -4, 3}}, {"far.stl", {-20, 15, -40}}, {"far.x", {3, 5, -8}}};
    for (int round = 0; round < 2; ++round)
        for (const auto &c : cases) {
            const QString file = Dir + '/' + c.File;
            WriteBox(file.toStdString(), 3, c.Centre);
            ASSERT_TRUE(QString(c.File).endsWith(".x") ? Window->LoadXFile(file)
                                                       : Window->OpenMeshFile(file));
            WaitIdle();
            ASSERT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
            ASSERT_EQ(Window->FractalMesh->TriangleCount(), 108);
            TurnAndLook(std::string(c.File) + (round ? ", second time" : ""));
        }
}

// The start Mandelbox saved and opened again: its box is the range's, centred.
TEST_F(ViewFitTest, AnExportedMandelboxOpenedAgainTurnsWhole)
{
    Generate(Window->GenBoxBtn);
    const QString file = Dir + "/start-box.ply";
    ASSERT_TRUE(Window->ExportMeshFile(file));
    ASSERT_TRUE(Window->OpenMeshFile(file));
    WaitIdle();
    ASSERT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
    TurnAndLook("start Mandelbox from its PLY");
}

// A range off the origin on one axis: the surface turns about the range's middle. A
// symmetric range keeps the surface where it always was, at the frame's origin.
TEST_F(ViewFitTest, ARangeOffTheOriginTurnsAboutItsMiddle)
{
    Generate(Window->GenMandelBtn);
    EXPECT_EQ(Window->FractalMesh->FPosition, (T3DVector{0, 0, 0}));
    QTest::mouseClick(Window->MinLockBtn, Qt::LeftButton);
    Window->MandelMinSpin->SetVector({-1.2, -0.3, -1.2});
    Window->MandelMaxSpin->SetVector({1.2, 1.2, 1.2});
    Generate(Window->GenMandelBtn);
    ASSERT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
    ASSERT_GT(Window->FractalMesh->TriangleCount(), 1000);
    TurnAndLook("Mandelbulb, minimum Y -0.3");
    // The same after the view changed size.
    Window->resize(800, 700);
    QTest::qWait(50);
    Window->YawLeftBtnClick();
    ExpectWholeInTheMiddle("Mandelbulb, minimum Y -0.3, smaller view");
}
} // namespace
