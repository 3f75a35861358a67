// The lighting dialog on a real view: every control writes the light it shows and
// the view draws the change.
#include "CheckBoxExt.h"
#include "Compass.h"
#include "DialogTestKit.h"
#include "GLLightingDlg.h"
#include "Graphbox.h"
#include "Realspin.h"

#include <QApplication>
#include <QButtonGroup>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>

using namespace dialogkit;
using viewkit::Blue;
using viewkit::Green;
using viewkit::Red;

namespace {
bool IsGreyLit(unsigned C)
{
    return Red(C) > 100 && std::abs(Red(C) - Green(C)) < 20 && std::abs(Red(C) - Blue(C)) < 20;
}
bool IsDark(unsigned C)
{
    return Red(C) < 60 && Green(C) < 60 && Blue(C) < 60;
}

void ExpectVector(const TGLVector4 &V, float X, float Y, float Z, float W, float Tolerance = 1e-4f)
{
    EXPECT_NEAR(V.X, X, Tolerance);
    EXPECT_NEAR(V.Y, Y, Tolerance);
    EXPECT_NEAR(V.Z, Z, Tolerance);
    EXPECT_NEAR(V.W, W, Tolerance);
}

class LightingDialog : public ::testing::Test {
  protected:
    void SetUp() override
    {
        View = MakeSquareView();
        ASSERT_TRUE(View->HasUsableContext());
        // A dialog as the program has it at start, not as an earlier test left it.
        delete LightingDlg();
        Dlg = &ShowLightingDialog(*View);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Dlg));
    }
    TGLLightSource &Light(int I) { return View->FLights->Sources(I); }

    FailureRecorder Failures;
    std::unique_ptr<TGLViewer> View;
    TLightingDlg *Dlg = nullptr;
};
} // namespace

