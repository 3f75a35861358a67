/*
 * Checks the TIFF writer, the PackBits coder and the TIFF reader against libtiff, ImageMagick and
 * files built by hand. Write and Read wrap WriteTIFF and ReadTIFF around a memory stream, while
 * GreyTags and HandTiff together build small grey files whose tags a test can alter before reading
 * them. The writer tests go from exact bytes to what the peers make of the file; the reader tests
 * go from peer samples to odd, broken and truncated files. The last test sends GeoTIFF data
 * through both directions.
 */
#include "PackBits.h"
#include "PictureIO.h"
#include "PictureTestKit.h"
#include "TifWrite.h"
#include "tifread.h"

#include <cstring>

using namespace pictest;

namespace {
std::uint32_t Long(const std::vector<std::uint8_t> &D, std::size_t At)
{
    // Low byte first, so this suits "II" files only. The top byte is made unsigned before the
    // shift, because a value of 128 or more shifted by 24 does not fit a signed int.
    return std::uint32_t(D[At] | D[At + 1] << 8 | D[At + 2] << 16 | std::uint32_t(D[At + 3]) << 24);
}
std::uint16_t Word(const std::vector<std::uint8_t> &D, std::size_t At)
{
    return std::uint16_t(D[At] | D[At + 1] << 8);
}

// A little TIFF made by hand: a header, the pixel bytes at offset 8, then one
// directory. A StripOffsets value of PixelsAt points at the pixel bytes.
constexpr std::uint32_t PixelsAt = 8;
// One directory entry. Value holds the data itself when it fits four bytes, else the offset of the
// data in the file.
struct TTag {
    std::uint16_t Tag, Type;
    std::uint32_t Count, Value;
};
// Tags are written in the order given, and TIFF wants them ascending. Offsets in them count from
// the start of the file, so the pixel byte at index n is at PixelsAt + n.
std::vector<std::uint8_t> HandTiff(bool Big, const std::vector<TTag> &Tags,
                                   const std::vector<std::uint8_t> &Pixels)
{
    TMemoryStream s;
    s.BigEndian = Big;
    WriteChars(s, Big ? "MM" : "II");
    WriteWord(s, 42);
    // The directory starts after the pixels, rounded up to an even offset: 3 pixel bytes put it at
    // 8 + 3 + 1 = 12.
    WriteLong(s, std::uint32_t(8 + Pixels.size() + Pixels.size() % 2));
    s.Write(Pixels.data(), Pixels.size());
    if (Pixels.size() % 2)
        WriteByte(s, 0);
    WriteWord(s, std::uint16_t(Tags.size()));
    for (const TTag &t : Tags)
        WriteIFDEntry(s, t.Tag, t.Type, t.Count, t.Value);
    // No further directory follows.
    WriteLong(s, 0);
    return s.Data;
}

// A grey picture of Width x Height bytes, uncompressed, with the given extra tags.
std::vector<TTag> GreyTags(std::uint32_t Width, std::uint32_t Height, std::vector<TTag> Extra = {})
{
    // One strip holds all rows, since RowsPerStrip (278) is Height. Compression (259) and
    // StripByteCounts (279) are left out, so the reader has to manage without them.
    std::vector<TTag> t = {{256, 3, 1, Width},    {257, 3, 1, Height}, {258, 3, 1, 8},     {262, 3, 1, 1},
                           {273, 4, 1, PixelsAt}, {277, 3, 1, 1},      {278, 4, 1, Height}};
    t.insert(t.end(), Extra.begin(), Extra.end());
    // Keeps the directory ascending wherever the extra tags belong. Without extras, the strip
    // offset (273) ends up at index 4, which HandMadeFiles relies on.
    std::sort(t.begin(), t.end(), [](const TTag &a, const TTag &b) { return a.Tag < b.Tag; });
    return t;
}

QImage Read(const std::vector<std::uint8_t> &Bytes, TTIFFInfo *Info = nullptr)
{
    TMemoryStream s(Bytes);
    QImage image;
    ReadTIFF(s, image, Info);
    return image;
}

std::vector<std::uint8_t> Write(const QImage &Image, bool Compress)
{
    TMemoryStream s;
    WriteTIFF(s, Image, false, Compress);
    return s.Data;
}

// Returns the message of the exception, or a fixed text when the file reads well, so a missing
// error shows up as a plain mismatch in the caller's comparison.
std::string ReadError(const std::vector<std::uint8_t> &Bytes)
{
    try {
        Read(Bytes);
    } catch (const std::exception &e) {
        return e.what();
    }
    return "(no error)";
}
} // namespace

