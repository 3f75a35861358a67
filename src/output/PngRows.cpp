/*
 * Codes a picture as PNG into memory through libpng, with errors and cancelling both leaving by
 * longjmp. EncodePngRows sets the coder up, feeds it the rows and asks the progress callback
 * between blocks; libpng hands its output to WriteBytes and its errors to Fail, which share one
 * TPngTarget. The landing point frees the coder and turns the jump into a C++ exception.
 */
#include "PngRows.h"

#include "Progress.h"

#include <csetjmp>
#include <new>
#include <png.h>
#include <stdexcept>
#include <string>

namespace {
struct TPngTarget {
    std::vector<std::uint8_t> Bytes;
    std::string Failure;
};

void WriteBytes(png_structp Png, png_bytep Data, png_size_t Length)
{
    auto *target = static_cast<TPngTarget *>(png_get_io_ptr(Png));
    bool full = false;
    try {
        target->Bytes.insert(target->Bytes.end(), Data, Data + Length);
    } catch (const std::bad_alloc &) {
        full = true;
    }
    // The jump leaves no handler half run.
    if (full) {
        target->Failure = "not enough memory for the file";
        png_error(Png, "out of memory");
    }
}

void Flush(png_structp) {}

[[noreturn]] void Fail(png_structp Png, png_const_charp Message)
{
    auto *target = static_cast<TPngTarget *>(png_get_io_ptr(Png));
    // The io pointer is null until png_set_write_fn has run, hence the test. The first message
    // wins, so the one WriteBytes stores is not replaced by its own png_error text.
    if (target && target->Failure.empty())
        target->Failure = Message;
    png_longjmp(Png, 1);
}

void Warn(png_structp, png_const_charp) {}
} // namespace

std::vector<std::uint8_t> EncodePngRows(const QImage &Picture, const TRowProgress &Progress)
{
    const QImage rows =
        Picture.format() == QImage::Format_RGB32 ? Picture : Picture.convertToFormat(QImage::Format_RGB32);
    if (rows.isNull())
        throw std::runtime_error("Cannot code the picture as PNG: no picture");
    TPngTarget target;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &target, Fail, Warn);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        throw std::bad_alloc();
    }
    // Stopped between rows: the coder is left by the jump as it would be after a failure.
    volatile bool stopped = false; // read after the jump
    const int height = rows.height();
    // Returns 0 at first and 1 after a jump. The picture and the target are made above this point,
    // as longjmp runs no destructors.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        if (stopped)
            throw EOperationCancelled();
        throw std::runtime_error("Cannot code the picture as PNG: " + target.Failure);
    }
    png_set_write_fn(png, &target, WriteBytes, Flush);
    png_set_IHDR(png, info, png_uint_32(rows.width()), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // A 32-bit row in memory is blue, green, red and a fourth byte: coded as red, green,
    // blue without it.
    png_set_bgr(png);
    png_set_filler(png, 0, PNG_FILLER_AFTER);
    constexpr int Block = 64;
    for (int y = 0; y < height; ++y) {
        // With 150 rows the callback hears 0, 64 and 128 here, and 150 once the file is complete,
        // when its answer no longer counts.
        if (y % Block == 0 && Progress && !Progress(y, height)) {
            stopped = true;
            png_longjmp(png, 1);
        }
        png_write_row(png, const_cast<png_bytep>(rows.constScanLine(y)));
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    if (Progress)
        Progress(height, height);
    return std::move(target.Bytes);
}