TEST_F(LightingDialog, OpensOnTheDefaultLightsWithoutBlockingTheWindow)
{
    KeepWidgetShot(Dlg, "lighting_color_page");
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(Dlg->LightList->item(i)->checkState(), i == 0 ? Qt::Checked : Qt::Unchecked) << i;
    EXPECT_EQ(Dlg->SelectedLightIndex(), 0);
    EXPECT_EQ(Dlg->LightXSpin->text(), "8.00");
    EXPECT_EQ(Dlg->LightYSpin->text(), "8.00");
    EXPECT_EQ(Dlg->LightZSpin->text(), "16.00");
    EXPECT_EQ(Dlg->TypeButtons->checkedId(), 0);
    EXPECT_EQ(Dlg->SpotCutoffSpin->text(), "15");
    EXPECT_EQ(Dlg->ConstAttenSpin->text(), "1.00");
    EXPECT_EQ(Dlg->DiffRedSpin->text(), "1.00");
    EXPECT_EQ(Dlg->AmbAlphaSpin->text(), "1.00");
    // The default spot direction (0, 0, -1) and direction (0, 0, 1) on the compasses.
    EXPECT_NEAR(Dlg->SpotCompass->Yaw(), 0, 1e-9);
    EXPECT_NEAR(Dlg->SpotCompass->Pitch(), 90, 1e-9);
    EXPECT_NEAR(Dlg->DirCompass->Yaw(), 180, 1e-9);
    EXPECT_NEAR(Dlg->DirCompass->Pitch(), 90, 1e-9);
    // Filling the light back from its controls leaves its values as they were.
    ExpectVector(Light(0).FLightPosition, 8, 8, 16, 1);
    ExpectVector(Light(0).FDiffuseColor, 1, 1, 1, 1);
    ExpectVector(Light(0).FAmbientColor, 0, 0, 0, 1);
    EXPECT_EQ(Light(0).FLightType, ltPoint);
    // The global ambient 0.1 lands on the bar's step 53 and so becomes 0.12.
    EXPECT_EQ(Dlg->AmbTrack->Position(), 53);
    ExpectVector(View->FAmbient, 0.12f, 0.12f, 0.12f, 0.12f, 1e-6f);
    EXPECT_EQ(Dlg->AmbEdit->text(), "0.1");

    // Modeless and on top; the one dialog comes back unchanged on a second opening.
    EXPECT_FALSE(Dlg->isModal());
    EXPECT_TRUE(Dlg->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(&ShowLightingDialog(*View), Dlg);
    EXPECT_EQ(LightingDlg(), Dlg);
    EXPECT_EQ(Dlg->AmbTrack->Position(), 53);
    ExpectVector(View->FAmbient, 0.12f, 0.12f, 0.12f, 0.12f, 1e-6f);

    QTest::mouseClick(Dlg->CancelBtn, Qt::LeftButton);
    EXPECT_FALSE(Dlg->isVisible());
    EXPECT_TRUE(Failures.Messages.empty());
}

TEST_F(LightingDialog, TypedDiffuseColourRecoloursTheView)
{
    EXPECT_TRUE(IsGreyLit(CentrePixel(*View))) << std::hex << CentrePixel(*View);
    PaintCounter paints(*View);
    TypeInto(Dlg->DiffGreenSpin, "0");
    TypeInto(Dlg->DiffBlueSpin, "0");
    ExpectVector(Light(0).FDiffuseColor, 1, 0, 0, 1);
    // Every edit asks the view to draw again.
    EXPECT_TRUE(QTest::qWaitFor([&] { return paints.Count > 0; }, 2000));
    const unsigned c = CentrePixel(*View);
    EXPECT_TRUE(viewkit::IsRed(c)) << std::hex << c;

    // A value above 1 is held to 1 by the spin before it reaches the light.
    TypeInto(Dlg->DiffAlphaSpin, "7");
    EXPECT_FLOAT_EQ(Light(0).FDiffuseColor.W, 1.0f);
    // The other lights are not touched.
    ExpectVector(Light(1).FDiffuseColor, 1, 1, 1, 1);
    EXPECT_TRUE(Failures.Messages.empty());
}

TEST_F(LightingDialog, CheckMarksSwitchLightsOnAndOff)
{
    ClickCheck(Dlg->LightList, 0);
    EXPECT_FALSE(Light(0).FEnabled);
    unsigned c = CentrePixel(*View);
    EXPECT_TRUE(IsDark(c)) << std::hex << c;

    ClickCheck(Dlg->LightList, 1);
    EXPECT_TRUE(Light(1).FEnabled);
    EXPECT_FALSE(Light(0).FEnabled);
    c = CentrePixel(*View);
    EXPECT_TRUE(IsGreyLit(c)) << std::hex << c;

    // Reopening shows the marks as the lights have them.
    Light(0).FEnabled = true;
    ShowLightingDialog(*View);
    EXPECT_EQ(Dlg->LightList->item(0)->checkState(), Qt::Checked);
    EXPECT_EQ(Dlg->LightList->item(1)->checkState(), Qt::Checked);
    EXPECT_EQ(Dlg->LightList->item(2)->checkState(), Qt::Unchecked);
    EXPECT_TRUE(Light(0).FEnabled);
}

TEST_F(LightingDialog, TypeRadioAndCompassesWriteTheSelectedLight)
{
    Dlg->PageControl2->setCurrentIndex(0);
    KeepWidgetShot(Dlg, "lighting_type_page");
    const struct {
        const char *Name;
        int Item;
        TLightType Expected;
    } cases[] = {{"spot", 1, ltSpot}, {"directional", 2, ltDirectional}, {"point", 0, ltPoint}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        QTest::mouseClick(Dlg->TypeButtons->button(c.Item), Qt::LeftButton);
        EXPECT_EQ(Light(0).FLightType, c.Expected);
    }

    // A drag of 10 pixels to the right turns a compass at yaw 55, pitch 45 to yaw 45:
    // its second axis (-sin 45, cos 45 cos 45, -cos 45 sin 45) reaches the light with
    // X negated.
    const auto drag = [](TCompass *Compass) {
        Compass->SetYaw(55);
        Compass->SetPitch(45);
        const QPoint from(60, 56);
        QTest::mousePress(Compass, Qt::LeftButton, {}, from);
        QTest::mouseMove(Compass, from + QPoint(10, 0));
        QTest::mouseRelease(Compass, Qt::LeftButton, {}, from + QPoint(10, 0));
    };
    drag(Dlg->SpotCompass);
    EXPECT_NEAR(Dlg->SpotCompass->Yaw(), 45, 1e-9);
    EXPECT_NEAR(Light(0).FSpotDirection.X, 0.7071, 1e-4);
    EXPECT_NEAR(Light(0).FSpotDirection.Y, 0.5, 1e-4);
    EXPECT_NEAR(Light(0).FSpotDirection.Z, -0.5, 1e-4);
    ExpectVector(Light(0).FDirection, 0, 0, 1, 0); // the other compass's direction

    Light(0).FDirection.W = 7; // written back as a direction, W 0
    drag(Dlg->DirCompass);
    ExpectVector(Light(0).FDirection, 0.7071f, 0.5f, -0.5f, 0);

    // The spot cut-off goes to the light as typed.
    TypeInto(Dlg->SpotCutoffSpin, "42.5");
    EXPECT_FLOAT_EQ(Light(0).FSpotCutoff, 42.5f);
    EXPECT_TRUE(Failures.Messages.empty());
}

TEST_F(LightingDialog, DraggingOnThePositionGraphsMovesTheLight)
{
    Dlg->PageControl2->setCurrentIndex(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Dlg->PositionGraphXZ->PlotWidth() > 0; }, 2000));
    KeepWidgetShot(Dlg, "lighting_position_page");
    TGraphBox *xz = Dlg->PositionGraphXZ;

    // Moving without a button changes nothing.
    QTest::mouseMove(xz, QPoint(xz->PlotLeft() + 5, xz->PlotTop() + 5));
    ExpectVector(Light(0).FLightPosition, 8, 8, 16, 1);

    // Towards the top of the view from above is away from the viewer: negative Z.
    const QPoint top(xz->PlotLeft() + xz->PlotWidth() / 4, xz->PlotTop() + 3);
    QTest::mousePress(xz, Qt::LeftButton, {}, top);
    double h, v;
    xz->PixelToValue(top.x(), top.y(), h, v);
    EXPECT_LT(v, -40);
    EXPECT_NEAR(Light(0).FLightPosition.X, h, 0.005 + 1e-6);
    EXPECT_NEAR(Light(0).FLightPosition.Z, v, 0.005 + 1e-6);
    EXPECT_FLOAT_EQ(Light(0).FLightPosition.Y, 8);
    EXPECT_EQ(Dlg->LightZSpin->text(), QString::number(v, 'f', 2));

    const QPoint lower(xz->PlotLeft() + xz->PlotWidth() / 2, xz->PlotBottom() - 3);
    QTest::mouseMove(xz, lower);
    QTest::mouseRelease(xz, Qt::LeftButton, {}, lower);
    xz->PixelToValue(lower.x(), lower.y(), h, v);
    EXPECT_GT(v, 40);
    EXPECT_NEAR(Light(0).FLightPosition.Z, v, 0.005 + 1e-6);

    // The front graph's bottom-left corner is (-50, -50).
    TGraphBox *xy = Dlg->PositionGraphXY;
    QTest::mouseClick(xy, Qt::LeftButton, {}, QPoint(xy->PlotLeft(), xy->PlotBottom()));
    EXPECT_NEAR(Light(0).FLightPosition.X, -50, 1e-6);
    EXPECT_NEAR(Light(0).FLightPosition.Y, -50, 1e-6);
    EXPECT_TRUE(Failures.Messages.empty());
}

