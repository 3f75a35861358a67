/*
 * Loads and saves TGA pictures held in a memory stream. Loading reads the header and colour map,
 * refuses layouts and sizes it cannot meet, unpacks the pixel values of the whole picture into one
 * buffer and then places them row by row in a QImage of a matching format. The members change only
 * when the load has succeeded. Saving turns the picture into 24- or 32-bit rows and writes them
 * from the bottom up without run-length coding.
 */
#include "TGAImage.h"

#include "PictureIO.h"
#include "StreamIO.h"

#include <algorithm>
#include <cstring>

namespace {
// Descriptor bit that says the first stored row is the top one; when clear, the first is the
// bottom one.
constexpr std::uint8_t TopDown = 0x20;

[[noreturn]] void CutShort()
{
    throw ETGAException("Unexpected end of TGA file");
}

// Widens five bits to eight by shifting, so the brightest value, 31, becomes 248.
QRgb From555(std::uint16_t V)
{
    return qRgb(((V >> 10) & 31) << 3, ((V >> 5) & 31) << 3, (V & 31) << 3);
}

// Reads Count pixel values of Bytes bytes each, plain or run-length coded, into Out.
// Runs may cross row ends: the code is read as one sequence for the whole picture.
// Returns the values produced; the rest of Out stays as it was.
std::size_t ReadPixels(TMemoryStream &S, bool RunLength, std::size_t Bytes, std::size_t Count,
                       std::uint8_t *Out)
{
    const std::size_t total = Bytes * Count;
    if (!RunLength)
        return S.Read(Out, total) / Bytes;
    std::size_t done = 0;
    while (done < total && !S.AtEnd()) {
        const std::uint8_t packet = ReadByte(S);
        // The low seven bits hold the count less one: 130 is a run of 3, and 2 announces 3 plain
        // pixels. The count is clipped so that a last packet cannot pass the end of Out.
        const std::size_t n = std::min<std::size_t>((packet & 127) + 1, (total - done) / Bytes);
        if (packet & 128) {
            std::uint8_t value[4] = {};
            if (S.Read(value, Bytes) != Bytes)
                break;
            for (std::size_t i = 0; i < n; ++i, done += Bytes)
                std::memcpy(Out + done, value, Bytes);
        } else {
            const std::size_t got = S.Read(Out + done, n * Bytes);
            done += got;
            if (got < n * Bytes)
                break;
        }
    }
    return done / Bytes;
}
} // namespace

