/*
 * Turns the GIF data in a memory stream into an indexed picture and back, with giflib doing the
 * LZW coding. giflib reaches the stream through two callbacks that find it in UserData. Reading
 * walks the records in file order, remembers the transparent colour announced before the image,
 * and returns once the first image is placed on a canvas of the screen's size. Writing builds one
 * colour map, then puts the screen, an optional transparency block, the image descriptor and the
 * rows, in the order the format demands. Error codes of giflib leave as exceptions through Fail.
 */
#include "GIFFile.h"

#include "PictureIO.h"
#include "StreamIO.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {
[[noreturn]] void Fail(int Error)
{
    // GifErrorString gives null for a code it does not know, and a null pointer must not be added
    // to a std::string.
    const char *why = GifErrorString(Error);
    throw std::runtime_error(std::string("Invalid GIF File: ") + (why ? why : "unknown error"));
}

int ReadFromStream(GifFileType *File, GifByteType *Buffer, int N)
{
    // A count below N tells giflib that the data ran out, which makes its own call fail.
    auto *s = static_cast<TMemoryStream *>(File->UserData);
    return int(s->Read(Buffer, std::size_t(std::max(N, 0))));
}

int WriteToStream(GifFileType *File, const GifByteType *Buffer, int N)
{
    static_cast<TMemoryStream *>(File->UserData)->Write(Buffer, std::size_t(std::max(N, 0)));
    return N;
}

struct TDecoderCloser {
    void operator()(GifFileType *F) const
    {
        // The closing error is dropped: this also runs while an exception unwinds, and the picture
        // is complete by then or not wanted.
        int e;
        DGifCloseFile(F, &e);
    }
};
} // namespace

QImage ReadGIF(TMemoryStream &S)
{
    int error = 0;
    std::unique_ptr<GifFileType, TDecoderCloser> gif(DGifOpen(&S, ReadFromStream, &error));
    if (!gif)
        Fail(error);
    GifFileType *g = gif.get();
    CheckPictureSize(std::uint64_t(std::max(g->SWidth, 0)), std::uint64_t(std::max(g->SHeight, 0)));

    int transparent = -1;
    for (;;) {
        GifRecordType record;
        if (DGifGetRecordType(g, &record) == GIF_ERROR)
            Fail(g->Error);
        if (record == TERMINATE_RECORD_TYPE)
            throw std::runtime_error("Invalid GIF File: no image");
        if (record == EXTENSION_RECORD_TYPE) {
            int code;
            GifByteType *block;
            if (DGifGetExtension(g, &code, &block) == GIF_ERROR)
                Fail(g->Error);
            // block[0] is the length of the data that follow it, so the four control bytes start
            // at block + 1. A later control block replaces the index of an earlier one.
            if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
                GraphicsControlBlock gcb;
                if (DGifExtensionToGCB(block[0], block + 1, &gcb) == GIF_OK)
                    transparent = gcb.TransparentColor;
            }
            // The remaining sub-blocks must be read up to the null one, or the next record type
            // would be taken from the middle of the extension.
            while (block) {
                if (DGifGetExtensionNext(g, &block) == GIF_ERROR)
                    Fail(g->Error);
            }
            continue;
        }
        if (record != IMAGE_DESC_RECORD_TYPE)
            continue;

        if (DGifGetImageDesc(g) == GIF_ERROR)
            Fail(g->Error);
        const GifImageDesc &d = g->Image;
        CheckPictureSize(std::uint64_t(std::max(d.Width, 0)), std::uint64_t(std::max(d.Height, 0)));
        // Nothing is allocated for a frame the data left cannot fill: LZW codes are
        // 3 bits or more, and each gives at most one byte more than the one before.
        const std::uint64_t codes = std::uint64_t(S.Remaining()) * 8 / 3;
        // The first bound adds up codes that grow by one byte each, the second caps a code at 4097
        // bytes. With 3 bytes left there are 8 codes, so at most 8 * 9 / 2 = 36 pixels.
        if (std::uint64_t(d.Width) * std::uint64_t(d.Height) >
            std::min(codes * (codes + 1) / 2, codes * 4097))
            throw std::runtime_error("Unexpected end of GIF file");
        const ColorMapObject *map = d.ColorMap ? d.ColorMap : g->SColorMap;
        // A full 256 entries give every byte value a colour, also an index past the end of the
        // file's map, which shows as black.
        QList<QRgb> table(256, qRgb(0, 0, 0));
        if (map)
            for (int i = 0; i < map->ColorCount && i < 256; ++i)
                table[i] = qRgb(map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue);
        // Only the alpha is cleared; the red, green and blue of the entry stay.
        if (transparent >= 0 && transparent < 256)
            table[transparent] &= 0x00FFFFFF;

        QImage image(g->SWidth, g->SHeight, QImage::Format_Indexed8);
        if (image.isNull())
            throw std::bad_alloc();
        image.setColorTable(table);
        // Pixels the frame does not cover become transparent when there is a transparent colour,
        // and take the background index otherwise.
        image.fill(uint(transparent >= 0 ? transparent : g->SBackGroundColor));

        // Frame rows, in the order they are stored (four passes when interlaced).
        std::vector<int> order;
        // For a height of 10 the passes store rows 0 8, then 4, then 2 6, then 1 3 5 7 9.
        if (d.Interlace) {
            const int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
            for (int p = 0; p < 4; ++p)
                for (int y = start[p]; y < d.Height; y += step[p])
                    order.push_back(y);
        } else
            for (int y = 0; y < d.Height; ++y)
                order.push_back(y);
        std::vector<GifPixelType> line(std::size_t(std::max(d.Width, 1)));
        for (int y : order) {
            if (DGifGetLine(g, line.data(), d.Width) == GIF_ERROR)
                Fail(g->Error);
            // The row is decoded before this test because the LZW data are sequential: a row
            // outside the canvas must still be consumed to reach the next.
            const int ty = d.Top + y;
            if (ty < 0 || ty >= image.height())
                continue;
            std::uint8_t *out = image.scanLine(ty);
            for (int x = 0; x < d.Width; ++x) {
                const int tx = d.Left + x;
                if (tx >= 0 && tx < image.width())
                    out[tx] = line[std::size_t(x)];
            }
        }
        return image;
    }
}

