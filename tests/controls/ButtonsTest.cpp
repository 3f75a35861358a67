/*
 * Drives the button controls with synthetic mouse and key input and checks clicks, timing,
 * geometry and painted pixels. The auto-repeat tests hold a button while QTest::qWait runs the
 * event loop, so that ticks can fire between press and release; the arrow pair is checked for the
 * same repeat. The fancy button tests compare grabbed pixels and picked colours with lightened
 * ones. The handler behind ControlExceptionHandler() outlives a test, so the failing-click test
 * puts the old one back.
 */
#include "Autobttn.h"
#include "BitmapLib.h"
#include "FancyButton.h"
#include "QtTestApp.h"
#include "SpinButtons.h"
#include "WidgetTestKit.h"

#include <QElapsedTimer>
#include <QTest>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using testkit::TestWindow;

// Presses the button, holds it for HoldMs and releases it over the button; returns the
// click times in ms after the press.
std::vector<qint64> HoldAndRelease(TAutoButton *Button, int HoldMs)
{
    std::vector<qint64> clicks;
    QElapsedTimer clock;
    Button->OnClick = [&](QObject *) { clicks.push_back(clock.elapsed()); };
    // The clock starts before the press, so a recorded time cannot come out shorter than the real
    // delay, and the callers' lower bounds hold.
    clock.start();
    QTest::mousePress(Button, Qt::LeftButton);
    QTest::qWait(HoldMs);
    QTest::mouseRelease(Button, Qt::LeftButton);
    return clicks;
}

TEST(AutoButton, RepeatsAfter400ThenEvery100ms)
{
    TestWindow window;
    auto *button = new TAutoButton(window.Window());
    button->setGeometry(10, 10, 60, 25);
    button->SetDoRepeat(true);
    int ups = 0;
    button->OnMouseUp = [&](QObject *) { ++ups; };
    window.Show();
    // 650 ms lies midway between the tick due at 600 and the one due at 700, so the count stays
    // four while the ticks run less than 50 ms late altogether.
    const auto clicks = HoldAndRelease(button, 650);
    // Ticks at 400, 500 and 600 ms, and one click on release: four clicks.
    ASSERT_EQ(clicks.size(), 4u);
    EXPECT_GE(clicks[0], 400);
    EXPECT_LT(clicks[0], 480);
    EXPECT_GE(clicks[1] - clicks[0], 100);
    EXPECT_GE(clicks[2] - clicks[1], 100);
    EXPECT_GE(clicks[3], 650);
    EXPECT_EQ(ups, 1);
    EXPECT_FALSE(button->MouseIsDown());
}

TEST(AutoButton, WithoutRepeatClicksOnceOnRelease)
{
    TestWindow window;
    auto *button = new TAutoButton(window.Window());
    button->setGeometry(10, 10, 60, 25);
    window.Show();
    // The hold outlasts the 400 ms after which a repeating button would tick, so a single click
    // shows that no tick clicked.
    const auto clicks = HoldAndRelease(button, 450);
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_GE(clicks[0], 450);
}

TEST(AutoButton, TicksOffTheButtonClickNothing)
{
    TestWindow window;
    auto *button = new TAutoButton(window.Window());
    button->setGeometry(10, 10, 60, 25);
    button->SetDoRepeat(true);
    button->SetInitialDelay(100);
    button->SetRepeatDelay(50);
    window.Show();
    int clicks = 0;
    button->OnClick = [&](QObject *) { ++clicks; };
    QTest::mousePress(button, Qt::LeftButton);
    QTest::mouseMove(button, QPoint(200, 200)); // dragged off: shown raised
    // With delays of 100 and 50 ms several ticks fall due in this time, at about 100, 150, 200 and
    // 250 ms; none may click while the pointer is off the button.
    QTest::qWait(300);
    EXPECT_EQ(clicks, 0);
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(200, 200));
    EXPECT_EQ(clicks, 0);
}

