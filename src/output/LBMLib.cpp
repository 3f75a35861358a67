/*
 * Writes and reads IFF pictures, built of chunks with a four-letter id, a length and data padded
 * to an even size. The writer stores 256-colour pictures with one byte a pixel; lengths are not
 * known in advance, so each is written as zero and filled in later. The reader walks the chunks,
 * gathers header and colour map in a TLBMInfo, and decodes the body with them as soon as it comes.
 * It accepts both the byte-a-pixel form and the form with separate bit planes, and gives 24-bit
 * pictures. Data that end early throw.
 */
#include "LBMLib.h"

#include "PackBits.h"
#include "PictureIO.h"
#include "StreamIO.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace {
// Writes Id and a length placeholder; returns where the length goes.
std::size_t BeginChunk(TMemoryStream &S, const char *Id)
{
    WriteChars(S, Id);
    const std::size_t at = S.Position;
    WriteLong(S, 0);
    return at;
}

// Fills in the data length of the chunk begun at LengthAt and pads odd data.
void EndChunk(TMemoryStream &S, std::size_t LengthAt)
{
    const std::size_t end = S.Position;
    S.Seek(LengthAt);
    // The length leaves out its own four bytes and the pad byte: begun at 24 and ended at 49, the
    // chunk holds 21 bytes and gets one zero after them.
    WriteLong(S, std::uint32_t(end - LengthAt - 4));
    S.Seek(end);
    if ((end - LengthAt - 4) % 2)
        WriteByte(S, 0);
}

[[noreturn]] void CutShort()
{
    throw std::runtime_error("Unexpected end of LBM file");
}

void SkipTo(TMemoryStream &S, std::uint64_t At)
{
    // A chunk length pointing past the data stops at the end, where the next id comes out short
    // and ends the reader's loop.
    S.Seek(At < S.Size() ? std::size_t(At) : S.Size());
}
} // namespace

void WriteLBM(TMemoryStream &S, const QImage &Bitmap, bool Compress)
{
    if (Bitmap.isNull())
        throw std::runtime_error("Invalid Pixel Format");
    const QImage image = Bitmap.convertToFormat(QImage::Format_Indexed8);
    if (image.isNull())
        throw std::bad_alloc();
    const int w = image.width(), h = image.height();
    if (w > 0xFFFF || h > 0xFFFF)
        throw std::runtime_error("Picture too large for LBM: " + std::to_string(w) + " x " +
                                 std::to_string(h));
    // IFF numbers are stored high byte first. The guard must live until the last length is filled
    // in.
    TByteOrderGuard order(S, true);

    WriteChars(S, "FORM");
    const std::size_t formAt = S.Position;
    WriteLong(S, 0);
    WriteChars(S, "PBM ");

    const std::size_t bmhd = BeginChunk(S, "BMHD");
    // These fields come to 20 bytes, in the order ReadBMHD takes them.
    WriteWord(S, std::uint16_t(w));
    WriteWord(S, std::uint16_t(h));
    WriteWord(S, 0);
    WriteWord(S, 0);
    WriteByte(S, 8);
    WriteByte(S, 0);
    WriteByte(S, Compress ? 1 : 0);
    WriteByte(S, 0);
    WriteWord(S, 255);
    WriteByte(S, 1);
    WriteByte(S, 1);
    WriteWord(S, std::uint16_t(w));
    WriteWord(S, std::uint16_t(h));
    EndChunk(S, bmhd);

    const std::size_t cmap = BeginChunk(S, "CMAP");
    const QList<QRgb> table = image.colorTable();
    for (int i = 0; i < 256; ++i) {
        // The map always has 256 entries; those the picture does not use are black.
        const QRgb c = i < table.size() ? table[i] : 0;
        WriteByte(S, std::uint8_t(qRed(c)));
        WriteByte(S, std::uint8_t(qGreen(c)));
        WriteByte(S, std::uint8_t(qBlue(c)));
    }
    EndChunk(S, cmap);

    const std::size_t body = BeginChunk(S, "BODY");
    // Chunky rows are stored without a pad byte, as other readers of this form
    // expect; the chunk itself is padded when its length is odd.
    std::vector<std::uint8_t> code;
    for (int y = 0; y < h; ++y) {
        const std::uint8_t *row = image.constScanLine(y);
        if (Compress) {
            // Each row is packed on its own, so no run crosses a row end and the reader can decode
            // row by row.
            code.clear();
            PackBitsEncode(row, std::size_t(w), code);
            S.Write(code.data(), code.size());
        } else
            S.Write(row, std::size_t(w));
    }
    EndChunk(S, body);

    const std::size_t end = S.Position;
    S.Seek(formAt);
    // The form's length counts all after itself. A plain 2 x 2 picture at the start of the stream
    // makes 828 bytes, so 820 is stored.
    WriteLong(S, std::uint32_t(end - formAt - 4));
    S.Seek(end);
}

