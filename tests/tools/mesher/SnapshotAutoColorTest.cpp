// kestrune-mesh --snapshot --autocolor: the picture shows the depth bands the window
// paints (its start table runs from yellow through red to black), not the builder's red.
#include "MesherOptions.h"
#include "ProcessKit.h"
#include "TestKit.h"

#include <QImage>
#include <gtest/gtest.h>

namespace {
// Counts pixels with red above 120, green above 90 and blue more than 40 below green. Pure red
// (200, 0, 0) fails on green and grey (150, 150, 150) fails on blue, while (200, 180, 40) counts.
int YellowishPixels(const QImage &Img)
{
    int n = 0;
    for (int y = 0; y < Img.height(); ++y)
        for (int x = 0; x < Img.width(); ++x) {
            const QRgb c = Img.pixel(x, y);
            n += qRed(c) > 120 && qGreen(c) > 90 && qBlue(c) < qGreen(c) - 40 ? 1 : 0;
        }
    return n;
}

// The exit code is checked with EXPECT because the ASSERT macros of gtest need a function that
// returns void. When no picture was written, the returned image is null.
QImage Snapshot(const QString &File, bool AutoColor)
{
    QStringList args{"mandelbulb", "--size", "200x160", "--shade", "flat", "--snapshot", File};
    if (AutoColor)
        args << "--autocolor";
    const testkit::TRun r = testkit::RunProgram(QStringLiteral(KESTRUNE_MESH), args);
    EXPECT_EQ(r.Code, 0) << r.Err.toStdString();
    return QImage(File);
}
} // namespace

TEST(SnapshotAutoColor, TheOptionIsAFlag)
{
    EXPECT_TRUE(ParseMesherOptions({"mandelbulb", "--autocolor", "--snapshot", "a.png"}).Snapshot.AutoColor);
    EXPECT_FALSE(ParseMesherOptions({"mandelbulb", "--snapshot", "a.png"}).Snapshot.AutoColor);
}

TEST(SnapshotAutoColor, ThePictureShowsTheBands)
{
    const std::string dir = testkit::TempDir();
    const QImage plain = Snapshot(QString::fromStdString(dir + "/plain.png"), false);
    const QImage banded = Snapshot(QString::fromStdString(dir + "/banded.png"), true);
    ASSERT_EQ(banded.size(), QSize(200, 160));
    EXPECT_EQ(YellowishPixels(plain), 0);
    // 300 of the 32,000 pixels is under one percent, so the bands must be visible but need not
    // cover much.
    EXPECT_GT(YellowishPixels(banded), 300);
}
