// The movie writer on its own: what it refuses, what it writes (read back by ffprobe
// and FFmpeg's decoders) and what it leaves on disk when something fails.
#include "MovieProbe.h"
#include "TestKit.h"
#include "avilib.h"

#include <QPainter>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <sys/stat.h>

namespace fs = std::filesystem;
using namespace movieprobe;

namespace {
std::string Folder(const std::string &Name)
{
    const fs::path p = fs::path(testkit::TempDir()) / Name;
    fs::remove_all(p);
    fs::create_directories(p);
    return p.string();
}

// A picture that changes from frame to frame: a gradient with a square moving over it.
QImage Pattern(int W, int H, int Frame)
{
    QImage img(W, H, QImage::Format_RGB32);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            img.setPixel(x, y, qRgb(x * 255 / W, y * 255 / H, 96));
    QPainter p(&img);
    p.fillRect((Frame * 5) % (W - 16), H / 3, 16, 16, QColor(250, 250, 40));
    return img;
}

std::string ReadAll(const std::string &File)
{
    std::ifstream in(File, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string PacketFlags(const std::string &File)
{
    std::string out;
    FILE *p =
        ::popen(("ffprobe -v error -show_entries packet=flags -of csv=p=0 '" + File + "'").c_str(), "r");
    char c;
    while (p && std::fread(&c, 1, 1, p) == 1)
        if (c == 'K' || c == '_')
            out += c;
    if (p)
        ::pclose(p);
    // Two flag letters per packet: keep the key flag.
    std::string keys;
    for (std::size_t i = 0; i < out.size(); i += 2)
        keys += out[i];
    return keys;
}
} // namespace

TEST(MovieWriter, ContainerAndCodedSizeFollowTheName)
{
    EXPECT_EQ(ContainerOfFile("a/b.avi"), vcAVI);
    EXPECT_EQ(ContainerOfFile("b.MP4"), vcMP4);
    EXPECT_EQ(ContainerOfFile("b.m4v"), vcMP4);
    EXPECT_EQ(ContainerOfFile("movie"), vcAVI);
    EXPECT_EQ(ContainerOfFile("dir.mp4/movie"), vcAVI);
    EXPECT_EQ(CodedFrameSize(vcAVI, 391, 355), QSize(388, 352));
    EXPECT_EQ(CodedFrameSize(vcMP4, 391, 355), QSize(390, 354));
    EXPECT_EQ(CodedFrameSize(vcAVI, 400, 300), QSize(400, 300));
}

TEST(MovieWriter, RefusesBadInputWithOneLineAndLeavesNothing)
{
    const std::string dir = Folder("refused");
    std::ofstream(dir + "/plain.txt") << "x";
    struct TCase {
        const char *Name;
        std::string File;
        int Rate, W, H;
        const char *Says;
    } cases[] = {
        {"zero frame rate", dir + "/a.avi", 0, 64, 48, "frame rate 0 is not between 1 and 1000"},
        {"negative frame rate", dir + "/a.avi", -5, 64, 48, "frame rate -5"},
        {"absurd frame rate", dir + "/a.avi", 5000, 64, 48, "frame rate 5000"},
        {"Video 1 needs multiples of 4", dir + "/a.avi", 18, 391, 355, "multiples of 4"},
        {"H.264 needs even sides", dir + "/a.mp4", 18, 391, 355, "multiples of 2"},
        {"too small", dir + "/a.avi", 18, 2, 2, "between 4 and 8192"},
        {"absurdly large", dir + "/a.avi", 18, 100000, 100000, "between 4 and 8192"},
        {"zero size", dir + "/a.avi", 18, 0, 0, "between 4 and 8192"},
        {"missing folder", dir + "/missing/a.avi", 18, 64, 48, "No such file or directory"},
        {"below a plain file", dir + "/plain.txt/a.avi", 18, 64, 48, "Not a directory"},
        {"a folder", dir, 18, 64, 48, "it is a folder"},
        {"no name", "", 18, 64, 48, "no file name"},
        {"full disk", "/dev/full", 18, 64, 48, "No space left on device"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TVideoWriter w;
        w.FFrameRate = c.Rate;
        try {
            w.Open(c.W, c.H, c.File);
            ADD_FAILURE() << "opened";
        } catch (const EVideoError &e) {
            const std::string m = e.what();
            EXPECT_NE(m.find(c.Says), std::string::npos) << m;
            EXPECT_EQ(m.find('\n'), std::string::npos) << m;
        }
        EXPECT_FALSE(w.IsOpen());
        EXPECT_EQ(FilesIn(dir), std::vector<std::string>{"plain.txt"});
    }
    struct stat st {};
    ASSERT_EQ(::stat("/dev/full", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode)) << "the device was replaced";
}

TEST(MovieWriter, WritesMoviesThatFFmpegReadsBack)
{
    const std::string dir = Folder("roundtrip");
    struct TCase {
        const char *Name;
        const char *File;
        const char *Codec;
        int Rate;
        double MinPsnr;
    } cases[] = {
        // Video 1 keeps 5 bits a channel (about 36 dB on its own) and 1, 2 or 8 colours
        // per 4 x 4 block; these frames come back at about 34 dB.
        {"AVI", "p.avi", "msvideo1", 25, 30},
        // H.264 at the default quality (crf 18) with chroma at half resolution, which
        // blurs the square's sharp colour edges on so small a picture: 29 to 39 dB.
        {"MP4", "p.mp4", "h264", 18, 26},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string file = dir + "/" + c.File;
        std::vector<QImage> sent;
        {
            TVideoWriter w;
            w.FFrameRate = c.Rate;
            // 68 pixels: not a multiple of 16, so the converters' last partial run counts.
            w.Open(68, 48, file);
            for (int i = 0; i < 16; ++i) {
                sent.push_back(Pattern(68, 48, i));
                w.WriteFrame(sent.back());
            }
            EXPECT_EQ(w.FrameIndex(), 16);
            w.Close();
            EXPECT_FALSE(w.IsOpen());
        }
        const TProbe p = Probe(file);
        EXPECT_EQ(p.Error, "");
        EXPECT_EQ(p.Codec, c.Codec);
        EXPECT_EQ(p.Streams, 1);
        EXPECT_EQ(p.Frames, 16);
        EXPECT_EQ(p.FrameRate, std::to_string(c.Rate) + "/1");
        EXPECT_EQ(p.Width, 68);
        EXPECT_EQ(p.Height, 48);
        const std::vector<QImage> got = Decode(file);
        ASSERT_EQ(got.size(), sent.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_GE(Psnr(got[i], sent[i]), c.MinPsnr);
            // The bound tells frames apart: the neighbouring frame is far off.
            EXPECT_LT(Psnr(got[i], sent[(i + 1) % sent.size()]), c.MinPsnr - 3);
        }
        EXPECT_EQ(FilesIn(dir).size(), std::size_t(&c - cases + 1)) << "a temporary file was left";
    }
    // Video 1: a true key frame every 7 frames, coded changes in between.
    EXPECT_EQ(PacketFlags(dir + "/p.avi"), "K______K______K_");
}

TEST(MovieWriter, CompressionReachesTheH264Encoder)
{
    const std::string dir = Folder("quality");
    std::uintmax_t last = 0;
    for (const int quality : {0, 6500, 10000}) {
        SCOPED_TRACE(quality);
        const std::string file = dir + "/q" + std::to_string(quality) + ".mp4";
        TVideoWriter w;
        w.FQuality = quality;
        w.Open(64, 48, file);
        for (int i = 0; i < 8; ++i)
            w.WriteFrame(Pattern(64, 48, i));
        w.Close();
        const std::uintmax_t size = fs::file_size(file);
        EXPECT_GT(size, last);
        last = size;
    }
}

TEST(MovieWriter, TheNameHoldsTheOldFileUntilTheMovieIsComplete)
{
    const std::string dir = Folder("atomic");
    const std::string file = dir + "/m.avi";
    std::ofstream(file) << "the old file";
    {
        TVideoWriter w;
        w.Open(64, 48, file);
        w.WriteFrame(Pattern(64, 48, 0));
        EXPECT_EQ(ReadAll(file), "the old file");
        EXPECT_EQ(FilesIn(dir).size(), 2u);
        w.Abandon();
    }
    EXPECT_EQ(ReadAll(file), "the old file");
    EXPECT_EQ(FilesIn(dir), std::vector<std::string>{"m.avi"});

    // A frame of the wrong size is refused; the frames before it still make a movie.
    TVideoWriter w;
    w.Open(64, 48, file);
    w.WriteFrame(Pattern(64, 48, 0));
    w.WriteFrame(Pattern(64, 48, 1));
    try {
        w.WriteFrame(Pattern(60, 48, 2));
        ADD_FAILURE() << "written";
    } catch (const EVideoError &e) {
        EXPECT_STREQ(e.what(),
                     "Unable to write AVI Frame: the picture is 60 x 48 pixels, the movie's frames 64 x 48");
    }
    w.Close();
    EXPECT_EQ(Probe(file).Frames, 2);
    EXPECT_EQ(FilesIn(dir), std::vector<std::string>{"m.avi"});
    EXPECT_THROW(w.WriteFrame(Pattern(64, 48, 0)), EVideoError);
}

TEST(MovieWriter, AFileSizeLimitEndsTheMovieWithoutLeavingAPiece)
{
    // The process may not grow a file past 100 KB: writes fail as on a full disk.
    const std::string dir = Folder("fsize");
    const std::string file = dir + "/big.avi";
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    small.rlim_cur = 100 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string writeError, closeError;
    {
        TVideoWriter w;
        w.Open(256, 256, file);
        for (int i = 0; i < 200 && writeError.empty(); ++i)
            try {
                w.WriteFrame(Pattern(256, 256, i));
            } catch (const EVideoError &e) {
                writeError = e.what();
            }
        try {
            w.Close();
        } catch (const EVideoError &e) {
            closeError = e.what();
        }
    }
    ::setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_NE(writeError.find("Unable to write AVI Frame: File too large"), std::string::npos) << writeError;
    EXPECT_NE(closeError.find("Unable to finish AVI file (\"big.avi\")"), std::string::npos) << closeError;
    EXPECT_TRUE(FilesIn(dir).empty());
}