namespace {
void ReadBMHD(TMemoryStream &S, TLBMInfo &I)
{
    I.Width = ReadWord(S);
    I.Height = ReadWord(S);
    // The offsets are signed: 0xFFFF reads as -1.
    I.X = std::int16_t(ReadWord(S));
    I.Y = std::int16_t(ReadWord(S));
    I.Planes = ReadByte(S);
    I.Masking = ReadByte(S);
    I.Compression = ReadByte(S);
    I.Pad = ReadByte(S);
    I.TransparentColour = ReadWord(S);
    I.XAspect = ReadByte(S);
    I.YAspect = ReadByte(S);
    I.PageWidth = std::int16_t(ReadWord(S));
    I.PageHeight = std::int16_t(ReadWord(S));
    I.BMHDSeen = true;
}

// Reads one row of N bytes, coded or not; a row the data do not hold is an error.
void ReadRow(TMemoryStream &S, const TLBMInfo &I, std::uint8_t *Out, std::size_t N)
{
    const std::size_t got = I.Compression == 1 ? ByteRun1Decode(S, Out, N) : S.Read(Out, N);
    if (got < N)
        CutShort();
}

QImage DecodeBody(TMemoryStream &S, const TLBMInfo &I)
{
    CheckPictureSize(std::uint64_t(I.Width), std::uint64_t(I.Height));
    const bool chunky = I.FormKind == lfPBM;
    // The chunky form has one byte a pixel whatever number of planes its header gives.
    const int planes = chunky ? 8 : I.Planes;
    if (!chunky && !((planes >= 1 && planes <= 8) || planes == 24))
        throw std::runtime_error("Unsupported number of planes: " + std::to_string(planes));
    const std::size_t w = std::size_t(I.Width);
    // Chunky rows hold exactly the width; plane rows are padded to 16 bits.
    const std::size_t chunkyRow = w, planeRow = (w + 15) / 16 * 2;
    // Masking 1 adds a mask row after the colour planes of each line. It must be read to stay in
    // step, but its bits are not used.
    const int storedPlanes = planes + (I.Masking == 1 ? 1 : 0);
    // Nothing is allocated for rows the data cannot fill: plain rows must all be
    // there, and two bytes of ByteRun1 code give at most 128.
    const std::uint64_t rowBytes = chunky ? chunkyRow : planeRow * std::size_t(storedPlanes);
    // Two bytes giving 128 make 64 for each byte, and the extra 64 allows for rounding: 10 bytes
    // left can fill at most 704.
    const std::uint64_t most = I.Compression == 1 ? 64 * std::uint64_t(S.Remaining()) + 64 : S.Remaining();
    if (rowBytes * std::uint64_t(I.Height) > most)
        CutShort();
    QImage image(I.Width, I.Height, QImage::Format_RGB888);
    if (image.isNull())
        throw std::bad_alloc();
    image.fill(0);

    // Without a colour map the numbers are shades of grey.
    std::vector<QRgb> palette = I.Palette;
    // The shades spread over the full range: 4 planes have numbers 0 to 15, and number 1 becomes 1
    // * 255 / 15 = 17. With 24 planes the bits are the colour itself and no palette is made.
    if (palette.empty() && planes <= 8)
        for (int i = 0, top = (1 << planes) - 1; i <= top; ++i)
            palette.push_back(qRgb(i * 255 / top, i * 255 / top, i * 255 / top));
    // A number past the end of a short colour map shows as black.
    const auto colour = [&](std::uint32_t N) { return N < palette.size() ? palette[N] : qRgb(0, 0, 0); };

    std::vector<std::uint8_t> rows(chunky ? chunkyRow : planeRow * std::size_t(storedPlanes));
    std::vector<std::uint32_t> numbers(w);
    for (int y = 0; y < I.Height; ++y) {
        if (chunky) {
            ReadRow(S, I, rows.data(), chunkyRow);
            for (std::size_t x = 0; x < w; ++x)
                numbers[x] = rows[x];
        } else {
            for (int k = 0; k < storedPlanes; ++k)
                ReadRow(S, I, rows.data() + planeRow * std::size_t(k), planeRow);
            // The planes are combined with OR below, so bits of the row before must be cleared.
            std::fill(numbers.begin(), numbers.end(), 0);
            for (int k = 0; k < planes; ++k) {
                const std::uint8_t *plane = rows.data() + planeRow * std::size_t(k);
                // Plane k supplies bit k of the number, and the leftmost pixel is the highest bit
                // of a byte. Pixel 10 is bit 5 of byte 1; set in planes 0 and 2 only, it gets
                // number 5.
                for (std::size_t x = 0; x < w; ++x)
                    numbers[x] |= std::uint32_t((plane[x / 8] >> (7 - x % 8)) & 1) << k;
            }
        }
        std::uint8_t *out = image.scanLine(y);
        for (std::size_t x = 0; x < w; ++x) {
            // Of 24 planes the first eight are red, the next green and the last blue, each from
            // its lowest bit up.
            const QRgb c = planes == 24 ? qRgb(numbers[x] & 0xFF, (numbers[x] >> 8) & 0xFF, numbers[x] >> 16)
                                        : colour(numbers[x]);
            out[3 * x] = std::uint8_t(qRed(c));
            out[3 * x + 1] = std::uint8_t(qGreen(c));
            out[3 * x + 2] = std::uint8_t(qBlue(c));
        }
    }
    return image;
}
} // namespace

