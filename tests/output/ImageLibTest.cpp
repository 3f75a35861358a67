/*
 * Checks the table that leads from a file extension to a picture format, and with it the GIF code
 * and the command-line converter. The fixture fills the table before each of its tests and empties
 * it afterwards; looking up, saving and loading by extension rely on that. The GIF test works on
 * streams directly and the converter runs as a separate process, so neither needs the fixture.
 * Results are compared both with what our own readers return and with what other programs make of
 * the same files.
 */
#include "ImageLib.h"
#include "GIFFile.h"
#include "PictureTestKit.h"

#include <algorithm>
#include <filesystem>
#include <sys/wait.h>

using namespace pictest;

namespace {
struct TRegistered : ::testing::Test {
    void SetUp() override { RegisterPictureClasses(); }
    void TearDown() override { UnregisterPictureClasses(); }
};
} // namespace

TEST_F(TRegistered, NineExtensionsInTheirOrder)
{
    std::vector<std::string> got;
    for (const TPictureClass &c : PictureClasses())
        got.push_back(c.Extension + "|" + c.Description + "|" + c.ClassName);
    EXPECT_EQ(got, (std::vector<std::string>{"LBM|LBM Files|TLBMBitmap", "PCX|PCX Files|TPCXBitmap",
                                             "TGA|TGA Files|TTGABitmap", "TIF|TIFF-Format|TTIFFBitmap",
                                             "TIFF|TIFF-Format|TTIFFBitmap", "JPEG|JPEG Files|TJPGBitmap",
                                             "PNG|PNG Files|TPNGBitmap", "GIF|GIF Files|TGIFBitmap",
                                             "JPG|JPEG Files|TJPGBitmap"}));
    // A second registration on top of the fixture's must leave nine entries, not eighteen.
    RegisterPictureClasses();
    EXPECT_EQ(PictureClasses().size(), 9u);

    // Case does not matter and the last extension decides: "g.tif.gz" counts as gz, which is not
    // registered, and the dot in "dir.v2" belongs to a directory. A bare "GIF" is found although
    // it has no dot.
    struct TCase {
        const char *Name, *Class;
    } cases[] = {{"a.tif", "TTIFFBitmap"}, {"/x/b.TIFF", "TTIFFBitmap"}, {"c.jpg", "TJPGBitmap"},
                 {"d.Jpeg", "TJPGBitmap"}, {"GIF", "TGIFBitmap"},        {"dir.v2/e.lbm", "TLBMBitmap"},
                 {"f.bmp", nullptr},       {"noextension", nullptr},     {"g.tif.gz", nullptr}};
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        const TPictureClass *found = FindPictureClass(c.Name);
        // Both sides turn a null into "none", because a std::string cannot be made from a null
        // pointer.
        EXPECT_EQ(found ? found->ClassName : std::string("none"), c.Class ? c.Class : "none");
    }
    // TearDown will unregister once more, on a table that is already empty by then.
    UnregisterPictureClasses();
    EXPECT_EQ(FindPictureClass("a.tif"), nullptr);
}

TEST_F(TRegistered, EveryFormatSavesAndLoadsAPicture)
{
    // A smooth picture of 248 colours: GIF keeps them all, JPEG (quality 100, but colour at half resolution)
    // stays close.
    QImage picture(31, 8, QImage::Format_RGB888);
    // The largest components are 30 x 8 = 240 and 7 x 30 = 210, so none passes 255.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 31; ++x)
            picture.setPixel(x, y, qRgb(x * 8, y * 30, 100));
    for (const TPictureClass &c : PictureClasses()) {
        SCOPED_TRACE(c.Extension);
        const std::string file = Scratch("p." + c.Extension);
        ASSERT_NO_THROW(SavePicture(file, picture));
        const QImage back = LoadPicture(file);
        const bool jpeg = c.ClassName == "TJPGBitmap";
        // JPEG alone gets a tolerance, 24; with 0 the other formats must give back the exact
        // colours.
        EXPECT_TRUE(SamePixels(back, picture, jpeg ? 24 : 0, true));
        if (jpeg) {
            EXPECT_EQ(back.format(), QImage::Format_RGB888);
        }
        // Other programs see the same picture.
        const QImage peer = c.Extension == "LBM" ? NetpbmRead("ilbmtoppm", file) : PeerRead(file);
        EXPECT_TRUE(SamePixels(peer, picture, jpeg ? 24 : 0, true));
    }
}

TEST_F(TRegistered, ErrorsNameTheProblem)
{
    const QImage picture = MakePicture(4, 4, QImage::Format_RGB888);
    try {
        SavePicture(Scratch("x.bmp"), picture);
        // Reached only if nothing was thrown; without it the test would pass with the message
        // unchecked.
        ADD_FAILURE() << "saved";
    } catch (const std::runtime_error &e) {
        EXPECT_NE(std::string(e.what()).find("Unknown picture file extension"), std::string::npos);
    }
    EXPECT_THROW(LoadPicture(Scratch("missing.png")), std::runtime_error);
    const std::string notJpeg = Scratch("bad.jpg");
    WriteFile(notJpeg, {1, 2, 3});
    EXPECT_THROW(LoadPicture(notJpeg), std::runtime_error);
}

