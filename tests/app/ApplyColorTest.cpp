// Apply Color on the real main window: once the fractal has been drawn, new depth
// colours show in the view's next picture, for a built fractal, a loaded X file and a
// hue offset alike, and again the second time.
#include "Colorbar.h"
#include "KestruneMain.h"
#include "ViewTestKit.h"
#include "WindowTestKit.h"
#include "intspin.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <cfenv>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {
class ApplyColorTest : public TWindowTest {
  protected:
    void Generate() { TWindowTest::Generate(Window->GenMandelBtn); }
    void Load(const QString &File)
    {
        Window->LoadXFile(File);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !Window->Building() && Window->windowTitle() == TForm1::DocumentTitle(File); },
            60000));
        QCoreApplication::processEvents();
    }
    void ColourCount(TColorCount Count)
    {
        Window->ColorCountButtons->button(int(Count))->click();
        ASSERT_EQ(Window->ColorBar->ColorCount(), Count);
    }
    // Clicks Apply Color and lets the window repaint.
    void ApplyColor()
    {
        QTest::mouseClick(Window->ApplyColorBtn, Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    QImage Grab() { return Window->GLViewer1->GrabBitmap(); }
};

// Pixels where a channel of A and B differs by more than Levels.
int ChangedPixels(const QImage &A, const QImage &B, int Levels = 0)
{
    EXPECT_EQ(A.size(), B.size());
    int n = 0;
    for (int y = 0; y < std::min(A.height(), B.height()); ++y)
        for (int x = 0; x < std::min(A.width(), B.width()); ++x) {
            const unsigned a = viewkit::Rgb(A, x, y), b = viewkit::Rgb(B, x, y);
            n += std::abs(viewkit::Red(a) - viewkit::Red(b)) > Levels ||
                         std::abs(viewkit::Green(a) - viewkit::Green(b)) > Levels ||
                         std::abs(viewkit::Blue(a) - viewkit::Blue(b)) > Levels
                     ? 1
                     : 0;
        }
    return n;
}

bool IsLit(unsigned C)
{
    return (C & 0xFFFFFF) != 0;
}

TEST_F(ApplyColorTest, NewColourCountShowsOnTheDrawnFractal)
{
    Generate(); // painted with the 32 colours it starts with, and drawn
    const QImage thirtyTwo = Grab();
    ASSERT_GT(viewkit::CountPixels(thirtyTwo, IsLit), 1000);

    ColourCount(dc12);
    ApplyColor();
    const QImage twelve = Grab();
    viewkit::KeepShot(twelve, "apply-color-12");
    EXPECT_GT(ChangedPixels(thirtyTwo, twelve), 1000);

    // The second time: back to the colours the build painted.
    ColourCount(dc32);
    ApplyColor();
    EXPECT_EQ(ChangedPixels(thirtyTwo, Grab()), 0);
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
}

TEST_F(ApplyColorTest, NewColourCountShowsOnALoadedXFile)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("bulb.x");
    Generate();
    Window->SaveXFile(file);
    Window->AutoColorChk->setChecked(false);
    Generate(); // a different mesh on show before the load
    Load(file);
    const QImage loaded = Grab();
    ASSERT_GT(viewkit::CountPixels(loaded, IsLit), 1000);

    ColourCount(dc12);
    ApplyColor();
    const QImage twelve = Grab();
    EXPECT_GT(ChangedPixels(loaded, twelve), 1000);

    ColourCount(dc32);
    ApplyColor();
    EXPECT_GT(ChangedPixels(twelve, Grab()), 1000);
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
}

TEST_F(ApplyColorTest, HueOffsetShowsOnceApplied)
{
    Generate();
    const QImage before = Grab();
    Window->HueSpin->SetValue(120);
    ApplyColor();
    const QImage turned = Grab();
    viewkit::KeepShot(turned, "apply-color-hue120");
    EXPECT_GT(ChangedPixels(before, turned), 1000);

    Window->HueSpin->SetValue(240);
    ApplyColor();
    EXPECT_GT(ChangedPixels(turned, Grab()), 1000);
    // Back to no offset: the colours the build painted, but for the rounding of the
    // trip round the colour circle.
    Window->HueSpin->SetValue(0);
    ApplyColor();
    EXPECT_EQ(ChangedPixels(before, Grab(), 4), 0);
}
} // namespace
