#include "TifWrite.h"

#include "PackBits.h"
#include "PictureIO.h"
#include "StreamIO.h"

#include <stdexcept>

namespace {
enum : std::uint16_t { ftAscii = 2, ftShort = 3, ftLong = 4, ftRational = 5, ftDouble = 12 };

// Fixed layout of the start of the file: header, the two resolutions, four
// reserved bytes and the software name with its closing zero (an ASCII value ends
// in one); the pixel data (or colour map) follow on the next word boundary.
constexpr std::uint32_t ResolutionX = 8, ResolutionY = 16, SoftwareAt = 28;
const char Software[] = "Tarnwick";
constexpr std::uint32_t SoftwareCount = sizeof Software; // with the zero

std::uint32_t Here(const TMemoryStream &S, std::size_t Base)
{
    return std::uint32_t(S.Position - Base);
}

// TIFF wants every offset on a word boundary.
void AlignWord(TMemoryStream &S, std::size_t Base)
{
    if (Here(S, Base) % 2)
        WriteByte(S, 0);
}

bool IsPaletteFormat(QImage::Format F)
{
    return F == QImage::Format_Indexed8 || F == QImage::Format_Mono || F == QImage::Format_MonoLSB;
}

bool IsRGBFormat(QImage::Format F)
{
    switch (F) {
    case QImage::Format_RGB555:
    case QImage::Format_RGB16:
    case QImage::Format_RGB444:
    case QImage::Format_RGB666:
    case QImage::Format_RGB888:
    case QImage::Format_BGR888:
        return true;
    default:
        return false;
    }
}

struct TGeoOffsets {
    std::uint32_t Scale = 0, Ties = 0, Keys = 0, Doubles = 0, Ascii = 0;
};

TGeoOffsets WriteGeoData(TMemoryStream &S, std::size_t Base, const TGeoTiffData &G)
{
    TGeoOffsets at;
    AlignWord(S, Base);
    at.Scale = Here(S, Base);
    for (double v : G.PixelScale)
        S.Write(&v, 8);
    at.Ties = Here(S, Base);
    for (const auto &tie : G.TiePoints)
        for (double v : tie)
            S.Write(&v, 8);
    at.Keys = Here(S, Base);
    WriteWord(S, G.Version);
    WriteWord(S, G.Revision);
    WriteWord(S, G.MinorRevision);
    WriteWord(S, std::uint16_t(G.Keys.size()));
    for (const TGeoKey &k : G.Keys) {
        WriteWord(S, k.KeyID);
        WriteWord(S, k.TIFFTagLocation);
        WriteWord(S, k.Count);
        WriteWord(S, k.ValueOffset);
    }
    at.Doubles = Here(S, Base);
    for (double v : G.DoubleParams)
        S.Write(&v, 8);
    at.Ascii = Here(S, Base);
    WriteChars(S, G.AsciiParams);
    WriteByte(S, 0);
    return at;
}

// A value field that holds at most four bytes of data must hold the data itself.
std::uint32_t InlineAscii(const std::string &Text)
{
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < Text.size() && i < 3; ++i)
        v |= std::uint32_t(std::uint8_t(Text[i])) << (8 * i);
    return v;
}
} // namespace

void WriteIFDEntry(TMemoryStream &S, std::uint16_t Tag, std::uint16_t Type, std::uint32_t Count,
                   std::uint32_t Value)
{
    WriteWord(S, Tag);
    WriteWord(S, Type);
    WriteLong(S, Count);
    if (Type == ftShort && Count == 1 && S.BigEndian)
        Value <<= 16; // a big-endian SHORT fills the first two bytes of the field
    WriteLong(S, Value);
}

