#include "tifread.h"

#include "PackBits.h"
#include "PictureIO.h"
#include "StreamIO.h"
#include "TiffLZW.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {
enum : std::uint16_t {
    tagImageWidth = 256,
    tagImageLength = 257,
    tagBitsPerSample = 258,
    tagCompression = 259,
    tagPhotometric = 262,
    tagStripOffsets = 273,
    tagSamplesPerPixel = 277,
    tagRowsPerStrip = 278,
    tagStripByteCounts = 279,
    tagPlanarConfig = 284,
    tagPredictor = 317,
    tagColorMap = 320,
    tagExtraSamples = 338,
};

// One directory entry, with where its value field lies in the stream.
struct TEntry {
    std::uint16_t Tag = 0, Type = 0;
    std::uint32_t Count = 0, Field = 0;
    std::size_t FieldAt = 0;
};

unsigned TypeSize(std::uint16_t Type)
{
    switch (Type) {
    case 1:
    case 2:
    case 6:
    case 7:
        return 1; // BYTE, ASCII, SBYTE, UNDEFINED
    case 3:
    case 8:
        return 2; // SHORT, SSHORT
    case 4:
    case 9:
    case 11:
    case 13:
        return 4;
    case 5:
    case 10:
    case 12:
        return 8; // RATIONAL, SRATIONAL, DOUBLE
    default:
        return 0;
    }
}

[[noreturn]] void CutShort()
{
    throw std::runtime_error("Unexpected end of TIFF file");
}

// Where value I of the entry lies: in the value field itself when all values fit
// in its four bytes, else at the offset the field holds. False for a type without
// a size or an index past the count; a value outside the data means the file is
// cut short (or its offsets are wrong), which is an error.
bool ValueAt(const TMemoryStream &S, std::size_t Base, const TEntry &E, std::uint64_t I, std::size_t &At)
{
    const std::uint64_t size = TypeSize(E.Type);
    if (!size || I >= E.Count)
        return false;
    const std::uint64_t at = (std::uint64_t(E.Count) * size <= 4 ? E.FieldAt : Base + E.Field) + I * size;
    if (at + size > S.Size())
        CutShort();
    At = std::size_t(at);
    return true;
}

// Integer value I of a BYTE, SHORT or LONG entry; 0 for other types and indexes
// past the count.
std::uint32_t Value(TMemoryStream &S, std::size_t Base, const TEntry &E, std::uint64_t I = 0)
{
    std::size_t at;
    if (!ValueAt(S, Base, E, I, at))
        return 0;
    const std::size_t keep = S.Position;
    S.Seek(at);
    std::uint32_t v = 0;
    switch (TypeSize(E.Type)) {
    case 1:
        v = ReadByte(S);
        break;
    case 2:
        v = ReadWord(S);
        break;
    case 4:
        v = ReadLong(S);
        break;
    default:
        break;
    }
    S.Seek(keep);
    return v;
}

double DoubleValue(TMemoryStream &S, std::size_t Base, const TEntry &E, std::uint64_t I)
{
    std::size_t at;
    if (E.Type != 12 || !ValueAt(S, Base, E, I, at))
        return 0;
    const std::size_t keep = S.Position;
    S.Seek(at);
    const double v = ReadDouble(S);
    S.Seek(keep);
    return v;
}

void ReadGeoTag(TMemoryStream &S, std::size_t Base, const TEntry &E, TGeoTiffData &G)
{
    const std::size_t most = TGeoTiffData::MaxItems;
    switch (E.Tag) {
    case tagModelPixelScale:
        for (int i = 0; i < 3; ++i)
            G.PixelScale[i] = DoubleValue(S, Base, E, i);
        break;
    case tagModelTiePoint:
        G.TiePoints.clear();
        for (std::uint32_t t = 0; t < E.Count / 6 && t < most; ++t) {
            std::array<double, 6> tie{};
            for (int i = 0; i < 6; ++i)
                tie[i] = DoubleValue(S, Base, E, 6 * t + i);
            G.TiePoints.push_back(tie);
        }
        break;
    case tagGeoKeyDirectory: {
        G.Version = std::uint16_t(Value(S, Base, E, 0));
        G.Revision = std::uint16_t(Value(S, Base, E, 1));
        G.MinorRevision = std::uint16_t(Value(S, Base, E, 2));
        const std::uint32_t keys = std::min<std::uint32_t>(Value(S, Base, E, 3), most);
        G.Keys.clear();
        for (std::uint32_t k = 0; k < keys && 4 * (k + 2) <= E.Count; ++k) {
            const std::uint64_t at = 4 * (k + 1);
            G.Keys.push_back({std::uint16_t(Value(S, Base, E, at)), std::uint16_t(Value(S, Base, E, at + 1)),
                              std::uint16_t(Value(S, Base, E, at + 2)),
                              std::uint16_t(Value(S, Base, E, at + 3))});
        }
        break;
    }
    case tagGeoDoubleParams:
        G.DoubleParams.clear();
        for (std::uint32_t i = 0; i < E.Count && i < most; ++i)
            G.DoubleParams.push_back(DoubleValue(S, Base, E, i));
        break;
    case tagGeoAsciiParams: {
        G.AsciiParams.clear();
        std::size_t at;
        if (E.Type != 2 || !ValueAt(S, Base, E, 0, at))
            break;
        const std::size_t n = std::min<std::size_t>(E.Count, S.Size() - at);
        G.AsciiParams.assign(reinterpret_cast<const char *>(S.Data.data() + at), n);
        if (const auto zero = G.AsciiParams.find('\0'); zero != std::string::npos)
            G.AsciiParams.resize(zero);
        break;
    }
    default:
        break;
    }
}

