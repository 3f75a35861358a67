#include "PictureIO.h"

#include "StreamIO.h"

// 64 mega-pixels: 256 MB as a 32-bit picture, far beyond any view grab.
std::uint64_t MaxPicturePixels = std::uint64_t(1) << 26;

void CheckPictureSize(std::uint64_t Width, std::uint64_t Height, bool AllowEmpty)
{
    if (!AllowEmpty && (Width == 0 || Height == 0))
        throw std::runtime_error("Width or Height is Zero");
    // Divide rather than multiply so that no product can overflow.
    if (Width && Height && (Width > MaxPicturePixels || Height > MaxPicturePixels / Width))
        throw std::runtime_error("Picture too large: " + std::to_string(Width) + " x " +
                                 std::to_string(Height));
}
