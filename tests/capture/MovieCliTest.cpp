// kestrune-mesh --movie, run as the user runs it: the options, the turntable movies
// it records (read back by ffprobe and FFmpeg's decoders), and its one-line answers
// to input it cannot use.
#include "MesherOptions.h"
#include "MovieProbe.h"
#include "ProcessKit.h"
#include "TestKit.h"

#include <QProcess>
#include <filesystem>
#include <gtest/gtest.h>

using namespace movieprobe;

namespace {
using testkit::TRun;

TRun RunTool(const QStringList &Args)
{
    // QStringLiteral takes only a string literal, so KESTRUNE_MESH has to be defined as one,
    // quotes included.
    return testkit::RunProgram(QStringLiteral(KESTRUNE_MESH), Args);
}
} // namespace

TEST(MovieOptions, ParseAndRefuse)
{
    // The value -7.5 begins with a dash and must still be read as the angle, not as another
    // option.
    const TMesherOptions o = ParseMesherOptions(
        {"mandelbox", "--movie", "a.mp4", "--frames", "12", "--turn", "-7.5", "--fps", "30"});
    EXPECT_EQ(o.Movie.File, "a.mp4");
    EXPECT_EQ(o.Movie.Frames, 12);
    EXPECT_DOUBLE_EQ(o.Movie.Turn, -7.5);
    EXPECT_EQ(o.Movie.Fps, 30);
    // Without movie options the file name is empty, and the defaults of 72 frames at 18 a second
    // would play for 4 seconds.
    const TMesherOptions d = ParseMesherOptions({"mandelbulb"});
    EXPECT_EQ(d.Movie.File, "");
    EXPECT_EQ(d.Movie.Frames, 72);
    EXPECT_EQ(d.Movie.Fps, 18);
    // Says need only be part of the message. The rows take values just outside the limits (0 and
    // 1001), a number too long for 64 bits, which must be refused rather than wrapped, and 1e308,
    // which is finite but still no usable angle.
    const struct {
        std::vector<std::string> Args;
        const char *Says;
    } bad[] = {
        {{"mandelbulb", "--movie", ""}, "--movie needs a file name"},
        {{"mandelbulb", "--movie"}, "--movie needs a value"},
        {{"mandelbulb", "--fps", "0"}, "--fps: \"0\" is not a whole number from 1 to 1000"},
        {{"mandelbulb", "--fps", "1001"}, "from 1 to 1000"},
        {{"mandelbulb", "--fps", "12.5"}, "is not a whole number"},
        {{"mandelbulb", "--frames", "0"}, "--frames: \"0\" is not a whole number from 1 to 100000"},
        {{"mandelbulb", "--frames", "99999999999999999999"}, "from 1 to 100000"},
        {{"mandelbulb", "--turn", "nan"}, "--turn: \"nan\" is not an angle"},
        {{"mandelbulb", "--turn", "1e308"}, "is not an angle"},
        {{"mandelbulb", "--turn", "5deg"}, "is not an angle"},
    };
    for (const auto &c : bad) {
        SCOPED_TRACE(c.Says);
        try {
            ParseMesherOptions(c.Args);
            // Does not end the test, so the remaining rows still run. An exception of another type
            // is not caught here and fails the test.
            ADD_FAILURE() << "accepted";
        } catch (const EUsageError &e) {
            EXPECT_NE(std::string(e.what()).find(c.Says), std::string::npos) << e.what();
        }
    }
}