TEST(TiffWriter, ThreeByTwoUncompressedLayout)
{
    QImage image(3, 2, QImage::Format_RGB888);
    for (int i = 0; i < 6; ++i)
        image.setPixel(i % 3, i / 3, qRgb(10 * i, 10 * i + 1, 10 * i + 2));
    const auto d = Write(image, false);

    EXPECT_EQ(std::string(d.begin(), d.begin() + 2), "II");
    EXPECT_EQ(Word(d, 2), 42);
    // Two pairs of numerator and denominator, 100/1 each, directly after the 8-byte header.
    EXPECT_EQ(Long(d, 8), 100u);
    EXPECT_EQ(Long(d, 12), 1u);
    EXPECT_EQ(Long(d, 16), 100u);
    EXPECT_EQ(Long(d, 20), 1u);
    EXPECT_EQ(Long(d, 24), 0u);
    // The software name with its closing zero, then a pad byte to the word boundary.
    EXPECT_EQ(std::string(d.begin() + 28, d.begin() + 38), std::string("Tarnwick\0\0", 10));
    // The rows follow each other without the padding QImage keeps: 9 bytes a row in the file, 12
    // in memory. The 18 bytes from 38 on end at 56, where the directory begins.
    for (int i = 0; i < 6; ++i) // red, green, blue from the top row
        EXPECT_EQ((std::vector<int>{d[38 + 3 * i], d[39 + 3 * i], d[40 + 3 * i]}),
                  (std::vector<int>{10 * i, 10 * i + 1, 10 * i + 2}));
    const std::uint32_t dir = Long(d, 4);
    EXPECT_EQ(dir, 56u);
    // The loop below reads 16 entries, so another count has to stop the test here.
    ASSERT_EQ(Word(d, dir), 16);
    std::vector<int> tags;
    for (int e = 0; e < 16; ++e) {
        // An entry takes 12 bytes after the two-byte count: tag at 0, type at 2, count at 4, value
        // at 8.
        const std::size_t at = dir + 2 + 12 * e;
        tags.push_back(Word(d, at));
        if (Word(d, at) == 279) {
            // 3 * 2 pixels of 3 bytes.
            EXPECT_EQ(Long(d, at + 8), 18u);
        }
        if (Word(d, at) == 305) { // ASCII, nine bytes with the zero, at 28
            EXPECT_EQ(Word(d, at + 2), 2);
            EXPECT_EQ(Long(d, at + 4), 9u);
            EXPECT_EQ(Long(d, at + 8), 28u);
        }
    }
    EXPECT_EQ(tags, (std::vector<int>{254, 256, 257, 258, 259, 262, 273, 277, 278, 279, 282, 283, 284, 296,
                                      305, 338}));
    EXPECT_EQ(Long(d, dir + 2 + 12 * 16), 0u);
    // Nothing may follow the directory: 56 + 2 + 192 + 4 is 254 bytes.
    EXPECT_EQ(d.size(), dir + 2 + 12 * 16 + 4);
    EXPECT_TRUE(SamePixels(Read(d), image));
}

