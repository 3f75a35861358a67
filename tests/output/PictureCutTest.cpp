// Pictures cut short or claiming more than they hold: every prefix of a valid file
// either fails with a message or reads as the whole picture, and a tiny file whose
// header promises a huge picture fails before anything of that size is allocated.
#include "GIFFile.h"
#include "LBMLib.h"
#include "PCXLib.h"
#include "PictureIO.h"
#include "PictureTestKit.h"
#include "TGAImage.h"
#include "TifWrite.h"
#include "tifread.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace pictest;

namespace {
using TReader = QImage (*)(TMemoryStream &);

// This and the four functions after it give the readers one shape, a stream in and a picture out,
// so that a plain function pointer can stand for a format in the tables below. Exceptions pass
// through them.
QImage ReadTiff(TMemoryStream &S)
{
    QImage image;
    ReadTIFF(S, image);
    return image;
}
QImage ReadPcx(TMemoryStream &S)
{
    QImage image;
    ReadPCX(S, image);
    return image;
}
QImage ReadTga(TMemoryStream &S)
{
    TTGAImage tga;
    tga.LoadFromStream(S);
    return tga.Bitmap;
}
QImage ReadLbm(TMemoryStream &S)
{
    QImage image;
    TLBMInfo info;
    ReadLBM(S, image, info);
    return image;
}
QImage ReadGif(TMemoryStream &S)
{
    return ReadGIF(S);
}

// Gives Write an empty stream and returns the bytes it put there, so that a file made by our own
// writers can stand in a list beside the samples.
template <class W> std::vector<std::uint8_t> Written(W Write)
{
    TMemoryStream s;
    Write(s);
    return s.Data;
}

// Returns the message of the exception, or an empty string if the reader accepted the bytes.
std::string ErrorOf(TReader Read, const std::vector<std::uint8_t> &Bytes)
{
    TMemoryStream s(Bytes);
    try {
        Read(s);
    } catch (const std::exception &e) {
        return e.what();
    }
    return "";
}

// One format in the cut test: its reader, valid files to cut, and the start of the message
// expected for an empty file.
struct TReaderCase {
    const char *Name;
    TReader Read;
    std::vector<std::vector<std::uint8_t>> Files;
    std::string EmptyMessage;
    // A cut that leaves a valid file of another picture, if the format has one.
    bool (*ValidCut)(const std::vector<std::uint8_t> &File, std::size_t N) = nullptr;
};

std::vector<TReaderCase> Readers()
{
    const QImage rgb = MakePicture(23, 7, QImage::Format_RGB888);
    const QImage indexed = MakePicture(19, 5, QImage::Format_Indexed8, 40);
    const auto sample = [](const char *F) { return FileStream(Sample(F)).Data; };
    // Written runs its lambdas right here, so the table holds finished bytes and keeps no
    // reference to the local pictures.
    return {
        {"TIFF",
         ReadTiff,
         {sample("tiff-rgb-lzw.tif"), sample("tiff-rgb-packbits-be.tif"), sample("tiff-rgb-strips.tif"),
          sample("tiff-palette4.tif"), sample("tiff-grey16-be.tif"),
          Written([&](TMemoryStream &S) { WriteTIFF(S, indexed, false, true); }),
          Written([&](TMemoryStream &S) { WriteTIFF(S, rgb, false, false); })},
         "Invalid TIF File"},
        {"PCX",
         ReadPcx,
         {sample("pcx-rgb24.pcx"), sample("pcx-palette8.pcx"), sample("pcx-planes4.pcx"),
          sample("pcx-packed2.pcx"), sample("pcx-bilevel.pcx"),
          Written([&](TMemoryStream &S) { WritePCX(S, rgb); })},
         "Unexpected end of PCX file",
         // Without its 256-colour palette an 8-bit file is a valid file of greys.
         [](const std::vector<std::uint8_t> &File, std::size_t N) {
             // The palette is the last 1 + 256 x 3 = 769 bytes and starts with a 12. In a file of
             // 10000 bytes only the cut at 9231 can match, and only if the byte found there is
             // that 12.
             return N + 769 == File.size() && File[N] == 12;
         }},
        {"TGA",
         ReadTga,
         {sample("tga-rgb24-rle.tga"), sample("tga-mapped-rle.tga"), sample("tga-grey.tga"),
          sample("tga-rgba32.tga"), Written([&](TMemoryStream &S) {
              TTGAImage t;
              t.Bitmap = rgb;
              t.SaveToStream(S);
          })},
         "Unexpected end of TGA file"},
        {"LBM",
         ReadLbm,
         {sample("ilbm-16.lbm"), sample("ilbm-24.lbm"), sample("ilbm-4-raw.lbm"),
          Written([&](TMemoryStream &S) { WriteLBM(S, rgb, true); })},
         "file did not start with \"FORM\"."},
        {"GIF", ReadGif, {Written([&](TMemoryStream &S) { WriteGIF(S, indexed); })}, "Invalid GIF File: "},
    };
}

TEST(PictureCut, EveryPrefixFailsOrReadsTheWholePicture)
{
    for (const TReaderCase &r : Readers()) {
        SCOPED_TRACE(r.Name);
        // Only as many characters as EmptyMessage has are compared; the GIF entry stops after its
        // colon and leaves the rest open.
        EXPECT_EQ(ErrorOf(r.Read, {}).substr(0, r.EmptyMessage.size()), r.EmptyMessage);
        for (std::size_t f = 0; f < r.Files.size(); ++f) {
            SCOPED_TRACE("file " + std::to_string(f));
            const std::vector<std::uint8_t> &file = r.Files[f];
            // The reader's own result for the whole file is the measure for the cuts; whether that
            // result is right is not checked here.
            TMemoryStream whole(file);
            const QImage expected = r.Read(whole);
            ASSERT_FALSE(expected.isNull());
            for (std::size_t n = 0; n < file.size(); ++n) {
                TMemoryStream s(std::vector<std::uint8_t>(file.begin(), file.begin() + std::ptrdiff_t(n)));
                QImage got;
                try {
                    got = r.Read(s);
                } catch (const std::exception &) {
                    // An error is a good answer to any cut, so only a picture that was returned
                    // needs a closer look.
                    continue;
                }
                if (r.ValidCut && r.ValidCut(file, n))
                    continue;
                // A cut may succeed if it takes away only bytes the reader can do without, and
                // then no pixel may differ. The assertion ends the test at the first bad cut,
                // where a long file could otherwise report thousands.
                ASSERT_TRUE(SamePixels(got, expected)) << "a cut at " << n << " of " << file.size();
            }
        }
    }
}

// Runs Read on Bytes in a child process whose address space may grow by at most
// Budget bytes; the child's answer is the reader's message, or "out of memory".
std::string MessageWithin(TReader Read, const std::vector<std::uint8_t> &Bytes, std::uint64_t Budget)
{
    // After the fork the child works on its own copy of the memory, so its answer has to come back
    // through a pipe.
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return "no pipe";
    // The limit is set in the child alone; the test process keeps its own and can go on to the
    // next case.
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        // Room for what the process holds now plus the budget.
        long pages = 0;
        // The first number in statm is the size of the address space in pages, the same quantity
        // that RLIMIT_AS limits.
        if (std::FILE *statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%ld", &pages) != 1)
                pages = 0;
            std::fclose(statm);
        }
        // With 10000 pages of 4096 bytes and a budget of 50331648, the limit is 40960000 +
        // 50331648 = 91291648 bytes.
        const rlimit limit{rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + Budget, RLIM_INFINITY};
        setrlimit(RLIMIT_AS, &limit);
        std::string answer;
        try {
            TMemoryStream s(Bytes);
            Read(s);
            answer = "(no error)";
        } catch (const std::bad_alloc &) {
            // bad_alloc is a std::exception too, so it must be caught first to get an answer of
            // its own.
            answer = "out of memory";
        } catch (const std::exception &e) {
            answer = e.what();
        }
        if (write(pipeEnds[1], answer.data(), answer.size()) < 0)
            _exit(2);
        // _exit skips the exit handlers and does not flush the output buffers copied from the
        // parent, which could otherwise print the same text twice.
        _exit(0);
    }
    // The parent has to give up its copy of the writing end, or read would never report the end of
    // the data and the loop below would not finish.
    close(pipeEnds[1]);
    std::string answer;
    char buf[256];
    ssize_t n;
    while ((n = read(pipeEnds[0], buf, sizeof buf)) > 0)
        answer.append(buf, std::size_t(n));
    close(pipeEnds[0]);
    int status = 0;
    // The child is waited for only after the pipe has been emptied, since a child blocked on a
    // full pipe would not exit.
    waitpid(child, &status, 0);
    // A child that dies before writing leaves this empty, which matches none of the expected
    // messages.
    return answer;
}

