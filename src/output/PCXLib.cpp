/*
 * Codes a QImage as a run-length PCX file and decodes such files back. Writing brings the picture
 * to 24 bits, fills a 128-byte header, then codes each row as a red, a green and a blue plane.
 * Reading checks the layout and sizes in the header, expands the whole body into one buffer, looks
 * for a 256-colour palette behind it and only then builds the picture, pixel by pixel. Both hold
 * the stream in little-endian order while they run.
 */
#include "PCXLib.h"

#include "PictureIO.h"
#include "StreamIO.h"

#include <BitmapLib.h>
#include <Vectors.h>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace {
constexpr int HeaderSize = 128;
// A count byte is 192 plus the run length, so six bits are left for the count and 63 is the
// longest run.
constexpr int MaxRun = 63;

// Appends one plane row; runs never cross the row.
void EncodePlaneRow(const std::uint8_t *Bytes, std::size_t N, std::vector<std::uint8_t> &Out)
{
    std::size_t i = 0;
    while (i < N) {
        const std::uint8_t v = Bytes[i];
        std::size_t c = 1;
        while (i + c < N && c < MaxRun && Bytes[i + c] == v)
            ++c;
        // A lone byte can stand for itself only below 192, since the reader takes anything from
        // 192 up as a count. So 5 is stored as 5, 200 as 193, 200, and three 5s as 195, 5.
        if (c == 1 && v < 192)
            Out.push_back(v);
        else {
            Out.push_back(std::uint8_t(192 + c));
            Out.push_back(v);
        }
        i += c;
    }
}

int DotsPerInch(int DotsPerMetre)
{
    return int(std::lround(DotsPerMetre * MetresPerInch));
}
} // namespace

void WritePCX(TMemoryStream &S, const QImage &Bitmap)
{
    if (Bitmap.isNull())
        throw std::runtime_error("Invalid Pixel Format");
    const QImage image = Bitmap.convertToFormat(QImage::Format_RGB888);
    if (image.isNull())
        throw std::bad_alloc();
    const int w = image.width(), h = image.height();
    if (w > 0xFFFF || h > 0xFFFF)
        throw std::runtime_error("Picture too large for PCX: " + std::to_string(w) + " x " +
                                 std::to_string(h));
    TByteOrderGuard order(S, false);
    // Rounds up to even: 5 pixels give 6 bytes per plane, 6 stay 6.
    const int bytesPerLine = (w + 1) & ~1;

    std::uint8_t header[HeaderSize] = {};
    TMemoryStream head;
    WriteByte(head, 10);
    WriteByte(head, 5);
    WriteByte(head, 1);
    WriteByte(head, 8);
    WriteWord(head, 0);
    WriteWord(head, 0);
    WriteWord(head, std::uint16_t(w - 1));
    WriteWord(head, std::uint16_t(h - 1));
    int dpmX = 0, dpmY = 0;
    GetBitmapResolution(Bitmap, dpmX, dpmY);
    WriteWord(head, std::uint16_t(DotsPerInch(dpmX)));
    WriteWord(head, std::uint16_t(DotsPerInch(dpmY)));
    // Four bytes and six words make 16 bytes; the rest of the header is set by index and stays
    // zero elsewhere, the 16-colour table included.
    std::memcpy(header, head.Data.data(), head.Size());
    header[65] = 3;
    header[66] = std::uint8_t(bytesPerLine);
    header[67] = std::uint8_t(bytesPerLine >> 8);
    header[68] = 1;
    header[70] = std::uint8_t(w);
    header[71] = std::uint8_t(w >> 8);
    header[72] = std::uint8_t(h);
    header[73] = std::uint8_t(h >> 8);
    S.Write(header, HeaderSize);

    // The pad byte of an odd width lies beyond the x loop, so it keeps the 0 it gets here.
    std::vector<std::uint8_t> body, plane(std::size_t(bytesPerLine), 0);
    for (int y = 0; y < h; ++y) {
        const std::uint8_t *row = image.constScanLine(y);
        for (int channel = 0; channel < 3; ++channel) { // red, green, blue
            for (int x = 0; x < w; ++x)
                plane[std::size_t(x)] = row[3 * x + channel];
            EncodePlaneRow(plane.data(), plane.size(), body);
        }
    }
    S.Write(body.data(), body.size());
}