void TTGAImage::LoadFromStream(TMemoryStream &S)
{
    TByteOrderGuard order(S, false);
    // The picture may start anywhere in the stream, so later offsets count from here.
    const std::size_t base = S.Position;
    if (S.Remaining() < 18)
        CutShort();
    TTGAHeader h;
    h.IdLength = ReadByte(S);
    h.ColourMapType = ReadByte(S);
    h.ImageType = ReadByte(S);
    h.ColourMapFirst = ReadWord(S);
    h.ColourMapLength = ReadWord(S);
    h.ColourMapEntryBits = ReadByte(S);
    h.XOrigin = ReadWord(S);
    h.YOrigin = ReadWord(S);
    h.Width = ReadWord(S);
    h.Height = ReadWord(S);
    h.PixelDepth = ReadByte(S);
    h.Descriptor = ReadByte(S);

    // Leaves before the depth and type checks, so those fields may hold anything here, and clears
    // what an earlier load left.
    if (h.ImageType == 0) { // no image data
        Header = h;
        Palette.clear();
        Bitmap = QImage();
        return;
    }

    // The colour map follows the id; its entry j is colour number first + j.
    std::vector<QRgb> palette;
    const unsigned entryBits = h.ColourMapEntryBits;
    const std::size_t entryBytes = entryBits == 24 ? 3 : entryBits == 32 ? 4 : 2;
    if (h.ColourMapType != 0) {
        // Numbers below the first are filled with black so that a pixel value indexes directly:
        // first 16 and length 240 give 256 entries, and entry 0 lands at 16.
        palette.assign(std::size_t(h.ColourMapFirst) + h.ColourMapLength, qRgb(0, 0, 0));
        S.Seek(base + 18 + h.IdLength);
        if (entryBits == 15 || entryBits == 16 || entryBits == 24 || entryBits == 32)
            for (std::size_t j = 0; j < h.ColourMapLength; ++j) {
                std::uint8_t e[4] = {};
                if (S.Read(e, entryBytes) != entryBytes)
                    CutShort();
                palette[h.ColourMapFirst + j] =
                    entryBytes == 2 ? From555(std::uint16_t(e[0] | e[1] << 8)) : qRgb(e[2], e[1], e[0]);
            }
    }

    const unsigned depth = h.PixelDepth;
    if (depth != 8 && depth != 15 && depth != 16 && depth != 24 && depth != 32)
        throw ETGAException("Unsupported TGA Pixel Size: " + std::to_string(depth));
    const unsigned type = h.ImageType;
    const bool mapped = type == 1 || type == 9, grey = type == 3 || type == 11;
    const bool trueColour = type == 2 || type == 10;
    if (!mapped && !grey && !trueColour)
        throw ETGAException("Unsupported TGA ImageType " + std::to_string(type));
    try {
        // Zero width or height is let through here. The error is rethrown as ETGAException, the
        // type that callers of this class are told to expect.
        CheckPictureSize(h.Width, h.Height, true);
    } catch (const std::runtime_error &e) {
        throw ETGAException(e.what());
    }

    const std::size_t bytes = (depth + 7) / 8;
    const int w = h.Width, ht = h.Height;
    const std::size_t mapBytes = h.ColourMapType ? std::size_t(h.ColourMapLength) * entryBytes : 0;
    // Worked out afresh instead of going on from the present position, which is still before the
    // id when there is no colour map. With base 0, an id of 10 bytes and 256 entries of 3 give 18
    // + 10 + 768 = 796.
    const std::uint64_t pixelsAt = std::uint64_t(base) + 18 + h.IdLength + mapBytes;
    if (pixelsAt > S.Size())
        CutShort();
    S.Seek(std::size_t(pixelsAt));
    // Nothing is allocated for rows the data cannot fill: plain pixels must all be
    // there, and a run-length packet of 1 + bytes gives at most 128 pixels.
    const std::uint64_t count = std::uint64_t(w) * ht;
    // The added 1 allows for the remainder of the division: 100 bytes of 24-bit packets allow (25
    // + 1) x 128 = 3328 pixels.
    const std::uint64_t most = type >= 9 ? (S.Remaining() / (1 + bytes) + 1) * 128 : S.Remaining() / bytes;
    if (count > most)
        CutShort();

    QImage::Format format = QImage::Format_RGB888;
    if (trueColour && bytes == 2)
        format = QImage::Format_RGB555;
    else if (trueColour && bytes == 4)
        format = (h.Descriptor & 15) ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    QImage image(w, ht, format);
    // An empty size gives a null image too, so null means lack of memory only when both sides are
    // above zero.
    if (w && ht && image.isNull())
        throw std::bad_alloc();
    image.fill(0);

    std::vector<std::uint8_t> values(std::size_t(count) * bytes, 0);
    if (ReadPixels(S, type >= 9, bytes, std::size_t(count), values.data()) < count)
        CutShort();

    for (int r = 0; r < ht; ++r) {
        const int y = (h.Descriptor & TopDown) ? r : ht - 1 - r;
        const std::uint8_t *src = values.data() + std::size_t(r) * w * bytes;
        std::uint8_t *dst = image.scanLine(y);
        for (int x = 0; x < w; ++x) {
            const std::uint8_t *p = src + std::size_t(x) * bytes;
            if (mapped) {
                const std::size_t n = bytes == 1 ? p[0] : std::size_t(p[0] | p[1] << 8);
                // Numbers beyond the map give black instead of reading past it.
                const QRgb c = n < palette.size() ? palette[n] : qRgb(0, 0, 0);
                dst[3 * x] = std::uint8_t(qRed(c));
                dst[3 * x + 1] = std::uint8_t(qGreen(c));
                dst[3 * x + 2] = std::uint8_t(qBlue(c));
            } else if (grey) {
                // The first byte of each pixel is its grey (a second one is alpha).
                std::memset(dst + 3 * x, p[0], 3);
            } else if (bytes == 1) {
                std::memset(dst + 3 * x, p[0], 3);
            } else if (bytes == 2) {
                // The top bit is no part of the colour in Format_RGB555, so it is cleared: 0xFFFF
                // becomes 0x7FFF.
                reinterpret_cast<std::uint16_t *>(dst)[x] = std::uint16_t((p[0] | p[1] << 8) & 0x7FFF);
            } else if (bytes == 3) {
                dst[3 * x] = p[2];
                dst[3 * x + 1] = p[1];
                dst[3 * x + 2] = p[0];
            } else {
                reinterpret_cast<QRgb *>(dst)[x] = qRgba(p[2], p[1], p[0], p[3]);
            }
        }
    }
    Header = h;
    Palette = std::move(palette);
    Bitmap = std::move(image);
}

