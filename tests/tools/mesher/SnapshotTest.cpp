// kestrune-mesh --snapshot, run as the user runs it: its options, the picture it
// writes, and its one-line answers when there is no display or no usable OpenGL.
#include "GLViewer.h"
#include "MesherOptions.h"
#include "ProcessKit.h"
#include "TestKit.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace {
using testkit::TRun;

// Program can be replaced so that a wrapper such as xvfb-run is started instead, with the tool
// named among its arguments.
TRun RunTool(const QStringList &Args,
             const QProcessEnvironment &Env = QProcessEnvironment::systemEnvironment(),
             const QString &Program = QStringLiteral(KESTRUNE_MESH))
{
    return testkit::RunProgram(Program, Args, Env);
}

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened reads as an empty
// string, so comparing with known contents also notices a file that has vanished.
std::string ReadAll(const std::string &File)
{
    std::ifstream f(File, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// ImageMagick's word for a file's format and size: "JPEG 64x48".
std::string Identify(const QString &File)
{
    QProcess p;
    p.start(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%m %wx%h"), File});
    // The wait also fails when the program could not be started. The text returned here matches no
    // expected format, so the caller's comparison fails and prints it.
    if (!p.waitForFinished(30000))
        return "identify did not finish";
    return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed().toStdString();
}
} // namespace

TEST(SnapshotOptions, ParseAndRefuse)
{
    const TMesherOptions o = ParseMesherOptions(
        {"mandelbulb", "--snapshot", "a.png", "--size", "320x200", "--shade", "wire", "--mirror", "medium"});
    EXPECT_EQ(o.Snapshot.File, "a.png");
    EXPECT_EQ(o.Snapshot.Width, 320);
    EXPECT_EQ(o.Snapshot.Height, 200);
    EXPECT_EQ(o.Snapshot.Look.Shade, smWire);
    EXPECT_TRUE(o.Snapshot.Look.Mirror);
    EXPECT_EQ(o.Snapshot.Look.MirrorLook, mlMedium);
    // No argument above asks for this, so it checks the default. The next check does the same for
    // the mirror, which stays off until --mirror is given.
    EXPECT_TRUE(o.Snapshot.Look.TwoSided);
    EXPECT_FALSE(ParseMesherOptions({"mandelbulb"}).Snapshot.Look.Mirror);
    // Each list breaks one rule: an unknown or absent extension, a size that is well formed but
    // refused, a size without its second number, a negative height, an unknown shade or mirror
    // name, an absent value and an empty one.
    const std::vector<std::vector<std::string>> bad = {
        {"mandelbulb", "--snapshot", "a.xyz"}, {"mandelbulb", "--snapshot", "picture"},
        {"mandelbulb", "--size", "10x10"},     {"mandelbulb", "--size", "800"},
        {"mandelbulb", "--size", "80x-60"},    {"mandelbulb", "--shade", "glossy"},
        {"mandelbox", "--mirror", "chrome"},   {"mandelbulb", "--snapshot"},
        {"mandelbulb", "--snapshot", ""},
    };
    for (const auto &args : bad)
        EXPECT_THROW(ParseMesherOptions(args), EUsageError)
            << args[1] << " " << (args.size() > 2 ? args[2] : "");
}

TEST(Snapshot, WritesThePictureOfTheBuiltMesh)
{
    const std::string dir = testkit::TempDir();
    const QString plain = QString::fromStdString(dir + "/plain.png");
    const QString mirror = QString::fromStdString(dir + "/mirror.png");
    TRun r =
        RunTool({"mandelbulb", "--grid", "12", "--size", "160x120", "--shade", "flat", "--snapshot", plain});
    ASSERT_EQ(r.Code, 0) << r.Err.toStdString();
    EXPECT_TRUE(r.Out.contains("Snapshot: ")) << r.Out.toStdString();
    const QImage a(plain);
    ASSERT_EQ(a.size(), QSize(160, 120));
    // The start-value bulb is red and fills the middle of the picture.
    const QRgb mid = a.pixel(80, 60);
    EXPECT_GT(qRed(mid), 100);
    // Being bright is not enough, as white would be too: red must also lead green by more than 60.
    EXPECT_GT(qRed(mid), qGreen(mid) + 60);
    // The mask drops the alpha byte, which is 0xFF for an opaque pixel, and leaves the colour
    // alone. The corner lies outside the bulb and has to be black.
    EXPECT_EQ(a.pixel(0, 0) & 0xFFFFFF, 0u);

    r = RunTool({"mandelbulb", "--grid", "12", "--size", "160x120", "--shade", "flat", "--mirror", "light",
                 "--snapshot", mirror});
    ASSERT_EQ(r.Code, 0) << r.Err.toStdString();
    // Both runs share the grid, size and shade, so a difference between the pictures comes from
    // the mirror.
    EXPECT_NE(QImage(mirror), a);
}

TEST(Snapshot, WritesTheFormatTheExtensionNames)
{
    // Without the program, every case below would fail with a misleading format mismatch, so the
    // test stops here and names what to install.
    ASSERT_FALSE(QStandardPaths::findExecutable("identify").isEmpty())
        << "identify is not installed (Debian package imagemagick)";
    const std::string dir = testkit::TempDir();
    // The names on the right are ImageMagick's own, which is why a bmp is expected as BMP3. The
    // upper-case JPEG checks that the case of an extension does not matter.
    const struct {
        const char *Extension, *Format;
    } cases[] = {{"jpg", "JPEG"}, {"JPEG", "JPEG"}, {"bmp", "BMP3"}, {"png", "PNG"},
                 {"tif", "TIFF"}, {"tga", "TGA"},   {"pcx", "PCX"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Extension);
        const QString file = QString::fromStdString(dir + "/shot." + c.Extension);
        const TRun r = RunTool({"mandelbulb", "--grid", "10", "--size", "64x48", "--snapshot", file});
        ASSERT_EQ(r.Code, 0) << r.Err.toStdString();
        EXPECT_EQ(Identify(file), std::string(c.Format) + " 64x48");
    }
}

TEST(Snapshot, HasTheSizeAskedForOnAScaledScreen)
{
    const std::string dir = testkit::TempDir();
    // Runs the tool with Qt's scale factor set in the child's environment only. The result is
    // converted to one pixel format so that pictures from different runs can be compared by
    // colour.
    const auto shoot = [&](const char *Scale, const char *Size, const std::string &Name) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_SCALE_FACTOR", Scale);
        const QString file = QString::fromStdString(dir + "/" + Name);
        const TRun r = RunTool({"mandelbulb", "--grid", "16", "--size", Size, "--snapshot", file}, env);
        EXPECT_EQ(r.Code, 0) << r.Err.toStdString();
        return QImage(file).convertToFormat(QImage::Format_RGB32);
    };
    const QImage plain = shoot("1", "160x120", "scale1.png");
    const QImage twice = shoot("2", "160x120", "scale2.png");
    // 161 and 121 do not divide evenly by 1.5 (107.33 and 80.67), so a size that goes through
    // whole scaled units would come out wrong. Only the size is checked, as this picture has no
    // counterpart to compare with.
    const QImage odd = shoot("1.5", "161x121", "scale15.png");
    ASSERT_EQ(plain.size(), QSize(160, 120));
    ASSERT_EQ(twice.size(), QSize(160, 120));
    EXPECT_EQ(odd.size(), QSize(161, 121));
    // The same picture: only pixels along the edges of triangles may differ.
    int differ = 0, lit = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x) {
            const QRgb a = plain.pixel(x, y), b = twice.pixel(x, y);
            // The red and green differences are added before the comparison: 40 and 25 make 65 and
            // count as different, 30 and 30 do not.
            differ += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) > 60 ? 1 : 0;
            lit += qRed(a) > 40 ? 1 : 0;
        }
    // At least a third of the picture, over 6,400 pixels, must be lit. Otherwise two black
    // pictures would pass as the same.
    EXPECT_GT(lit, 160 * 120 / 3);
    // Fewer than 960 of the 19,200 pixels, five percent, may differ.
    EXPECT_LT(differ, 160 * 120 / 20);
}

