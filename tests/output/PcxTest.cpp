#include "PCXLib.h"
#include "PictureTestKit.h"

using namespace pictest;

namespace {
std::vector<std::uint8_t> Write(const QImage &Image)
{
    TMemoryStream s;
    WritePCX(s, Image);
    return s.Data;
}

QImage Read(const std::vector<std::uint8_t> &Bytes)
{
    TMemoryStream s(Bytes);
    QImage image;
    ReadPCX(s, image);
    return image;
}

int Word(const std::vector<std::uint8_t> &D, std::size_t At)
{
    return D[At] | D[At + 1] << 8;
}
} // namespace

TEST(PcxWriter, HeaderAndRunLengthCode)
{
    // One white row of 100 pixels: per plane 63 + 37 copies of 255.
    QImage white(100, 1, QImage::Format_RGB888);
    white.fill(Qt::white);
    white.setDotsPerMeterX(11811); // 300 dpi
    white.setDotsPerMeterY(3780);  // 96 dpi
    const auto d = Write(white);
    ASSERT_EQ(d.size(), 128u + 3 * 4);
    EXPECT_EQ((std::vector<int>{d[0], d[1], d[2], d[3]}), (std::vector<int>{10, 5, 1, 8}));
    EXPECT_EQ(Word(d, 4), 0);
    EXPECT_EQ(Word(d, 8), 99);
    EXPECT_EQ(Word(d, 10), 0);
    EXPECT_EQ(Word(d, 12), 300);
    EXPECT_EQ(Word(d, 14), 96);
    EXPECT_EQ(d[65], 3);
    EXPECT_EQ(Word(d, 66), 100);
    EXPECT_EQ(Word(d, 68), 1);
    EXPECT_EQ(Word(d, 70), 100);
    EXPECT_EQ(Word(d, 72), 1);
    for (int plane = 0; plane < 3; ++plane)
        EXPECT_EQ(std::vector<int>(d.begin() + 128 + 4 * plane, d.begin() + 132 + 4 * plane),
                  (std::vector<int>{255, 255, 229, 255}));

    // Red plane 10, 20, 10 is three single bytes; a single 200 needs a count.
    QImage three(3, 1, QImage::Format_RGB888);
    three.setPixel(0, 0, qRgb(10, 200, 0));
    three.setPixel(1, 0, qRgb(20, 0, 0));
    three.setPixel(2, 0, qRgb(10, 0, 0));
    const auto t = Write(three);
    // Odd widths are padded to an even count per plane (the pad is 0).
    EXPECT_EQ(Word(t, 66), 4);
    EXPECT_EQ(std::vector<int>(t.begin() + 128, t.end()),
              (std::vector<int>{10, 20, 10, 0, 193, 200, 0xC3, 0, 0xC4, 0}));
}

TEST(PcxWriter, WritesWhatPeersRead)
{
    for (QImage::Format f : {QImage::Format_RGB888, QImage::Format_RGB32, QImage::Format_Indexed8}) {
        for (int w : {1, 2, 37, 130}) {
            SCOPED_TRACE(std::to_string(int(f)) + " width " + std::to_string(w));
            const QImage image = MakePicture(w, 5, f, 40);
            const std::string file = Scratch("w.pcx");
            WriteFile(file, Write(image));
            EXPECT_TRUE(SamePixels(PeerRead(file), image, 0, true));
            EXPECT_TRUE(SamePixels(NetpbmRead("pcxtoppm", file), image, 0, true));
            const QImage back = Read(Write(image));
            EXPECT_EQ(back.format(), QImage::Format_RGB888);
            EXPECT_TRUE(SamePixels(back, image, 0, true));
        }
    }
}

TEST(PcxReader, ReadsWhatPeersWrite)
{
    // netpbm is the reference: ImageMagick shows 1-bit files with the header palette
    // ignored (white as black), where netpbm and we take colours 0 and 1 from it.
    for (const char *f : {"pcx-rgb24.pcx", "pcx-palette8.pcx", "pcx-bilevel.pcx", "pcx-packed2.pcx",
                          "pcx-planes3.pcx", "pcx-planes4.pcx"}) {
        SCOPED_TRACE(f);
        EXPECT_TRUE(SamePixels(Read(FileStream(Sample(f)).Data), NetpbmRead("pcxtoppm", Sample(f))));
    }
}

