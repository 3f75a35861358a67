// The CHR stroke-font reader on a font the test builds byte by byte, and what a
// stroke font draws into a line set.
#include "GLLines.h"
#include "StrokeFontLib.h"

#include <gtest/gtest.h>

namespace {
void Put16(std::vector<std::uint8_t> &B, int V)
{
    B.push_back(std::uint8_t(V & 0xFF));
    B.push_back(std::uint8_t(V >> 8 & 0xFF));
}
// One stroke: the op's two bits go to the top bits of the two bytes.
void Stroke(std::vector<std::uint8_t> &B, int Op, int X, int Y)
{
    B.push_back(std::uint8_t((Op >> 1) << 7 | (X & 0x7F)));
    B.push_back(std::uint8_t((Op & 1) << 7 | (Y & 0x7F)));
}

// A font of three characters from 'A': 'A' is a caret (move, draw, draw), 'B' has
// width 0 (no strokes), 'C' one draw with a negative Y.
std::vector<std::uint8_t> TinyFont()
{
    std::vector<std::uint8_t> b = {'P', 'K', 0x08, 0x08};
    for (char c : std::string("BGI Stroked Font V1.1 - test"))
        b.push_back(std::uint8_t(c));
    b.push_back(0x1A);
    Put16(b, 0x80);
    for (char c : std::string("TEST"))
        b.push_back(std::uint8_t(c));
    Put16(b, 0x40);
    b.push_back(1);
    b.push_back(2);
    b.resize(128, 0);
    b.push_back('+');
    Put16(b, 3);
    b.push_back(0);
    b.push_back('A');
    Put16(b, 16 + 3 * 3);
    b.push_back(0);
    b.push_back(std::uint8_t(20));              // origin to top of capital
    b.push_back(0);                             // origin to baseline
    b.push_back(std::uint8_t(std::int8_t(-5))); // origin to bottom of descender
    b.insert(b.end(), 5, 0);
    Put16(b, 0);
    Put16(b, 8);
    Put16(b, 8);
    b.push_back(12);
    b.push_back(0);
    b.push_back(6);
    Stroke(b, soMove, 0, 0);
    Stroke(b, soDraw, 5, 20);
    Stroke(b, soDraw, 10, 0);
    Stroke(b, soEnd, 0, 0);
    Stroke(b, soDraw, 3, -4);
    Stroke(b, soEnd, 0, 0);
    return b;
}
} // namespace

TEST(ChrFont, DecodesStrokeBytes)
{
    EXPECT_EQ(DecodeStroke(0x7F, 0xFF), (TStroke{-1, -1, soScan}));
    EXPECT_EQ(DecodeStroke(0x85, 0x03), (TStroke{5, 3, soMove}));
    EXPECT_EQ(DecodeStroke(0xC0, 0xBF), (TStroke{-64, 63, soDraw}));
    EXPECT_EQ(DecodeStroke(0x00, 0x00), (TStroke{0, 0, soEnd}));
}

TEST(ChrFont, ReadsAWholeFont)
{
    const std::vector<std::uint8_t> data = TinyFont();
    const TChrFontInfo f = LoadChrFont(data.data(), data.size());
    EXPECT_TRUE(f.Loaded);
    EXPECT_EQ(f.Description, "BGI Stroked Font V1.1 - test");
    EXPECT_EQ(f.FontName, "TEST");
    EXPECT_EQ(f.HeaderSize, 0x80);
    EXPECT_EQ(f.Version, "1.2");
    EXPECT_EQ(f.CharCount, 3);
    EXPECT_EQ(f.FirstChar, 'A');
    EXPECT_EQ(f.OriginToTop, 20);
    EXPECT_EQ(f.OriginToDescender, -5);
    EXPECT_EQ(f.Widths['A'], 12);
    EXPECT_EQ(f.MaxWidth, 12);
    EXPECT_EQ(f.MinWidth, 0);
    EXPECT_DOUBLE_EQ(f.AverageWidth, 6);
    EXPECT_EQ(f.Chars['A'], (TStrokeArray{{0, 0, soMove}, {5, 20, soDraw}, {10, 0, soDraw}, {0, 0, soEnd}}));
    EXPECT_TRUE(f.Chars['B'].empty());
    EXPECT_EQ(f.Chars['C'], (TStrokeArray{{3, -4, soDraw}, {0, 0, soEnd}}));
}

