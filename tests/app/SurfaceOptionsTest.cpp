// The Surface page's printing options on the real window: a closed build is
// watertight in the view, keeping the largest part leaves one, and the status line
// says what was kept.
#include "../fractal/ClosedMeshCheck.h"
#include "DigitGrouping.h"
#include "KestruneMain.h"
#include "VectorSpin.h"
#include "ViewTestKit.h"
#include "WindowTestKit.h"
#include "intspin.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <cfenv>
#include <gtest/gtest.h>

namespace {
class SurfaceOptionsTest : public TWindowTest {
  protected:
    // The build must start: a click on a disabled button would pass unnoticed.
    void Generate(QPushButton *Button)
    {
        QTest::mouseClick(Button, Qt::LeftButton);
        ASSERT_TRUE(Window->Building());
        ASSERT_TRUE(QTest::qWaitFor([this] { return !Window->Building(); }, 120000));
        QCoreApplication::processEvents();
    }
    // The Mandelbox at a small grid in a box that cuts it through the middle.
    void CutBox(int Grid)
    {
        Window->BoxGridSpin->SetValue(Grid);
        Window->BoxMaxSpin->SetVector({3, 3, 0.5});
    }
};

TEST_F(SurfaceOptionsTest, ClosedForPrintingShowsAWatertightSurface)
{
    EXPECT_FALSE(Window->ClosedChk->isChecked());
    EXPECT_EQ(Window->KeepCombo->currentIndex(), 0);
    EXPECT_FALSE(Window->KeepSpin->isEnabled());
    CutBox(30);
    Generate(Window->GenBoxBtn);
    const int open = Window->FractalMesh->TriangleCount();
    EXPECT_FALSE(testkit::CheckClosed(*Window->FractalMesh).Closed());
    EXPECT_EQ(Window->StatusDis->text(), QStringLiteral("Done"));

    // The check box is taken at the next Generate, the Mandelbulb's too.
    Window->ClosedChk->setChecked(true);
    EXPECT_EQ(Window->FractalMesh->TriangleCount(), open);
    Generate(Window->GenBoxBtn);
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
    const testkit::TClosedCheck box = testkit::CheckClosed(*Window->FractalMesh);
    EXPECT_TRUE(box.Closed()) << box.UnpairedEdges << " unpaired, " << box.RepeatedEdges << " repeated";
    EXPECT_GT(box.SignedVolume, 0);
    EXPECT_GT(Window->FractalMesh->TriangleCount(), open);
    EXPECT_EQ(Window->StatusDis->text(), QStringLiteral("Done"));
    Window->PageControl1->setCurrentIndex(3);
    QCoreApplication::processEvents();
    viewkit::KeepShot(Window->grab().toImage(), "window-closed-mandelbox");

    Window->MandelMinSpin->SetVector({-1.2, -1.2, -0.3});
    Generate(Window->GenMandelBtn);
    const testkit::TClosedCheck bulb = testkit::CheckClosed(*Window->FractalMesh);
    EXPECT_TRUE(bulb.Closed()) << bulb.UnpairedEdges << " unpaired, " << bulb.RepeatedEdges << " repeated";
    EXPECT_GT(bulb.SignedVolume, 0);
}

TEST_F(SurfaceOptionsTest, KeepingTheLargestPartLeavesOneAndSaysSo)
{
    CutBox(30);
    Window->ClosedChk->setChecked(true);
    Generate(Window->GenBoxBtn);
    const int built = Window->FractalMesh->TriangleCount();
    const TPartsResult all = CountParts(*Window->FractalMesh);
    ASSERT_GT(all.Parts, 1);

    Window->KeepCombo->setCurrentIndex(1);
    EXPECT_FALSE(Window->KeepSpin->isEnabled());
    Generate(Window->GenBoxBtn);
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
    const TGLMesh &shown = *Window->FractalMesh;
    EXPECT_EQ(CountParts(shown).Parts, 1);
    EXPECT_LT(shown.TriangleCount(), built);
    EXPECT_TRUE(testkit::CheckClosed(shown).Closed());
    EXPECT_EQ(Window->TrianglesDis->text().toStdString(), WithThousands(shown.TriangleCount()));
    EXPECT_EQ(Window->StatusDis->text(), QStringLiteral("Parts: %1 dropped, 1 kept, %2 triangles")
                                             .arg(all.Parts - 1)
                                             .arg(Window->TrianglesDis->text()));
    viewkit::KeepShot(Window->grab().toImage(), "window-closed-mandelbox-largest");

    // At least N: every part of fewer triangles goes, a second time too.
    Window->KeepCombo->setCurrentIndex(2);
    EXPECT_TRUE(Window->KeepSpin->isEnabled());
    Window->KeepSpin->SetValue(50);
    for (int time = 0; time < 2; ++time) {
        Generate(Window->GenBoxBtn);
        EXPECT_TRUE(Window->StatusDis->text().startsWith(QStringLiteral("Parts: ")))
            << Window->StatusDis->text().toStdString();
        EXPECT_GE(CountParts(shown).Parts, 1);
        EXPECT_LE(CountParts(shown).Parts, all.Parts);
    }
    // Back to all: the whole surface again, and no parts line.
    Window->KeepCombo->setCurrentIndex(0);
    Generate(Window->GenBoxBtn);
    EXPECT_EQ(Window->FractalMesh->TriangleCount(), built);
    EXPECT_EQ(Window->StatusDis->text(), QStringLiteral("Done"));
}
} // namespace
