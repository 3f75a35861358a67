/*
 * Checks the LBM writer and reader against each other, against netpbm and against files put
 * together by hand. Write and Read wrap the library calls so that the tests can deal in plain byte
 * vectors, while Form and Bmhd assemble files chunk by chunk for layouts where each bit has to be
 * known. Both kinds of form are covered: ILBM, whose rows are split into bit planes, and PBM, with
 * one byte per pixel. Errors leave the reader as exceptions, and the last test compares their
 * texts.
 */
#include "LBMLib.h"
#include "PictureIO.h"
#include "PictureTestKit.h"

using namespace pictest;

namespace {
std::vector<std::uint8_t> Write(const QImage &Image, bool Compress)
{
    TMemoryStream s;
    WriteLBM(s, Image, Compress);
    return s.Data;
}

// Info is filled only after ReadLBM has returned; if it throws, the caller's copy stays as it was.
QImage Read(const std::vector<std::uint8_t> &Bytes, TLBMInfo *Info = nullptr)
{
    TMemoryStream s(Bytes);
    QImage image;
    TLBMInfo info;
    ReadLBM(s, image, info);
    if (Info)
        *Info = info;
    return image;
}

// Puts four bytes together with the highest first, as IFF stores its numbers: 0, 0, 3, 0 gives
// 768. At + 3 must lie inside D.
std::uint32_t BigLong(const std::vector<std::uint8_t> &D, std::size_t At)
{
    return std::uint32_t(D[At]) << 24 | D[At + 1] << 16 | D[At + 2] << 8 | D[At + 3];
}

// An IFF form made by hand from chunks (identifier, data); odd chunks get their pad.
std::vector<std::uint8_t> Form(const std::string &Kind,
                               const std::vector<std::pair<std::string, std::vector<std::uint8_t>>> &Chunks)
{
    TMemoryStream s;
    s.BigEndian = true;
    WriteChars(s, "FORM");
    // Holds the place of the form's length, which is known only when all chunks have been written.
    WriteLong(s, 0);
    WriteChars(s, Kind);
    for (const auto &[id, data] : Chunks) {
        WriteChars(s, id);
        // The length counts the data without the pad: a chunk of 5 bytes says 5 although 6 follow.
        WriteLong(s, std::uint32_t(data.size()));
        s.Write(data.data(), data.size());
        if (data.size() % 2)
            WriteByte(s, 0);
    }
    // The form's length leaves out "FORM" and the length field itself, 8 bytes together, but
    // includes the pads of the chunks.
    const std::uint32_t n = std::uint32_t(s.Size() - 8);
    s.Seek(4);
    WriteLong(s, n);
    return s.Data;
}

// The 20 bytes of a BMHD chunk, with numbers split high byte first: a width of 300 becomes 1, 44.
// Offset 8 holds the planes, 9 the masking and 10 the compression; the position and page size stay
// 0 and the aspect is 1:1.
std::vector<std::uint8_t> Bmhd(int Width, int Height, int Planes, int Compression)
{
    return {std::uint8_t(Width >> 8),
            std::uint8_t(Width),
            std::uint8_t(Height >> 8),
            std::uint8_t(Height),
            0,
            0,
            0,
            0,
            std::uint8_t(Planes),
            0,
            std::uint8_t(Compression),
            0,
            0,
            0,
            1,
            1,
            0,
            0,
            0,
            0};
}
} // namespace

TEST(LbmWriter, FormLayout)
{
    const QImage image = MakePicture(2, 2, QImage::Format_Indexed8, 4);
    const auto d = Write(image, true);
    EXPECT_EQ(std::string(d.begin(), d.begin() + 4), "FORM");
    EXPECT_EQ(std::string(d.begin() + 8, d.begin() + 12), "PBM ");
    EXPECT_EQ(std::string(d.begin() + 12, d.begin() + 16), "BMHD");
    EXPECT_EQ(BigLong(d, 16), 20u);
    EXPECT_EQ(std::string(d.begin() + 40, d.begin() + 44), "CMAP");
    EXPECT_EQ(BigLong(d, 44), 768u);
    // The colours start at 48: 12 bytes of form header and kind, 8 + 20 of BMHD and 8 of the CMAP
    // header. 256 colours of 3 bytes follow, so BODY stands at 816.
    const std::size_t body = 48 + 768;
    EXPECT_EQ(std::string(d.begin() + std::ptrdiff_t(body), d.begin() + std::ptrdiff_t(body) + 4), "BODY");
    const std::uint32_t coded = BigLong(d, body + 4);
    // The parts are the kind (4), BMHD with its header (8 + 20), CMAP with its header (8 + 768),
    // the BODY header (8) and the coded rows.
    EXPECT_EQ(BigLong(d, 4), 4 + 28 + 776 + 8 + coded);
    EXPECT_EQ(d.size(), 8 + BigLong(d, 4));
    // Width, height, x, y, planes 8, masking 0, compression 1, pad, transparent 255,
    // aspect 1:1, page size.
    EXPECT_EQ(std::vector<int>(d.begin() + 20, d.begin() + 40),
              (std::vector<int>{0, 2, 0, 2, 0, 0, 0, 0, 8, 0, 1, 0, 0, 255, 1, 1, 0, 2, 0, 2}));
}