TEST(Snapshot, OutputFilesAreCheckedBeforeTheBuild)
{
    const std::string dir = testkit::TempDir();
    const std::string folder = dir + "/folder.x";
    std::filesystem::create_directory(folder);
    // The folder is called folder.x so that its name passes the extension check and the refusal
    // comes from what is on disk. In the last case the parent path exists but is a plain file,
    // which is reported like a missing folder.
    const struct {
        const char *Option;
        std::string File;
        const char *Says;
    } cases[] = {{"--output", dir + "/missing/a.x", "does not exist"},
                 {"--snapshot", dir + "/missing/a.png", "does not exist"},
                 {"--output", folder, "is a folder"},
                 {"--output", dir + "/shot.png/a.x", "does not exist"}};
    // The table above holds only paths, so creating this file after it is early enough: the tool
    // first runs in the loop below.
    std::ofstream(dir + "/shot.png") << "a file, not a folder";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.File);
        const TRun r = RunTool({"mandelbulb", c.Option, QString::fromStdString(c.File)});
        EXPECT_EQ(r.Code, 1);
        EXPECT_TRUE(r.Err.contains(c.Says)) << r.Err.toStdString();
        EXPECT_EQ(r.Err.count('\n'), 1) << r.Err.toStdString();
        // The word would show that the build had begun before the path was refused.
        EXPECT_FALSE(r.Out.contains("Building")) << r.Out.toStdString();
    }
}

