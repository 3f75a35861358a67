// Recording the real view under the test display: the capture's timing, frame limit,
// release and failure paths, and the frames compared with the view's own pictures.
#include "CaptureSession.h"
#include "MovieProbe.h"
#include "TestKit.h"
#include "ViewTestKit.h"

#include <QCoreApplication>
#include <csignal>
#include <filesystem>
#include <sys/resource.h>

namespace fs = std::filesystem;
using namespace movieprobe;

TEST(CaptureSettings, CompressionAndRateGiveQualityAndInterval)
{
    const struct {
        double Percent;
        int Quality;
    } q[] = {{0, 10000}, {100, 0}, {35, 6500}, {33.333, 6666}, {-5, 10000}, {150, 0}, {1e300, 0}};
    for (const auto &c : q) {
        SCOPED_TRACE(c.Percent);
        EXPECT_EQ(QualityOfCompression(c.Percent), c.Quality);
    }
    EXPECT_EQ(FrameIntervalOf(18), 55555u);
    EXPECT_EQ(FrameIntervalOf(1), 1000000u);
    EXPECT_EQ(FrameIntervalOf(0), 0u);
    EXPECT_EQ(FrameIntervalOf(-3), 0u);
}

namespace {
// A view of the soccer ball whose every change goes to the capture, as in the window.
class CaptureTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        View = viewkit::MakeView(391, 355, true);
        ASSERT_TRUE(View->HasUsableContext());
        Dir = (fs::path(testkit::TempDir()) / ::testing::UnitTest::GetInstance()->current_test_info()->name())
                  .string();
        fs::remove_all(Dir);
        fs::create_directories(Dir);
        MakeCapture();
    }
    // The capture, hooked to the view as the window hooks it.
    void MakeCapture()
    {
        Capture = std::make_unique<TCaptureSession>();
        Capture->Clock = [this] { return Now; };
        Capture->Settings = [this] { return Settings; };
        Capture->OnButton = [this](bool Enabled, bool Down) { Buttons.push_back({Enabled, Down}); };
        Capture->OnMessage = [this](const QString &Text, const QString &Detail) {
            Messages.push_back(Text.toStdString());
            Details.push_back(Detail.toStdString());
            // A message box runs an event loop that repaints the view.
            View->Render(true);
        };
        View->OnChange = [this](TGLViewer *V) { Capture->CaptureFrame(*V); };
    }
    void TearDown() override
    {
        if (View)
            View->OnChange = nullptr;
    }
    // One change of the view, Step microseconds after the last; then what the capture
    // posted from inside the render is delivered, as the window's event loop does.
    void Change(std::uint32_t Step, double Turn = 5)
    {
        Now += Step;
        View->FFrame->Rotate(0, Turn, 0);
        View->Render(true);
        QCoreApplication::processEvents();
    }
    std::string File(const char *Name) const { return Dir + "/" + Name; }

    std::unique_ptr<TGLViewer> View;
    std::unique_ptr<TCaptureSession> Capture;
    std::string Dir;
    std::uint32_t Now = 1000;
    TCaptureSettings Settings;
    std::vector<std::pair<bool, bool>> Buttons;
    std::vector<std::string> Messages, Details;
};
} // namespace