TEST(TiffWriter, PackBitsCodes)
{
    const auto same = [](int n, std::uint8_t v) { return std::vector<std::uint8_t>(std::size_t(n), v); };
    std::vector<std::uint8_t> distinct130;
    for (int i = 0; i < 130; ++i)
        distinct130.push_back(std::uint8_t(i));
    // The first literal block has code 126, one less than its 127 bytes; the remaining three bytes
    // follow with code 2. That makes 132 bytes, already even, so no filler is added.
    std::vector<std::uint8_t> literal127 = {126};
    literal127.insert(literal127.end(), distinct130.begin(), distinct130.begin() + 127);
    literal127.insert(literal127.end(), {2, 127, 128, 129});
    // A run of n equal bytes is coded as 257 - n and the byte: 100 gives 157, and 200 splits into
    // 128 (code 129) and 72 (code 185). A literal block of n bytes is coded as n - 1. The code 128
    // does nothing in PackBits and serves as the filler that makes the length even.
    struct TCase {
        const char *Name;
        std::vector<std::uint8_t> Row, Code;
    } cases[] = {
        {"100 equal bytes", same(100, 7), {157, 7}},
        {"3 different bytes", {1, 2, 3}, {2, 1, 2, 3}},
        {"odd code gets the filler", {1, 2, 5, 5, 5}, {1, 1, 2, 254, 5, 128}},
        {"two equal bytes stay literal", {4, 4}, {1, 4, 4, 128}},
        {"runs longer than 128 split", same(200, 9), {129, 9, 185, 9}},
        {"literals split at 127", distinct130, literal127},
        {"empty row", {}, {}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<std::uint8_t> code;
        PackBitsEncode(c.Row.data(), c.Row.size(), code);
        EXPECT_EQ(code, c.Code);
        EXPECT_EQ(code.size() % 2, 0u);
        TMemoryStream s(code);
        // The decoder is told how many bytes to produce, so the filler must not turn up as data.
        // For the empty row it has to succeed with nothing to read.
        std::vector<std::uint8_t> back(c.Row.size());
        EXPECT_TRUE(PackBitsDecode(s, back.data(), back.size()));
        EXPECT_EQ(back, c.Row);
    }
}

TEST(TiffWriter, WritesWhatPeersRead)
{
    // Most widths leave a row that does not end on a four-byte boundary, such as 33 * 3 = 99
    // bytes, or on a whole byte, such as 21 one-bit pixels in 3 bytes.
    struct TCase {
        const char *Name;
        QImage::Format Format;
        int Width, Height, Colours;
    } cases[] = {
        {"8-bit palette", QImage::Format_Indexed8, 37, 11, 200},
        {"8-bit palette, 16 colours", QImage::Format_Indexed8, 8, 3, 16},
        {"1-bit", QImage::Format_Mono, 21, 5, 2},
        {"15-bit", QImage::Format_RGB555, 19, 6, 0},
        {"16-bit", QImage::Format_RGB16, 19, 6, 0},
        {"24-bit", QImage::Format_RGB888, 33, 9, 0},
        {"24-bit one pixel", QImage::Format_RGB888, 1, 1, 0},
    };
    for (const TCase &c : cases)
        for (bool compress : {false, true}) {
            SCOPED_TRACE(std::string(c.Name) + (compress ? ", PackBits" : ", uncompressed"));
            // Going through RGB888 drops the random alpha first, so the conversion to one bit sees
            // opaque colours.
            QImage image = c.Format == QImage::Format_Mono
                               ? MakePicture(c.Width, c.Height, QImage::Format_RGB888)
                                     .convertToFormat(QImage::Format_Mono)
                               : MakePicture(c.Width, c.Height, c.Format, c.Colours);
            const std::string file = Scratch(compress ? "packed.tif" : "plain.tif");
            WriteFile(file, Write(image, compress));
            // libtiff reads the file without a single warning.
            std::string said;
            // The order of the redirections matters: errors go to the captured output first, then
            // the normal listing is thrown away. The braces keep RunPeer's own redirection of
            // errors from overriding this.
            EXPECT_EQ(RunPeer("{ tiffinfo " + ShellQuoted(file) + " 2>&1 >/dev/null; }", &said), 0);
            EXPECT_EQ(said, "");
            EXPECT_TRUE(SamePixels(PeerRead(file), image));
            EXPECT_TRUE(SamePixels(Read(Write(image, compress)), image));
        }
}

TEST(TiffWriter, CompressedAndPlainFilesHoldTheSamePixelsForLibtiff)
{
    for (QImage::Format f : {QImage::Format_Indexed8, QImage::Format_RGB888}) {
        const QImage image = MakePicture(29, 8, f, 64);
        const std::string plain = Scratch("p.tif"), packed = Scratch("c.tif");
        WriteFile(plain, Write(image, false));
        WriteFile(packed, Write(image, true));
        std::string out;
        // tiffcmp returns 0 when it finds no difference; its report goes into the failure message.
        EXPECT_EQ(RunPeer("tiffcmp " + ShellQuoted(plain) + " " + ShellQuoted(packed), &out), 0) << out;
    }
}

TEST(TiffWriter, RefusesOtherPixelFormats)
{
    for (QImage::Format f : {QImage::Format_RGB32, QImage::Format_ARGB32, QImage::Format_Grayscale8}) {
        // WriteTIFF is called directly, with compression on, and a different exception type would
        // escape and fail the test.
        TMemoryStream s;
        try {
            WriteTIFF(s, QImage(4, 4, f), false, true);
            ADD_FAILURE() << "format " << int(f) << " was written";
        } catch (const std::runtime_error &e) {
            EXPECT_STREQ(e.what(), "Invalid Pixel Format");
        }
    }
}

TEST(TiffReader, ReadsWhatPeersWrite)
{
    struct TCase {
        const char *File;
        int Tolerance;
    } cases[] = {
        {"tiff-rgb-lzw.tif", 0},       {"tiff-rgb-packbits-be.tif", 0},  {"tiff-rgb-strips.tif", 0},
        {"tiff-rgb-predictor.tif", 0}, {"tiff-palette4.tif", 0},         {"tiff-palette8.tif", 0},
        {"tiff-grey4.tif", 0},         {"tiff-grey8-miniswhite.tif", 0}, {"tiff-bilevel.tif", 0},
        {"tiff-rgba.tif", 0},          {"tiff-grey16-be.tif", 8}, // kept as 15-bit grey: five bits per
                                                                  // channel
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.File);
        TMemoryStream s = FileStream(Sample(c.File));
        QImage image;
        // Stops the test at a sample that cannot be read, with its name from the trace, before an
        // unfilled picture is compared.
        ASSERT_NO_THROW(ReadTIFF(s, image));
        EXPECT_TRUE(SamePixels(image, PeerRead(Sample(c.File)), c.Tolerance));
    }
    // The big-endian PackBits file is the little-endian LZW one re-coded.
    EXPECT_TRUE(SamePixels(Read(FileStream(Sample("tiff-rgb-packbits-be.tif")).Data),
                           Read(FileStream(Sample("tiff-rgb-lzw.tif")).Data)));
}

