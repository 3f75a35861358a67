#pragma once
// IFF pictures. The writer stores any picture as an 8-bit chunky "PBM " form with
// its palette, ByteRun1-coded; the reader takes "ILBM" (bit planes: 1 to 8 planes
// through the palette, 24 planes as true colour, an optional mask plane skipped) and
// "PBM " forms and gives a 24-bit picture. IFF is big-endian throughout.
#include <QImage>
#include <cstdint>
#include <vector>

class TMemoryStream;

enum TLBMFormKind : std::uint8_t { lfUnknown = 0, lfILBM = 1, lfPBM = 2 };

struct TLBMInfo {
    bool BMHDSeen = false;
    std::int32_t FormSize = 0;
    // The bitmap header, in file order.
    std::int32_t Width = 0, Height = 0, Planes = 0, X = 0, Y = 0, Masking = 0, Compression = 0, Pad = 0,
                 TransparentColour = 0, XAspect = 0, YAspect = 0, PageWidth = 0, PageHeight = 0;
    std::vector<QRgb> Palette; // at most 256 colours
    TLBMFormKind FormKind = lfUnknown;
};

// Appends a "PBM " form of Bitmap (converted to 8-bit palette first) to the stream.
// Rows are stored without padding (odd widths give odd rows), which is how other
// readers of "PBM " forms take them; an odd BODY gets the chunk's pad byte.
void WriteLBM(TMemoryStream &Stream, const QImage &Bitmap, bool Compress);

// Reads the IFF form held in the stream into Bitmap as Format_RGB888. Throws
// std::runtime_error "file did not start with \"FORM\".", "Unknown Form Type.",
// "\"BMHD\" is missing.", "\"BODY\" is missing.", "Unsupported number of planes: n",
// "Unexpected end of LBM file" (a chunk or rows the data do not hold; checked before
// the picture is allocated) or "Picture too large: ..."; Bitmap is unchanged on
// failure.
void ReadLBM(TMemoryStream &Stream, QImage &Bitmap, TLBMInfo &Info);
