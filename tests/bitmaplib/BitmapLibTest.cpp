/*
 * These tests pin down the exact numbers a small colour, geometry and drawing library returns. The
 * pure functions are checked against tables or single values worked out by hand. The drawing
 * functions paint into an in-memory image whose pixels are then read back, so rounding and edge
 * ownership are tested to the pixel. Bitmap resolution is written to an image and read back, then
 * both directions are tried on a null image. Tests share no state beyond a helper that makes a
 * filled image.
 */
#include "BitmapLib.h"
#include "QtTestApp.h"
#include "TestKit.h"

#include <QPainter>
#include <gtest/gtest.h>

namespace {

TEST(BitmapLib, RGBToHSVOfPrimariesGreysAndBlack)
{
    // Hue is in degrees, saturation and value run from 0 to 1. Black alone gets hue -1, while
    // other greys get 0. Orange has green 128, so its hue is 60 * 128 / 255 = 30.117647.
    struct Case {
        const char *name;
        std::uint32_t rgb;
        double h, s, v;
    } cases[] = {
        {"red", 0xFF0000, 0, 1, 1},
        {"green", 0x00FF00, 120, 1, 1},
        {"blue", 0x0000FF, 240, 1, 1},
        {"black", 0x000000, -1, 0, 0},
        {"grey", 0x808080, 0, 0, 128 / 255.0},
        {"magenta", 0xFF00FF, 300, 1, 1},
        {"orange", 0xFF8000, 30.117647, 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const THSV hsv = RGBToHSV(c.rgb);
        // The hue tolerance is wider because the orange hue is written with only six decimals.
        EXPECT_NEAR(hsv.H, c.h, 1e-5);
        EXPECT_NEAR(hsv.S, c.s, 1e-12);
        EXPECT_NEAR(hsv.V, c.v, 1e-12);
    }
}

TEST(BitmapLib, HSVToRGBTruncates)
{
    // Channels are cut, not rounded: hue 30 is halfway through its sector, so green is 0.5 * 255 =
    // 127.5 and becomes 127. Hue 330 does the same to blue.
    struct Case {
        const char *name;
        THSV hsv;
        int r, g, b;
    } cases[] = {
        {"green", {120, 1, 1}, 0, 255, 0},     {"red", {0, 1, 1}, 255, 0, 0},
        {"orange", {30, 1, 1}, 255, 127, 0},   {"grey", {0, 0, 0.5}, 127, 127, 127},
        {"magenta", {300, 1, 1}, 255, 0, 255}, {"sixth sector", {330, 1, 1}, 255, 0, 127},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const TRGBTriple t = HSVToRGB(c.hsv);
        EXPECT_EQ(t.rgbtRed, c.r);
        EXPECT_EQ(t.rgbtGreen, c.g);
        EXPECT_EQ(t.rgbtBlue, c.b);
    }
}

TEST(BitmapLib, HSVRoundTripKeepsPrimariesAndGreys)
{
    // Black passes through here with hue -1, so the way back must accept that value.
    for (std::uint32_t rgb : {0xFF0000u, 0x00FF00u, 0x0000FFu, 0xFFFF00u, 0x00FFFFu, 0xFFFFFFu, 0x000000u,
                              0x404040u, 0xC0C0C0u}) {
        SCOPED_TRACE(rgb);
        const TRGBTriple t = HSVToRGB(RGBToHSV(rgb));
        EXPECT_EQ(std::uint32_t(t.rgbtRed) << 16 | std::uint32_t(t.rgbtGreen) << 8 | t.rgbtBlue, rgb);
    }
    // Other colours may lose a unit per channel, never more.
    const TRGBTriple t = HSVToRGB(RGBToHSV(0x336699));
    EXPECT_NEAR(t.rgbtRed, 0x33, 1);
    EXPECT_NEAR(t.rgbtGreen, 0x66, 1);
    EXPECT_NEAR(t.rgbtBlue, 0x99, 1);
}

TEST(BitmapLib, ColourValueConversions)
{
    // The result keeps 24 bits: a set top byte is dropped, not carried over.
    EXPECT_EQ(SwapRedBlue(0x123456), 0x563412u);
    EXPECT_EQ(SwapRedBlue(0xFF123456), 0x563412u);

    // In memory a triple is blue, green, red, as a 24-bit scan line holds it.
    TRGBTriple t{};
    t.rgbtRed = 0x12;
    t.rgbtBlue = 0x56;
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(&t);
    EXPECT_EQ(bytes[0], 0x56);
    EXPECT_EQ(bytes[2], 0x12);

    std::uint8_t r, g, b;
    ColorToBytes(0xFF000005, r, g, b); // a system colour (window background: white)
    EXPECT_EQ(BytesToColor(r, g, b), ColorToRGB(0xFF000005));
    // Red sits in the low byte of this colour value, whereas RGBToHSV takes red from the high
    // byte. Mixing the two layouts swaps red and blue.
    EXPECT_VEC_NEAR(ColorToVector(0x0000FF), MakeVector(1, 0, 0), 1e-12);

    struct {
        double x;
        int expected;
    } clamps[] = {{-3, 0}, {0.99, 0}, {127.9, 127}, {255, 255}, {300, 255}};
    for (const auto &c : clamps)
        EXPECT_EQ(ClampByte(c.x), c.expected) << c.x;
}

TEST(BitmapLib, PointAndRectangleCentring)
{
    // The size is kept and only the position changes: (100 - 10) / 2 = 45 and (50 - 10) / 2 = 20.
    EXPECT_EQ(CentreRectIn(QRect(0, 0, 10, 10), QRect(0, 0, 100, 50)), QRect(45, 20, 10, 10));
    EXPECT_EQ(RectCentre(QRect(0, 0, 100, 50)), QPoint(50, 25));
    // The far edges count as left + width and top + height. QRect::center() uses the last pixel
    // inside instead and would give (2, 2) here.
    EXPECT_EQ(RectCentre(QRect(1, 1, 4, 3)), QPoint(3, 2)); // (1+5)/2, (1+4)/2 truncated
    EXPECT_EQ(CentreRectAt(QRect(0, 0, 10, 4), QPoint(0, 0)), QRect(-5, -2, 10, 4));
    // Division truncates toward zero, so -7 / 2 is -3; an arithmetic shift would give -4.
    EXPECT_EQ(DividePoint(QPoint(-7, 7), 2), QPoint(-3, 3));
    EXPECT_EQ(SubPoint(QPoint(1, 2), QPoint(3, 5)), QPoint(-2, -3));
}

QImage Canvas(int W, int H, QColor Fill)
{
    // A new QImage has uninitialised pixels, so the fill is what makes later "unchanged" checks
    // meaningful.
    QImage img(W, H, QImage::Format_RGB32);
    img.fill(Fill);
    return img;
}

TEST(BitmapLib, GradientRowsFromBlackToWhite)
{
    QImage img = Canvas(5, 12, Qt::red);
    {
        // The inner scope ends the painter before the pixels are read.
        QPainter p(&img);
        DrawGradient(p, QRect(1, 1, 3, 10), clBlack, clWhite);
    }
    EXPECT_EQ(img.pixelColor(1, 1), QColor(0, 0, 0));
    // Ten rows step by 255 / 10 = 25.5, so the last one is Ceil(9 * 25.5) = 230 and the end colour
    // itself is not reached.
    EXPECT_EQ(img.pixelColor(3, 10), QColor(230, 230, 230));
    EXPECT_EQ(img.pixelColor(2, 2), QColor(26, 26, 26)); // Ceil(25.5)
    // Outside the rectangle nothing changed.
    EXPECT_EQ(img.pixelColor(4, 5), QColor(Qt::red));
    EXPECT_EQ(img.pixelColor(2, 11), QColor(Qt::red));
    // Downwards ramp rounds toward plus infinity: white to black.
    {
        QPainter p(&img);
        DrawGradient(p, QRect(0, 0, 1, 10), clWhite, clBlack);
        DrawGradient(p, QRect(4, 0, 1, 0), clWhite, clBlack); // empty: nothing
    }
    EXPECT_EQ(img.pixelColor(0, 1), QColor(230, 230, 230)); // 255 + Ceil(-25.5)
    EXPECT_EQ(img.pixelColor(4, 0), QColor(Qt::red));
}

TEST(BitmapLib, ShadowBoxEdges)
{
    QImage img = Canvas(10, 10, Qt::white);
    {
        QPainter p(&img);
        p.setBrush(QColor(0, 0, 255));
        DrawShadowBox(p, QRect(2, 2, 6, 5), 0x00FF00, 0x000000);
    }
    // Top and left edges in the first colour, bottom row and right column in the second.
    EXPECT_EQ(img.pixelColor(2, 2), QColor(0, 255, 0));
    EXPECT_EQ(img.pixelColor(5, 2), QColor(0, 255, 0));
    EXPECT_EQ(img.pixelColor(2, 5), QColor(0, 255, 0));
    EXPECT_EQ(img.pixelColor(3, 6), QColor(0, 0, 0));
    EXPECT_EQ(img.pixelColor(7, 6), QColor(0, 0, 0));
    EXPECT_EQ(img.pixelColor(7, 2), QColor(0, 0, 0));
    EXPECT_EQ(img.pixelColor(4, 4), QColor(0, 0, 255)); // filled with the brush
    EXPECT_EQ(img.pixelColor(8, 4), QColor(Qt::white));
    EXPECT_EQ(img.pixelColor(4, 7), QColor(Qt::white));
}

TEST(BitmapLib, SuperscriptRaisesTextAfterCaret)
{
    QImage img = Canvas(80, 60, Qt::white);
    int end;
    {
        QPainter p(&img);
        p.setPen(Qt::black);
        // The return value is the pen position after the last character; the caret adds no width
        // to it.
        end = DrawSuperscriptText(p, "10^3", 5, 25);
    }
    const QFontMetrics fm(QFont{});
    // The topmost inked row of the "3" lies about half a text height above that of "10".
    auto topInk = [&](int x0, int x1) {
        // Rows are scanned from the top, so the first dark pixel found gives the highest inked
        // row.
        for (int y = 0; y < img.height(); ++y)
            for (int x = x0; x < x1; ++x)
                if (img.pixelColor(x, y).lightness() < 128)
                    return y;
        return -1;
    };
    // Each character advances the pen by its own width.
    const int x3 = 5 + fm.horizontalAdvance(QChar('1')) + fm.horizontalAdvance(QChar('0'));
    const int topTen = topInk(5, x3), topThree = topInk(x3, end);
    // A -1 here means no ink was found, which would make the height difference below meaningless.
    ASSERT_GE(topTen, 0);
    ASSERT_GE(topThree, 0);
    EXPECT_NEAR(topTen - topThree, fm.height() / 2, 2);
    EXPECT_EQ(end, x3 + fm.horizontalAdvance(QChar('3')));
}

TEST(BitmapLib, BitmapResolutionThroughBmpHeader)
{
    QImage img(4, 3, QImage::Format_ARGB32);
    img.fill(QColor(10, 20, 30, 40));
    // The two values differ so that swapped axes would be noticed.
    SetBitmapResolution(img, 3780, 2835);
    int x = 0, y = 0;
    GetBitmapResolution(img, x, y);
    EXPECT_EQ(x, 3780);
    EXPECT_EQ(y, 2835);
    // The pixels, alpha included, survive.
    EXPECT_EQ(img.format(), QImage::Format_ARGB32);
    EXPECT_EQ(img.pixelColor(1, 1), QColor(10, 20, 30, 40));

    QImage empty;
    EXPECT_THROW(
        {
            try {
                // EXPECT_THROW checks only the type, so the message is compared in an inner catch
                // and the exception is thrown again for the macro to see.
                GetBitmapResolution(empty, x, y);
            } catch (const std::runtime_error &e) {
                EXPECT_STREQ(e.what(), "Error reading to Bitmap.");
                throw;
            }
        },
        std::runtime_error);
    EXPECT_THROW(
        {
            try {
                SetBitmapResolution(empty, 1, 1);
            } catch (const std::runtime_error &e) {
                EXPECT_STREQ(e.what(), "Error writing to Bitmap.");
                throw;
            }
        },
        std::runtime_error);
}

} // namespace
