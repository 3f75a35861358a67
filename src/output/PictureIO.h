#pragma once
// Shared footing of the picture codecs: the size limit every reader checks before it
// allocates. (Each codec sets the byte order of the stream it is given, through
// TByteOrderGuard of StreamIO.h, and puts it back when done.)
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

// The largest picture a reader accepts, in pixels. A header may promise any size
// while the file holds a few bytes; the check turns an absurd size into a clear
// error instead of an allocation of gigabytes. Tools that feed hostile data in bulk
// (the fuzz targets) lower it.
extern std::uint64_t MaxPicturePixels;

// Throws std::runtime_error "Picture too large: W x H" when Width x Height exceeds
// MaxPicturePixels, and "Width or Height is Zero" when either is zero and
// AllowEmpty is false.
void CheckPictureSize(std::uint64_t Width, std::uint64_t Height, bool AllowEmpty = false);
