/*
 * Checks the TGA writer and reader against ImageMagick and against files built byte by byte. Write
 * and Read wrap TTGAImage, so the tests deal in byte vectors and pictures, and Tga puts a header
 * before given map and pixel bytes. Written files go through both the peer and Read, so an error
 * shared by writer and reader still shows. The hand-made files pin down packets, maps and row
 * order, and the last test covers error texts and truncated input.
 */
#include "PictureTestKit.h"
#include "TGAImage.h"

using namespace pictest;

namespace {
std::vector<std::uint8_t> Write(const QImage &Image)
{
    TTGAImage tga;
    tga.Bitmap = Image;
    TMemoryStream s;
    tga.SaveToStream(s);
    return s.Data;
}

QImage Read(const std::vector<std::uint8_t> &Bytes)
{
    TMemoryStream s(Bytes);
    TTGAImage tga;
    tga.LoadFromStream(s);
    return tga.Bitmap;
}

// An 18-byte header followed by Rest.
std::vector<std::uint8_t> Tga(std::uint8_t Type, int Width, int Height, std::uint8_t Depth,
                              std::uint8_t Descriptor, const std::vector<std::uint8_t> &Rest,
                              std::uint8_t MapType = 0, int MapLength = 0, std::uint8_t MapBits = 0)
{
    // Two-byte numbers are stored low byte first: width at 12, height at 14. The first byte, the
    // length of the identification text, is 0, so Rest follows the header directly; for a mapped
    // picture it must hold the colour map first and the pixels after it.
    const std::uint8_t head[18] = {0,
                                   MapType,
                                   Type,
                                   0,
                                   0,
                                   std::uint8_t(MapLength),
                                   std::uint8_t(MapLength >> 8),
                                   MapBits,
                                   0,
                                   0,
                                   0,
                                   0,
                                   std::uint8_t(Width),
                                   std::uint8_t(Width >> 8),
                                   std::uint8_t(Height),
                                   std::uint8_t(Height >> 8),
                                   Depth,
                                   Descriptor};
    std::vector<std::uint8_t> d(head, head + 18);
    d.resize(18 + Rest.size());
    std::copy(Rest.begin(), Rest.end(), d.begin() + 18);
    return d;
}
} // namespace

TEST(TgaWriter, WritesWhatPeersRead)
{
    for (QImage::Format f : {QImage::Format_RGB888, QImage::Format_RGB32, QImage::Format_ARGB32}) {
        SCOPED_TRACE(int(f));
        const QImage image = MakePicture(23, 7, f);
        const auto d = Write(image);
        EXPECT_EQ(d[2], 2);
        EXPECT_EQ(d[16], f == QImage::Format_RGB888 ? 24 : 32);
        EXPECT_EQ(d[17], f == QImage::Format_ARGB32 ? 8 : 0); // bottom-up, alpha bits
        // Nothing may follow the pixels and rows are not padded: 18 + 23 * 7 * 3 is 501 bytes for
        // 24 bits, and 18 + 23 * 7 * 4 is 662 for 32.
        EXPECT_EQ(d.size(), 18u + 23 * 7 * d[16] / 8);
        const std::string file = Scratch("w.tga");
        WriteFile(file, d);
        EXPECT_TRUE(SamePixels(PeerRead(file), image));
        EXPECT_TRUE(SamePixels(Read(d), image));
    }
}

TEST(TgaWriter, RefusesOtherFormats)
{
    for (QImage::Format f : {QImage::Format_Indexed8, QImage::Format_RGB555, QImage::Format_Grayscale8}) {
        try {
            Write(QImage(2, 2, f));
            ADD_FAILURE() << "format " << int(f) << " was written";
        } catch (const ETGAException &e) {
            EXPECT_STREQ(e.what(), "Unsupported Bitmap format");
        }
    }
}

TEST(TgaReader, ReadsWhatPeersWrite)
{
    for (const char *f : {"tga-rgb24.tga", "tga-rgb24-rle.tga", "tga-rgb24-topdown.tga", "tga-mapped.tga",
                          "tga-mapped-rle.tga", "tga-grey.tga", "tga-grey-rle.tga", "tga-rgba32.tga"}) {
        SCOPED_TRACE(f);
        // Alpha is compared only where the file has one (the 32-bit sample): the PNG
        // ImageMagick makes of a colour-mapped one may carry an alpha of 0.
        const bool alpha = std::string(f) == "tga-rgba32.tga";
        EXPECT_TRUE(SamePixels(Read(FileStream(Sample(f)).Data), PeerRead(Sample(f)), 0, !alpha));
    }
}

