#pragma once
// Truevision TGA pictures. Loads uncompressed and run-length images that are
// colour-mapped, true-colour or grey, with 8, 15, 16, 24 or 32 bits per pixel, top-down
// or bottom-up; saves uncompressed 24- or 32-bit true colour, bottom-up (32-bit
// pictures with an alpha channel declare 8 alpha bits).
#include <QImage>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

class TMemoryStream;

class ETGAException : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The 18-byte file header, little-endian on disk.
struct TTGAHeader {
    std::uint8_t IdLength = 0;
    std::uint8_t ColourMapType = 0;
    std::uint8_t ImageType = 0;
    std::uint16_t ColourMapFirst = 0;
    std::uint16_t ColourMapLength = 0;
    std::uint8_t ColourMapEntryBits = 0;
    std::uint16_t XOrigin = 0;
    std::uint16_t YOrigin = 0;
    std::uint16_t Width = 0;
    std::uint16_t Height = 0;
    std::uint8_t PixelDepth = 0;
    std::uint8_t Descriptor = 0;
};

class TTGAImage {
  public:
    // The picture: Format_RGB888 for colour-mapped, grey and 24-bit files,
    // Format_RGB555 for 15/16-bit, Format_RGB32 or Format_ARGB32 (when the file
    // declares alpha bits) for 32-bit; null for a file that holds no image.
    QImage Bitmap;
    TTGAHeader Header;
    std::vector<QRgb> Palette; // indexed by colour number (the map's first index on)

    // Throws ETGAException "Unsupported TGA Pixel Size: n", "Unsupported TGA ImageType n",
    // "Picture too large: ..." or "Unexpected end of TGA file" (a header, colour map or
    // pixels the data do not hold; checked before the picture is allocated); the
    // picture is unchanged on failure.
    void LoadFromStream(TMemoryStream &Stream);
    // Throws ETGAException "Unsupported Bitmap format" for pictures that are not 24- or
    // 32-bit (Format_RGB888, Format_BGR888, Format_RGB32, Format_ARGB32 and its
    // premultiplied form).
    void SaveToStream(TMemoryStream &Stream);

    void LoadFromFile(const std::string &FileName);
    void SaveToFile(const std::string &FileName);
};