TEST(AutoButton, FailingClickStopsTheRepeatAndIsReported)
{
    TestWindow window;
    auto *button = new TAutoButton(window.Window());
    button->setGeometry(10, 10, 60, 25);
    button->SetDoRepeat(true);
    button->SetInitialDelay(50);
    button->SetRepeatDelay(20);
    window.Show();
    std::vector<std::string> reported;
    // The old handler is kept because the replacement refers to the local vector and must not
    // outlive it. The checks up to the restore are EXPECT, as a failing ASSERT would leave the
    // test before its last line.
    auto old = ControlExceptionHandler();
    ControlExceptionHandler() = [&](const std::exception &e) { reported.push_back(e.what()); };
    int clicks = 0;
    button->OnClick = [&](QObject *) {
        ++clicks;
        throw std::runtime_error("Out of range");
    };
    QTest::mousePress(button, Qt::LeftButton);
    // After the first tick at 50 ms about ten more, 20 ms apart, would fit into the remaining 200
    // ms, so a count of one shows that the repeat stopped.
    QTest::qWait(250);
    EXPECT_EQ(clicks, 1); // the first tick failed; no further ticks
    QTest::mouseRelease(button, Qt::LeftButton);
    EXPECT_EQ(clicks, 2); // the release still clicks
    EXPECT_EQ(reported, (std::vector<std::string>{"Out of range", "Out of range"}));
    ControlExceptionHandler() = old;
}

TEST(ArrowButtons, SpinArrowsRepeatTheStep)
{
    TestWindow window;
    auto *pair = new TUpDownButton(window.Window());
    pair->setGeometry(10, 10, 15, 17);
    int ups = 0;
    pair->OnUpClick = [&](QObject *sender) {
        EXPECT_EQ(sender, pair);
        ++ups;
    };
    window.Show();
    // The halves overlap by one pixel.
    EXPECT_EQ(pair->UpButton()->geometry(), QRect(0, 0, 15, 8));
    EXPECT_EQ(pair->DownButton()->geometry(), QRect(0, 7, 15, 10));
    QTest::mousePress(pair->UpButton(), Qt::LeftButton);
    EXPECT_TRUE(pair->Pressed());
    QTest::qWait(450);
    QTest::mouseRelease(pair->UpButton(), Qt::LeftButton);
    EXPECT_EQ(ups, 2); // one tick at 400 ms, one on release

    // As a tab stop the pair answers the keys and marks the focused arrow.
    pair->SetTabStop(true);
    int downs = 0;
    pair->OnDownClick = [&](QObject *) { ++downs; };
    pair->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(pair->UpButton()->FocusMark());
    // The Down key both clicks the lower arrow and moves the focus mark there, which is why Space
    // then clicks downwards again and brings the count to two.
    QTest::keyClick(pair, Qt::Key_Down);
    EXPECT_EQ(downs, 1);
    EXPECT_EQ(pair->FocusedButton(), pair->DownButton());
    EXPECT_TRUE(pair->DownButton()->FocusMark());
    EXPECT_FALSE(pair->UpButton()->FocusMark());
    QTest::keyClick(pair, Qt::Key_Space);
    EXPECT_EQ(downs, 2);
}

TEST(ArrowButtons, TrianglePixels)
{
    TestWindow window;
    auto *arrow = new TArrowButton(window.Window());
    arrow->setGeometry(0, 0, 15, 9);
    arrow->SetUpArrow(true);
    window.Show();
    const QImage img = arrow->grab().toImage();
    // x0 = 4, y0 = 3: the up triangle's base is the row y0 + 2 from x0 to x0 + 6.
    EXPECT_EQ(img.pixelColor(4, 5), QColor(Qt::black));
    EXPECT_EQ(img.pixelColor(10, 5), QColor(Qt::black));
    // The apex lies three rows above the base and at its middle, 4 + 3 = 7. The pixel at (4, 2)
    // shares that row but lies beside the triangle.
    EXPECT_EQ(img.pixelColor(7, 2), QColor(Qt::black));
    EXPECT_NE(img.pixelColor(4, 2), QColor(Qt::black));
    arrow->setEnabled(false);
    const QImage grey = arrow->grab().toImage();
    EXPECT_EQ(grey.pixelColor(7, 4), QColor(Qt::gray));
}