TEST(LbmWriter, WritesWhatPeersRead)
{
    // Odd and even widths are both tried, and a row of 150 bytes is longer than the 128 that one
    // packet can hold.
    for (QImage::Format f : {QImage::Format_Indexed8, QImage::Format_RGB888})
        for (int w : {1, 13, 20, 150})
            for (bool compress : {true, false}) {
                SCOPED_TRACE(std::to_string(int(f)) + " width " + std::to_string(w) +
                             (compress ? " packed" : " plain"));
                // Pictures of at most 256 colours keep their colours exactly.
                const QImage image = MakePicture(w, 4, QImage::Format_Indexed8, 60).convertToFormat(f);
                const std::string file = Scratch("w.lbm");
                WriteFile(file, Write(image, compress));
                // An outside reader is asked as well, since a mistake shared by our writer and
                // reader would cancel out in the round trip.
                EXPECT_TRUE(SamePixels(NetpbmRead("ilbmtoppm", file), image));
                EXPECT_TRUE(SamePixels(Read(Write(image, compress)), image));
            }
}

TEST(LbmReader, ReadsWhatPeersWrite)
{
    for (const char *f : {"ilbm-16.lbm", "ilbm-24.lbm", "ilbm-4-raw.lbm"}) {
        SCOPED_TRACE(f);
        TLBMInfo info;
        const QImage image = Read(FileStream(Sample(f)).Data, &info);
        EXPECT_EQ(info.FormKind, lfILBM);
        EXPECT_EQ(image.format(), QImage::Format_RGB888);
        EXPECT_TRUE(SamePixels(image, NetpbmRead("ilbmtoppm", Sample(f))));
    }
}

TEST(LbmReader, HandMadeForms)
{
    // ILBM of width 20: 4 bytes per plane row. Two planes; pixel 17 has colour 3,
    // pixel 0 colour 1, the rest colour 0.
    const std::vector<std::uint8_t> planes = {0x80, 0, 0x40, 0, /* plane 1 */ 0, 0, 0x40, 0};
    // Colour 1 is (10, 20, 30) and colour 3 is (200, 100, 50); colours 0 and 2 are black.
    const std::vector<std::uint8_t> cmap = {0, 0, 0, 10, 20, 30, 0, 0, 0, 200, 100, 50};
    QImage image = Read(Form("ILBM", {{"BMHD", Bmhd(20, 1, 2, 0)}, {"CMAP", cmap}, {"BODY", planes}}));
    ASSERT_EQ(image.size(), QSize(20, 1));
    EXPECT_EQ(image.pixel(0, 0), qRgb(10, 20, 30));
    // Pixel 17 is bit 0x40 of byte 2 in each plane row; it is set in both, which gives 1 + 2 = 3.
    EXPECT_EQ(image.pixel(17, 0), qRgb(200, 100, 50));
    EXPECT_EQ(image.pixel(16, 0), qRgb(0, 0, 0));

    // An unknown chunk of odd length 5 before BODY is skipped with its pad byte.
    image = Read(
        Form("PBM ",
             {{"BMHD", Bmhd(3, 1, 8, 1)}, {"CMAP", cmap}, {"ANNO", {1, 2, 3, 4, 5}}, {"BODY", {0xFE, 3}}}));
    // The code 0xFE, 3 stands for 257 - 254 = 3 copies of colour 3, the whole row. Without the
    // skipped pad, the reader would look for BODY one byte too early.
    EXPECT_EQ(image.pixel(2, 0), qRgb(200, 100, 50));

    // A mask plane after the colour planes is skipped.
    image = Read(Form("ILBM", {{"BMHD",
                                [] {
                                    auto b = Bmhd(16, 1, 1, 0);
                                    b[9] = 1;
                                    return b;
                                }()},
                               {"CMAP", cmap},
                               {"BODY", {0x80, 0, 0xFF, 0xFF}}}));
    // The first two bytes of the body are the colour plane and the last two the mask. Taken for a
    // second colour plane, the mask would turn pixel 0 into colour 3.
    EXPECT_EQ(image.pixel(0, 0), qRgb(10, 20, 30));
    EXPECT_EQ(image.pixel(1, 0), qRgb(0, 0, 0));
}

TEST(LbmReader, BadFilesGiveTheirMessages)
{
    std::vector<std::uint8_t> notForm = Write(MakePicture(2, 2, QImage::Format_Indexed8, 4), true);
    // A single changed letter in an otherwise valid file is enough to have it refused.
    notForm[0] = 'L';
    struct TCase {
        const char *Name;
        std::vector<std::uint8_t> File;
        std::string Message;
    } cases[] = {
        {"not FORM", notForm, "file did not start with \"FORM\"."},
        {"empty", {}, "file did not start with \"FORM\"."},
        {"unknown kind", Form("ACBM", {}), "Unknown Form Type."},
        {"BODY before BMHD", Form("PBM ", {{"BODY", {0, 0}}}), "\"BMHD\" is missing."},
        {"12 planes", Form("ILBM", {{"BMHD", Bmhd(4, 1, 12, 0)}, {"BODY", {0, 0}}}),
         "Unsupported number of planes: 12"},
        {"absurd size", Form("PBM ", {{"BMHD", Bmhd(65535, 65535, 8, 1)}, {"BODY", {0, 0}}}),
         "Picture too large: 65535 x 65535"},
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
    // The two samples are ILBM forms and the written file is a PBM form, so cuts are tried in both
    // kinds.
    for (const auto &d : {FileStream(Sample("ilbm-16.lbm")).Data, FileStream(Sample("ilbm-24.lbm")).Data,
                          Write(MakePicture(7, 3, QImage::Format_Indexed8, 9), true)})
        ReadEveryPrefix(d, [](TMemoryStream &s) {
            QImage image;
            TLBMInfo info;
            ReadLBM(s, image, info);
            return image;
        });
}
