// The window's parts that need no window: the bitmap file of a picture.
#include "BitmapFile.h"

#include <QTemporaryDir>
#include <fstream>
#include <gtest/gtest.h>

namespace {
TEST(BitmapFile, A391By355ViewGivesTheBitmapOfThatSize)
{
    QImage picture(391, 355, QImage::Format_RGB32);
    picture.fill(0x102030);
    picture.setPixel(0, 0, 0xAABBCC); // top-left
    const std::vector<std::uint8_t> b = EncodeBitmap(picture);
    // 54 bytes of headers plus 4 bytes a pixel: 54 + 555220 = 555274. Rows of 4-byte pixels need
    // no padding, even at this odd width.
    ASSERT_EQ(b.size(), 54u + 391u * 355u * 4u);
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    // Assembles a little-endian field byte by byte, whatever the host's byte order or the field's
    // alignment.
    const auto u32 = [&](std::size_t At) {
        return std::uint32_t(b[At]) | std::uint32_t(b[At + 1]) << 8 | std::uint32_t(b[At + 2]) << 16 |
               std::uint32_t(b[At + 3]) << 24;
    };
    EXPECT_EQ(u32(2), b.size());
    EXPECT_EQ(u32(10), 54u);
    EXPECT_EQ(u32(18), 391u);
    // A positive height means rows stored bottom up, so the picture's top row starts at 54 + 354 *
    // 391 * 4 = 553710.
    EXPECT_EQ(u32(22), 355u);
    EXPECT_EQ(b[28], 32);
    // The top-left pixel is the first pixel of the last row stored: blue, green, red.
    const std::size_t last = 54 + std::size_t(354) * 391 * 4;
    EXPECT_EQ(b[last], 0xCC);
    EXPECT_EQ(b[last + 1], 0xBB);
    EXPECT_EQ(b[last + 2], 0xAA);
    // The first stored pixel is the bottom-left one, still the fill 0x102030, blue first.
    EXPECT_EQ(b[54], 0x30);

    QTemporaryDir dir;
    const std::string file = dir.filePath("view.bmp").toStdString();
    WriteBitmapFile(file, picture);
    const QImage back(QString::fromStdString(file));
    ASSERT_FALSE(back.isNull());
    EXPECT_EQ(back.size(), QSize(391, 355));
    // pixel() carries alpha in its top byte; the mask leaves the colour alone.
    EXPECT_EQ(back.pixel(0, 0) & 0xFFFFFF, 0xAABBCCu);
}

TEST(BitmapFile, NamesWithoutARegisteredExtensionGetABitmap)
{
    QTemporaryDir dir;
    const QImage picture(8, 4, QImage::Format_RGB32);
    for (const char *name : {"a.bmp", "b.xyz", "c"}) {
        SCOPED_TRACE(name);
        const std::string file = dir.filePath(name).toStdString();
        SavePictureFile(file, picture);
        std::ifstream in(file, std::ios::binary);
        // Zeroed so that a missing or empty file fails the comparison below.
        char magic[2] = {};
        in.read(magic, 2);
        EXPECT_EQ(std::string(magic, 2), "BM");
    }
    // A failed write names the file.
    EXPECT_THROW(SavePictureFile(dir.filePath("no/such/dir/x.bmp").toStdString(), picture),
                 std::runtime_error);
}
} // namespace