// Runs the snapshot inside the test process, because a reporter left replaced could not be seen
// from outside a child process.
TEST(Snapshot, LeavesTheViewsErrorReporterAsItWas)
{
    int calls = 0;
    // Counts what reaches this reporter. If SaveSnapshot left another one installed, the calls
    // made by hand below would not arrive here.
    TScopedErrorReporter mine([&](QWidget *, const QString &) { ++calls; });
    TGLMesh mesh;
    TMandelbulbParams params;
    params.Grid = 10;
    BuildMandelbulb(mesh, params, false);
    TSnapshotOptions o;
    o.Width = 64;
    o.Height = 48;
    o.File = testkit::TempDir() + "/in-process.png";
    SaveSnapshot(mesh, o);
    EXPECT_EQ(QImage(QString::fromStdString(o.File)).size(), QSize(64, 48));
    TGLViewer::ErrorReporter()(nullptr, QStringLiteral("after a snapshot"));
    // Exactly one means that the call above arrived and that the snapshot itself reported nothing
    // here.
    EXPECT_EQ(calls, 1);
    // Also when the snapshot fails.
    o.File = testkit::TempDir() + "/in-process.unknown";
    // The unknown extension makes the save throw, so this covers leaving by an exception. The
    // count must then rise by one, from 1 to 2.
    EXPECT_THROW(SaveSnapshot(mesh, o), std::runtime_error);
    TGLViewer::ErrorReporter()(nullptr, QStringLiteral("after a failed snapshot"));
    EXPECT_EQ(calls, 2);
}

TEST(Snapshot, SaysInOneLineWhenThereIsNoDisplay)
{
    const std::string dir = testkit::TempDir();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    // This has to go as well: a platform such as offscreen named here would let Qt start without a
    // display, and the expected failure would not occur.
    env.remove("QT_QPA_PLATFORM");
    const QString file = QString::fromStdString(dir + "/none.png");
    TRun r = RunTool({"mandelbulb", "--grid", "8", "--snapshot", file}, env);
    EXPECT_EQ(r.Code, 1);
    EXPECT_EQ(r.Err.count('\n'), 1) << r.Err.toStdString();
    EXPECT_TRUE(r.Err.contains("display")) << r.Err.toStdString();
    EXPECT_FALSE(QFile::exists(file));
}