// Each channel moves towards 255 by the given share, c + (255 - c) * f: 1 by half is 1 + 127 =
// 128, and a channel already at 255 stays. A system colour is resolved first, so a share of 0
// gives its plain ColorToRGB value.
TEST(FancyButton, LightenRoundsHalfToEven)
{
    struct Case {
        const char *name;
        TColor c;
        double f;
        TColor expected;
    } cases[] = {
        {"black by half", clBlack, 0.5, 0x808080},     // 127.5 -> 128
        {"black by quarter", clBlack, 0.25, 0x404040}, // 63.75 -> 64
        {"white stays", clWhite, 0.5, clWhite},
        {"no change", 0x123456, 0, 0x123456},
        {"channels apart", 0x0000FF, 0.5, 0x8080FF},
        {"one by half", 0x010101, 0.5, 0x808080}, // 128
        {"system colour resolved", 0xFF000006, 0, ColorToRGB(0xFF000006)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Lighten(c.c, c.f), c.expected);
    }
}

TEST(FancyButton, GradientFaceHotAndPressed)
{
    TestWindow window;
    auto *button = new TFancyButton("OK", window.Window());
    button->setGeometry(10, 10, 80, 25);
    button->SetGradient(true);
    button->setFocusPolicy(Qt::NoFocus); // a focused button has one more frame ring
    window.Show();
    // Frame of two pixels; the face rows run from silver to nearly black.
    const auto faceColumn = [&] {
        const QImage img = button->grab().toImage();
        std::vector<QColor> rows;
        for (int y = 2; y < 23; ++y)
            rows.push_back(img.pixelColor(6, y));
        return rows;
    };
    std::vector<QColor> rows = faceColumn();
    EXPECT_EQ(rows.front(), QColor(0xC0, 0xC0, 0xC0));
    for (std::size_t i = 1; i < rows.size(); ++i)
        EXPECT_LE(rows[i].red(), rows[i - 1].red());
    EXPECT_LT(rows.back().red(), 20);

    const auto colours = button->PickColors(false);
    EXPECT_EQ(colours.Top, TColor(0xC0C0C0));
    EXPECT_EQ(button->PickColors(true).Top, Lighten(0xC0C0C0, 0.5));
    QTest::mouseMove(button, QPoint(40, 12));
    // The enter event is sent by hand and handled before sendEvent returns, so Hot can be checked
    // at once. Its window position is the local one plus the button's offset of 10: (40, 12)
    // becomes (50, 22).
    QEnterEvent enter(QPointF(40, 12), QPointF(50, 22), QPointF(50, 22));
    QApplication::sendEvent(button, &enter);
    EXPECT_TRUE(button->Hot());
    EXPECT_EQ(faceColumn().front(), QColor(0xD0, 0xD0, 0xD0)); // 192 + 63/4 = 207.75 -> 208
    button->SetDownInvert(true);
    // Inversion swaps the ends: the top now starts from black, 63.75 giving 64, and the bottom
    // from silver, 207.75 giving 208.
    const auto inverted = button->PickColors(true);
    EXPECT_EQ(inverted.Top, Lighten(clBlack, 0.25));
    EXPECT_EQ(inverted.Bottom, Lighten(0xC0C0C0, 0.25));
}

TEST(FancyButton, SettersKeepTheirRules)
{
    TFancyButton button("Go");
    button.SetMargin(-2);
    EXPECT_EQ(button.Margin(), -1);
    button.SetMargin(5);
    EXPECT_EQ(button.Margin(), 5);
    QImage glyph(4, 4, QImage::Format_RGB32);
    glyph.fill(Qt::green);
    button.SetGlyph(glyph);
    glyph.fill(Qt::red);
    EXPECT_EQ(button.Glyph().pixelColor(0, 0), QColor(Qt::green)); // copied in
    button.SetDown(true);
    EXPECT_TRUE(button.Down());
}

} // namespace