TEST(MovieCli, RecordsATurntable)
{
    const std::string dir = testkit::TempDir();
    // Each side is cut down to a multiple of 4 for Video 1 and of 2 for H.264: 201 becomes 200 in
    // both, while 150 becomes 148 in the first and stays 150 in the second.
    const struct {
        const char *File;
        const char *Codec;
        int Width, Height;
    } cases[] = {
        // 201 x 150 view pixels: Video 1 codes 200 x 148, H.264 200 x 150.
        {"turn.avi", "msvideo1", 200, 148},
        {"turn.mp4", "h264", 200, 150},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.File);
        const QString file = QString::fromStdString(dir + "/" + c.File);
        // A snapshot asked for too must leave the movie its mesh.
        const QString shot = file + ".png";
        const TRun r = RunTool({"mandelbulb", "--grid", "16", "--size", "201x150", "--movie", file,
                                "--frames", "12", "--turn", "30", "--fps", "24", "--snapshot", shot});
        // Fatal, since without a finished movie the checks below would only repeat the same
        // failure.
        ASSERT_EQ(r.Code, 0) << r.Err.toStdString();
        EXPECT_TRUE(r.Out.contains(QString("12 frames of %1 x %2").arg(c.Width).arg(c.Height)))
            << r.Out.toStdString();
        const TProbe p = Probe(file.toStdString());
        EXPECT_EQ(p.Codec, c.Codec);
        EXPECT_EQ(p.Frames, 12);
        // ffprobe gives the rate as a fraction, so 24 frames a second reads 24/1.
        EXPECT_EQ(p.FrameRate, "24/1");
        EXPECT_EQ(p.Width, c.Width);
        EXPECT_EQ(p.Height, c.Height);
        // A full turn in 12 steps of 30 degrees: the frames differ from each other, and
        // the mesh shows (a lit fractal is not all background).
        const std::vector<QImage> frames = Decode(file.toStdString());
        // Fatal because frames 0, 1 and 3 are indexed below.
        ASSERT_EQ(frames.size(), 12u);
        // Equal pictures give infinity, so a mesh that stood still between two frames fails here.
        EXPECT_LT(Psnr(frames[0], frames[1]), 30);
        // Counts pixels whose red is above 60. More than a tenth must be lit: in the 200 x 148
        // movie that is over 2960 of 29600.
        int lit = 0;
        for (int y = 0; y < frames[3].height(); ++y)
            for (int x = 0; x < frames[3].width(); ++x)
                lit += qRed(frames[3].pixel(x, y)) > 60;
        EXPECT_GT(lit, frames[3].width() * frames[3].height() / 10);
        // Comes from the same run as the movie, so an empty picture here would mean that one
        // output took the mesh from the other.
        const QImage picture(shot);
        ASSERT_FALSE(picture.isNull());
        int litShot = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                litShot += qRed(picture.pixel(x, y)) > 60;
        EXPECT_GT(litShot, picture.width() * picture.height() / 10);
    }
}

TEST(MovieCli, RefusesWhatItCannotWriteInOneLine)
{
    // Nothing is put into this folder, so whatever is found in it after the runs was left by a
    // refused movie.
    const std::string dir = testkit::TempDir() + "/refused";
    std::filesystem::create_directories(dir);
    const struct {
        QString File;
        std::string Says;
    } cases[] = {
        // Found before the build, like every output file of the tool.
        {QString::fromStdString(dir + "/missing/a.avi"), "kestrune-mesh: Cannot write \"" + dir +
                                                             "/missing/a.avi\": the folder \"" + dir +
                                                             "/missing\" does not exist\n"},
        {QString::fromStdString(dir), "kestrune-mesh: Cannot write \"" + dir + "\": it is a folder\n"},
        // Found when the movie starts.
        {"/dev/full", "kestrune-mesh: Unable to create AVI file (\"full\"): No space left on device\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Says);
        const TRun r = RunTool({"mandelbulb", "--grid", "8", "--movie", c.File, "--frames", "3"});
        // A file that cannot be written ends the tool with code 1, a usage error as in the last
        // run below with code 2.
        EXPECT_EQ(r.Code, 1);
        // One line of ours (Qt may add notes of its own about the session).
        EXPECT_TRUE(r.Err.endsWith(QString::fromStdString(c.Says))) << r.Err.toStdString();
        // The name of the tool opens its error line, so a count of 1 shows that the failure was
        // not reported a second time on its way out.
        EXPECT_EQ(r.Err.count("kestrune-mesh:"), 1) << r.Err.toStdString();
    }
    EXPECT_TRUE(FilesIn(dir).empty());
    const TRun r = RunTool({"mandelbulb", "--movie", "x.avi", "--fps", "0"});
    EXPECT_EQ(r.Code, 2);
    // Compares all of the error output, so here not even a note from Qt may come before the line.
    EXPECT_EQ(r.Err.toStdString(), "kestrune-mesh: --fps: \"0\" is not a whole number from 1 to 1000\n");
}

TEST(MovieCli, OneFrameIsCountedAsOne)
{
    const QString file = QString::fromStdString(testkit::TempDir() + "/one.avi");
    const TRun r =
        RunTool({"mandelbulb", "--grid", "10", "--size", "64x48", "--movie", file, "--frames", "1"});
    ASSERT_EQ(r.Code, 0) << r.Err.toStdString();
    // The text after the number matters: "1 frames of" would not match. The sides 64 and 48 are
    // multiples of 4 and are kept as asked.
    EXPECT_TRUE(r.Out.contains("one.avi, 1 frame of 64 x 48")) << r.Out.toStdString();
    EXPECT_EQ(Probe(file.toStdString()).Frames, 1);
}
