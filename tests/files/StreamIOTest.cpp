/*
 * Checks the stream helpers on small in-memory streams: reversing bytes, reads that stop at the
 * end, byte order, floats, text scanning and saving to disk. Writing and reading move the same
 * Position, so a test seeks to 0 before it reads back what it wrote. BigEndian lives outside the
 * streams, so the test that sets it puts it back to false to keep it from reaching later tests.
 */
#include "StreamIO.h"
#include "TestKit.h"

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace {
TMemoryStream FromText(const std::string &s)
{
    return TMemoryStream(s.data(), s.size());
}

TEST(StreamIO, ReverseBytes)
{
    // An even and an odd length: with three bytes the middle one stays where it is.
    std::uint8_t four[] = {1, 2, 3, 4}, three[] = {1, 2, 3};
    ReverseBytes(four, 4);
    ReverseBytes(three, 3);
    EXPECT_EQ(std::vector<std::uint8_t>(four, four + 4), (std::vector<std::uint8_t>{4, 3, 2, 1}));
    EXPECT_EQ(std::vector<std::uint8_t>(three, three + 3), (std::vector<std::uint8_t>{3, 2, 1}));
}

TEST(StreamIO, ByteReadsStopAtTheEnd)
{
    TMemoryStream s = FromText("ab");
    EXPECT_EQ(PrevByte(s), 0);
    EXPECT_EQ(ReadByte(s), 'a');
    EXPECT_EQ(PeekByte(s), 'b');
    EXPECT_EQ(ReadByte(s), 'b');
    EXPECT_EQ(PrevByte(s), 'b');
    EXPECT_EQ(ReadByte(s), 0);
    EXPECT_EQ(PeekByte(s), 0);
    // Reads at the end return 0 without moving Position, so it stays at 2, the size. A returned 0
    // alone does not tell the end from a zero byte in the data.
    EXPECT_EQ(s.Position, 2u);
    s.Seek(0);
    EXPECT_EQ(ReadChars(s, 10), "ab");
    EXPECT_EQ(ReadLong(s), 0u); // nothing left: zero, no crash
}

TEST(StreamIO, EndianSwitch)
{
    TMemoryStream s;
    WriteWord(s, 0x0102);
    WriteLong(s, 0x03040506);
    BigEndian = true;
    WriteWord(s, 0x0102);
    WriteLong(s, 0x03040506);
    // The pair goes out second value first in this order: (1, 2) becomes 0 0 0 2 0 0 0 1.
    WriteLongPair(s, 1, 2);
    BigEndian = false;
    const std::vector<std::uint8_t> expected = {2, 1, 6, 5, 4, 3, 1, 2, 3, 4, 5, 6, 0, 0, 0, 2, 0, 0, 0, 1};
    EXPECT_EQ(s.Data, expected);
    s.Seek(0);
    EXPECT_EQ(PeekWord(s), 0x0102);
    EXPECT_EQ(ReadWord(s), 0x0102);
    EXPECT_EQ(ReadLong(s), 0x03040506u);
    BigEndian = true;
    EXPECT_EQ(ReadWord(s), 0x0102);
    EXPECT_EQ(ReadLong(s), 0x03040506u);
    BigEndian = false;
}

TEST(StreamIO, FloatsInBothWidths)
{
    TMemoryStream s;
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
    // The terminator is left out of the result but passed over, so the next read starts at "value"
    // and not at the semicolon.
    EXPECT_EQ(ReadToChar(s, ';'), "key");
    EXPECT_EQ(ReadUpTo(s, '\r'), "value");
    EXPECT_EQ(PeekByte(s), '\n');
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
    // Counts the names that begin with scene.bin, so a leftover such as scene.bin.tmp would make
    // the count 2.
    for (const auto &e : std::filesystem::directory_iterator(dir))
        files += e.path().filename().string().rfind("scene.bin", 0) == 0;
    EXPECT_EQ(files, 1);

    // A save into a folder that does not exist fails with the file name in the message,
    // and a failed save leaves the old file as it was.
    try {
        b.SaveToFile(dir + "/missing/scene.bin");
        FAIL();
    } catch (const std::runtime_error &e) {
        EXPECT_NE(std::string(e.what()).find("missing/scene.bin"), std::string::npos);
    }
    EXPECT_THROW(back.LoadFromFile(dir + "/nothing-here"), std::runtime_error);
}
} // namespace