TEST(TiffReader, CMYKInks)
{
    // Inks (C, M, Y, K): (0,0,0,0) (255,0,0,0) (0,128,0,64) (10,20,30,240).
    const QImage image = Read(FileStream(Sample("tiff-cmyk.tif")).Data);
    ASSERT_EQ(image.size(), QSize(4, 1));
    EXPECT_EQ(image.pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(1, 0), qRgb(0, 255, 255));
    // Each channel is 255 minus its ink minus black, with a floor of 0: 255 - 128 - 64 is 63 for
    // the green here. In the next pixel, red is 255 - 10 - 240 = 5, while green and blue would be
    // -5 and -15 and become 0.
    EXPECT_EQ(image.pixel(2, 0), qRgb(191, 63, 191));
    EXPECT_EQ(image.pixel(3, 0), qRgb(5, 0, 0));
}

TEST(TiffReader, HandMadeFiles)
{
    // Horizontal differencing: 10, 1, 1, 1 is 10, 11, 12, 13.
    QImage image = Read(HandTiff(false, GreyTags(4, 1, {{317, 3, 1, 2}}), {10, 1, 1, 1}));
    EXPECT_EQ(std::vector<int>(image.constBits(), image.constBits() + 4), (std::vector<int>{10, 11, 12, 13}));

    // A big-endian file with SHORT values reads the same as its little-endian twin.
    const std::vector<std::uint8_t> pixels = {0, 50, 100, 150, 200, 250};
    const QImage little = Read(HandTiff(false, GreyTags(3, 2), pixels));
    const QImage big = Read(HandTiff(true, GreyTags(3, 2), pixels));
    EXPECT_EQ(little.pixel(1, 1), qRgb(200, 200, 200));
    EXPECT_TRUE(SamePixels(big, little));

    // Min-is-white 8-bit grey: 0 is white.
    auto t = GreyTags(2, 1);
    // Tag 262 tells how grey is meant; 0 reverses the scale that GreyTags sets with 1.
    for (TTag &e : t)
        if (e.Tag == 262)
            e.Value = 0;
    image = Read(HandTiff(false, t, {0, 255}));
    EXPECT_EQ(image.pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(1, 0), qRgb(0, 0, 0));

    // Several strips with SHORT offsets.
    t = GreyTags(2, 2);
    for (TTag &e : t) {
        if (e.Tag == 273)
            e = {273, 3, 2, PixelsAt | (PixelsAt + 2) << 16};
        if (e.Tag == 278)
            e.Value = 1;
    }
    image = Read(HandTiff(false, t, {1, 2, 3, 4}));
    EXPECT_EQ(image.pixel(1, 1), qRgb(4, 4, 4));

    // RowsPerStrip 0 with an absurd strip count: all rows come from the first strip.
    t = GreyTags(2, 2);
    for (TTag &e : t) {
        if (e.Tag == 273)
            e = {273, 4, 0xFFFFFFFF, PixelsAt};
        if (e.Tag == 278)
            e.Value = 0;
    }
    EXPECT_EQ(ReadError(HandTiff(false, t, {1, 2, 3, 4})), "Unexpected end of TIFF file"); // no such offsets
    // Replaces the strip offset entry, at index 4 of the sorted tags, with a normal single one.
    // RowsPerStrip stays 0 and must still yield both rows.
    t[4] = {273, 4, 1, PixelsAt};
    EXPECT_EQ(Read(HandTiff(false, t, {1, 2, 3, 4})).pixel(1, 1), qRgb(4, 4, 4));

    // Files of older versions of ours: a Software value without its closing zero.
    const std::vector<std::uint8_t> named = {0, 255, 'T', 'a', 'r', 'n', 'w', 'i', 'c', 'k'};
    // The text follows the two pixels, so its offset is PixelsAt + 2. The count of 8 covers the
    // letters alone, and the reader must accept that and still deliver the pixels.
    image = Read(HandTiff(false, GreyTags(2, 1, {{305, 2, 8, PixelsAt + 2}}), named));
    EXPECT_EQ(image.pixel(1, 0), qRgb(255, 255, 255));

    // A first directory offset of 0: no image, the bitmap keeps its picture.
    QImage kept(5, 5, QImage::Format_RGB888);
    kept.fill(Qt::red);
    TMemoryStream s(std::vector<std::uint8_t>{'I', 'I', 42, 0, 0, 0, 0, 0});
    ReadTIFF(s, kept);
    EXPECT_EQ(kept.size(), QSize(5, 5));
    EXPECT_EQ(kept.pixel(0, 0), qRgb(255, 0, 0));
}

