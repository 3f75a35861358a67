/*
 * Turns a QImage into the bytes of a 32-bit BMP and writes them out, or hands the picture to a
 * registered format found from the file name. Saving and format naming both register the formats
 * first and then use the same lookup, so the name reported matches what gets written.
 */
#include "BitmapFile.h"

#include "ImageLib.h"
#include "StreamIO.h"

#include <cctype>
#include <stdexcept>

namespace {
void Put16(std::vector<std::uint8_t> &B, std::size_t At, std::uint16_t V)
{
    B[At] = std::uint8_t(V);
    B[At + 1] = std::uint8_t(V >> 8);
}
void Put32(std::vector<std::uint8_t> &B, std::size_t At, std::uint32_t V)
{
    for (int i = 0; i < 4; ++i)
        B[At + std::size_t(i)] = std::uint8_t(V >> (8 * i));
}
} // namespace

std::vector<std::uint8_t> EncodeBitmap(const QImage &Picture)
{
    // Other formats are converted so that each row holds four bytes per pixel and can be copied as
    // it stands; ARGB32 keeps its alpha byte.
    const QImage img = Picture.format() == QImage::Format_RGB32 || Picture.format() == QImage::Format_ARGB32
                           ? Picture
                           : Picture.convertToFormat(QImage::Format_RGB32);
    const std::uint64_t w = std::uint64_t(img.width()), h = std::uint64_t(img.height());
    const std::uint64_t pixels = w * h * 4;
    // The size field has 32 bits, so the sum is made in 64: 32768 x 32768 pixels need 4294967296
    // bytes and are refused.
    if (54 + pixels > 0xFFFFFFFFull)
        throw std::runtime_error("The picture is too large for a bitmap file");
    std::vector<std::uint8_t> b(std::size_t(54 + pixels), 0);
    b[0] = 'B';
    b[1] = 'M';
    Put32(b, 2, std::uint32_t(54 + pixels));
    Put32(b, 10, 54);
    Put32(b, 14, 40);
    Put32(b, 18, std::uint32_t(w));
    Put32(b, 22, std::uint32_t(h)); // positive: rows bottom-up
    Put16(b, 26, 1);
    Put16(b, 28, 32);
    Put32(b, 30, 0); // no compression
    Put32(b, 34, std::uint32_t(pixels));
    // 32-bit rows need no padding; each QImage row is blue, green, red, alpha in memory.
    for (std::uint64_t row = 0; row < h; ++row) {
        const uchar *src = img.constScanLine(int(h - 1 - row));
        std::copy(src, src + w * 4, b.begin() + std::ptrdiff_t(54 + row * w * 4));
    }
    return b;
}

void WriteBitmapFile(const std::string &FileName, const QImage &Picture)
{
    TMemoryStream(EncodeBitmap(Picture)).SaveToFile(FileName);
}

void SavePictureFile(const std::string &FileName, const QImage &Picture)
{
    RegisterPictureClasses();
    if (FindPictureClass(FileName))
        SavePicture(FileName, Picture);
    else
        WriteBitmapFile(FileName, Picture);
}

std::string PictureFormatName(const std::string &FileName)
{
    RegisterPictureClasses();
    const TPictureClass *c = FindPictureClass(FileName);
    if (!c)
        return "BMP";
    std::string name = c->Extension;
    for (char &ch : name)
        ch = char(std::toupper(static_cast<unsigned char>(ch)));
    return name;
}
