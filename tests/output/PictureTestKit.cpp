/*
 * Runs outside picture programs and compares what they decode with what the code under test
 * decodes. The data passes through files: WriteFile or Sample supplies one, PeerRead or NetpbmRead
 * has a shell command convert it to a scratch file that Qt can load, and SamePixels compares the
 * pictures. A failed conversion comes back as a null picture, which SamePixels turns into a
 * failure. MakePicture supplies inputs for writers, and ReadEveryPrefix needs no peer: it compares
 * a reader with itself on truncated data.
 */
#include "PictureTestKit.h"

#include <atomic>
#include <cstdio>
#include <fstream>
#include <random>
#include <sys/wait.h>

namespace pictest {
std::string Sample(const std::string &Name)
{
    return testkit::DataPath("pictures/" + Name);
}

std::string Scratch(const std::string &Name)
{
    // Counts across the whole process, so two calls with the same Name get different paths, such
    // as 0-w.tga and 1-w.tga. The file itself is not created here.
    static std::atomic<int> counter{0};
    return testkit::TempDir() + "/" + std::to_string(counter++) + "-" + Name;
}

std::string ShellQuoted(const std::string &Text)
{
    std::string q = "'";
    // Inside single quotes the shell treats just the quote itself as special, so each one closes
    // the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
    for (char c : Text)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

int RunPeer(const std::string &Command, std::string *Output)
{
    // ImageMagick 6.9.11 of Debian 12 reads colour-mapped TGA wrongly on 4 threads or
    // more: the peers run on one thread, so that what they see does not depend on the
    // machine's cores.
    const std::string oneThread = "export OMP_NUM_THREADS=1 MAGICK_THREAD_LIMIT=1; ";
    // The export holds for whatever the command starts. The closing redirection binds to the last
    // command, so a caller that wants the error text must group its command in braces and redirect
    // it to standard output inside them.
    std::FILE *p = popen((oneThread + Command + " 2>/dev/null").c_str(), "r");
    if (!p)
        return -1;
    std::string out;
    char buf[4096];
    std::size_t n;
    // The output is drained before pclose closes the pipe; a peer still writing at that point
    // would get SIGPIPE.
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    const int status = pclose(p);
    if (Output)
        *Output = out;
    // A shell ended by a signal has no exit code and gives -1, like a failed popen.
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (code == 127) { // the shell found no such command: a failure, never a skipped check
        // Skips the brace of a grouped command: in "{ tiffinfo 'a.tif'" the name starts at index 2
        // and ends before the space at 10, which leaves tiffinfo.
        const std::size_t from = Command.find_first_not_of("{ ");
        const std::string tool = Command.substr(from, Command.find(' ', from) - from);
        const std::string package = tool == "convert" || tool == "identify" ? "imagemagick"
                                    : tool.rfind("tiff", 0) == 0            ? "libtiff-tools"
                                                                            : "netpbm";
        ADD_FAILURE() << "the peer " << tool << " is not installed (Debian package " << package << ")";
    }
    return code;
}

QImage PeerRead(const std::string &File)
{
    const std::string png = Scratch("peer.png");
    // The PNG32 prefix makes ImageMagick write 8-bit RGBA whatever the source was, so palette and
    // grey files arrive in the same form.
    if (RunPeer("convert " + ShellQuoted(File) + " -auto-orient PNG32:" + ShellQuoted(png)) != 0)
        return QImage();
    return QImage(QString::fromStdString(png)).convertToFormat(QImage::Format_ARGB32);
}

QImage NetpbmRead(const std::string &Tool, const std::string &File)
{
    const std::string ppm = Scratch("peer.ppm");
    // PPM has no alpha channel, so the picture comes back opaque.
    if (RunPeer(Tool + " " + ShellQuoted(File) + " > " + ShellQuoted(ppm)) != 0)
        return QImage();
    return QImage(QString::fromStdString(ppm)).convertToFormat(QImage::Format_ARGB32);
}

::testing::AssertionResult SamePixels(const QImage &Actual, const QImage &Expected, int Tolerance,
                                      bool IgnoreAlpha)
{
    if (Actual.isNull() || Expected.isNull())
        return ::testing::AssertionFailure()
               << (Actual.isNull() ? "actual" : "expected") << " picture is null";
    if (Actual.size() != Expected.size())
        return ::testing::AssertionFailure() << "size " << Actual.width() << "x" << Actual.height()
                                             << ", expected " << Expected.width() << "x" << Expected.height();
    // A common format lets an indexed or 15-bit picture be compared with a 32-bit one.
    const QImage a = Actual.convertToFormat(QImage::Format_ARGB32);
    const QImage e = Expected.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = e.pixel(x, y);
            const auto off = [&](int u, int v) { return std::abs(u - v) > Tolerance; };
            if (off(qRed(p), qRed(q)) || off(qGreen(p), qGreen(q)) || off(qBlue(p), qBlue(q)) ||
                (!IgnoreAlpha && off(qAlpha(p), qAlpha(q))))
                return ::testing::AssertionFailure()
                       << "pixel (" << x << ", " << y << ") is " << std::hex << p << ", expected " << q;
        }
    return ::testing::AssertionSuccess();
}

QImage MakePicture(int Width, int Height, QImage::Format Format, int Colours)
{
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> byte(0, 255);
    if (Format == QImage::Format_Indexed8) {
        QImage image(Width, Height, Format);
        QList<QRgb> table;
        for (int i = 0; i < Colours; ++i)
            table.push_back(qRgb(byte(random), byte(random), byte(random)));
        image.setColorTable(table);
        // With 200 colours, row 0 has index 0 in columns 1 and 2 and index 7 in columns 3 and 4,
        // while each fifth column adds a random amount. Colours must be 1 to 256: the modulo needs
        // a nonzero divisor and the index is one byte.
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x)
                // Runs of equal indexes mixed with changes, so both run kinds occur.
                image.scanLine(y)[x] =
                    std::uint8_t(((x / 3) * 7 + y * 5 + (x % 5 == 0 ? byte(random) : 0)) % Colours);
        return image;
    }
    QImage image(Width, Height, QImage::Format_ARGB32);
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x)
            image.setPixel(x, y,
                           x % 4 == 1 ? qRgba(byte(random), byte(random), byte(random), byte(random))
                                      : qRgba(x * 255 / Width, y * 255 / std::max(Height, 1), 90, 255));
    return image.convertToFormat(Format);
}

