// The fit of a freshly built fractal, as kestrune-mesh and the window draw it: at every
// picture size and shape the whole mesh shows with background on every side and fills
// at least half of the shorter side; a turntable movie keeps it whole in every frame.
#include "KestruneMain.h"
#include "MovieProbe.h"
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
// The background is black; a lit mesh is brighter than this everywhere it shows (codecs
// blur the edges of a movie's frames a little).
bool IsBackground(QRgb C, int Tolerance)
{
    return std::max({qRed(C), qGreen(C), qBlue(C)}) <= Tolerance;
}

struct TExtent {
    QRect Drawn; // the smallest rectangle holding every pixel of the mesh
    bool BorderIsBackground = true;
};

TExtent ExtentOf(const QImage &Picture, int Tolerance)
{
    TExtent e;
    int left = Picture.width(), top = Picture.height(), right = -1, bottom = -1;
    for (int y = 0; y < Picture.height(); ++y)
        for (int x = 0; x < Picture.width(); ++x) {
            if (IsBackground(Picture.pixel(x, y), Tolerance))
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    if (right >= 0)
        e.Drawn = QRect(QPoint(left, top), QPoint(right, bottom));
    e.BorderIsBackground =
        right >= 0 && left > 0 && top > 0 && right < Picture.width() - 1 && bottom < Picture.height() - 1;
    return e;
}

// What a picture of the mesh must show: all of it, and at least half the shorter side.
void ExpectWholeAndLarge(const QImage &Picture, int Tolerance)
{
    const TExtent e = ExtentOf(Picture, Tolerance);
    ASSERT_FALSE(e.Drawn.isEmpty()) << "nothing drawn";
    EXPECT_TRUE(e.BorderIsBackground) << "the mesh touches the edge: drawn over (" << e.Drawn.x() << ", "
                                      << e.Drawn.y() << ") " << e.Drawn.width() << " x " << e.Drawn.height();
    const bool wide = Picture.width() >= Picture.height();
    const int across = wide ? e.Drawn.height() : e.Drawn.width();
    const int shorter = std::min(Picture.width(), Picture.height());
    EXPECT_GE(2 * across, shorter) << "the mesh covers " << across << " of " << shorter << " pixels";
}

testkit::TRun RunMesher(const QStringList &Args)
{
    return testkit::RunProgram(QStringLiteral(KESTRUNE_MESH), Args);
}
} // namespace

TEST(Framing, SnapshotsShowTheWholeMeshAtEverySize)
{
    const char *sizes[] = {"320x240", "800x600", "1920x1080", "4000x1000", "240x640"};
    for (const char *fractal : {"mandelbulb", "mandelbox"})
        for (const char *size : sizes) {
            const std::string name = std::string(fractal) + "-" + size + ".png";
            SCOPED_TRACE(name);
            const QString file = QString::fromStdString(testkit::TempDir() + "/" + name);
            const testkit::TRun r = RunMesher({fractal, "--grid", "40", "--size", size, "--snapshot", file});
            ASSERT_EQ(r.Code, 0) << r.Err.toStdString();
            const QImage picture(file);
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
    ASSERT_EQ(frames.size(), 9u);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        ExpectWholeAndLarge(frames[i], 24);
    }
}

TEST(Framing, GenerateInTheWindowShowsTheWholeMeshAtEveryShape)
{
    fedisableexcept(FE_ALL_EXCEPT);
    viewkit::EnsureApp();
    TForm1 window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.FractalMesh != nullptr; }, 5000));
    const QSize shapes[] = {{1500, 560}, {760, 980}, {1000, 700}};
    for (const QSize &shape : shapes)
        for (QPushButton *generate : {window.GenMandelBtn, window.GenBoxBtn}) {
            SCOPED_TRACE(generate->text().toStdString() + " in " + std::to_string(shape.width()) + " x " +
                         std::to_string(shape.height()));
            window.resize(shape);
            QTest::qWait(100);
            QTest::mouseClick(generate, Qt::LeftButton);
            ASSERT_TRUE(QTest::qWaitFor([&] { return !window.Building(); }, 120000));
            QCoreApplication::processEvents();
            const QImage view = window.GLViewer1->GrabBitmap();
            if (shape == shapes[0])
                viewkit::KeepShot(view, "framing-window-" + std::to_string(generate == window.GenBoxBtn));
            ExpectWholeAndLarge(view, 0);
        }
}