TEST(TiffReader, BadFilesGiveTheirMessages)
{
    // Makes a 2 x 2 grey file with one tag changed. Compression (259) is not among the tags of
    // GreyTags, so it has to be added first; the others are overwritten in place.
    auto with = [](std::uint16_t Tag, std::uint32_t Value) {
        auto t = GreyTags(2, 2, Tag == 259 ? std::vector<TTag>{{259, 3, 1, Value}} : std::vector<TTag>{});
        for (TTag &e : t)
            if (e.Tag == Tag)
                e.Value = Value;
        return HandTiff(false, t, {1, 2, 3, 4});
    };
    // Setting the width to 2 changes nothing, which gives a valid file to spoil in the header
    // below.
    std::vector<std::uint8_t> badMagic = with(256, 2), badOrder = with(256, 2);
    badMagic[2] = 43;
    badOrder[0] = badOrder[1] = 'X';
    // An LZW strip whose first code (300) is not in the table yet.
    auto lzw = with(259, 5);
    // LZW codes in TIFF start at nine bits, highest bit first: the upper eight bits of 300 make
    // the byte 150, and its lowest bit becomes the top bit of the next byte. The message expects
    // 258, the first free code after the two reserved ones, and 10, the offset just past these two
    // bytes.
    lzw[8] = 300 >> 1;
    lzw[9] = (300 & 1) << 7;
    struct TCase {
        const char *Name;
        std::vector<std::uint8_t> File;
        std::string Message;
    } cases[] = {
        {"magic 43", badMagic, "Invalid TIF File"},
        {"no order mark", badOrder, "Invalid TIF File"},
        {"empty file", {}, "Invalid TIF File"},
        {"compression 7", with(259, 7), "Unsupported Compression = 7"},
        {"12 bits per pixel", with(258, 12), "Unsupported Bits/Pixel: 12"},
        {"256 samples of 256 bits",
         [&] {
             auto t = GreyTags(2, 2);
             for (TTag &e : t)
                 if (e.Tag == 258 || e.Tag == 277)
                     e.Value = 256;
             return HandTiff(false, t, {1, 2, 3, 4});
         }(),
         "Unsupported Bits/Pixel: 65536"},
        {"width 0", with(256, 0), "Width or Height is Zero"},
        {"height 0", with(257, 0), "Width or Height is Zero"},
        {"absurd size", HandTiff(false, GreyTags(65535, 65535), {1}), "Picture too large: 65535 x 65535"},
        {"LZW code ahead of the table", lzw, "Invalid LZW Code: 300>258 @:10"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(ReadError(c.File), c.Message);
    }
}

TEST(TiffReader, SurvivesEveryPrefix)
{
    std::vector<std::vector<std::uint8_t>> files;
    for (const char *f : {"tiff-rgb-lzw.tif", "tiff-rgb-packbits-be.tif", "tiff-rgb-strips.tif",
                          "tiff-palette4.tif", "tiff-bilevel.tif", "tiff-grey16-be.tif"})
        files.push_back(FileStream(Sample(f)).Data);
    // A packed palette file from our own writer joins the peer samples, so its layout is cut at
    // each length too.
    files.push_back(Write(MakePicture(9, 4, QImage::Format_Indexed8, 30), true));
    for (const auto &f : files)
        ReadEveryPrefix(f, [](TMemoryStream &s) {
            // A new picture for each call: ReadTIFF leaves the bitmap alone when a file has no
            // image, so a reused one could pass off an earlier result as this one.
            QImage image;
            ReadTIFF(s, image);
            return image;
        });
}

TEST(TiffGeo, DataTravelsThroughWriterAndReader)
{
    TGeoTiffData geo;
    // In a GeoTIFF key the second number says where the value is: 0 means in the key itself, 34737
    // means in the text parameters. The second key thus takes 5 characters from position 0,
    // "WGS84"; the bar ends the string.
    geo.Keys = {{1024, 0, 1, 2}, {3072, 34737, 5, 0}};
    geo.PixelScale = {0.5, 0.25, 0};
    geo.TiePoints = {{0, 0, 0, 100.5, 200.25, 0}};
    geo.DoubleParams = {6378137.0};
    geo.AsciiParams = "WGS84|";
    const QImage image = MakePicture(5, 3, QImage::Format_RGB888);
    TMemoryStream s;
    WriteTIFF(s, image, true, true, &geo);
    const std::string file = Scratch("geo.tif");
    WriteFile(file, s.Data);
    EXPECT_EQ(RunPeer("tiffinfo " + ShellQuoted(file) + " >/dev/null"), 0);

    // Writing left the stream at its end, so it must go back before the same stream is read.
    s.Seek(0);
    QImage back;
    TGeoTiffData got;
    TTIFFInfo info;
    ReadTIFF(s, back, &info, &got);
    EXPECT_TRUE(SamePixels(back, image));
    // The 16 tags of the plain file in ThreeByTwoUncompressedLayout, plus one for each of the five
    // geo fields filled above.
    EXPECT_EQ(info.Tags.size(), 21u);
    // The checks below index the second key, so a wrong count stops the test first.
    ASSERT_EQ(got.Keys.size(), 2u);
    EXPECT_EQ(got.Keys[1].KeyID, 3072);
    EXPECT_EQ(got.Keys[1].TIFFTagLocation, 34737);
    EXPECT_EQ(got.PixelScale, geo.PixelScale);
    EXPECT_EQ(got.TiePoints, geo.TiePoints);
    EXPECT_EQ(got.DoubleParams, geo.DoubleParams);
    EXPECT_EQ(got.AsciiParams, geo.AsciiParams);
}