void ReadLBM(TMemoryStream &S, QImage &Bitmap, TLBMInfo &Info)
{
    TByteOrderGuard order(S, true);
    TLBMInfo I;
    if (ReadChars(S, 4) != "FORM")
        throw std::runtime_error("file did not start with \"FORM\".");
    I.FormSize = std::int32_t(ReadLong(S));
    const std::string kind = ReadChars(S, 4);
    if (kind == "ILBM")
        I.FormKind = lfILBM;
    else if (kind == "PBM ")
        I.FormKind = lfPBM;
    else
        throw std::runtime_error("Unknown Form Type.");

    QImage picture;
    bool haveBody = false;
    while (!haveBody) {
        const std::string id = ReadChars(S, 4);
        if (id.size() < 4)
            break;
        if (S.Remaining() < 4)
            CutShort();
        const std::uint32_t length = ReadLong(S);
        // Kept in 64 bits so that adding a length near 4 GB cannot wrap round.
        const std::uint64_t data = S.Position;
        // The header and colour chunks must be whole; the body is checked row by row.
        if ((id == "BMHD" || id == "CMAP") && length > S.Remaining())
            CutShort();
        const std::uint64_t next = data + length + (length % 2);
        if (id == "BMHD")
            ReadBMHD(S, I);
        else if (id == "CMAP") {
            // A later colour map replaces the earlier one. Bytes beyond 256 entries, or left over
            // from a length not divisible by three, are passed by SkipTo.
            I.Palette.clear();
            for (std::uint32_t i = 0; i < length / 3 && i < 256; ++i) {
                // Separate declarations fix the order of the three reads; as arguments of one call
                // they could run in any order.
                const std::uint8_t r = ReadByte(S), g = ReadByte(S), b = ReadByte(S);
                I.Palette.push_back(qRgb(r, g, b));
            }
        } else if (id == "BODY") {
            // The body can be decoded only with the sizes of the header. A colour map after the
            // body comes too late, since the loop ends here.
            if (!I.BMHDSeen)
                throw std::runtime_error("\"BMHD\" is missing.");
            picture = DecodeBody(S, I);
            haveBody = true;
            continue;
        }
        SkipTo(S, next);
    }
    if (!haveBody) {
        // The form's length says whether its data end early or it has no body.
        if (std::uint64_t(std::uint32_t(I.FormSize)) + 8 > S.Size())
            CutShort();
        throw std::runtime_error("\"BODY\" is missing.");
    }
    // The caller's picture and details change only here, so a read that throws leaves both as they
    // were.
    Bitmap = std::move(picture);
    Info = std::move(I);
}