// The most bytes a strip's code can decode to from the Available bytes left in the
// file, so that no more is allocated than the data can fill. PackBits: a two-byte
// run gives 128 bytes. LZW: each code of at least 9 bits gives at most one byte
// more than the code before it, and no string is longer than the table.
std::uint64_t MostDecoded(std::uint16_t Compression, std::uint64_t Available)
{
    switch (Compression) {
    case 1:
        return Available;
    case 32773:
        return 64 * Available + 64;
    default: {
        const std::uint64_t codes = Available * 8 / 9;
        return std::min(codes * (codes + 1) / 2, codes * 4097);
    }
    }
}

// Undoes horizontal differencing in place: every sample from the second pixel of a
// row on gets the same sample of the pixel before it added. Samples are bytes, or
// 16-bit values in the file's byte order.
void UndoPredictor(std::uint8_t *Raw, const TTIFFInfo &I, bool Big)
{
    const std::size_t samples = I.SamplesPerPixel;
    for (std::uint32_t y = 0; y < I.Height; ++y) {
        std::uint8_t *row = Raw + std::size_t(y) * I.RowBytes;
        if (I.BitsPerSample == 8) {
            for (std::size_t k = samples; k < std::size_t(I.Width) * samples && k < I.RowBytes; ++k)
                row[k] = std::uint8_t(row[k] + row[k - samples]);
        } else if (I.BitsPerSample == 16) {
            const auto get = [&](std::size_t k) {
                return Big ? std::uint16_t(row[2 * k] << 8 | row[2 * k + 1])
                           : std::uint16_t(row[2 * k + 1] << 8 | row[2 * k]);
            };
            for (std::size_t k = samples; k < std::size_t(I.Width) * samples && 2 * k + 1 < I.RowBytes; ++k) {
                const std::uint16_t v = std::uint16_t(get(k) + get(k - samples));
                row[2 * k + (Big ? 0 : 1)] = std::uint8_t(v >> 8);
                row[2 * k + (Big ? 1 : 0)] = std::uint8_t(v);
            }
        }
    }
}

// Grey ramp for grey pictures of 2 to 8 bits: the full range from black to white,
// reversed when 0 means white.
void GreyPalette(TTIFFInfo &I)
{
    const int levels = 1 << std::min<int>(I.BitsPerPixel, 8);
    for (int i = 0; i < 256; ++i) {
        const int v = i < levels ? i * 255 / (levels - 1) : 0;
        const int g = I.Photometric == 0 ? 255 - v : v;
        I.Palette[i] = qRgb(g, g, g);
    }
}