TEST(PcxReader, PaletteMarkerAndResolution)
{
    auto d = FileStream(Sample("pcx-palette8.pcx")).Data;
    ASSERT_EQ(d[d.size() - 769], 12);
    const QImage coloured = Read(d);
    // A version 5 file without its palette was cut short; an older version without
    // one is read in greys.
    d.resize(d.size() - 769);
    ASSERT_EQ(d[1], 5);
    try {
        Read(d);
        ADD_FAILURE() << "read without its palette";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "Unexpected end of PCX file");
    }
    d[1] = 3;
    const QImage grey = Read(d);
    bool someColour = false;
    for (int y = 0; y < grey.height(); ++y)
        for (int x = 0; x < grey.width(); ++x) {
            const QRgb g = grey.pixel(x, y);
            EXPECT_TRUE(qRed(g) == qGreen(g) && qGreen(g) == qBlue(g));
            someColour |= qRed(coloured.pixel(x, y)) != qBlue(coloured.pixel(x, y));
        }
    EXPECT_TRUE(someColour);

    // 300 dpi and 72 dpi in the header become dots per metre in the picture.
    d[12] = 300 & 255;
    d[13] = 300 >> 8;
    d[14] = 72;
    d[15] = 0;
    const QImage r = Read(d);
    EXPECT_EQ(r.dotsPerMeterX(), 11811);
    EXPECT_EQ(r.dotsPerMeterY(), 2835);
}

TEST(PcxReader, ThreePlanesOfOneBit)
{
    // Two rows, bytes per line 2: row r's plane k starts at (3r + k) x 2.
    std::vector<std::uint8_t> d(128, 0);
    d[0] = 10, d[1] = 5, d[2] = 1, d[3] = 1, d[8] = 15, d[10] = 1, d[65] = 3, d[66] = 2;
    for (int i = 0; i < 8; ++i) { // palette colour i = (i, 2i, 3i) x 10
        d[16 + 3 * i] = std::uint8_t(10 * i);
        d[17 + 3 * i] = std::uint8_t(20 * i);
        d[18 + 3 * i] = std::uint8_t(30 * i);
    }
    // Row 0: plane 0 all set, plane 1 first pixel, plane 2 none; row 1: plane 2 pixel 15.
    const std::uint8_t body[] = {0xC1, 0xFF, 0xC1, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0x01};
    d.insert(d.end(), body, body + sizeof body);
    const QImage image = Read(d);
    ASSERT_EQ(image.size(), QSize(16, 2));
    EXPECT_EQ(image.pixel(0, 0), qRgb(30, 60, 90));   // colour 3
    EXPECT_EQ(image.pixel(1, 0), qRgb(10, 20, 30));   // colour 1
    EXPECT_EQ(image.pixel(15, 1), qRgb(40, 80, 120)); // colour 4
    EXPECT_EQ(image.pixel(0, 1), qRgb(0, 0, 0));
}

TEST(PcxReader, BadHeadersAndShortFiles)
{
    std::vector<std::uint8_t> inverted(128, 0);
    inverted[0] = 10, inverted[3] = 8, inverted[65] = 1;
    inverted[8] = 5;
    inverted[4] = 9; // Xmin 9 > Xmax 5
    std::vector<std::uint8_t> huge(128, 0);
    huge[8] = huge[9] = huge[10] = huge[11] = 0xFF;
    huge[0] = 10, huge[3] = 8, huge[65] = 3, huge[66] = 0, huge[67] = 1;
    std::vector<std::uint8_t> wideRows(128, 0);
    wideRows[0] = 10, wideRows[3] = 8, wideRows[65] = 200, wideRows[66] = 0xFF, wideRows[67] = 0xFF; // 1 x 1
    std::vector<std::uint8_t> shortRows(128, 0);
    shortRows[0] = 10, shortRows[3] = 8, shortRows[65] = 1, shortRows[8] = 99, shortRows[66] = 50; // 100 wide
    std::vector<std::uint8_t> notPcx(128, 0);
    notPcx[3] = 8, notPcx[65] = 1, notPcx[66] = 1;
    struct TCase {
        const char *Name;
        std::vector<std::uint8_t> File;
        std::string Message;
    } cases[] = {
        {"inverted window", inverted, "Invalid PCX File"},
        {"absurd size", huge, "Picture too large: 65536 x 65536"},
        {"200 planes", wideRows, "Unsupported PCX Format: 200 planes of 8 bits"},
        {"rows shorter than the width", shortRows, "Invalid PCX File"},
        {"no PCX mark", notPcx, "Invalid PCX File"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        try {
            Read(c.File);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error &e) {
            EXPECT_EQ(e.what(), c.Message);
        }
    }
    for (const char *f : {"pcx-rgb24.pcx", "pcx-palette8.pcx", "pcx-planes4.pcx", "pcx-packed2.pcx"})
        ReadEveryPrefix(FileStream(Sample(f)).Data, [](TMemoryStream &s) {
            QImage image;
            ReadPCX(s, image);
            return image;
        });
}