void TTGAImage::SaveToStream(TMemoryStream &S)
{
    // Kept because image is converted below, and the original format decides whether alpha bits
    // are declared.
    const QImage::Format f = Bitmap.format();
    int depth;
    QImage image;
    if (f == QImage::Format_RGB888 || f == QImage::Format_BGR888) {
        depth = 24;
        image = Bitmap.convertToFormat(QImage::Format_RGB888);
    } else if (f == QImage::Format_RGB32 || f == QImage::Format_ARGB32 ||
               f == QImage::Format_ARGB32_Premultiplied) {
        depth = 32;
        image = Bitmap.convertToFormat(QImage::Format_ARGB32);
    } else
        throw ETGAException("Unsupported Bitmap format");
    if (image.width() > 0xFFFF || image.height() > 0xFFFF)
        throw ETGAException("Picture too large for TGA: " + std::to_string(image.width()) + " x " +
                            std::to_string(image.height()));
    TByteOrderGuard order(S, false);
    TTGAHeader h;
    h.ImageType = 2;
    h.Width = std::uint16_t(image.width());
    h.Height = std::uint16_t(image.height());
    h.PixelDepth = std::uint8_t(depth);
    // Pictures with an alpha channel declare their 8 alpha bits, so that the alpha
    // comes back on loading; opaque ones keep the plain descriptor 0.
    if (f == QImage::Format_ARGB32 || f == QImage::Format_ARGB32_Premultiplied)
        h.Descriptor = 8;
    // Fields left at zero mean no id, no colour map and an origin of 0, 0.
    std::uint8_t head[18] = {};
    head[2] = h.ImageType;
    head[12] = std::uint8_t(h.Width);
    head[13] = std::uint8_t(h.Width >> 8);
    head[14] = std::uint8_t(h.Height);
    head[15] = std::uint8_t(h.Height >> 8);
    head[16] = h.PixelDepth;
    head[17] = h.Descriptor;
    S.Write(head, 18);
    const int w = image.width();
    // Rows are stored without QImage's padding to four bytes: 5 pixels of 24 bits take 15 bytes,
    // not 16.
    std::vector<std::uint8_t> row(std::size_t(w) * (depth / 8));
    // The last line goes first, to match the clear TopDown bit in the descriptor.
    for (int y = image.height() - 1; y >= 0; --y) {
        const std::uint8_t *src = image.constScanLine(y);
        for (int x = 0; x < w; ++x) {
            if (depth == 24) {
                row[3 * x] = src[3 * x + 2];
                row[3 * x + 1] = src[3 * x + 1];
                row[3 * x + 2] = src[3 * x];
            } else {
                const QRgb c = reinterpret_cast<const QRgb *>(src)[x];
                row[4 * x] = std::uint8_t(qBlue(c));
                row[4 * x + 1] = std::uint8_t(qGreen(c));
                row[4 * x + 2] = std::uint8_t(qRed(c));
                row[4 * x + 3] = std::uint8_t(qAlpha(c));
            }
        }
        S.Write(row.data(), row.size());
    }
    Header = h;
}

void TTGAImage::LoadFromFile(const std::string &FileName)
{
    TMemoryStream s;
    s.LoadFromFile(FileName);
    LoadFromStream(s);
}

// The picture is coded in memory first, so an unsupported format throws before the file is
// touched.
void TTGAImage::SaveToFile(const std::string &FileName)
{
    TMemoryStream s;
    SaveToStream(s);
    s.SaveToFile(FileName);
}