QImage MakePicture(const std::uint8_t *Raw, const TTIFFInfo &I, bool Big)
{
    const int w = int(I.Width), h = int(I.Height);
    QImage image;
    switch (I.BitsPerPixel) {
    case 16:
        image = QImage(w, h, QImage::Format_RGB555);
        break;
    case 24:
        image = QImage(w, h, QImage::Format_RGB888);
        break;
    case 32:
        image = QImage(w, h,
                       I.Photometric == 5    ? QImage::Format_RGB32
                       : I.ExtraSamples == 1 ? QImage::Format_ARGB32_Premultiplied
                       : I.ExtraSamples == 2 ? QImage::Format_ARGB32
                                             : QImage::Format_RGB32);
        break;
    default:
        image = QImage(w, h, QImage::Format_Indexed8);
        break;
    }
    if (image.isNull())
        throw std::runtime_error("Unsupported Format: Could not create Bitmap.");
    if (image.format() == QImage::Format_Indexed8)
        image.setColorTable(QList<QRgb>(I.Palette.begin(), I.Palette.end()));

    const unsigned bits = I.BitsPerPixel;
    for (int y = 0; y < h; ++y) {
        const std::uint8_t *src = Raw + std::size_t(y) * I.RowBytes;
        std::uint8_t *dst = image.scanLine(y);
        switch (bits) {
        case 8:
            std::memcpy(dst, src, std::size_t(w));
            break;
        case 16: {
            auto *out = reinterpret_cast<std::uint16_t *>(dst);
            for (int x = 0; x < w; ++x) {
                // One 16-bit grey sample (or an 8-bit grey with its alpha): its top
                // five bits repeated into the three fields of a 5-5-5 pixel.
                std::uint16_t v;
                if (I.BitsPerSample == 16)
                    v = Big ? std::uint16_t(src[2 * x] << 8 | src[2 * x + 1])
                            : std::uint16_t(src[2 * x + 1] << 8 | src[2 * x]);
                else
                    v = std::uint16_t(src[2 * x] << 8);
                if (I.Photometric == 0)
                    v = std::uint16_t(0xFFFF - v);
                out[x] = std::uint16_t((v >> 11) * 1057);
            }
            break;
        }
        case 24:
            std::memcpy(dst, src, std::size_t(w) * 3);
            break;
        case 32: {
            auto *out = reinterpret_cast<QRgb *>(dst);
            for (int x = 0; x < w; ++x) {
                const std::uint8_t *p = src + 4 * x;
                if (I.Photometric == 5) {
                    const auto ink = [&](int c) { return 255 - std::min(c + p[3], 255); };
                    out[x] = qRgb(ink(p[0]), ink(p[1]), ink(p[2]));
                } else
                    out[x] = qRgba(p[0], p[1], p[2], p[3]);
            }
            break;
        }
        default:
            // 1 to 7 bits: indexes packed most significant bit first.
            for (int x = 0; x < w; ++x) {
                unsigned v = 0;
                std::size_t bit = std::size_t(x) * bits;
                for (unsigned b = 0; b < bits; ++b, ++bit)
                    v = (v << 1) | ((src[bit / 8] >> (7 - bit % 8)) & 1);
                dst[x] = std::uint8_t(v);
            }
            break;
        }
    }
    return image;
}
} // namespace

