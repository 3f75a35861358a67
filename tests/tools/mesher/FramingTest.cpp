// The fit of a freshly built fractal, as kestrune-mesh and the window draw it: at every
// picture size and shape the whole mesh shows with background on every side and fills
// at least half of the shorter side; a turntable movie keeps it whole in every frame.
#include "KestruneMain.h"
#include "MovieProbe.h"
#include "PictureExtent.h"
#include "ProcessKit.h"
#include "TestKit.h"
#include "ViewTestKit.h"

#include <QImage>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <algorithm>
#include <cfenv>
#include <gtest/gtest.h>

namespace {
using pictureextent::ExpectWholeAndLarge;

// The arguments go as a list, one entry each, so file names need no quoting.
testkit::TRun RunMesher(const QStringList &Args)
{
    return testkit::RunProgram(QStringLiteral(KESTRUNE_MESH), Args);
}
} // namespace

TEST(Framing, SnapshotsShowTheWholeMeshAtEverySize)
{
    // The shapes run from four times as wide as high (4000x1000) to much higher than wide
    // (240x640).
    const char *sizes[] = {"320x240", "800x600", "1920x1080", "4000x1000", "240x640"};
    for (const char *fractal : {"mandelbulb", "mandelbox"})
        for (const char *size : sizes) {
            const std::string name = std::string(fractal) + "-" + size + ".png";
            SCOPED_TRACE(name);
            const QString file = QString::fromStdString(testkit::TempDir() + "/" + name);
            const testkit::TRun r = RunMesher({fractal, "--grid", "40", "--size", size, "--snapshot", file});
            ASSERT_EQ(r.Code, 0) << r.Err.toStdString();
            const QImage picture(file);
            // The text given to --size is also the expectation: "320x240" splits into 320 and 240,
            // and the picture must have exactly that size.
            const QStringList wh = QString(size).split('x');
            ASSERT_EQ(picture.size(), QSize(wh[0].toInt(), wh[1].toInt()));
            ExpectWholeAndLarge(picture, 0);
        }
}

TEST(Framing, AWideTurntableKeepsTheWholeMeshInEveryFrame)
{
    // The Mandelbox turned by 45 degrees shows its corners farthest out.
    const std::string file = testkit::TempDir() + "/wide-turn.avi";
    const testkit::TRun r = RunMesher({"mandelbox", "--grid", "30", "--size", "640x200", "--movie",
                                       QString::fromStdString(file), "--frames", "9", "--turn", "15"});
    ASSERT_EQ(r.Code, 0) << r.Err.toStdString();
    const std::vector<QImage> frames = movieprobe::Decode(file);
    // Without this count a movie cut short, or one that decodes to nothing, would pass the loop
    // below.
    ASSERT_EQ(frames.size(), 9u);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        ExpectWholeAndLarge(frames[i], 24);
    }
}

TEST(Framing, GenerateInTheWindowShowsTheWholeMeshAtEveryShape)
{
    // The window builds and draws inside this process, where an enabled floating-point trap would
    // end the test with SIGFPE.
    fedisableexcept(FE_ALL_EXCEPT);
    // Qt needs its application object before the first widget is constructed.
    viewkit::EnsureApp();
    TForm1 window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The window comes up with a mesh of its own; the clicks wait until it is there.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.FractalMesh != nullptr; }, 5000));
    const QSize shapes[] = {{1500, 560}, {760, 980}, {1000, 700}};
    for (const QSize &shape : shapes)
        for (QPushButton *generate : {window.GenMandelBtn, window.GenBoxBtn}) {
            SCOPED_TRACE(generate->text().toStdString() + " in " + std::to_string(shape.width()) + " x " +
                         std::to_string(shape.height()));
            window.resize(shape);
            // Lets the resize and the new layout be handled first, so the build is fitted to the
            // new shape and the click lands on the button.
            QTest::qWait(100);
            QTest::mouseClick(generate, Qt::LeftButton);
            // The wait keeps the event loop running while the build goes on.
            ASSERT_TRUE(QTest::qWaitFor([&] { return !window.Building(); }, 120000));
            QCoreApplication::processEvents();
            const QImage view = window.GLViewer1->GrabBitmap();
            // Only the first shape is kept as a picture; the name ends in 0 for GenMandelBtn and 1
            // for GenBoxBtn.
            if (shape == shapes[0])
                viewkit::KeepShot(view, "framing-window-" + std::to_string(generate == window.GenBoxBtn));
            ExpectWholeAndLarge(view, 0);
        }
}