TEST(Snapshot, ReportsAContextThatCannotBeMadeWithoutCrashing)
{
    // Indirect rendering on a display that allows it offers only old OpenGL that
    // the view's context cannot be made on.
    ASSERT_FALSE(QStandardPaths::findExecutable("xvfb-run").isEmpty())
        << "xvfb-run is not installed (Debian package xvfb)";
    const std::string dir = testkit::TempDir();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LIBGL_ALWAYS_INDIRECT", "1");
    env.remove("DISPLAY");
    const QString file = QString::fromStdString(dir + "/nogl.png");
    // Existing contents let the last check tell a file left alone from one emptied or replaced by
    // the failed run.
    std::ofstream(file.toStdString()) << "the old picture";
    // The tool's own exit status is printed by a shell inside xvfb-run, whose own status
    // also reflects its clean-up of the server.
    // xvfb-run -a picks a display number that another server starting at the same
    // moment may take: a run that never reached its server is tried once more.
    TRun r;
    // Two attempts at most. The second result replaces the first, so the checks below see only the
    // last run.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // In sh -c, the first word after the script becomes $0 and the rest become $@. The script
        // therefore runs the tool with its arguments and then prints the tool's status to standard
        // output.
        r = RunTool({"-a", "-s", "-screen 0 640x480x24 -iglx", "sh", "-c",
                     "\"$0\" \"$@\"; echo \"status $?\"", QStringLiteral(KESTRUNE_MESH), "mandelbulb",
                     "--grid", "8", "--snapshot", file},
                    env, QStringLiteral("xvfb-run"));
        // Only this message leads to another attempt. A run that fails in some other way goes
        // straight to the checks, so a real error is not hidden by repeating it.
        if (!r.Err.contains("could not connect to display"))
            break;
    }
    // The status is looked for in the output, and r.Code is left unchecked because it belongs to
    // xvfb-run.
    EXPECT_TRUE(r.Out.contains("status 1\n")) << r.Out.toStdString() << r.Err.toStdString();
    EXPECT_TRUE(r.Err.contains("ChoosePixelFormat failed.")) << r.Err.toStdString();
    EXPECT_EQ(ReadAll(file.toStdString()), "the old picture");
}

// A 3MF gets a thumbnail of the mesh as --snapshot draws it where there is a display,
// and is written whole without one where there is none.
TEST(Snapshot, AThreeMfCarriesAThumbnailWhenThereIsADisplay)
{
    const std::string dir = testkit::TempDir();
    for (const bool display : {true, false}) {
        SCOPED_TRACE(display ? "display" : "no display");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (!display) {
            env.remove("DISPLAY");
            env.remove("WAYLAND_DISPLAY");
        }
        const QString file = QString::fromStdString(dir + (display ? "/shown.3mf" : "/plain.3mf"));
        const TRun r = RunTool({"mandelbulb", "--grid", "20", "--autocolor", "--output", file}, env);
        // Success is required in both rounds: unlike --snapshot, saving a 3MF must not fail for
        // want of a display.
        ASSERT_EQ(r.Code, 0) << r.Err.toStdString();
        const TRun list = testkit::RunProgram("unzip", {"-l", file});
        // Comparing with the flag checks both directions: the entry must be listed with a display
        // and must be absent without one.
        EXPECT_EQ(list.Out.contains("Metadata/thumbnail.png"), display) << list.Out.toStdString();
        if (!display)
            continue;
        // With -o unzip overwrites without asking, which would otherwise wait for an answer. It
        // keeps the entry's path, so the picture lands in the Metadata folder under dir.
        const TRun png = testkit::RunProgram(
            "unzip", {"-o", "-d", QString::fromStdString(dir), file, "Metadata/thumbnail.png"});
        ASSERT_EQ(png.Code, 0) << png.Err.toStdString();
        const QString thumbnail = QString::fromStdString(dir + "/Metadata/thumbnail.png");
        EXPECT_EQ(Identify(thumbnail), "PNG 256x256");
        // The fractal is drawn: the picture is not one colour.
        const QImage image(thumbnail);
        int lit = 0;
        // Every eighth pixel each way gives 32 x 32 = 1,024 samples of the 256 x 256 picture. More
        // than 100 must differ from the corner, which stands for the background.
        for (int y = 0; y < image.height(); y += 8)
            for (int x = 0; x < image.width(); x += 8)
                lit += image.pixel(x, y) != image.pixel(0, 0);
        EXPECT_GT(lit, 100);
    }
}