void ReadPCX(TMemoryStream &S, QImage &Bitmap)
{
    TByteOrderGuard order(S, false);
    const auto cutShort = [] { throw std::runtime_error("Unexpected end of PCX file"); };
    std::uint8_t h[HeaderSize] = {};
    if (S.Read(h, HeaderSize) != HeaderSize)
        cutShort();
    if (h[0] != 10) // every PCX file starts with the maker's mark
        throw std::runtime_error("Invalid PCX File");
    const auto word = [&](int At) { return int(h[At] | h[At + 1] << 8); };
    const int bits = h[3], planes = h[65];
    const int xMin = word(4), yMin = word(6), xMax = word(8), yMax = word(10);
    const int dpiX = word(12), dpiY = word(14), bytesPerLine = word(66);
    QRgb headerPalette[16];
    for (int i = 0; i < 16; ++i)
        headerPalette[i] = qRgb(h[16 + 3 * i], h[17 + 3 * i], h[18 + 3 * i]);

    if (xMax < xMin || yMax < yMin)
        throw std::runtime_error("Invalid PCX File");
    const bool known = (planes == 1 && (bits == 1 || bits == 2 || bits == 8)) ||
                       ((planes == 3 || planes == 4) && bits == 1) || (planes == 3 && bits == 8);
    if (!known)
        throw std::runtime_error("Unsupported PCX Format: " + std::to_string(planes) + " planes of " +
                                 std::to_string(bits) + " bits");
    // The window's corners both belong to the picture, so xMin 0 and xMax 319 give 320 columns.
    const int width = xMax - xMin + 1, height = yMax - yMin + 1;
    CheckPictureSize(std::uint64_t(width), std::uint64_t(height));
    // A plane row holds at least the bits of its pixels (so the body's size bounds
    // the picture's).
    const std::uint64_t lineBytes = std::uint64_t(bytesPerLine) * planes;
    // bytesPerLine counts one plane: 10 pixels of 1 bit need 2 bytes, so a value of 1 is refused.
    if (std::uint64_t(bytesPerLine) * 8 < std::uint64_t(width) * bits)
        throw std::runtime_error("Invalid PCX File");
    const std::size_t total = std::size_t(lineBytes) * std::size_t(height);
    // Two bytes of code give at most 63: a body that cannot hold the rows is cut
    // short, and nothing is allocated for it.
    if (total > (S.Remaining() / 2 + 1) * std::uint64_t(MaxRun))
        cutShort();

    std::vector<std::uint8_t> body(total, 0);
    std::size_t done = 0;
    // The body is read as one sequence, so a run may cross plane and row ends, unlike those the
    // writer makes. A count byte without its value ends the loop and is caught as cut short below.
    while (done < total && !S.AtEnd()) {
        const std::uint8_t b = ReadByte(S);
        if (b >= 192) {
            if (S.AtEnd())
                break;
            // Clipping to what is left keeps a last, overlong run inside the buffer. A count of 0
            // (byte 192) uses up its value byte and yields nothing.
            const std::size_t run = std::min<std::size_t>(b & 63, total - done);
            const std::uint8_t v = ReadByte(S);
            std::memset(body.data() + done, v, run);
            done += run;
        } else
            body[done++] = b;
    }
    if (done < total)
        cutShort();
    // A version 5 picture of 256 colours ends in its palette: one that ends with its
    // pixels was cut short (older versions may have none and are read in greys).
    if (planes == 1 && bits == 8 && h[1] >= 5 && S.AtEnd())
        cutShort();
    QRgb palette[256];
    // The mark 12 is looked for right where the coded pixels ended, not at a distance from the
    // file's end; without it the greys below are used.
    const bool hasPalette = !S.AtEnd() && ReadByte(S) == 12;
    for (int i = 0; i < 256; ++i) {
        if (hasPalette) {
            std::uint8_t rgb[3] = {};
            if (S.Read(rgb, 3) != 3)
                cutShort();
            palette[i] = qRgb(rgb[0], rgb[1], rgb[2]);
        } else
            palette[i] = qRgb(i, i, i);
    }

    QImage image(width, height, QImage::Format_RGB888);
    if (image.isNull())
        throw std::bad_alloc();
    image.fill(0);
    // Byte I of plane K of row R; bytes past a short row read as 0.
    const auto at = [&](int R, int K, std::size_t I) -> std::uint8_t {
        if (I >= std::size_t(bytesPerLine))
            return 0;
        // Planes of one row lie one after another: with 3 planes of 4 bytes, row 2, plane 1, byte
        // 3 is at 24 + 4 + 3 = 31.
        return body[std::size_t(R) * lineBytes + std::size_t(K) * bytesPerLine + I];
    };
    // The leftmost pixel is in the highest bit: X = 10 is byte 1 shifted right by 5.
    const auto bit = [&](int R, int K, int X) { return (at(R, K, std::size_t(X) / 8) >> (7 - X % 8)) & 1; };
    for (int y = 0; y < height; ++y) {
        std::uint8_t *out = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            QRgb c;
            if (planes == 1 && bits == 1)
                c = headerPalette[bit(y, 0, x)];
            else if (planes == 1 && bits == 2)
                c = headerPalette[(at(y, 0, std::size_t(x) / 4) >> (6 - 2 * (x % 4))) & 3];
            else if ((planes == 3 || planes == 4) && bits == 1) {
                // Plane k supplies bit k of the colour number, so bits 1, 0, 1 in planes 0 to 2
                // pick colour 5.
                int n = 0;
                for (int k = 0; k < planes; ++k)
                    n |= bit(y, k, x) << k;
                c = headerPalette[n];
            } else if (planes == 1 && bits == 8)
                c = palette[at(y, 0, std::size_t(x))];
            else if (planes == 3 && bits == 8)
                c = qRgb(at(y, 0, std::size_t(x)), at(y, 1, std::size_t(x)), at(y, 2, std::size_t(x)));
            else
                continue; // not reached: other layouts are refused above
            out[3 * x] = std::uint8_t(qRed(c));
            out[3 * x + 1] = std::uint8_t(qGreen(c));
            out[3 * x + 2] = std::uint8_t(qBlue(c));
        }
    }
    SetBitmapResolution(image, int(std::lround(dpiX * InchesPerMetre)),
                        int(std::lround(dpiY * InchesPerMetre)));
    Bitmap = std::move(image);
}
