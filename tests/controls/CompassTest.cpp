/*
 * Checks how the compass turns yaw and pitch into axes and direction vectors, how SetDirection
 * goes back from a vector to the angles, and how mouse drags change them. The first tests use a
 * compass without a window. The CompassDrag fixture shows one of 121 x 113 pixels, lays its drags
 * and pixel samples around the centre (60, 56), and counts the two events.
 */
#include "Compass.h"
#include "QtTestApp.h"
#include "TestKit.h"
#include "WidgetTestKit.h"

#include <QTest>
#include <gtest/gtest.h>
#include <string>

namespace {

using testkit::TestWindow;

// The letter case carries the side: front axes have upper case labels and back axes lower case
// ones. An expected string therefore checks the sign of Z, the label and the order of TurnedAxes
// together.
std::string Labels(const TCompass &C, bool Back)
{
    std::string s;
    for (const TCompassAxis &a : C.TurnedAxes())
        if ((a.Z > 0) == Back)
            s += a.Label;
    return s;
}

TEST(Compass, FrontAndBackAxes)
{
    TCompass compass;
    EXPECT_EQ(compass.Yaw(), 45);
    EXPECT_EQ(compass.Pitch(), 45);
    EXPECT_EQ(Labels(compass, false), "ESU");
    EXPECT_EQ(Labels(compass, true), "wnd");
    compass.SetYaw(0);
    compass.SetPitch(0);
    // Axes turned onto Z = 0 count as front axes.
    EXPECT_EQ(Labels(compass, false), "WENSU");
    EXPECT_EQ(Labels(compass, true), "d");
}

TEST(Compass, DirectionVectorsAndSetDirection)
{
    TCompass compass;
    T3DVector a, b;
    compass.GetDirectionVectors(a, b);
    const double h = std::sqrt(0.5);
    EXPECT_VEC_NEAR(a, MakeVector(0, h, h), 1e-12);
    EXPECT_VEC_NEAR(b, MakeVector(-h, 0.5, -0.5), 1e-12);

    // Pitch comes out as the arc cosine of Y, with Y limited to -1..1: the B of yaw 45 pitch 45
    // has Y = 0.5 and so gives 60, not 45. Setting a direction from code fires neither event.
    struct Case {
        const char *name;
        T3DVector v;
        double yaw, pitch, tolerance;
    } cases[] = {
        {"towards the viewer", {0, 0, -1}, 0, 90, 1e-9},
        {"away from the viewer", {0, 0, 1}, 180, 90, 1e-9},
        {"B of yaw 45 pitch 45", {-h, 0.5, -0.5}, 46.0, 60.0, 0.05},
        {"B of yaw 30 pitch 45", {-0.5, std::cos(M_PI / 6) * h, -std::cos(M_PI / 6) * h}, 30.2, 52.2, 0.05},
        {"Y beyond 1 is taken as pitch 0", {0, 2, -0.1}, 0, 0, 1e-9},
        {"Y below -1 is taken as pitch 180", {0, -2, -0.1}, 0, 180, 1e-9},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int events = 0;
        compass.OnChanging = [&](QObject *) { ++events; };
        compass.OnChanged = [&](QObject *) { ++events; };
        compass.SetDirection(c.v);
        EXPECT_NEAR(compass.Yaw(), c.yaw, c.tolerance);
        EXPECT_NEAR(compass.Pitch(), c.pitch, c.tolerance);
        EXPECT_EQ(events, 0);
    }
    // At yaw 0 it is the exact inverse of B.
    compass.SetYaw(0);
    compass.SetPitch(30);
    compass.GetDirectionVectors(a, b);
    compass.SetDirection(b);
    EXPECT_NEAR(compass.Yaw(), 0, 1e-9);
    EXPECT_NEAR(compass.Pitch(), 30, 1e-9);
}

struct CompassDrag : ::testing::Test {
    TestWindow window;
    TCompass *compass = nullptr;
    int changing = 0, changed = 0;
    void SetUp() override
    {
        compass = new TCompass(window.Window());
        compass->setGeometry(0, 0, 121, 113);
        compass->OnChanging = [this](QObject *) { ++changing; };
        compass->OnChanged = [this](QObject *) { ++changed; };
        window.Show();
    }
    void Drag(QPoint From, std::initializer_list<QPoint> Path)
    {
        QTest::mousePress(compass, Qt::LeftButton, {}, From);
        QPoint last = From;
        for (QPoint p : Path) {
            QTest::mouseMove(compass, p);
            last = p;
        }
        QTest::mouseRelease(compass, Qt::LeftButton, {}, last);
    }
};

TEST_F(CompassDrag, OneDegreePerPixelPitchClamped)
{
    Drag({60, 56}, {{65, 56}, {70, 56}});
    EXPECT_EQ(compass->Yaw(), 35);
    EXPECT_EQ(compass->Pitch(), 45);
    EXPECT_EQ(changing, 2);
    EXPECT_EQ(changed, 1);
    Drag({60, 50}, {{60, 60}});
    EXPECT_EQ(compass->Pitch(), 35);
    Drag({60, 0}, {{60, 100}});
    EXPECT_EQ(compass->Pitch(), 0);
    // From pitch 0 the first move adds 100 and the second would reach 200, which is cut to 180.
    // The last point lies above the control, so the drag has to go on outside it.
    Drag({60, 100}, {{60, 0}, {60, -100}});
    EXPECT_EQ(compass->Pitch(), 180);
    Drag({60, 56}, {{100, 56}}); // yaw below 0 comes round
    // The yaw was 35: 35 - 40 = -5, and -5 + 360 = 355.
    EXPECT_EQ(compass->Yaw(), 355);
}

// The four drags follow one rule: moving clockwise about the centre raises the yaw and moving the
// other way lowers it, one degree per pixel. The yaw runs 45, 35, 45, 55, 45.
TEST_F(CompassDrag, LockPitchTurnsOnlyYaw)
{
    compass->SetLockPitch(true);
    EXPECT_EQ(compass->Pitch(), 0);
    // Below the centre a move to the right turns the other way than above it.
    Drag({60, 90}, {{70, 90}});
    EXPECT_EQ(compass->Yaw(), 35);
    Drag({60, 20}, {{70, 20}});
    EXPECT_EQ(compass->Yaw(), 45);
    // Right of the centre a move down adds, left of it subtracts.
    Drag({100, 50}, {{100, 60}});
    EXPECT_EQ(compass->Yaw(), 55);
    Drag({20, 50}, {{20, 60}});
    EXPECT_EQ(compass->Yaw(), 45);
    EXPECT_EQ(compass->Pitch(), 0);
}

TEST_F(CompassDrag, DrawsRedFrontAndBlueBackAxes)
{
    compass->SetLineWidth(2);
    const QImage img = compass->grab().toImage();
    EXPECT_EQ(img.pixelColor(2, 2), QColor(Qt::black));
    // Sample each axis a third of the way out from the centre.
    const double r = std::min(121, 113) / 2.0 * 0.9;
    for (const TCompassAxis &a : compass->TurnedAxes()) {
        SCOPED_TRACE(a.Label);
        // r is 56.5 * 0.9 = 50.85, so an axis with X = 0.5 is sampled int(8.475) = 8 pixels right
        // of the centre. Cutting to whole pixels can miss the drawn line by a pixel, hence the 3 x
        // 3 search around the point.
        const QPoint p(60 + int(a.X * r / 3), 56 + int(a.Y * r / 3));
        const QColor expected = a.Z > 0 ? QColor(Qt::blue) : QColor(Qt::red);
        bool found = false;
        for (int dy = -1; dy <= 1 && !found; ++dy)
            for (int dx = -1; dx <= 1 && !found; ++dx)
                found = img.pixelColor(p.x() + dx, p.y() + dy) == expected;
        EXPECT_TRUE(found);
    }
}

} // namespace