TEST_F(LightingDialog, SelectingAnotherLightKeepsItsValues)
{
    TGLLightSource &l1 = Light(1);
    l1.FConstantAttenuation = 2;
    l1.FLinearAttenuation = 0.05f;
    l1.FQuadraticAttenuation = 0.003f;
    l1.FLightPosition = MakeGLVector4(0.126, -3, 5, 1);
    l1.FDiffuseColor = MakeGLVector4(0.2, 0.4, 0.6, 1);
    l1.FLightType = ltSpot;
    l1.FSpotCutoff = 30;

    ClickItem(Dlg->LightList, 1);
    ASSERT_EQ(Dlg->SelectedLightIndex(), 1);
    EXPECT_EQ(Dlg->LinearAttenSpin->text(), "0.05");
    EXPECT_EQ(Dlg->QuadAttenSpin->text(), "0.003");
    EXPECT_FLOAT_EQ(l1.FConstantAttenuation, 2);
    EXPECT_FLOAT_EQ(l1.FLinearAttenuation, 0.05f);
    EXPECT_FLOAT_EQ(l1.FQuadraticAttenuation, 0.003f);
    // Only rounding to the shown digits: 0.126 is shown and kept as 0.13.
    ExpectVector(l1.FLightPosition, 0.13f, -3, 5, 1, 1e-6f);
    ExpectVector(l1.FDiffuseColor, 0.2f, 0.4f, 0.6f, 1, 1e-6f);
    EXPECT_EQ(l1.FLightType, ltSpot);
    EXPECT_EQ(Dlg->TypeButtons->checkedId(), 1);
    EXPECT_FLOAT_EQ(l1.FSpotCutoff, 30);
    // Light-0 is left as it was.
    ExpectVector(Light(0).FLightPosition, 8, 8, 16, 1);
    EXPECT_FLOAT_EQ(Light(0).FConstantAttenuation, 1);
    EXPECT_EQ(Light(0).FLightType, ltPoint);

    // Edits now go to Light-1.
    TypeInto(Dlg->LightXSpin, "-2");
    EXPECT_FLOAT_EQ(l1.FLightPosition.X, -2);
    EXPECT_FLOAT_EQ(Light(0).FLightPosition.X, 8);
}

