// What the command-line tools write: pictures in the format of their extension, and
// the check made on an output file before long work starts.
#include "OutputFiles.h"
#include "TestKit.h"

#include <QImage>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace {
// A file that cannot be opened reads as an empty string.
std::string ReadAll(const std::string &File)
{
    std::ifstream f(File, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// Red grows with x up to 240 and green with y up to 200, so no channel overflows and all 35 pixels
// have different colours. A picture that is mirrored, turned or has its channels swapped would not
// compare equal.
QImage Sample()
{
    QImage img(7, 5, QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.setPixel(x, y, qRgb(40 * x, 50 * y, 200));
    return img;
}
} // namespace

TEST(OutputFiles, PicturesAreWrittenInTheFormatOfTheirExtension)
{
    const std::string dir = testkit::TempDir();
    // Magic is the run of bytes a file of that format starts with. It shows that the contents, and
    // not just the name, follow the extension; a.PNG adds that case does not matter.
    const struct {
        const char *Name, *Magic;
    } cases[] = {
        {"a.bmp", "BM"},   {"a.PNG", "\x89PNG"}, {"a.jpg", "\xFF\xD8\xFF"}, {"a.jpeg", "\xFF\xD8\xFF"},
        {"a.gif", "GIF8"}, {"a.tif", "II*"},     {"a.tiff", "II*"},         {"a.pcx", "\x0A"},
        {"a.lbm", "FORM"}, {"a.tga", ""}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_TRUE(IsPictureFileName(c.Name));
        const std::string file = dir + "/" + c.Name;
        SavePictureFile(file, Sample());
        const std::string bytes = ReadAll(file);
        EXPECT_EQ(bytes.substr(0, std::strlen(c.Magic)), c.Magic);
        // The image is null for a format that Qt has no reader for, and the size check is then
        // skipped. The signature check above still applies.
        const QImage back(QString::fromStdString(file));
        if (!back.isNull()) { // Qt reads BMP, PNG, JPEG, GIF and TIFF
            EXPECT_EQ(back.size(), QSize(7, 5));
        }
    }
    // The BMP is the one Qt reads back pixel for pixel.
    EXPECT_EQ(QImage(QString::fromStdString(dir + "/a.bmp")).convertToFormat(QImage::Format_RGB32), Sample());
}

TEST(OutputFiles, AnUnknownExtensionIsRefusedAndTheOldFileStays)
{
    const std::string dir = testkit::TempDir();
    // An unknown extension, none at all, and a picture extension that is not the last one: only
    // the final part of the name decides.
    for (const char *name : {"old.xyz", "old", "old.png.txt"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(IsPictureFileName(name));
        const std::string file = dir + "/" + name;
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the save is tried.
        std::ofstream(file) << "old contents";
        // Catching by hand gives access to the message, which has to list the formats that can be
        // written. ADD_FAILURE records a failure without throwing, so the handler below does not
        // swallow it.
        try {
            SavePictureFile(file, Sample());
            ADD_FAILURE() << "saved";
        } catch (const std::runtime_error &e) {
            EXPECT_NE(std::string(e.what()).find("BMP, "), std::string::npos) << e.what();
        }
        EXPECT_EQ(ReadAll(file), "old contents");
    }
}

TEST(OutputFiles, AFileThatCannotBeWrittenIsNamedWithTheReason)
{
    const std::string dir = testkit::TempDir();
    std::filesystem::create_directory(dir + "/folder.png");
    std::ofstream(dir + "/plain") << "a file";
    // Covers paths that must pass, among them an existing file and a bare name without a folder,
    // and then refusals: a missing parent, a parent that is a plain file, an existing folder, a
    // trailing slash and an empty name.
    const struct {
        std::string File;
        std::string Says; // empty: writable
    } cases[] = {{dir + "/new.png", ""},
                 {dir + "/plain", ""},
                 {"relative-in-current-folder.x", ""},
                 {dir + "/missing/new.png", "the folder \"" + dir + "/missing\" does not exist"},
                 {dir + "/plain/new.png", "does not exist"},
                 {dir + "/folder.png", "it is a folder"},
                 {dir + "/", "names a folder"},
                 {"", "names a folder"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.File);
        if (c.Says.empty()) {
            EXPECT_NO_THROW(CheckOutputFile(c.File));
            // Paths that pass have no message to examine.
            continue;
        }
        try {
            CheckOutputFile(c.File);
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error &e) {
            const std::string msg = e.what();
            EXPECT_NE(msg.find(c.Says), std::string::npos) << msg;
            // Position 0 means that the message begins with this text, so the path is quoted
            // exactly as given before the reason follows.
            EXPECT_EQ(msg.find("Cannot write \"" + c.File + "\""), 0u) << msg;
        }
    }
}