TEST(PictureCut, TinyFilesClaimingHugePicturesFailWithoutTakingTheMemory)
{
    // 8000 x 8000 pixels is within the reader's size limit, and 64 MB or more as
    // rows; the files hold a few bytes of it.
    const std::uint16_t side = 8000;
    // An uncompressed picture of 24 bits per pixel: 18 bytes that claim 8000 x 8000 x 3 =
    // 192000000. The side is 0x1F40, stored as 0x40, 0x1F.
    std::vector<std::uint8_t> tga(18, 0);
    tga[2] = 2, tga[12] = tga[14] = side & 0xFF, tga[13] = tga[15] = side >> 8, tga[16] = 24;
    std::vector<std::uint8_t> tgaRle = tga;
    tgaRle[2] = 10;
    // Type 10 is the run-length form. Each packet repeats one colour 0x7F + 1 = 128 times, so the
    // two give 256 of 64000000 pixels.
    tgaRle.insert(tgaRle.end(), {0xFF, 1, 2, 3, 0xFF, 1, 2, 3});

    const auto tiff = [&](std::uint16_t Compression) {
        TMemoryStream s;
        WriteChars(s, "II");
        WriteWord(s, 42);
        WriteLong(s, 8);
        // One strip of 8-bit greys is to hold all 8000 rows, 64000000 bytes. The tags stand in
        // ascending order, as TIFF requires.
        const std::vector<std::pair<std::uint16_t, std::uint32_t>> tags = {
            {256, side}, {257, side}, {258, 8}, {259, Compression},
            {262, 1},    {273, 8},    {277, 1}, {278, side}};
        WriteWord(s, std::uint16_t(tags.size()));
        // Type 3 is a 16-bit value and type 4 a 32-bit one, used here for the strip's offset, tag
        // 273.
        for (const auto &[tag, value] : tags)
            WriteIFDEntry(s, tag, tag == 273 ? 4 : 3, 1, value);
        WriteLong(s, 0);
        return s.Data;
    };

    std::vector<std::uint8_t> pcx(128, 0);
    pcx[0] = 10, pcx[1] = 5, pcx[2] = 1, pcx[3] = 8, pcx[65] = 1;
    // PCX stores the last column and row, not the size: 7999 is 0x1F3F, so the bytes are 0x3F,
    // 0x1F. The bytes per line below take the full 8000.
    pcx[8] = pcx[10] = (side - 1) & 0xFF, pcx[9] = pcx[11] = (side - 1) >> 8;
    pcx[66] = side & 0xFF, pcx[67] = side >> 8;

    TMemoryStream lbm;
    lbm.BigEndian = true;
    {
        WriteChars(lbm, "FORM");
        // The kind, the BMHD header, its 20 bytes, the BODY header and the 2 bytes of code make
        // 42.
        WriteLong(lbm, 4 + 8 + 20 + 8 + 2);
        WriteChars(lbm, "PBM BMHD");
        WriteLong(lbm, 20);
        for (std::uint16_t v : {side, side, std::uint16_t(0), std::uint16_t(0)})
            WriteWord(lbm, v);
        // 8 planes, no masking, compression 1 and the pad byte.
        for (std::uint8_t v : {8, 0, 1, 0})
            WriteByte(lbm, v);
        WriteWord(lbm, 0);
        WriteByte(lbm, 1);
        WriteByte(lbm, 1);
        WriteWord(lbm, side);
        WriteWord(lbm, side);
        WriteChars(lbm, "BODY");
        WriteLong(lbm, 2);
        WriteByte(lbm, 0x81); // 128 bytes of 7
        WriteByte(lbm, 7);
    }

    // A GIF screen and frame of that size, two colours, and one block of code.
    std::vector<std::uint8_t> gif = {
        'G',       'I',  'F', '8', '9',  'a',  side & 0xFF, side >> 8, side & 0xFF,
        side >> 8, 0x80, 0,   0,   0,    0,    0,           255,       255,
        255,       ',',  0,   0,   0,    0,    side & 0xFF, side >> 8, side & 0xFF,
        side >> 8, 0,    2,   2,   0x4C, 0x01, 0,           ';'};

    struct TCase {
        const char *Name;
        TReader Read;
        std::vector<std::uint8_t> File;
        std::string Message;
    } cases[] = {
        {"GIF of one code block", ReadGif, gif, "Unexpected end of GIF file"},
        {"18-byte TGA", ReadTga, tga, "Unexpected end of TGA file"},
        {"run-length TGA of two packets", ReadTga, tgaRle, "Unexpected end of TGA file"},
        {"TIFF without its strip", ReadTiff, tiff(1), "Unexpected end of TIFF file"},
        {"PackBits TIFF without its strip", ReadTiff, tiff(32773), "Unexpected end of TIFF file"},
        {"LZW TIFF without its strip", ReadTiff, tiff(5), "Unexpected end of TIFF file"},
        {"128-byte PCX", ReadPcx, pcx, "Unexpected end of PCX file"},
        {"LBM with one run", ReadLbm, lbm.Data, "Unexpected end of LBM file"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        // 48 MB is 50331648 bytes, less than the 64000000 that these pictures need even at one
        // byte per pixel. A reader that took the room for all rows first would run into the limit
        // before it noticed the missing data.
        EXPECT_EQ(MessageWithin(c.Read, c.File, 48u << 20), c.Message);
    }
}
} // namespace