TEST_F(LightingDialog, ResetAllResetsOnlyTheEnabledLights)
{
    TypeInto(Dlg->DiffGreenSpin, "0.25");
    ASSERT_FLOAT_EQ(Light(0).FDiffuseColor.Y, 0.25f);
    Light(1).FDiffuseColor = MakeGLVector4(0, 0, 1, 1); // disabled
    QTest::mouseClick(Dlg->ResetPointLightBtn, Qt::LeftButton);
    ExpectVector(Light(0).FDiffuseColor, 1, 1, 1, 1);
    EXPECT_TRUE(Light(0).FEnabled);
    EXPECT_EQ(Dlg->DiffGreenSpin->text(), "1.00");
    ExpectVector(Light(1).FDiffuseColor, 0, 0, 1, 1);
    EXPECT_FALSE(Light(1).FEnabled);
}

TEST_F(LightingDialog, AmbientBarSetsTheGlobalAmbient)
{
    ClickCheck(Dlg->LightList, 0); // light 0 off: only the ambient lights the square
    ASSERT_FALSE(Light(0).FEnabled);
    Dlg->PageControl1->setCurrentIndex(1);
    KeepWidgetShot(Dlg, "lighting_ambient_page");

    Dlg->AmbTrack->setFocus();
    QTest::keyClick(Dlg->AmbTrack, Qt::Key_End);
    EXPECT_EQ(Dlg->AmbTrack->Position(), 100);
    ExpectVector(View->FAmbient, 2, 2, 2, 2);
    EXPECT_EQ(Dlg->AmbEdit->text(), "2.0");
    unsigned c = CentrePixel(*View);
    EXPECT_TRUE(Red(c) > 240 && Green(c) > 240 && Blue(c) > 240) << std::hex << c;

    QTest::keyClick(Dlg->AmbTrack, Qt::Key_Home);
    ExpectVector(View->FAmbient, -2, -2, -2, -2);
    EXPECT_EQ(Dlg->AmbEdit->text(), "-2.0");
    c = CentrePixel(*View);
    EXPECT_EQ(c, 0u) << std::hex << c;

    // "Reset" puts back 0.1, which the bar shows at 53, so 0.12 stays.
    QTest::mouseClick(Dlg->ResetAmbientBtn, Qt::LeftButton);
    EXPECT_EQ(Dlg->AmbTrack->Position(), 53);
    ExpectVector(View->FAmbient, 0.12f, 0.12f, 0.12f, 0.12f, 1e-6f);
    EXPECT_EQ(Dlg->AmbEdit->text(), "0.1");
    EXPECT_TRUE(Failures.Messages.empty());
}

TEST_F(LightingDialog, OutlivesItsViewHarmlessly)
{
    TypeInto(Dlg->LightXSpin, "3");
    ASSERT_FLOAT_EQ(Light(0).FLightPosition.X, 3);
    // The view goes while a spin of the dialog holds the focus: the dialog hides and
    // edits nothing from then on.
    View.reset();
    EXPECT_EQ(LightingDlg(), Dlg);
    EXPECT_EQ(Dlg->View(), nullptr);
    EXPECT_FALSE(Dlg->isVisible());
    TypeInto(Dlg->LightXSpin, "4");
    QTest::mouseClick(Dlg->ResetPointLightBtn, Qt::LeftButton);
    Dlg->AmbTrack->SetPosition(90);
    EXPECT_EQ(Dlg->AmbEdit->text(), "1.6");
    EXPECT_TRUE(Failures.Messages.empty());
}