TEST_F(CaptureTest, TimingLimitAndReleaseDecideTheFrames)
{
    enum TEnd { eLimit, eRelease, eWindowCloses };
    struct TCase {
        const char *Name;
        int Fps;
        bool Limit;
        int MaxFrames;
        int Changes;
        std::uint32_t Step; // microseconds between changes
        TEnd End;
        int Frames;
        const char *Message;
    } cases[] = {
        {"the limit closes the movie", 18, true, 5, 10, 60000, eLimit, 5,
         "Frame Limit Exceeded\nAVI has been closed."},
        {"without the limit it runs on", 18, false, 5, 10, 60000, eRelease, 10, nullptr},
        {"changes closer than 1/18 s are skipped", 18, false, 180, 30, 20000, eRelease, 10, nullptr},
        {"a change exactly one interval later counts", 18, false, 180, 12, 55555, eRelease, 12, nullptr},
        {"one interval less a microsecond does not", 18, false, 180, 12, 55554, eRelease, 6, nullptr},
        {"released by the user", 25, true, 180, 4, 40000, eRelease, 4, nullptr},
        {"closed with the window", 18, true, 180, 3, 60000, eWindowCloses, 3, nullptr},
        {"a clock that wraps round", 18, true, 3, 5, 60000, eLimit, 3,
         "Frame Limit Exceeded\nAVI has been closed."},
    };
    int n = 0;
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string file = File(("m" + std::to_string(n++) + ".avi").c_str());
        Buttons.clear();
        Messages.clear();
        Settings = {c.Fps, 35, c.Limit, c.MaxFrames};
        Now = c.End == eLimit && c.MaxFrames == 3 ? 0xFFFFFFFFu - 100000 : 1000;
        Capture->ArmCapture(file);
        ASSERT_TRUE(Capture->StartCapture(*View));
        EXPECT_EQ(Buttons.back(), std::make_pair(true, true));
        EXPECT_EQ(Capture->FrameInterval(), FrameIntervalOf(c.Fps));
        for (int i = 0; i < c.Changes; ++i)
            Change(c.Step);
        EXPECT_EQ(Capture->FramesWritten(), c.Frames);
        if (c.End == eRelease) {
            EXPECT_TRUE(Capture->Capturing());
            Capture->StopCapture();
        } else if (c.End == eWindowCloses) {
            Capture.reset();
            MakeCapture();
        }
        EXPECT_FALSE(Capture->Capturing());
        if (c.End != eWindowCloses) {
            EXPECT_EQ(Buttons.back(), std::make_pair(false, false));
            EXPECT_FALSE(Capture->Armed());
        }
        if (c.Message)
            EXPECT_EQ(Messages, std::vector<std::string>{c.Message});
        else
            EXPECT_TRUE(Messages.empty());
        // Changes after the end write nothing.
        Change(100000);
        const TProbe p = Probe(file);
        EXPECT_EQ(p.Error, "");
        EXPECT_EQ(p.Codec, "msvideo1");
        EXPECT_EQ(p.Frames, c.Frames);
        EXPECT_EQ(p.FrameRate, std::to_string(c.Fps) + "/1");
        // 391 x 355 view pixels, cut to the multiples of 4 Video 1 codes.
        EXPECT_EQ(p.Width, 388);
        EXPECT_EQ(p.Height, 352);
    }
    EXPECT_EQ(FilesIn(Dir).size(), std::size(cases)) << "a temporary file was left";
}

TEST_F(CaptureTest, FramesMatchThePicturesOfTheView)
{
    struct TCase {
        const char *File;
        const char *Codec;
        int Width, Height;
        double MinPsnr;
    } cases[] = {
        // Video 1 keeps 5 bits a channel (about 36 dB by itself) and 1, 2 or 8 colours per
        // 4 x 4 block, which blurs the ball's black and white seams: 32.7 to 34 dB seen.
        // H.264 at crf 18 on the ball's flat faces: 45 to 48 dB seen. A frame turned
        // 15 degrees further scores far below either bound.
        {"ball.avi", "msvideo1", 388, 352, 30},
        {"ball.mp4", "h264", 390, 354, 40},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.File);
        Settings = {18, 35, true, 180};
        Capture->ArmCapture(File(c.File));
        ASSERT_TRUE(Capture->StartCapture(*View));
        const QRect source = Capture->VideoCapture().SourceRect();
        EXPECT_EQ(source.size(), QSize(c.Width, c.Height));
        std::vector<QImage> seen;
        for (int i = 0; i < 8; ++i) {
            Change(60000, 15);
            // Drawing the same scene again gives the picture the capture took.
            seen.push_back(View->GrabBitmap().copy(source));
        }
        Capture->StopCapture();
        const TProbe p = Probe(File(c.File));
        EXPECT_EQ(p.Codec, c.Codec);
        EXPECT_EQ(p.Frames, 8);
        EXPECT_EQ(p.FrameRate, "18/1");
        const std::vector<QImage> got = Decode(File(c.File));
        ASSERT_EQ(got.size(), seen.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            SCOPED_TRACE(i);
            const double same = Psnr(got[i], seen[i]);
            EXPECT_GE(same, c.MinPsnr);
            EXPECT_LT(Psnr(got[i], seen[(i + 1) % seen.size()]), c.MinPsnr - 3);
            if (i == 4) {
                viewkit::KeepShot(got[i], std::string("decoded-") + c.File);
                viewkit::KeepShot(seen[i], std::string("seen-") + c.File);
            }
        }
    }
    EXPECT_TRUE(Messages.empty());
}

