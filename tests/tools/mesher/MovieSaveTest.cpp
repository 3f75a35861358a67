// kestrune-mesh --movie saves as every save does: through links, keeping the mode,
// and a signal during the recording leaves neither a temporary nor a broken movie.
#include "ProcessKit.h"
#include "TestKit.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {
namespace fs = std::filesystem;

using testkit::FilesIn;

std::string Contents(const std::string &Path)
{
    return testkit::ReadFile(Path);
}

TEST(MesherMovieSave, AMovieIsWrittenThroughItsLinkKeepingTheMode)
{
    const std::string dir = testkit::TempDir() + "/linked";
    fs::create_directories(dir + "/real");
    std::ofstream(dir + "/real/turn.avi") << "an old movie";
    ::chmod((dir + "/real/turn.avi").c_str(), 0640);
    fs::create_symlink("real/turn.avi", dir + "/turn.avi");
    const testkit::TRun r = testkit::RunProgram(KESTRUNE_MESH, {"mandelbulb", "--grid", "12", "--movie",
                                                                QString::fromStdString(dir + "/turn.avi"),
                                                                "--frames", "4", "--size", "64x64"});
    ASSERT_EQ(r.Code, 0) << r.Err.toStdString();
    EXPECT_TRUE(fs::is_symlink(dir + "/turn.avi"));
    EXPECT_EQ(Contents(dir + "/real/turn.avi").substr(0, 4), "RIFF");
    struct stat st {};
    ASSERT_EQ(::stat((dir + "/real/turn.avi").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(FilesIn(dir + "/real"), std::vector<std::string>{"turn.avi"});
}

// SIGTERM or Ctrl-C while the movie is recorded: the program ends with 128 + the
// signal, the temporary is gone and an older movie of that name is whole.
TEST(MesherMovieSave, ASignalDuringTheRecordingLeavesNoTemporary)
{
    const std::string dir = testkit::TempDir() + "/stopped";
    fs::create_directories(dir);
    std::ofstream(dir + "/turn.avi") << "an old movie";
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        QProcess p;
        p.start(KESTRUNE_MESH,
                {"mandelbulb", "--grid", "16", "--movie", QString::fromStdString(dir + "/turn.avi"),
                 "--frames", "100000", "--size", "128x128"});
        ASSERT_TRUE(p.waitForStarted());
        // Once the temporary movie is there.
        QElapsedTimer clock;
        clock.start();
        bool recording = false;
        while (!recording && clock.elapsed() < 60000 && p.state() == QProcess::Running) {
            for (const std::string &name : FilesIn(dir))
                recording |= name.rfind("turn.avi.tmp-", 0) == 0;
            if (!recording)
                p.waitForFinished(20);
        }
        ASSERT_TRUE(recording) << p.readAllStandardError().toStdString();
        QThread::msleep(200); // some frames into it
        ::kill(pid_t(p.processId()), signal);
        ASSERT_TRUE(p.waitForFinished(10000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 128 + signal);
        EXPECT_EQ(FilesIn(dir), std::vector<std::string>{"turn.avi"});
        EXPECT_EQ(Contents(dir + "/turn.avi"), "an old movie");
    }
}
} // namespace
