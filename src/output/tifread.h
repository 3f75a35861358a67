#pragma once
// TIFF reader: the first image of a little- or big-endian file, 1 to 32 bits per
// pixel, uncompressed, LZW or PackBits, in one or several strips, with horizontal
// differencing and CMYK. The picture comes out as an 8-bit palette image (1 to 8
// bits), 15-bit grey (16 bits), 24-bit RGB or 32-bit (CMYK, RGBA) image.
#include "GeoTiff.h"

#include <QImage>
#include <array>
#include <cstdint>
#include <vector>

class TMemoryStream;

// What the reader learnt from the directory. Sizes are 32-bit here so that wide
// pictures keep their true row length.
struct TTIFFInfo {
    std::uint32_t Width = 0;
    std::uint32_t Height = 0;
    std::uint32_t RowBytes = 0;
    std::uint16_t BitsPerPixel = 0; // SamplesPerPixel x BitsPerSample
    std::uint16_t Photometric = 1;
    std::uint16_t ExtraSamples = 0;
    std::uint32_t RowsPerStrip = 0;
    std::uint32_t StripCount = 0;
    std::uint16_t SamplesPerPixel = 1;
    std::uint16_t Predictor = 0;
    std::uint16_t PlanarConfig = 1;
    std::uint16_t Compression = 1;
    std::uint16_t BitsPerSample = 0;
    std::uint32_t StripByteCounts = 0; // value or offset of tag 279
    std::uint32_t StripOffsets = 0;    // value or offset of tag 273
    std::array<QRgb, 256> Palette{};   // grey ramp unless the file has a colour map
    std::vector<std::uint16_t> Tags;   // every tag of the directory, in file order
};

// Reads the first image of the TIFF file held in the stream (from its position) into
// Bitmap. A file whose first directory offset is 0 leaves Bitmap unchanged. Throws
// std::runtime_error with "Invalid TIF File", "Unsupported Bits/Pixel: n",
// "Width or Height is Zero", "Unsupported Compression = n", "Invalid LZW Code: ...",
// "Picture too large: ...", "Unsupported Format: Could not create Bitmap." or
// "Unexpected end of TIFF file" (a directory, tag value or strip the data do not
// hold, or a strip that decodes to fewer rows than it must give); a file whose
// strips give fewer rows than the picture has fails too. Memory for the rows is
// taken only as the data can fill it. Bitmap keeps its old picture on failure. Info and Geo, when given,
// receive the directory's contents.
void ReadTIFF(TMemoryStream &Stream, QImage &Bitmap, TTIFFInfo *Info = nullptr, TGeoTiffData *Geo = nullptr);