TMemoryStream FileStream(const std::string &File)
{
    TMemoryStream s;
    s.LoadFromFile(File);
    return s;
}

void WriteFile(const std::string &File, const std::vector<std::uint8_t> &Bytes)
{
    // The stream is a temporary, closed at the end of this statement, so a peer started next finds
    // the data flushed.
    std::ofstream(File, std::ios::binary)
        .write(reinterpret_cast<const char *>(Bytes.data()), std::streamsize(Bytes.size()));
}

void ReadEveryPrefix(const std::vector<std::uint8_t> &Bytes,
                     const std::function<QImage(TMemoryStream &)> &Read)
{
    TMemoryStream all(Bytes);
    const QImage whole = Read(all);
    ASSERT_FALSE(whole.isNull());
    std::size_t wrong = 0, firstWrong = 0;
    // Reads one damaged copy in a stream of its own. An exception is an accepted outcome; a
    // picture that differs from the whole one is counted only for a plain cut, and a null picture
    // counts as different.
    const auto attempt = [&](std::vector<std::uint8_t> Data, bool Cut) {
        // Taken before the move below empties Data.
        const std::size_t n = Data.size();
        TMemoryStream s(std::move(Data));
        const bool order = s.BigEndian;
        try {
            const QImage read = Read(s);
            if (Cut && read != whole && wrong++ == 0)
                firstWrong = n;
        } catch (const std::exception &) {
        }
        ASSERT_EQ(s.BigEndian, order);
    };
    for (std::size_t n = 0; n < Bytes.size(); ++n)
        attempt(std::vector<std::uint8_t>(Bytes.begin(), Bytes.begin() + std::ptrdiff_t(n)), true);
    EXPECT_EQ(wrong, 0u) << wrong << " prefixes of the " << Bytes.size()
                         << " bytes read without an error as another picture, the shortest " << firstWrong
                         << " bytes";
    // Garbage after a cut: lengths and codes read from it are nonsense, and any
    // picture or error will do as long as the reader survives.
    std::mt19937 random(99);
    // About 16 cuts, whatever the size: 1600 bytes give steps of 100, from 8 to 1508.
    for (std::size_t n = 8; n < Bytes.size(); n += std::max<std::size_t>(1, Bytes.size() / 16)) {
        std::vector<std::uint8_t> d(Bytes.begin(), Bytes.begin() + std::ptrdiff_t(n));
        for (int i = 0; i < 64; ++i)
            d.push_back(std::uint8_t(random()));
        attempt(d, false);
    }
}
} // namespace pictest