TEST(TgaReader, HandMadeFiles)
{
    // A 16-bit colour map entry 0x7FFF is (248, 248, 248).
    QImage image = Read(Tga(1, 1, 1, 8, 0, {0xFF, 0x7F, 0}, 1, 1, 16));
    EXPECT_EQ(image.pixel(0, 0), qRgb(248, 248, 248));

    // Run-length true colour: a run of 3 crosses the end of the 2-pixel top row
    // (stored first, top-down) and continues on the next.
    image = Read(Tga(10, 2, 2, 24, 0x20, {0x82, 1, 2, 3, 0x00, 9, 8, 7}));
    EXPECT_EQ(image.pixel(1, 0), qRgb(3, 2, 1));
    EXPECT_EQ(image.pixel(0, 1), qRgb(3, 2, 1));
    EXPECT_EQ(image.pixel(1, 1), qRgb(7, 8, 9));

    // Run-length grey whose run crosses a row end: carried on, never past the picture.
    image = Read(Tga(11, 2, 2, 8, 0x20, {0x82, 50, 0x85, 60}));
    EXPECT_EQ(image.pixel(0, 1), qRgb(50, 50, 50));
    EXPECT_EQ(image.pixel(1, 1), qRgb(60, 60, 60));

    // Colour-mapped with the map starting at colour number 2 and 16-bit indexes.
    image = Read([] {
        auto d = Tga(1, 2, 1, 16, 0, {255, 0, 0, 0, 255, 0, /* pixels */ 2, 0, 3, 0}, 1, 2, 24);
        d[3] = 2; // first colour number
        return d;
    }());
    EXPECT_EQ(image.pixel(0, 0), qRgb(0, 0, 255));
    EXPECT_EQ(image.pixel(1, 0), qRgb(0, 255, 0));

    // 15-bit true colour comes out as a 15-bit picture; bottom-up by default.
    image = Read(Tga(2, 1, 2, 16, 0, {0x00, 0x7C, 0x1F, 0x00}));
    EXPECT_EQ(image.format(), QImage::Format_RGB555);
    EXPECT_EQ(image.pixel(0, 1), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(0, 0), qRgb(0, 0, 255));

    // Type 0: no image.
    EXPECT_TRUE(Read(Tga(0, 5, 5, 0, 0, {})).isNull());
}

TEST(TgaReader, BadFilesGiveTheirMessages)
{
    // The truncated cases each break off in a different part: 5 of 18 header bytes, 3 of 12 pixel
    // bytes, 2 of 12 map bytes, and a run that fills 4 of 16 pixels.
    struct TCase {
        const char *Name;
        std::vector<std::uint8_t> File;
        std::string Message;
    } cases[] = {
        {"pixel size 12", Tga(2, 1, 1, 12, 0, {0, 0}), "Unsupported TGA Pixel Size: 12"},
        {"image type 5", Tga(5, 1, 1, 24, 0, {0, 0, 0}), "Unsupported TGA ImageType 5"},
        {"short header", {0, 0, 2, 0, 0}, "Unexpected end of TGA file"},
        {"pixels missing", Tga(2, 2, 2, 24, 0x20, {1, 2, 3}), "Unexpected end of TGA file"},
        {"colour map missing", Tga(1, 1, 1, 8, 0, {1, 2}, 1, 4, 24), "Unexpected end of TGA file"},
        {"run-length data ending early", Tga(10, 4, 4, 24, 0, {0x83, 1, 2, 3}), "Unexpected end of TGA file"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        try {
            Read(c.File);
            ADD_FAILURE() << "no error";
        } catch (const ETGAException &e) {
            EXPECT_EQ(e.what(), c.Message);
        }
    }

    // Three run-length files and an uncompressed one with alpha; a cut may fall inside a packet,
    // the map or the header.
    for (const char *f : {"tga-rgb24-rle.tga", "tga-mapped-rle.tga", "tga-grey-rle.tga", "tga-rgba32.tga"})
        ReadEveryPrefix(FileStream(Sample(f)).Data, [](TMemoryStream &s) {
            TTGAImage tga;
            tga.LoadFromStream(s);
            return tga.Bitmap;
        });
}
