#pragma once
// TIFF writer: one image in one strip, little-endian, optionally PackBits-coded.
// 8-bit palette pictures (and 1-bit ones, widened to 8 bits) are written with their
// colour map; 15-, 16- and 24-bit pictures as 8-bit red, green, blue samples.
#include "GeoTiff.h"

#include <QImage>
#include <cstdint>

class TMemoryStream;

// Appends a TIFF file for Bitmap to the stream (offsets count from the stream's
// position on entry). Throws std::runtime_error "Invalid Pixel Format" for 32-bit,
// null and other pixel formats. With GeoTiff set the five GeoTIFF entries are added
// from Geo (an empty set when Geo is null).
void WriteTIFF(TMemoryStream &Stream, const QImage &Bitmap, bool GeoTiff, bool Compress,
               const TGeoTiffData *Geo = nullptr);

// Writes one 12-byte directory entry: tag and type as 16-bit values, count and value
// as 32-bit values, in the stream's byte order. A SHORT value sits in the first
// two bytes of the value field.
void WriteIFDEntry(TMemoryStream &Stream, std::uint16_t Tag, std::uint16_t Type, std::uint32_t Count,
                   std::uint32_t Value);