TEST_F(CaptureTest, AViewOfAnotherSizeEndsTheMovieKeepingItsFrames)
{
    // Larger by a pixel or two still holds the frames' rectangle, but the picture would
    // no longer be the view: any change of size ends the movie.
    const struct {
        const char *File;
        QSize Size;
        const char *Says;
    } cases[] = {
        {"smaller.avi", {200, 200}, "smaller than the movie's frames (391 x 355)"},
        {"larger.avi", {500, 420}, "larger than the movie's frames (391 x 355)"},
        {"a-little-larger.mp4", {392, 355}, "larger than the movie's frames (391 x 355)"},
        {"wider-and-lower.avi", {450, 300}, "not the size of the movie's frames (391 x 355)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.File);
        View->setFixedSize(391, 355);
        QCoreApplication::processEvents();
        Messages.clear();
        Details.clear();
        Capture->ArmCapture(File(c.File));
        ASSERT_TRUE(Capture->StartCapture(*View));
        for (int i = 0; i < 3; ++i)
            Change(60000);
        View->setFixedSize(c.Size);
        QCoreApplication::processEvents();
        // The frame is taken from inside the render: the movie is closed there, and
        // its message waits until the render is over.
        Now += 60000;
        View->Render(true);
        EXPECT_FALSE(Capture->Capturing());
        EXPECT_TRUE(Messages.empty());
        QCoreApplication::processEvents();
        Change(60000);
        EXPECT_EQ(Messages, std::vector<std::string>{"File Access Error"});
        ASSERT_EQ(Details.size(), 1u);
        EXPECT_NE(Details[0].find(c.Says), std::string::npos) << Details[0];
        EXPECT_NE(Details[0].find("The 3 frames written before stay in the movie."), std::string::npos)
            << Details[0];
        EXPECT_EQ(Buttons.back(), std::make_pair(false, false));
        EXPECT_EQ(Probe(File(c.File)).Frames, 3);
    }
    EXPECT_EQ(FilesIn(Dir).size(), std::size(cases));
}

TEST_F(CaptureTest, AFailedWriteShowsOneMessageAndLeavesNoPiece)
{
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    small.rlim_cur = 256 * 1024;
    Settings = {18, 35, false, 180};
    Capture->ArmCapture(File("full.avi"));
    ASSERT_TRUE(Capture->StartCapture(*View));
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    for (int i = 0; i < 100 && Capture->Capturing(); ++i)
        Change(60000, 15);
    ::setrlimit(RLIMIT_FSIZE, &old);
    for (int i = 0; i < 3; ++i)
        Change(60000);
    EXPECT_FALSE(Capture->Capturing());
    EXPECT_EQ(Messages, std::vector<std::string>{"File Access Error"});
    ASSERT_EQ(Details.size(), 1u);
    EXPECT_NE(Details[0].find("File too large"), std::string::npos) << Details[0];
    EXPECT_NE(Details[0].find("could not be finished and was removed"), std::string::npos) << Details[0];
    EXPECT_EQ(Buttons.back(), std::make_pair(false, false));
    EXPECT_TRUE(FilesIn(Dir).empty());
}

TEST_F(CaptureTest, AMovieThatCannotStartSaysSoOnceAndStaysArmed)
{
    struct TCase {
        const char *Name;
        std::string File;
        int Fps;
        const char *Says;
    } cases[] = {
        {"missing folder", Dir + "/missing/a.avi", 18,
         "Unable to create AVI file (\"a.avi\"): No such file or directory"},
        {"full disk", "/dev/full", 18, "No space left on device"},
        {"zero frame rate", Dir + "/a.avi", 0, "the frame rate 0 is not between 1 and 1000"},
        {"absurd frame rate", Dir + "/a.mp4", 100000, "the frame rate 100000"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        Messages.clear();
        Settings.FramesPerSecond = c.Fps;
        Capture->ArmCapture(c.File);
        EXPECT_FALSE(Capture->StartCapture(*View));
        ASSERT_EQ(Messages.size(), 1u);
        EXPECT_NE(Messages[0].find(c.Says), std::string::npos) << Messages[0];
        EXPECT_EQ(Buttons.back(), std::make_pair(true, false));
        EXPECT_TRUE(Capture->Armed());
        EXPECT_FALSE(Capture->Capturing());
        Change(60000);
        EXPECT_EQ(Messages.size(), 1u);
    }
    EXPECT_TRUE(FilesIn(Dir).empty());

    // Without a file armed there is nothing to start.
    Capture->StopCapture();
    Messages.clear();
    EXPECT_FALSE(Capture->StartCapture(*View));
    EXPECT_EQ(Messages, std::vector<std::string>{"No movie file has been chosen."});
}