void WriteGIF(TMemoryStream &S, const QImage &Bitmap)
{
    if (Bitmap.isNull())
        throw std::runtime_error("Invalid Pixel Format");
    if (Bitmap.width() > 0xFFFF || Bitmap.height() > 0xFFFF)
        throw std::runtime_error("Picture too large for GIF");
    const QImage image = Bitmap.convertToFormat(QImage::Format_Indexed8);
    if (image.isNull())
        throw std::bad_alloc();
    const QList<QRgb> table = image.colorTable();
    int bits = 1;
    // A GIF colour map has a power of two entries: 5 colours give 3 bits and 8 entries, an empty
    // table 1 bit and 2 entries.
    while ((1 << bits) < table.size())
        ++bits;
    std::unique_ptr<ColorMapObject, void (*)(ColorMapObject *)> map(GifMakeMapObject(1 << bits, nullptr),
                                                                    GifFreeMapObject);
    if (!map)
        throw std::bad_alloc();
    int transparent = -1;
    for (int i = 0; i < (1 << bits); ++i) {
        const QRgb c = i < table.size() ? table[i] : 0;
        map->Colors[i] = {GifByteType(qRed(c)), GifByteType(qGreen(c)), GifByteType(qBlue(c))};
        // A GIF has one transparent index, so the first entry with alpha 0 is taken.
        if (i < table.size() && qAlpha(c) == 0 && transparent < 0)
            transparent = i;
    }

    int error = 0;
    GifFileType *g = EGifOpen(&S, WriteToStream, &error);
    if (!g)
        Fail(error);
    const auto check = [&](int Result) {
        if (Result == GIF_ERROR) {
            // The code is copied first because closing frees g.
            const int e = g->Error;
            int ignored;
            EGifCloseFile(g, &ignored);
            Fail(e);
        }
    };
    EGifSetGifVersion(g, transparent >= 0);
    check(EGifPutScreenDesc(g, image.width(), image.height(), 8, 0, map.get()));
    if (transparent >= 0) {
        GraphicsControlBlock gcb{};
        gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
        gcb.DelayTime = 0;
        gcb.TransparentColor = transparent;
        GifByteType block[4];
        const std::size_t n = EGifGCBToExtension(&gcb, block);
        check(EGifPutExtension(g, GRAPHICS_EXT_FUNC_CODE, int(n), block));
    }
    check(EGifPutImageDesc(g, 0, 0, image.width(), image.height(), false, nullptr));
    std::vector<GifPixelType> line(std::size_t(image.width()));
    for (int y = 0; y < image.height(); ++y) {
        // Only the width is copied, as picture rows may end in padding, and giflib wants a buffer
        // it may change.
        std::memcpy(line.data(), image.constScanLine(y), line.size());
        check(EGifPutLine(g, line.data(), image.width()));
    }
    // Closing writes the end of the file, so its failure counts like one of a row.
    if (EGifCloseFile(g, &error) == GIF_ERROR)
        Fail(error);
}