TEST(ChrFont, EveryTruncatedFileIsRefused)
{
    const std::vector<std::uint8_t> data = TinyFont();
    for (std::size_t n = 0; n < data.size(); ++n) {
        const std::vector<std::uint8_t> prefix(data.begin(), data.begin() + std::ptrdiff_t(n));
        EXPECT_THROW(LoadChrFont(prefix.data(), prefix.size()), EChrFontError) << n << " bytes";
    }
}

TEST(ChrFont, DamagedHeadersAreRefused)
{
    const struct {
        const char *Name;
        std::size_t At;
        std::uint8_t Value;
    } cases[] = {
        {"signature", 1, 'X'},
        {"font header sign", 128, '-'},
        {"characters past code 255", 132, 254}, // first character 254, three characters
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<std::uint8_t> data = TinyFont();
        data[c.At] = c.Value;
        EXPECT_THROW(LoadChrFont(data.data(), data.size()), EChrFontError);
    }
    // A description that never ends runs into the end of the data.
    std::vector<std::uint8_t> noEnd = {'P', 'K', 0x08, 0x08, 'a', 'b', 'c'};
    EXPECT_THROW(LoadChrFont(noEnd.data(), noEnd.size()), EChrFontError);
    EXPECT_THROW(LoadChrFontFile("/nonexistent/font.chr"), EChrFontError);
}

TEST(StrokeFont, DrawsPenStrokesIntoALineSet)
{
    TGLLines lines;
    EXPECT_THROW(lines.FStrokeFont->SelectFont(8), std::runtime_error);
    try {
        lines.FStrokeFont->SelectFont(-1);
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "Invalid Font Index");
    }
    const std::vector<std::uint8_t> data = TinyFont();
    lines.FStrokeFont->SetFont(LoadChrFont(data.data(), data.size()));
    EXPECT_EQ(lines.FStrokeFont->Height(), 25);
    const double width = lines.FStrokeFont->DrawText("AC", {1, 0, 0});
    EXPECT_DOUBLE_EQ(width, 18.0 / 25);
    // Two draws of the caret, then one of 'C' (which starts at the pen, after 'A').
    ASSERT_EQ(lines.LineCount(), 3);
    const double k = 1.0 / 25;
    EXPECT_NEAR(lines.FVertices->GetItem(1).X, 1 + 5 * k, 1e-12);
    EXPECT_NEAR(lines.FVertices->GetItem(1).Y, 20 * k, 1e-12);
    EXPECT_NEAR(lines.FVertices->GetItem(5).X, 1 + 15 * k, 1e-12);
    EXPECT_NEAR(lines.FVertices->GetItem(5).Y, -4 * k, 1e-12);
    EXPECT_EQ(lines.GetColor(), TColor(0x00FF00));
}

TEST(StrokeFont, TheEightBuiltInFontsLoad)
{
    TStrokeFont font;
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(StrokeFontNames[i]);
        font.SelectFont(i);
        const TChrFontInfo &f = font.Info();
        ASSERT_TRUE(f.Loaded);
        EXPECT_EQ(f.FirstChar, 32);
        EXPECT_EQ(f.CharCount, 96);
        EXPECT_GT(font.Height(), 15);
        EXPECT_GT(f.Widths['W'], f.Widths['i']);
        int segments = 0;
        font.OnSegment = [&](const T3DVector &, const T3DVector &B, TColor) {
            ++segments;
            EXPECT_LE(B.Y, 1.0); // no capital rises above the font's height
        };
        EXPECT_NEAR(font.DrawText("Hi", {0, 0, 0}), font.TextWidth("Hi"), 1e-12);
        EXPECT_GT(segments, 3);
    }
}
