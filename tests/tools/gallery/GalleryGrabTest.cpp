// kestrune-gallery --grab, run as a user runs it: the picture is written in the
// format its extension names, and a name it cannot write is refused up front.
#include "ProcessKit.h"
#include "TestKit.h"

#include <QImage>
#include <QProcess>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {
// KESTRUNE_GALLERY must expand to a string literal, as QStringLiteral takes nothing else.
testkit::TRun RunGallery(const QStringList &Args)
{
    return testkit::RunProgram(QStringLiteral(KESTRUNE_GALLERY), Args,
                               QProcessEnvironment::systemEnvironment(), 60000);
}

// A file that cannot be opened reads as an empty string, so a picture never written shows up as a
// failed comparison.
std::string ReadAll(const std::string &File)
{
    std::ifstream f(File, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}
} // namespace

TEST(GalleryGrab, WritesTheFormatOfTheExtension)
{
    const std::string dir = testkit::TempDir();
    // Magic holds the first bytes of each format. None is zero, so strlen gives the length to
    // compare: 3 for JPEG, 2 for BMP, 4 for PNG.
    const struct {
        const char *Name, *Magic;
    } cases[] = {{"gallery.jpg", "\xFF\xD8\xFF"}, {"gallery.bmp", "BM"}, {"gallery.png", "\x89PNG"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string file = dir + "/" + c.Name;
        const testkit::TRun r = RunGallery({"--grab", QString::fromStdString(file)});
        ASSERT_EQ(r.Code, 0) << r.Err.toStdString();
        EXPECT_EQ(ReadAll(file).substr(0, std::strlen(c.Magic)), c.Magic);
        const QImage img(QString::fromStdString(file));
        EXPECT_GT(img.width(), 300);
        EXPECT_GT(img.height(), 300);
    }
}

TEST(GalleryGrab, RefusesWhatItCannotWriteBeforeShowingAnything)
{
    const std::string dir = testkit::TempDir();
    const std::string old = dir + "/old.xyz";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // program runs.
    std::ofstream(old) << "old contents";
    const struct {
        std::string File;
        int Code;
        const char *Says;
    } cases[] = {{old, 2, "extension of a picture format"}, {dir + "/missing/a.png", 1, "does not exist"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.File);
        const testkit::TRun r = RunGallery({"--grab", QString::fromStdString(c.File)});
        EXPECT_EQ(r.Code, c.Code);
        EXPECT_TRUE(r.Err.contains(QString::fromUtf8(c.Says))) << r.Err.toStdString();
    }
    // Opening the file for writing would already have emptied it, so the refusal has to come
    // before that.
    EXPECT_EQ(ReadAll(old), "old contents");
}
