// The Surface page's refining on the real window: off at the first start, taken by the
// next Generate (the same triangles as the interpolated build, none with two corners
// at one position, the corners of the refined build itself), and remembered: a window
// started later refines with the same steps; the window's parameter file holds it.
#include "FractalSettings.h"
#include "FractalStreams.h"
#include "TestKit.h"
#include "WindowTestKit.h"
#include "intspin.h"

#include <QCheckBox>
#include <QPushButton>
#include <cstring>
#include <gtest/gtest.h>

namespace {
int TwoCornersAtOne(const TGLMesh &M)
{
    int n = 0;
    for (int t = 0; t < M.TriangleCount(); ++t) {
        T3DTriangle tri;
        M.GetTriangle(t, tri);
        const T3DVector *v = tri;
        n += v[0] == v[1] || v[1] == v[2] || v[2] == v[0];
    }
    return n;
}
} // namespace

TEST_F(TWindowStartTest, RefiningIsTakenByGenerateAndRemembered)
{
    ShowWindow();
    EXPECT_FALSE(Window->RefineChk->isChecked());
    EXPECT_FALSE(Window->RefineSpin->isEnabled());
    EXPECT_EQ(Window->RefineSpin->Value(), DefaultRefineSteps);
    Window->BoxGridSpin->SetValue(24);
    Generate(Window->GenBoxBtn);
    const int triangles = Window->FractalMesh->TriangleCount();
    EXPECT_GT(TwoCornersAtOne(*Window->FractalMesh), 0);

    Window->RefineChk->setChecked(true);
    EXPECT_TRUE(Window->RefineSpin->isEnabled());
    Window->RefineSpin->SetValue(5);
    Generate(Window->GenBoxBtn);
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
    const TGLMesh &shown = *Window->FractalMesh;
    EXPECT_EQ(shown.TriangleCount(), triangles);
    EXPECT_EQ(TwoCornersAtOne(shown), 0);
    TMandelboxParams p;
    p.Grid = 24;
    p.Refine = 5;
    TGLMesh built;
    BuildMandelbox(built, p, false);
    ASSERT_EQ(built.FVertices->Count(), shown.FVertices->Count());
    EXPECT_EQ(std::memcmp(built.FVertices->Data(), shown.FVertices->Data(),
                          sizeof(T3DVector) * std::size_t(built.FVertices->Count())),
              0);

    // The window's parameter file holds it.
    const QString file = QString::fromStdString(testkit::TempDir() + "/refined-window.kestrune");
    ASSERT_TRUE(Window->SaveParamsFile(file));
    const TFractalSettings saved = ReadFractalSettingsFile(file.toStdString());
    EXPECT_TRUE(saved.Refine);
    EXPECT_EQ(saved.BoxParams().Refine, 5);

    Window.reset();
    ShowWindow();
    EXPECT_TRUE(Window->RefineChk->isChecked());
    EXPECT_EQ(Window->RefineSpin->Value(), 5);
}
