/*
 * Checks the graph box from its axis parameters up to the pixels it paints: label text, setter
 * rules, the mapping between values and pixels, owner drawing, bars, lines and markers. A fixture
 * test sets size, data and axes, calls Shot to show and paint the box, and then reads the plot's
 * geometry, because the left edge depends on the label width. OnPaint runs inside the box's own
 * paint, and an exception from it reaches ControlExceptionHandler later, through the event loop.
 */
#include "Graphbox.h"
#include "QtTestApp.h"
#include "WidgetTestKit.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QTest>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using testkit::TestWindow;

// The offset is added before the multiplier is applied: (5 + 10) * 2 gives 30.0, where the other
// order would give 20. A cycle of 0 means no wrapping; otherwise the remainder takes the sign of
// the value, 450 giving 90 and -450 giving -90.
TEST(GraphAxis, LabelValues)
{
    struct Case {
        const char *name;
        double offset, multiplier, cycle, v;
        int decimals;
        const char *units, *expected;
    } cases[] = {
        {"plain", 0, 1, 0, 25, 0, "", "25"},
        {"cycle", 0, 1, 360, 450, 0, "", "90"},
        {"negative cycle keeps the sign", 0, 1, 360, -450, 0, "", "-90"},
        {"offset and multiplier", 10, 2, 0, 5, 1, "", "30.0"},
        {"units", 0, 1, 0, -50, 0, " cm", "-50 cm"},
        {"decimals", 0, 0.5, 0, 3, 2, "", "1.50"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TAxisParams axis;
        axis.SetOffset(c.offset);
        axis.SetMultiplier(c.multiplier);
        axis.SetCycle(c.cycle);
        axis.SetUnits(c.units);
        EXPECT_EQ(axis.LabelText(c.v, c.decimals).toStdString(), c.expected);
    }
}

TEST(GraphAxis, SettersReportChangesAndLogFixesRange)
{
    TAxisParams axis;
    int changes = 0;
    axis.OnChange = [&] { ++changes; };
    axis.SetMax(75); // unchanged
    axis.SetLines(3);
    EXPECT_EQ(changes, 0);
    // A logarithm needs positive bounds, so turning Log on lifts Min to 1, and a later Max of -5
    // becomes 1 as well. Switching the mode and lifting Min together report one change.
    axis.SetLog(true);
    EXPECT_EQ(axis.Min(), 1);
    EXPECT_EQ(changes, 1);
    axis.SetMax(-5);
    EXPECT_EQ(axis.Max(), 1);
    axis.SetLabelModulo(0);
    EXPECT_EQ(axis.LabelModulo(), 1);
}

struct GraphFixture : ::testing::Test {
    TestWindow window;
    TGraphBox *graph = nullptr;
    void SetUp() override
    {
        graph = new TGraphBox(window.Window());
        graph->setFont(QFont(graph->font().family(), 8));
    }
    QImage Shot()
    {
        window.Show();
        return graph->grab().toImage();
    }
};

TEST_F(GraphFixture, LightingDialogPositionPad)
{
    graph->setGeometry(0, 0, 129, 121);
    graph->SetDefaultData(false);
    graph->SetXAxis(4, -50, 50);
    graph->SetYAxis(4, -50, 50);
    Shot();
    const int labelWidth = QFontMetrics(graph->font()).horizontalAdvance("-50");
    EXPECT_EQ(graph->PlotTop(), 20);
    EXPECT_EQ(graph->PlotBottom(), 101);
    EXPECT_EQ(graph->PlotRight(), 115);
    // The left margin is the width of the label "-50" plus 1 and 20 / 3 = 6 in whole numbers. The
    // top and bottom margins are 20 each: 121 - 20 = 101.
    EXPECT_EQ(graph->PlotLeft(), labelWidth + 1 + 20 / 3);
    double x, y;
    graph->PixelToValue(graph->PlotLeft(), graph->PlotBottom(), x, y);
    EXPECT_NEAR(x, -50, 1e-9);
    EXPECT_NEAR(y, -50, 1e-9);
    graph->PixelToValue(graph->PlotRight(), graph->PlotTop(), x, y);
    EXPECT_NEAR(x, 50, 1e-9);
    EXPECT_NEAR(y, 50, 1e-9);
    EXPECT_EQ(graph->ValueToPixel(-50, -50), QPoint(graph->PlotLeft(), 101));
    EXPECT_EQ(graph->ValueToPixel(50, 50), QPoint(115, 20));
    // Round trip of every pixel of the plot's diagonal.
    for (int px = graph->PlotLeft(); px <= graph->PlotRight(); ++px) {
        // The row stays at 60 while x runs over the plot's columns; each must survive the way to a
        // value and back without rounding into a neighbouring pixel.
        graph->PixelToValue(px, 60, x, y);
        EXPECT_EQ(graph->ValueToPixel(x, y), QPoint(px, 60));
    }
}

TEST_F(GraphFixture, ReversedAxisRunsUpwards)
{
    graph->setGeometry(0, 0, 129, 121);
    graph->SetDefaultData(false);
    graph->SetXAxis(4, -50, 50);
    // The first bound may be the larger one: it belongs to the bottom of the plot, so 50 lies
    // there and -50 at the top.
    graph->SetYAxis(4, 50, -50);
    Shot();
    double x, y;
    graph->PixelToValue(graph->PlotLeft(), graph->PlotBottom(), x, y);
    EXPECT_NEAR(y, 50, 1e-9);
    graph->PixelToValue(graph->PlotLeft(), graph->PlotTop(), x, y);
    EXPECT_NEAR(y, -50, 1e-9);
}

TEST_F(GraphFixture, OwnerMarkerAndGridPixels)
{
    graph->setGeometry(0, 0, 129, 121);
    graph->SetDefaultData(false);
    graph->SetXAxis(4, -50, 50);
    graph->SetYAxis(4, -50, 50);
    int paints = 0;
    graph->OnPaint = [&](QObject *) {
        ++paints;
        graph->PlotMarker(0, 0, 4, clBlack, clRed);
    };
    const QImage img = Shot();
    EXPECT_GE(paints, 1);
    const QPoint centre = graph->ValueToPixel(0, 0);
    EXPECT_EQ(img.pixelColor(centre + QPoint(1, 1)), QColor(Qt::red));
    EXPECT_EQ(img.pixelColor(centre + QPoint(-2, -2)), QColor(Qt::red));
    // Grid: frame edges and the middle lines in the grid colour, the rest white.
    EXPECT_EQ(img.pixelColor(graph->PlotLeft(), 60), QColor(Qt::black));
    EXPECT_EQ(img.pixelColor(graph->PlotRight(), 60), QColor(Qt::black));
    EXPECT_EQ(img.pixelColor(70, graph->PlotTop()), QColor(Qt::black));
    EXPECT_EQ(img.pixelColor(graph->PlotLeft() + 5, graph->PlotTop() + 5), QColor(Qt::white));
    // The panel is white, so a black frame runs inside the bevel.
    EXPECT_EQ(img.pixelColor(1, 60), QColor(Qt::black));
}

TEST_F(GraphFixture, FailingOwnerPaintIsReportedOnceAfterThePaint)
{
    graph->setGeometry(0, 0, 129, 121);
    graph->SetDefaultData(false);
    std::vector<std::string> reported;
    const auto old = ControlExceptionHandler();
    ControlExceptionHandler() = [&](const std::exception &e) { reported.push_back(e.what()); };
    bool fail = false;
    graph->OnPaint = [&](QObject *) {
        if (fail)
            throw std::runtime_error("Scale out of range");
    };
    // Shown first, with paints that succeed: showing waits in the event loop, which
    // would deliver a report of a paint made while the window appears. The grab
    // paints without it.
    Shot();
    fail = true;
    QImage img;
    // The exception must not leave the paint, since Qt does not support exceptions passing through
    // its event handling. The box catches it, still shows its own drawing, drops the canvas and
    // leaves the report to the event loop.
    ASSERT_NO_THROW(img = graph->grab().toImage());
    EXPECT_EQ(graph->Canvas(), nullptr);
    EXPECT_EQ(img.pixelColor(graph->PlotLeft(), 60), QColor(Qt::black)); // the box drew itself
    EXPECT_TRUE(reported.empty());                                       // not from inside the paint
    QCoreApplication::processEvents();
    EXPECT_EQ(reported, std::vector<std::string>{"Scale out of range"});
    // Failing again and again reports nothing new until a paint succeeds.
    ASSERT_NO_THROW(Shot());
    QCoreApplication::processEvents();
    EXPECT_EQ(reported.size(), 1u);
    // A paint that succeeds arms the report again: the next failure raises the count from 1 to 2,
    // though the repeated failure before it stayed silent.
    fail = false;
    Shot();
    fail = true;
    ASSERT_NO_THROW(Shot());
    QCoreApplication::processEvents();
    EXPECT_EQ(reported.size(), 2u);
    ControlExceptionHandler() = old;
}

TEST_F(GraphFixture, DefaultDataDrawsHorizontalBars)
{
    graph->setGeometry(0, 0, 200, 150);
    graph->SetXAxis(3, 0, 150);
    graph->SetYAxis(3, 0, 120);
    EXPECT_EQ(graph->Points().size(), 4u);
    EXPECT_EQ(graph->SeriesCount(0), 4);
    const QImage img = Shot();
    // The blue bar: from X = 0 to 50 at Y = 50, 5 units thick.
    const QPoint inside = graph->ValueToPixel(25, 50);
    // A bar centred on Y = 50 and 5 thick covers 47.5 to 52.5, so (25, 55) is already outside it,
    // and (60, 50) lies past its end at 50.
    EXPECT_EQ(img.pixelColor(inside), QColor(Qt::blue));
    EXPECT_NE(img.pixelColor(graph->ValueToPixel(60, 50)), QColor(Qt::blue));
    EXPECT_NE(img.pixelColor(graph->ValueToPixel(25, 55)), QColor(Qt::blue));
    graph->SetDefaultData(false);
    EXPECT_TRUE(graph->Points().empty());
    EXPECT_THROW(graph->AddDataPoint(21, clRed, 0, 0, 1), std::out_of_range);
}

TEST_F(GraphFixture, LabelModuloLabelsEveryOtherLine)
{
    graph->setGeometry(0, 0, 300, 150);
    graph->SetDefaultData(false);
    // The Y labels are turned off so that the lowest of them cannot be taken for ink under the
    // first X line.
    graph->YAxis().SetShowLabels(false);
    graph->SetXAxis(4, 0, 4000);
    graph->XAxis().SetLabelModulo(2);
    const QImage img = Shot();
    // Ink below the plot near the lines 0, 2000 and 4000, none near 1000 and 3000.
    const auto inkNear = [&](int value) {
        // The strip searched is 13 pixels wide around the line. It keeps two pixels away from the
        // plot's lower edge and the bottom of the box, where dark frame pixels would count as ink.
        const int x = graph->ValueToPixel(value, 0).x();
        for (int y = graph->PlotBottom() + 2; y < img.height() - 2; ++y)
            for (int dx = -6; dx <= 6; ++dx)
                if (img.pixelColor(x + dx, y).lightness() < 100)
                    return true;
        return false;
    };
    EXPECT_TRUE(inkNear(0));
    EXPECT_FALSE(inkNear(1000));
    EXPECT_TRUE(inkNear(2000));
    EXPECT_FALSE(inkNear(3000));
    EXPECT_TRUE(inkNear(4000));
}

TEST_F(GraphFixture, LogAxisConversions)
{
    graph->setGeometry(0, 0, 200, 150);
    graph->SetDefaultData(false);
    graph->XAxis().SetLog(true);
    graph->SetXAxis(3, 1, 1000);
    graph->XAxis().SetMinorLines(true);
    Shot();
    EXPECT_EQ(graph->ValueToPixel(1, 0).x(), graph->PlotLeft());
    EXPECT_EQ(graph->ValueToPixel(1000, 0).x(), graph->PlotLeft() + graph->PlotWidth());
    double x, y;
    // The range spans three decades, so a third of the width stands for 10, whose log10 is 1.
    // Dividing in whole pixels can lose up to two thirds of a pixel, and the tolerance of 0.02
    // decades allows for that.
    graph->PixelToValue(graph->PlotLeft() + graph->PlotWidth() / 3, graph->PlotBottom(), x, y);
    EXPECT_NEAR(std::log10(x), 1, 0.02);
}

TEST_F(GraphFixture, LineSeriesAndMarkers)
{
    graph->setGeometry(0, 0, 200, 150);
    graph->SetDefaultData(false);
    graph->SetGraphType(gtLine);
    graph->SetXAxis(2, 0, 100);
    graph->SetYAxis(2, 0, 100);
    graph->AddDataPoint(1, clGreen, 0, 50, 1);
    graph->AddDataPoint(1, clGreen, 100, 50, 1);
    graph->AddDataPoint(-1, clBlue, 30, 80, 4);
    const QImage img = Shot();
    // No data point lies at X = 50, so green here comes from the line joining 0 and 100. clGreen
    // is the half-strength green, unlike Qt::green.
    EXPECT_EQ(img.pixelColor(graph->ValueToPixel(50, 50)), QColor(0, 0x80, 0));
    EXPECT_EQ(img.pixelColor(graph->ValueToPixel(30, 80)), QColor(Qt::blue));
}

} // namespace
