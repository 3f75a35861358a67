// kestrune-mesh --snapshot, run as the user runs it: its options, the picture it
// writes, and its one-line answers when there is no display or no usable OpenGL.
#include "MesherOptions.h"
#include "TestKit.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {
struct TRun {
    // Stays -1 when the tool does not start or does not finish in time.
    int Code = -1;
    QString Out, Err;
};

TRun RunTool(const QStringList &Args,
             const QProcessEnvironment &Env = QProcessEnvironment::systemEnvironment(),
             const QString &Program = QStringLiteral(KESTRUNE_MESH))
{
    QProcess p;
    p.setProcessEnvironment(Env);
    p.start(Program, Args);
    TRun r;
    // On a timeout the destructor of p kills the child.
    if (!p.waitForFinished(120000))
        return r;
    r.Code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2; // -2: crashed
    r.Out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.Err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}
} // namespace

TEST(SnapshotOptions, ParseAndRefuse)
{
    // Options are given without the program name; the shape comes first.
    const TMesherOptions o = ParseMesherOptions(
        {"mandelbulb", "--snapshot", "a.png", "--size", "320x200", "--shade", "wire", "--mirror", "medium"});
    EXPECT_EQ(o.Snapshot.File, "a.png");
    EXPECT_EQ(o.Snapshot.Width, 320);
    EXPECT_EQ(o.Snapshot.Height, 200);
    EXPECT_EQ(o.Snapshot.Shade, smWire);
    // The mirror word is turned into a level: "medium" is 2.
    EXPECT_EQ(o.Snapshot.Mirror, 2);
    const std::vector<std::vector<std::string>> bad = {
        {"mandelbulb", "--size", "10x10"},   {"mandelbulb", "--size", "800"},
        {"mandelbulb", "--size", "80x-60"},  {"mandelbulb", "--shade", "glossy"},
        {"mandelbox", "--mirror", "chrome"}, {"mandelbulb", "--snapshot"},
        {"mandelbulb", "--snapshot", ""},
    };
    // One row has only two entries, so the third is printed only when it is there.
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
    // Without a successful run there is no picture to look at, so the test stops here.
    ASSERT_EQ(r.Code, 0) << r.Err.toStdString();
    EXPECT_TRUE(r.Out.contains("Snapshot: ")) << r.Out.toStdString();
    const QImage a(plain);
    // The pixel checks below need this size: (80, 60) is the middle of 160x120.
    ASSERT_EQ(a.size(), QSize(160, 120));
    // The start-value bulb is red and fills the middle of the picture.
    const QRgb mid = a.pixel(80, 60);
    EXPECT_GT(qRed(mid), 100);
    // Brightness alone is not enough: a gray of 200, 200, 200 passes the check above but fails
    // here, as red must lead green by more than 60.
    EXPECT_GT(qRed(mid), qGreen(mid) + 60);
    // The mask removes alpha, so only the color of the corner has to be black.
    EXPECT_EQ(a.pixel(0, 0) & 0xFFFFFF, 0u);

    r = RunTool({"mandelbulb", "--grid", "12", "--size", "160x120", "--shade", "flat", "--mirror", "light",
                 "--snapshot", mirror});
    ASSERT_EQ(r.Code, 0) << r.Err.toStdString();
    // Apart from the file name, --mirror is the only option that changed between the two runs.
    EXPECT_NE(QImage(mirror), a);
}

TEST(Snapshot, SaysInOneLineWhenThereIsNoDisplay)
{
    const std::string dir = testkit::TempDir();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Qt chooses its platform from these variables. QT_QPA_PLATFORM goes too, since a value such
    // as "offscreen" would let the tool start without a display.
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.remove("QT_QPA_PLATFORM");
    const QString file = QString::fromStdString(dir + "/none.png");
    TRun r = RunTool({"mandelbulb", "--grid", "8", "--snapshot", file}, env);
    EXPECT_EQ(r.Code, 1);
    // One line feed means exactly one finished line on the error output.
    EXPECT_EQ(r.Err.count('\n'), 1) << r.Err.toStdString();
    EXPECT_TRUE(r.Err.contains("display")) << r.Err.toStdString();
    // A failed run must not leave a picture file behind.
    EXPECT_FALSE(QFile::exists(file));
}

TEST(Snapshot, ReportsAContextThatCannotBeMadeWithoutCrashing)
{
    // Indirect rendering on a display that allows it offers only old OpenGL that
    // the view's context cannot be made on.
    if (QStandardPaths::findExecutable("xvfb-run").isEmpty())
        GTEST_SKIP() << "xvfb-run is not installed";
    const std::string dir = testkit::TempDir();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LIBGL_ALWAYS_INDIRECT", "1");
    // xvfb-run sets DISPLAY for the program it starts, so the tool sees the virtual screen and not
    // the user's.
    env.remove("DISPLAY");
    const QString file = QString::fromStdString(dir + "/nogl.png");
    // Here xvfb-run is the program and the tool is one of its arguments. -a picks a free server
    // number, and -s hands the next string to the X server. xvfb-run exits with the code of the
    // tool, so r.Code can be checked as in the other tests.
    TRun r = RunTool({"-a", "-s", "-screen 0 640x480x24 -iglx", QStringLiteral(KESTRUNE_MESH), "mandelbulb",
                      "--grid", "8", "--snapshot", file},
                     env, QStringLiteral("xvfb-run"));
    EXPECT_EQ(r.Code, 1) << r.Err.toStdString();
    // The message has to name the step that failed, not just give a failing exit code.
    EXPECT_TRUE(r.Err.contains("ChoosePixelFormat failed.")) << r.Err.toStdString();
    EXPECT_FALSE(QFile::exists(file));
}