void WriteTIFF(TMemoryStream &S, const QImage &Bitmap, bool GeoTiff, bool Compress, const TGeoTiffData *Geo)
{
    const QImage::Format fmt = Bitmap.format();
    const bool palette = IsPaletteFormat(fmt);
    if (Bitmap.isNull() || (!palette && !IsRGBFormat(fmt)))
        throw std::runtime_error("Invalid Pixel Format");
    // 1-bit pictures are widened to 8-bit indexes and 15/16-bit ones to 24-bit RGB, so
    // that every row is written in the layout the directory declares.
    const QImage image = Bitmap.convertToFormat(palette ? QImage::Format_Indexed8 : QImage::Format_RGB888);
    if (image.isNull())
        throw std::bad_alloc();

    TByteOrderGuard order(S, false);
    const std::size_t base = S.Position;
    const std::uint32_t width = std::uint32_t(image.width()), height = std::uint32_t(image.height());
    const std::uint16_t compression = Compress ? 32773 : 1;

    WriteChars(S, "II");
    WriteWord(S, 42);
    WriteLong(S, 0); // directory offset, filled in at the end
    WriteLongPair(S, 100, 1);
    WriteLongPair(S, 100, 1);
    WriteLong(S, 0);
    S.Write(Software, SoftwareCount);
    AlignWord(S, base);

    std::uint32_t colourMapAt = 0;
    if (palette) {
        colourMapAt = Here(S, base);
        const QList<QRgb> table = image.colorTable();
        for (int channel = 0; channel < 3; ++channel)
            for (int i = 0; i < 256; ++i) {
                const QRgb c = i < table.size() ? table[i] : 0;
                const int v = channel == 0 ? qRed(c) : channel == 1 ? qGreen(c) : qBlue(c);
                // v x 257 spans the full 16-bit range (255 -> 65535), so readers
                // that scale back by 257 see the same byte; v x 256 would darken.
                WriteWord(S, std::uint16_t(v * 257));
            }
    }

    const std::uint32_t rowBytes = palette ? width : width * 3;
    const std::uint32_t stripAt = Here(S, base);
    std::vector<std::uint8_t> strip;
    strip.reserve(std::size_t(rowBytes) * height);
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint8_t *row = image.constScanLine(int(y));
        if (Compress)
            PackBitsEncode(row, rowBytes, strip);
        else
            strip.insert(strip.end(), row, row + rowBytes);
    }
    // The palette strip is filled up to its raw size, as older files of ours were;
    // either way the declared count is what the strip really holds, so readers never
    // run past it.
    if (palette && strip.size() < std::size_t(rowBytes) * height)
        strip.resize(std::size_t(rowBytes) * height, 0);
    S.Write(strip.data(), strip.size());
    const std::uint32_t stripBytes = std::uint32_t(strip.size());

    TGeoOffsets geoAt;
    const TGeoTiffData noGeo;
    const TGeoTiffData &geo = Geo ? *Geo : noGeo;
    if (GeoTiff)
        geoAt = WriteGeoData(S, base, geo);

    AlignWord(S, base);
    const std::uint32_t directoryAt = Here(S, base);
    // Width and height are SHORT as usual, LONG only when they do not fit.
    const auto dimension = [&](std::uint16_t Tag, std::uint32_t V) {
        WriteIFDEntry(S, Tag, V > 0xFFFF ? ftLong : ftShort, 1, V);
    };
    const std::uint16_t count = std::uint16_t((palette ? 15 : 16) + (GeoTiff ? 5 : 0));
    WriteWord(S, count);
    WriteIFDEntry(S, 254, ftLong, 1, 0);
    dimension(256, width);
    dimension(257, height);
    WriteIFDEntry(S, 258, ftShort, 1, 8);
    WriteIFDEntry(S, 259, ftShort, 1, compression);
    WriteIFDEntry(S, 262, ftShort, 1, palette ? 3 : 2);
    WriteIFDEntry(S, 273, ftLong, 1, stripAt);
    WriteIFDEntry(S, 277, ftShort, 1, palette ? 1 : 3);
    WriteIFDEntry(S, 278, ftLong, 1, height);
    WriteIFDEntry(S, 279, ftLong, 1, stripBytes);
    WriteIFDEntry(S, 282, ftRational, 1, ResolutionX);
    WriteIFDEntry(S, 283, ftRational, 1, ResolutionY);
    if (!palette)
        WriteIFDEntry(S, 284, ftShort, 1, 1);
    WriteIFDEntry(S, 296, ftShort, 1, 2);
    WriteIFDEntry(S, 305, ftAscii, SoftwareCount, SoftwareAt);
    if (palette)
        WriteIFDEntry(S, 320, ftShort, 3 * 256, colourMapAt);
    else
        WriteIFDEntry(S, 338, ftShort, 0, 0); // no extra samples: the three are colour
    if (GeoTiff) {
        const std::uint32_t doubles = std::uint32_t(geo.DoubleParams.size());
        const std::uint32_t text = std::uint32_t(geo.AsciiParams.size() + 1);
        WriteIFDEntry(S, tagModelPixelScale, ftDouble, 3, geoAt.Scale);
        WriteIFDEntry(S, tagModelTiePoint, ftDouble, std::uint32_t(6 * geo.TiePoints.size()),
                      geo.TiePoints.empty() ? 0 : geoAt.Ties);
        WriteIFDEntry(S, tagGeoKeyDirectory, ftShort, std::uint32_t(4 * (geo.Keys.size() + 1)), geoAt.Keys);
        WriteIFDEntry(S, tagGeoDoubleParams, ftDouble, doubles, doubles ? geoAt.Doubles : 0);
        WriteIFDEntry(S, tagGeoAsciiParams, ftAscii, text,
                      text <= 4 ? InlineAscii(geo.AsciiParams) : geoAt.Ascii);
    }
    WriteLong(S, 0);
    const std::size_t end = S.Position;
    S.Seek(base + 4);
    WriteLong(S, directoryAt);
    S.Seek(end);
}
