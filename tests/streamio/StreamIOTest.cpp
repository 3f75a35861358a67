/*
 * Exercises TMemoryStream through the functions that read, write and scan it, then through its
 * saving and loading of files, and ends with the printable excerpts of text. The stream tests fill
 * a stream, go back with Seek(0) and read in the order of writing, so an expected value depends on
 * each call before it. The file tests work under testkit::TempDir(), which is one folder for the
 * whole process, so they keep apart by their file names and a subfolder. Small helpers turn a
 * thrown save error into a string and count files by prefix, which shows up a temporary left
 * behind.
 */
#include "StreamIO.h"
#include "TestKit.h"

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {
// The length is passed on its own, so zero bytes inside the text would count as data.
TMemoryStream FromText(const std::string &s)
{
    return TMemoryStream(s.data(), s.size());
}

TEST(StreamIO, ReverseBytes)
{
    // An even and an odd length: with three bytes the middle one has no partner and stays in
    // place.
    std::uint8_t four[] = {1, 2, 3, 4}, three[] = {1, 2, 3};
    ReverseBytes(four, 4);
    ReverseBytes(three, 3);
    EXPECT_EQ(std::vector<std::uint8_t>(four, four + 4), (std::vector<std::uint8_t>{4, 3, 2, 1}));
    EXPECT_EQ(std::vector<std::uint8_t>(three, three + 3), (std::vector<std::uint8_t>{3, 2, 1}));
}

TEST(StreamIO, ByteReadsStopAtTheEnd)
{
    TMemoryStream s = FromText("ab");
    // At position 0 there is no byte before, and the answer is 0.
    EXPECT_EQ(PrevByte(s), 0);
    EXPECT_EQ(ReadByte(s), 'a');
    EXPECT_EQ(PeekByte(s), 'b');
    EXPECT_EQ(ReadByte(s), 'b');
    EXPECT_EQ(PrevByte(s), 'b');
    // Reading at the end gives 0 and must not move Position, which the check for 2 below confirms.
    EXPECT_EQ(ReadByte(s), 0);
    EXPECT_EQ(PeekByte(s), 0);
    EXPECT_EQ(s.Position, 2u);
    s.Seek(0);
    // Ten characters are asked for and two are there: the result is shortened, not padded.
    EXPECT_EQ(ReadChars(s, 10), "ab");
    EXPECT_EQ(ReadLong(s), 0u); // nothing left: zero, no crash
}

TEST(StreamIO, EachStreamHasItsOwnByteOrder)
{
    TMemoryStream s;
    // A new stream is little-endian, so 0x0102 is stored as 2, 1.
    WriteWord(s, 0x0102);
    WriteLong(s, 0x03040506);
    {
        // The guard changes the order for this block only; the check of BigEndian after the block
        // shows that it puts the old one back.
        TByteOrderGuard order(s, true);
        WriteWord(s, 0x0102);
        WriteLong(s, 0x03040506);
        // The second value goes first here: 1, 2 is stored as 0 0 0 2, 0 0 0 1.
        WriteLongPair(s, 1, 2);
    }
    EXPECT_FALSE(s.BigEndian);
    // Six little-endian bytes, the same two values in six big-endian bytes, then the eight of the
    // pair.
    const std::vector<std::uint8_t> expected = {2, 1, 6, 5, 4, 3, 1, 2, 3, 4, 5, 6, 0, 0, 0, 2, 0, 0, 0, 1};
    EXPECT_EQ(s.Data, expected);
    s.Seek(0);
    // A peek leaves the position alone, so the read after it gives the same word.
    EXPECT_EQ(PeekWord(s), 0x0102);
    EXPECT_EQ(ReadWord(s), 0x0102);
    EXPECT_EQ(ReadLong(s), 0x03040506u);
    // The position is now 6, exactly where the big-endian bytes begin. The order may change in the
    // middle of a stream and applies to the reads that follow.
    s.BigEndian = true;
    EXPECT_EQ(ReadWord(s), 0x0102);
    EXPECT_EQ(ReadLong(s), 0x03040506u);
    // A stream set big-endian leaves a new one little-endian.
    TMemoryStream other;
    WriteWord(other, 0x0102);
    EXPECT_EQ(other.Data, (std::vector<std::uint8_t>{2, 1}));
}

TEST(StreamIO, TwoStreamsInTwoOrdersOnTwoThreadsAtOnce)
{
    // A big-endian writer and a little-endian reader run side by side (a picture saved
    // while an X file loads): neither sees the other's order.
    constexpr std::uint32_t Count = 200000;
    TMemoryStream little;
    // The product wraps modulo 2^32. As the factor is odd, each i gives a different value, so a
    // skipped or repeated read is noticed as well as a swapped one.
    for (std::uint32_t i = 0; i < Count; ++i)
        WriteLong(little, i * 2654435761u);
    little.Seek(0);
    TMemoryStream big;
    big.BigEndian = true;
    // Holds both threads back until both exist, so that their loops overlap.
    std::atomic<bool> go{false};
    // A plain integer is enough: only the reader changes it, and it is looked at after join.
    std::uint32_t wrongReads = 0;
    std::thread reader([&] {
        while (!go.load()) {
        }
        for (std::uint32_t i = 0; i < Count; ++i)
            wrongReads += ReadLong(little) != i * 2654435761u ? 1 : 0;
    });
    std::thread writer([&] {
        while (!go.load()) {
        }
        for (std::uint32_t i = 0; i < Count; ++i) {
            // Made anew for each value, so the order is set and restored 200000 times while the
            // other thread reads.
            TByteOrderGuard order(big, true);
            WriteLong(big, i);
        }
    });
    go = true;
    reader.join();
    writer.join();
    EXPECT_EQ(wrongReads, 0u);
    std::uint32_t wrongWrites = 0;
    for (std::uint32_t i = 0; i < Count; ++i) {
        // Puts the value together from its bytes instead of calling ReadLong, so the check does
        // not depend on a stream's order. For i = 258 the bytes are 0, 0, 1, 2.
        const std::uint8_t *b = big.Data.data() + 4 * std::size_t(i);
        wrongWrites += (std::uint32_t(b[0]) << 24 | b[1] << 16 | b[2] << 8 | b[3]) != i ? 1 : 0;
    }
    EXPECT_EQ(wrongWrites, 0u);
}

TEST(StreamIO, FloatsInBothWidths)
{
    TMemoryStream s;
    // Both numbers are exact in binary, so they can be compared without a tolerance.
    const double d = -1.25;
    const float f = 3.5f;
    s.Write(&d, 8);
    s.Write(&f, 4);
    s.Seek(0);
    EXPECT_EQ(ReadDouble(s), -1.25);
    EXPECT_EQ(ReadSingle(s), 3.5f);
}

TEST(StreamIO, TextScanning)
{
    TMemoryStream s = FromText("  key;value\r\nnext line\nlast");
    SkipSpaces(s);
    // The terminator is left out of the result but consumed: the next read starts at "value", not
    // at the semicolon.
    EXPECT_EQ(ReadToChar(s, ';'), "key");
    EXPECT_EQ(ReadUpTo(s, '\r'), "value");
    EXPECT_EQ(PeekByte(s), '\n');
    // Passes just the line feed that is next; the SkipPast after it then crosses "next line" and
    // stops at "last".
    EXPECT_TRUE(SkipPastLineEnd(s));
    EXPECT_TRUE(SkipPast(s, '\n'));
    EXPECT_EQ(ReadUpTo(s, ';'), "last"); // no terminator: up to the end
    EXPECT_TRUE(s.AtEnd());
    EXPECT_FALSE(SkipPast(s, 'x'));
    EXPECT_FALSE(SkipPastLineEnd(s));
}

TEST(StreamIO, SaveReplacesAtomicallyAndReportsFailures)
{
    const std::string dir = testkit::TempDir();
    const std::string path = dir + "/scene.bin";
    TMemoryStream a = FromText("first");
    a.SaveToFile(path);
    TMemoryStream b = FromText("second version");
    b.SaveToFile(path);
    TMemoryStream back;
    back.LoadFromFile(path);
    EXPECT_EQ(std::string(back.Data.begin(), back.Data.end()), "second version");
    // Nothing but the target is left beside it.
    int files = 0;
    // rfind with position 0 matches only at the start of the name, so a temporary called scene.bin
    // plus some suffix would be counted too.
    for (const auto &e : std::filesystem::directory_iterator(dir))
        files += e.path().filename().string().rfind("scene.bin", 0) == 0;
    EXPECT_EQ(files, 1);

    // A save into a folder that does not exist fails with the file name in the message,
    // and a failed save leaves the old file as it was.
    try {
        b.SaveToFile(dir + "/missing/scene.bin");
        // Reached only when the save did not throw.
        FAIL();
    } catch (const std::runtime_error &e) {
        EXPECT_NE(std::string(e.what()).find("missing/scene.bin"), std::string::npos);
    }
    EXPECT_THROW(back.LoadFromFile(dir + "/nothing-here"), std::runtime_error);
}

std::string Contents(const std::string &Path)
{
    // A file that cannot be opened gives an empty string, which differs from the texts expected in
    // these tests.
    std::ifstream f(Path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

void Put(const std::string &Path, const std::string &Text, mode_t Mode)
{
    // The unnamed stream is closed at the end of this statement, so the text is on file before the
    // mode changes. chmod sets the mode exactly, whatever the umask.
    std::ofstream(Path, std::ios::binary) << Text;
    ::chmod(Path.c_str(), Mode);
}

// The error of a save, or "" when it succeeds.
std::string SaveError(const TMemoryStream &S, const std::string &Path)
{
    // Only std::runtime_error becomes a message; another exception type goes on and fails the
    // test.
    try {
        S.SaveToFile(Path);
    } catch (const std::runtime_error &e) {
        return e.what();
    }
    return "";
}

// Files of the folder whose names start with Stem (the target and any temporary).
int FilesStartingWith(const std::string &Dir, const std::string &Stem)
{
    int n = 0;
    for (const auto &e : std::filesystem::directory_iterator(Dir))
        n += e.path().filename().string().rfind(Stem, 0) == 0;
    return n;
}

TEST(StreamIO, SavesKeepLinksAndPermissionsAndFailuresKeepTheOldFile)
{
    const std::string dir = testkit::TempDir() + "/saves";
    std::filesystem::create_directories(dir + "/real");
    const TMemoryStream data = FromText("new picture");

    // A link to a file: the file is replaced with its own permissions, the link stays.
    Put(dir + "/real/scene.x", "old", 0640);
    // A relative target counts from the folder of the link, not from the working directory.
    std::filesystem::create_symlink("real/scene.x", dir + "/link.x");
    // Saving through this one has to follow two links to reach the file.
    std::filesystem::create_symlink("link.x", dir + "/link-to-link.x");
    for (const char *name : {"/link.x", "/link-to-link.x"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(SaveError(data, dir + name), "");
        EXPECT_TRUE(std::filesystem::is_symlink(dir + name));
        EXPECT_EQ(Contents(dir + "/real/scene.x"), "new picture");
        struct stat st {};
        ASSERT_EQ(::stat((dir + "/real/scene.x").c_str(), &st), 0);
        // The mask drops the file type bits and keeps the permission bits.
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        EXPECT_EQ(FilesStartingWith(dir + "/real", "scene.x"), 1);
        // Just the two links themselves: no temporary may stay in their folder either.
        EXPECT_EQ(FilesStartingWith(dir, "link"), 2);
    }
    // A dangling link: the file it names is made.
    std::filesystem::create_symlink("real/later.x", dir + "/later.x");
    EXPECT_EQ(SaveError(data, dir + "/later.x"), "");
    EXPECT_TRUE(std::filesystem::is_symlink(dir + "/later.x"));
    EXPECT_EQ(Contents(dir + "/real/later.x"), "new picture");

    // Failed saves: each names the file and the reason, and leaves what was there.
    std::filesystem::create_symlink("/dev/full", dir + "/full.x");
    Put(dir + "/old.x", "the old file", 0600);
    std::filesystem::create_directory(dir + "/folder.x");
    std::filesystem::create_symlink("loop-b.x", dir + "/loop-a.x");
    std::filesystem::create_symlink("loop-a.x", dir + "/loop-b.x");
    struct TCase {
        const char *Name, *File, *Message;
    } cases[] = {
        {"a link to a full device", "/full.x", "Cannot write file \"DIR/full.x\". No space left on device"},
        {"a folder", "/folder.x", "Cannot create file \"DIR/folder.x\". Is a directory"},
        {"links in a loop", "/loop-a.x",
         "Cannot create file \"DIR/loop-a.x\". Too many levels of symbolic links"},
        {"a folder that is not there", "/none/old.x",
         "Cannot create file \"DIR/none/old.x\". No such file or directory"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        std::string message = c.Message;
        // The folder is known only at run time, so it is put in place of the three letters DIR.
        message.replace(message.find("DIR"), 3, dir);
        EXPECT_EQ(SaveError(data, dir + c.File), message);
    }
    // The failed save must not have put a regular file in place of the link.
    EXPECT_TRUE(std::filesystem::is_symlink(dir + "/full.x"));
    EXPECT_EQ(std::filesystem::read_symlink(dir + "/full.x"), "/dev/full");
    EXPECT_TRUE(std::filesystem::is_directory(dir + "/folder.x"));

    // A full disk while the new file is written: the system refuses the bytes past
    // the file size limit (as a full disk refuses them); the old file stays whole and
    // no temporary is left.
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // By default this signal ends the process. Ignored, it lets the write fail with "File too
    // large" instead.
    const auto handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Only the soft limit goes down; with the hard one untouched, the process may raise it again
    // afterwards.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // 100000 bytes do not fit into 4096. The error is kept and checked only after the limit is
    // back, so that the test's own output is not held to it.
    const std::string error =
        SaveError(TMemoryStream(std::vector<std::uint8_t>(100000, 'x')), dir + "/old.x");
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, handler);
    EXPECT_EQ(error, "Cannot write file \"" + dir + "/old.x\". File too large");
    EXPECT_EQ(Contents(dir + "/old.x"), "the old file");
    EXPECT_EQ(FilesStartingWith(dir, "old.x"), 1);
}

TEST(StreamIO, LoadingAFolderSaysSo)
{
    const std::string dir = testkit::TempDir();
    TMemoryStream s;
    try {
        s.LoadFromFile(dir);
        FAIL();
    } catch (const std::runtime_error &e) {
        EXPECT_EQ(std::string(e.what()), "Cannot open file \"" + dir + "\". Is a directory");
    }
}

TEST(StreamIO, ExcerptsAreShortAndPrintable)
{
    const std::string megabyte(1 << 20, '7');
    // The limit of 40 counts bytes: 39 letters and a two-byte character make 41, so the character
    // is dropped whole. Valid UTF-8 stays as it is, but a control character is escaped byte by
    // byte even when its encoding is valid, as in C2 9B.
    struct TCase {
        const char *Name;
        std::string Text, Excerpt;
    } cases[] = {
        {"plain", "1.5x", "1.5x"},
        {"a long token", megabyte, std::string(40, '7') + "..."},
        {"a newline", "12\n34", "12\\n34"},
        {"an escape sequence", "\x1b[2J\x1b]0;title\x07", "\\x1B[2J\\x1B]0;title\\x07"},
        {"tab, carriage return, delete", "\t\r\x7f", "\\t\\r\\x7F"},
        {"UTF-8 kept", "gr\xc3\xbcn \xe2\x82\xac", "gr\xc3\xbcn \xe2\x82\xac"},
        {"C1 control and broken UTF-8", "\xc2\x9b\xff\xc3", "\\xC2\\x9B\\xFF\\xC3"},
        {"a character is not cut", std::string(39, 'a') + "\xc3\xbc", std::string(39, 'a') + "..."},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(PrintableExcerpt(c.Text), c.Excerpt);
    }
    // npos lifts the limit: the whole text comes back without the dots.
    EXPECT_EQ(PrintableExcerpt(megabyte, std::string::npos).size(), megabyte.size());
}
} // namespace