TEST(GifFile, TransparencyAndPeers)
{
    QImage image = MakePicture(17, 6, QImage::Format_Indexed8, 5);
    QList<QRgb> table = image.colorTable();
    // Alpha 0 makes palette entry 2 transparent. colorTable() returned a copy, so the change
    // counts only once the table is set on the image again.
    table[2] = qRgba(0, 0, 0, 0);
    image.setColorTable(table);
    TMemoryStream s;
    WriteGIF(s, image);
    const std::string file = Scratch("t.gif");
    WriteFile(file, s.Data);
    // Back to the start of what WriteGIF has just written, so that the same stream can be read.
    s.Seek(0);
    const QImage back = ReadGIF(s);
    EXPECT_TRUE(SamePixels(back, image));
    EXPECT_TRUE(SamePixels(PeerRead(file), image));

    // An interlaced file of ImageMagick's reads with its rows in place.
    const std::string interlaced = Scratch("i.gif");
    ASSERT_EQ(RunPeer("convert " + ShellQuoted(Sample("source.png")) + " -interlace GIF " +
                      ShellQuoted(interlaced)),
              0);
    TMemoryStream i = FileStream(interlaced);
    EXPECT_TRUE(SamePixels(ReadGIF(i), PeerRead(interlaced)));

    ReadEveryPrefix(s.Data, [](TMemoryStream &t) { return ReadGIF(t); });
}

TEST(PictureTool, ConvertsThroughTheRegistry)
{
    const std::string tool = KESTRUNE_PICTURE_TOOL;
    ASSERT_FALSE(tool.empty()) << "kestrune-picture is not part of this build";
    // Runs the tool through the shell and returns its exit code, or -1 if it did not end by
    // exiting. The error output goes to a file that each run overwrites; Err, if given, receives
    // its whole text with the line end.
    const auto run = [&](const std::string &In, const std::string &Out, std::string *Err = nullptr) {
        const std::string err = Scratch("err.txt");
        const int code = std::system(
            (ShellQuoted(tool) + " " + ShellQuoted(In) + " " + ShellQuoted(Out) + " 2>" + ShellQuoted(err))
                .c_str());
        if (Err) {
            const auto bytes = FileStream(err).Data;
            Err->assign(bytes.begin(), bytes.end());
        }
        // std::system returns a wait status, in which an exit code of 1 appears as 256, so it has
        // to be unpacked.
        return WIFEXITED(code) ? WEXITSTATUS(code) : -1;
    };
    // A chain through every lossless format comes back with the source's pixels.
    std::string from = Sample("source.png");
    // Each output is the next input, so damage done by one step is still there in the final PNG.
    // Both spellings of the TIFF extension are used because they are separate entries in the
    // table.
    for (const char *ext : {"tif", "pcx", "tga", "lbm", "gif", "tiff", "png"}) {
        SCOPED_TRACE(ext);
        const std::string to = Scratch(std::string("chain.") + ext);
        ASSERT_EQ(run(from, to), 0);
        from = to;
    }
    EXPECT_TRUE(SamePixels(PeerRead(from), PeerRead(Sample("source.png"))));

    // Failures: one line on the error output and a non-zero exit, no file written.
    const std::string bmp = Scratch("out.bmp"), png = Scratch("out.png"), bad = Scratch("bad.tga");
    // The header's pixel size is the byte at offset 16; 0xEE there is the 238 quoted in the
    // message below.
    WriteFile(bad, std::vector<std::uint8_t>(18, 0xEE));
    struct TCase {
        // An empty Message leaves the wording open; the exit code, the single line and the absent
        // output are still checked.
        std::string In, Out, Message;
    } cases[] = {
        {Sample("source.png"), bmp, "kestrune-picture: Unknown picture file extension: \"" + bmp + "\"\n"},
        {bad, png, "kestrune-picture: Unsupported TGA Pixel Size: 238\n"},
        {Scratch("missing.tif"), png, ""},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.In);
        std::string err;
        EXPECT_EQ(run(c.In, c.Out, &err), 1);
        if (!c.Message.empty()) {
            EXPECT_EQ(err, c.Message);
        }
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_FALSE(std::filesystem::exists(c.Out));
    }
    // The shift takes the exit code out of the wait status: wrong usage gives 2, where a failed
    // conversion gives 1.
    EXPECT_EQ(std::system((ShellQuoted(tool) + " only-one 2>/dev/null").c_str()) >> 8, 2);
}
