/*
 * Checks the small helpers that X file reading and writing share: decoding the 16-byte header,
 * looking up kind names and block keywords, reporting progress and formatting numbers with six
 * decimals. Most tests run a table of inputs and expected results; the number test also compares
 * many pseudo-random values with printf.
 */
#include "XFileTestKit.h"

#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <random>

namespace {
using xtest::Stream;

TEST(XFileHeader, DecodesKindWidthAndVersion)
{
    // Ok tells whether the header is accepted, not whether its kind is known: "TXT" in capitals is
    // accepted as xkUnknown, while "XOF" is refused. For refused headers the loop checks the
    // position and leaves Kind and Float64 alone.
    struct Case {
        const char *Header;
        bool Ok;
        TXFileKind Kind;
        bool Float64;
    } cases[] = {
        {"xof 0302txt 0032", true, xkText, false},       {"xof 0303bin 0064", true, xkBinary, true},
        {"xof 0302com 0032", true, xkCompressed, false}, {"xof 0302bzip0032", true, xkBZip, false},
        {"xof 0302tzip0064", true, xkTZip, true},        {"xof 0302TXT 0032", true, xkUnknown, false},
        {"XOF 0302txt 0032", false, xkUnknown, false},   {"xof", false, xkUnknown, false},
        {"xof 0302txt 003", false, xkUnknown, false}, // cut short: the width would be guessed
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Header);
        TMemoryStream s = Stream(c.Header);
        TXFileInfo info;
        ASSERT_EQ(ReadXFileHeader(s, info), c.Ok);
        if (!c.Ok) {
            // A refused header leaves the stream at its start, so a caller can read the same bytes
            // in another way.
            EXPECT_EQ(s.Position, 0u);
            continue;
        }
        EXPECT_EQ(info.Kind, c.Kind);
        EXPECT_EQ(info.Float64, c.Float64);
        EXPECT_EQ(info.Version, std::string(c.Header + 4, 4));
        EXPECT_EQ(s.Position, 16u);
    }
    // An unknown float width leaves the flag alone.
    TMemoryStream s = Stream("xof 0302bin 0128");
    TXFileInfo info;
    // Set to true first, so that a reader writing false for the width 0128 would be noticed.
    info.Float64 = true;
    ASSERT_TRUE(ReadXFileHeader(s, info));
    EXPECT_TRUE(info.Float64);
}

TEST(XFileHeader, KindNamesAndBlockKeywords)
{
    EXPECT_EQ(XFileKindName(xkTZip), "TZip");
    EXPECT_EQ(XFileKindName(xkBZip), "BZip");
    EXPECT_EQ(XFileKindName(xkUnknown), "Unknown");
    EXPECT_EQ(XFileKindName(9), "");
    // Keywords match whole words in either case, so a caller must cut off a brace that touches the
    // name before asking.
    EXPECT_EQ(BlockIDFromName("mesh"), xtMesh);
    EXPECT_EQ(BlockIDFromName("MESH"), xtMesh);
    EXPECT_EQ(BlockIDFromName("Meshes"), xtUnknown);
    EXPECT_EQ(BlockIDFromName("template"), xtTemplate);
    EXPECT_EQ(BlockIDFromName("header"), xtHeader);
    EXPECT_EQ(BlockIDFromName("MeshNormals{"), xtUnknown);
}

TEST(XFileProgress, ReportsEveryHundredCallsWithinItsRange)
{
    TMemoryStream s(std::vector<std::uint8_t>(1000, 'x'));
    // Range is the span of the values and offset their start. A tenth of the way through, the
    // second pair gives 50 + 50 / 10 = 55, and at the end 50 + 50 = 100.
    for (const auto &[range, offset, first, last] :
         {std::tuple{100, 0, 10, 100}, std::tuple{50, 50, 55, 100}}) {
        std::vector<int> seen;
        TStreamProgress p;
        p.Setup({[&](int v) { seen.push_back(v); }, range, offset});
        s.Seek(0);
        while (p.NotAtEnd(s))
            ReadByte(s);
        ASSERT_EQ(seen.size(), 10u);
        EXPECT_EQ(seen.front(), first);
        EXPECT_EQ(seen.back(), last);
    }
}

TEST(XFileNumbers, SixDecimalsHalvesAwayFromZeroNoMinusZero)
{
    // 0.0078125 lies exactly between two results: rounding to even would give 0.007812, away from
    // zero gives 0.007813. 1e21 has a whole part too large for a 64-bit integer.
    const std::pair<double, const char *> cases[] = {
        {0, "0.000000"},         {-0.0, "0.000000"},       {-1e-7, "0.000000"},
        {-4e-7, "0.000000"},     {-6e-7, "-0.000001"},     {1, "1.000000"},
        {-2.5, "-2.500000"},     {0.0078125, "0.007813"},  {-0.0078125, "-0.007813"},
        {0.0234375, "0.023438"}, {1.0 / 3, "0.333333"},    {123456789.125, "123456789.125000"},
        {0.9999995, "1.000000"}, {9.9999999, "10.000000"}, {1e21, "1000000000000000000000.000000"},
    };
    for (const auto &[v, text] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(FormatFloat6(v), text);
    }
    // Away from exact halves the text is the correctly rounded one, at every magnitude.
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> mantissa(-1, 1);
    std::uniform_int_distribution<int> exponent(-8, 12);
    char expected[400];
    for (int i = 0; i < 200000; ++i) {
        const double v = mantissa(random) * std::pow(10.0, exponent(random));
        // An exact half is an odd multiple of 1/2000000, and 2000000 is 128 x 15625, so a double
        // can hold one only if it is a multiple of 1/128. Skipping those multiples leaves no ties.
        if (std::fmod(v * 128, 1.0) == 0)
            continue; // an exact half: printf goes to even, the file goes away from zero
        std::snprintf(expected, sizeof expected, "%.6f", v);
        std::string want = expected;
        // printf keeps the sign of tiny negative values as "-0.000000"; the expected text drops
        // it.
        if (want.find_first_not_of("-0.") == std::string::npos)
            want = "0.000000";
        ASSERT_EQ(FormatFloat6(v), want) << v;
    }
    // MulDiv rounds halves away from zero too: 50 x 1 / 4 = 12.5 gives 13, and -12.5 gives -13. A
    // zero divisor gives 0.
    EXPECT_EQ(MulDiv(50, 1, 4), 13);
    EXPECT_EQ(MulDiv(100, 2, 3), 67);
    EXPECT_EQ(MulDiv(-50, 1, 4), -13);
    EXPECT_EQ(MulDiv(1, 1, 0), 0);
}
} // namespace
