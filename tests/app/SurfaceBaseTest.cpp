// The Surface page's flat base on the real window: off at the first start; taken by
// the next Generate (the mesh the builder makes with the same base: its lowest corners
// on the cut); a height outside the range refused with its reason; remembered, and
// held by the window's parameter file.
#include "FractalSettings.h"
#include "FractalStreams.h"
#include "Realspin.h"
#include "TestKit.h"
#include "ViewTestKit.h"
#include "WindowTestKit.h"
#include "intspin.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <cstring>
#include <gtest/gtest.h>

namespace {
double LowestZ(const TGLMesh &M)
{
    double z = INFINITY;
    for (int i = 0; i < M.FVertices->Count(); ++i)
        z = std::min(z, M.FVertices->At(i)->Z);
    return z;
}
} // namespace

TEST_F(TWindowStartTest, TheFlatBaseIsTakenByGenerateAndRemembered)
{
    ShowWindow();
    EXPECT_FALSE(Window->BaseChk->isChecked());
    EXPECT_TRUE(Window->BaseLowestChk->isChecked());
    EXPECT_FALSE(Window->BaseLowestChk->isEnabled());
    EXPECT_FALSE(Window->BaseHeightSpin->isEnabled());
    Window->MandelGridSpin->SetValue(40);
    Window->ClosedChk->setChecked(true);
    Window->BaseChk->setChecked(true);
    EXPECT_TRUE(Window->BaseLowestChk->isEnabled());
    EXPECT_FALSE(Window->BaseHeightSpin->isEnabled());
    Generate(Window->GenMandelBtn);
    ASSERT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
    TMandelbulbParams p;
    p.Grid = 40;
    p.Closed = true;
    p.Base = true;
    TGLMesh built;
    BuildMandelbulb(built, p, false);
    ASSERT_EQ(Window->FractalMesh->FVertices->Count(), built.FVertices->Count());
    EXPECT_EQ(std::memcmp(built.FVertices->Data(), Window->FractalMesh->FVertices->Data(),
                          sizeof(T3DVector) * std::size_t(built.FVertices->Count())),
              0);

    // At a height of the user's: the lowest corners on it, twice.
    Window->BaseLowestChk->setChecked(false);
    EXPECT_TRUE(Window->BaseHeightSpin->isEnabled());
    Window->BaseHeightSpin->SetValue(-0.35);
    for (int round = 0; round < 2; ++round) {
        Generate(Window->GenMandelBtn);
        ASSERT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
        EXPECT_EQ(LowestZ(*Window->FractalMesh), -0.35);
    }
    Window->PageControl1->setCurrentIndex(3);
    QTest::qWait(50);
    Window->GLViewer1->Render(true);
    viewkit::KeepShot(Window->grab().toImage(), "surface-page-based");

    // Above the range: refused, naming the reason; the shown mesh stays.
    const int shown = Window->FractalMesh->TriangleCount();
    Window->BaseHeightSpin->SetValue(1.5);
    Window->GenMandelBtn->click();
    ASSERT_EQ(Errors.size(), 1);
    EXPECT_TRUE(Errors[0].contains(QStringLiteral("Flat base: the base height (1.5) is not below the top of "
                                                  "the box (1.2); nothing was built")))
        << Errors[0].toStdString();
    EXPECT_EQ(Window->FractalMesh->TriangleCount(), shown);
    Errors.clear();
    Window->BaseHeightSpin->SetValue(-0.35);

    // The window's parameter file holds it; a later window starts with it.
    const QString file = QString::fromStdString(testkit::TempDir() + "/based-window.kestrune");
    ASSERT_TRUE(Window->SaveParamsFile(file));
    const TFractalSettings saved = ReadFractalSettingsFile(file.toStdString());
    EXPECT_TRUE(saved.Base);
    EXPECT_FALSE(saved.BaseAtLowestTenth);
    EXPECT_EQ(saved.BaseHeight, -0.35);
    Window.reset();
    ShowWindow();
    EXPECT_TRUE(Window->BaseChk->isChecked());
    EXPECT_FALSE(Window->BaseLowestChk->isChecked());
    EXPECT_EQ(Window->BaseHeightSpin->Value(), -0.35);
}