void ReadTIFF(TMemoryStream &S, QImage &Bitmap, TTIFFInfo *Info, TGeoTiffData *Geo)
{
    TByteOrderGuard order(S, S.BigEndian);
    const std::size_t base = S.Position;
    const std::uint16_t mark = ReadWord(S);
    if (mark == 0x4949)
        S.BigEndian = false;
    else if (mark == 0x4D4D)
        S.BigEndian = true;
    else
        throw std::runtime_error("Invalid TIF File");
    if (ReadWord(S) != 42)
        throw std::runtime_error("Invalid TIF File");
    if (S.Remaining() < 4)
        CutShort();
    const std::uint32_t directory = ReadLong(S);
    if (directory == 0)
        return;
    if (base + std::uint64_t(directory) + 2 > S.Size())
        CutShort();
    S.Seek(base + std::size_t(directory));

    TTIFFInfo I;
    for (int i = 0; i < 256; ++i)
        I.Palette[i] = qRgb(i, i, i);
    TEntry strips, colourMap;
    bool haveRowsPerStrip = false, haveColourMap = false;
    const std::uint16_t count = ReadWord(S);
    if (count == 0)
        throw std::runtime_error("Invalid TIF File");
    if (S.Remaining() < 12 * std::size_t(count))
        CutShort();
    for (std::uint16_t n = 0; n < count; ++n) {
        TEntry e;
        e.Tag = ReadWord(S);
        e.Type = ReadWord(S);
        e.Count = ReadLong(S);
        e.FieldAt = S.Position;
        e.Field = ReadLong(S);
        I.Tags.push_back(e.Tag);
        const auto v = [&] { return Value(S, base, e); };
        switch (e.Tag) {
        case tagImageWidth:
            I.Width = v();
            break;
        case tagImageLength:
            I.Height = v();
            break;
        case tagBitsPerSample:
            I.BitsPerSample = std::uint16_t(v());
            break;
        case tagCompression:
            I.Compression = std::uint16_t(v());
            break;
        case tagPhotometric:
            I.Photometric = std::uint16_t(v());
            break;
        case tagStripOffsets:
            strips = e;
            I.StripCount = e.Count;
            I.StripOffsets = e.Field;
            break;
        case tagSamplesPerPixel:
            I.SamplesPerPixel = std::uint16_t(v());
            break;
        case tagRowsPerStrip:
            I.RowsPerStrip = v();
            haveRowsPerStrip = true;
            break;
        case tagStripByteCounts:
            I.StripByteCounts = e.Field;
            break;
        case tagPlanarConfig:
            I.PlanarConfig = std::uint16_t(v());
            break;
        case tagPredictor:
            I.Predictor = std::uint16_t(v());
            break;
        case tagColorMap:
            colourMap = e;
            haveColourMap = true;
            break;
        case tagExtraSamples:
            I.ExtraSamples = std::uint16_t(v());
            break;
        case tagModelPixelScale:
        case tagModelTiePoint:
        case tagGeoKeyDirectory:
        case tagGeoDoubleParams:
        case tagGeoAsciiParams:
            if (Geo)
                ReadGeoTag(S, base, e, *Geo);
            break;
        default:
            break;
        }
    }
    const std::size_t afterDirectory = S.Position;

    // Without RowsPerStrip all rows are in one strip; a RowsPerStrip of 0 would make
    // every strip but the last empty (and a huge strip count a long walk), so it is
    // read the same way.
    if (!haveRowsPerStrip || I.RowsPerStrip == 0)
        I.RowsPerStrip = I.Height;
    const std::uint32_t bits = std::uint32_t(I.SamplesPerPixel) * I.BitsPerSample;
    I.BitsPerPixel = std::uint16_t(std::min<std::uint32_t>(bits, 0xFFFF));
    if (bits >= 1 && bits < 8 && I.Photometric != 3)
        GreyPalette(I);
    else if (bits == 8 && I.Photometric == 0)
        GreyPalette(I);
    if (haveColourMap && I.Photometric == 3) {
        // 2^bits reds, then as many greens, then blues, 16 bits each.
        const std::uint32_t n = 1u << std::min<unsigned>(I.BitsPerSample, 8);
        for (std::uint32_t i = 0; i < n; ++i)
            I.Palette[i] = qRgb(Value(S, base, colourMap, i) >> 8, Value(S, base, colourMap, n + i) >> 8,
                                Value(S, base, colourMap, 2 * n + i) >> 8);
    }
    if (bits == 1) {
        const QRgb black = qRgb(0, 0, 0), white = qRgb(255, 255, 255);
        I.Palette[0] = I.Photometric == 0 ? white : black;
        I.Palette[1] = I.Photometric == 0 ? black : white;
    }

    std::uint64_t rowBytes;
    if (bits >= 1 && bits <= 7)
        rowBytes = (std::uint64_t(I.Width) * bits + 7) / 8;
    else if (bits == 8 || bits == 16 || bits == 24 || bits == 32)
        rowBytes = std::uint64_t(I.Width) * (bits / 8);
    else
        throw std::runtime_error("Unsupported Bits/Pixel: " + std::to_string(bits));
    CheckPictureSize(I.Width, I.Height);
    I.RowBytes = std::uint32_t(rowBytes);

    if (I.Compression != 1 && I.Compression != 5 && I.Compression != 32773)
        throw std::runtime_error("Unsupported Compression = " + std::to_string(I.Compression));

    // The rows are decoded into one block, top row first, then converted. The block
    // grows strip by strip, and only once the data left in the file can fill the
    // strip: a header may promise any size while the file holds a few bytes.
    std::vector<std::uint8_t> raw;
    std::uint32_t row = 0;
    for (std::uint32_t k = 0; k < I.StripCount && row < I.Height; ++k) {
        const std::uint32_t rows =
            k + 1 == I.StripCount ? I.Height - row : std::min(I.RowsPerStrip, I.Height - row);
        const std::uint64_t at = base + std::uint64_t(Value(S, base, strips, k));
        if (at >= S.Size())
            CutShort();
        const std::size_t want = std::size_t(rows) * I.RowBytes;
        if (want > MostDecoded(I.Compression, S.Size() - at))
            CutShort();
        S.Seek(std::size_t(at));
        raw.resize(raw.size() + want);
        std::uint8_t *out = raw.data() + std::size_t(row) * I.RowBytes;
        bool complete = true;
        switch (I.Compression) {
        case 1:
            complete = S.Read(out, want) == want;
            break;
        case 5:
            complete = LZWDecode(S, out, want) == want;
            break;
        default:
            for (std::uint32_t r = 0; r < rows && complete; ++r)
                complete = PackBitsDecode(S, out + std::size_t(r) * I.RowBytes, I.RowBytes);
            break;
        }
        if (!complete)
            CutShort();
        row += rows;
    }
    if (row < I.Height)
        throw std::runtime_error("Invalid TIF File: the strips hold " + std::to_string(row) + " of " +
                                 std::to_string(I.Height) + " rows");

    if (I.Predictor == 2)
        UndoPredictor(raw.data(), I, S.BigEndian);
    QImage picture = MakePicture(raw.data(), I, S.BigEndian);
    Bitmap = std::move(picture);
    S.Seek(afterDirectory);
    if (Info)
        *Info = std::move(I);
}
