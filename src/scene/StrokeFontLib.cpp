/*
 * Parses CHR data into stroke lists per character and turns strings into coloured 3D line
 * segments. A bounds-checking reader takes the bytes in file order: description, header, offset
 * table, widths, then strokes. The parsed font replaces the current one, and the scale is
 * recomputed from its height each time. Drawing and measuring share the same widths and scale, so
 * both give the same advance for a string.
 */
#include "StrokeFontLib.h"

#include <QFile>
#include <fstream>
#include <iterator>

const char *const StrokeFontNames[8] = {"Roman",           "Roman Bold", "Roman Italic", "Sans-Serif",
                                        "Sans-Serif Bold", "Small",      "Script",       "Gothic"};

namespace {
// Bounds-checked little-endian reads over the font data.
class TChrReader {
  public:
    TChrReader(const std::uint8_t *Data, std::size_t Size) : FData(Data), FSize(Size) {}
    void Need(std::size_t N, const char *What) const
    {
        // Testing FPos first keeps the subtraction from wrapping, and comparing N with the
        // remainder avoids an overflow that FPos + N could have.
        if (FPos > FSize || N > FSize - FPos)
            throw EChrFontError(std::string("Invalid CHR font: file ends in the ") + What);
    }
    std::uint8_t U8(const char *What)
    {
        Need(1, What);
        return FData[FPos++];
    }
    int S8(const char *What) { return std::int8_t(U8(What)); }
    std::uint16_t U16(const char *What)
    {
        Need(2, What);
        const std::uint16_t v = std::uint16_t(FData[FPos] | (FData[FPos + 1] << 8));
        FPos += 2;
        return v;
    }
    void Seek(std::size_t P, const char *What)
    {
        // P equal to FSize is accepted: it is the end position, and the next read there fails in
        // Need.
        if (P > FSize)
            throw EChrFontError(std::string("Invalid CHR font: file ends before the ") + What);
        FPos = P;
    }
    std::size_t Pos() const { return FPos; }
    std::size_t Size() const { return FSize; }

  private:
    const std::uint8_t *FData;
    std::size_t FSize;
    std::size_t FPos = 0;
};
} // namespace

TStroke DecodeStroke(std::uint8_t B1, std::uint8_t B2)
{
    // Bit 6 is the sign, so 0x7F gives 127 - 128 = -1 and 0x40 gives -64; the range is -64..63.
    const auto seven = [](std::uint8_t b) { return (b & 0x40) ? int(b & 0x7F) - 0x80 : int(b & 0x7F); };
    // Bytes 0x85 and 0x8A decode to X = 5, Y = 10 and Op = 2 + 1 = soDraw.
    return TStroke{seven(B1), seven(B2), std::uint8_t(2 * (B1 >> 7) + (B2 >> 7))};
}

TChrFontInfo LoadChrFont(const std::uint8_t *Data, std::size_t Size)
{
    TChrFontInfo f;
    TChrReader r(Data, Size);
    // Must precede the direct reads of Data below; an empty file, whose pointer may be null, is
    // rejected here.
    r.Need(4, "signature");
    if (Data[0] != 'P' || Data[1] != 'K' || Data[2] != 0x08 || Data[3] != 0x08)
        throw EChrFontError("Invalid CHR font: no \"PK\" signature");
    r.Seek(4, "description");
    // The description has no stored length: it runs up to the 0x1A byte, which is consumed but not
    // kept. Data without that byte ends in an exception from U8.
    for (;;) {
        const std::uint8_t c = r.U8("description");
        if (c == 0x1A)
            break;
        f.Description += char(c);
    }
    f.HeaderSize = r.U16("header");
    for (int i = 0; i < 4; ++i)
        f.FontName += char(r.U8("header"));
    f.FileSize = r.U16("header");
    const int major = r.U8("header"), minor = r.U8("header");
    f.Version = std::to_string(major) + "." + std::to_string(minor);

    r.Seek(128, "font header");
    if (r.U8("font header") != '+')
        throw EChrFontError("Invalid CHR font: no stroke font header at offset 128");
    f.CharCount = r.U16("font header");
    r.U8("font header");
    f.FirstChar = r.U8("font header");
    r.U16("font header"); // offset of the stroke definitions: the strokes are read in sequence
    f.ScanFlag = r.U8("font header");
    f.OriginToTop = r.S8("font header");
    f.OriginToBaseline = r.S8("font header");
    f.OriginToDescender = r.S8("font header");
    r.Need(5, "font header");
    r.Seek(r.Pos() + 5, "offset table");
    // Checked before the loops, which index 256-entry arrays by character code. With FirstChar =
    // 32, at most 224 characters fit.
    if (f.FirstChar + f.CharCount > 256)
        throw EChrFontError("Invalid CHR font: " + std::to_string(f.CharCount) + " characters from code " +
                            std::to_string(f.FirstChar) + " run past code 255");

    for (int i = 0; i < f.CharCount; ++i)
        f.Offsets[std::size_t(f.FirstChar + i)] = r.U16("offset table");
    long total = 0;
    // Starts at the largest byte value so the first width can lower it; a font without characters
    // reports 0.
    f.MinWidth = f.CharCount > 0 ? 255 : 0;
    for (int i = 0; i < f.CharCount; ++i) {
        const std::uint8_t w = r.U8("width table");
        f.Widths[std::size_t(f.FirstChar + i)] = w;
        f.MaxWidth = std::max<int>(f.MaxWidth, w);
        f.MinWidth = std::min<int>(f.MinWidth, w);
        total += w;
    }
    f.AverageWidth = f.CharCount > 0 ? double(total) / f.CharCount : 0;

    for (int i = 0; i < f.CharCount; ++i) {
        const std::size_t code = std::size_t(f.FirstChar + i);
        // A character of width 0 is taken to have no stroke data, so no bytes are consumed and the
        // next character's strokes begin at the same position.
        if (f.Widths[code] == 0)
            continue;
        TStrokeArray &strokes = f.Chars[code];
        for (;;) {
            const std::uint8_t b1 = r.U8("stroke data");
            const std::uint8_t b2 = r.U8("stroke data");
            const TStroke s = DecodeStroke(b1, b2);
            strokes.push_back(s);
            // Only op 0 ends a character, whatever its coordinates; scan entries are stored like
            // the others.
            if (s.Op == soEnd)
                break;
        }
    }
    // Set last, since any earlier failure throws and returns no partly filled font.
    f.Loaded = true;
    return f;
}

TChrFontInfo LoadChrFontFile(const std::string &FileName)
{
    std::ifstream in(FileName, std::ios::binary);
    if (!in)
        throw EChrFontError("Cannot open font file " + FileName);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    return LoadChrFont(bytes.data(), bytes.size());
}

TStrokeFont::TStrokeFont()
{
    SelectFont(0);
    FSize = 1.0;
    FColor = 0x00FF00;
    SetOrientation(0, 0, 0);
}

void TStrokeFont::SelectFont(int Index)
{
    // Tested before anything changes, so a bad index leaves the current font in place.
    if (Index < 0 || Index > 7)
        throw std::runtime_error("Invalid Font Index");
    static const char *const files[8] = {"ROMAN", "ROMANB", "ROMANI", "SANS",
                                         "SANSB", "SMALL",  "SCRIPT", "GOTHIC"};
    FInfo = TChrFontInfo{};
    // The fonts are compiled into the program; without them the font stays empty.
    QFile f(QStringLiteral(":/strokefonts/%1.CHR").arg(QLatin1String(files[Index])));
    if (f.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = f.readAll();
        FInfo =
            LoadChrFont(reinterpret_cast<const std::uint8_t *>(bytes.constData()), std::size_t(bytes.size()));
    }
    UpdateHeight();
}

void TStrokeFont::SetFont(const TChrFontInfo &Info)
{
    FInfo = Info;
    UpdateHeight();
}

void TStrokeFont::UpdateHeight()
{
    // The descender is negative when it lies below the baseline: 21 and -7 give a height of 28 and
    // a scale of 1/28, which makes FSize the text height in scene units. An empty font has height
    // 0 and takes scale 1 to avoid dividing by zero.
    FHeight = FInfo.OriginToTop - FInfo.OriginToDescender;
    FScale = FHeight != 0 ? 1.0 / FHeight : 1.0;
}

void TStrokeFont::SetOrientation(double A, double B, double C)
{
    FOrientation = QuaternionFromAngles(A, B, -C);
}

double TStrokeFont::TextWidth(const std::string &Text) const
{
    double w = 0;
    // The unsigned type matters: a plain char may be negative for codes above 127 and would index
    // outside the array. Codes the font lacks add width 0.
    for (unsigned char c : Text)
        w += FInfo.Widths[c];
    return w * FScale * FSize;
}

double TStrokeFont::DrawText(const std::string &Text, const T3DVector &Origin)
{
    const double k = FScale * FSize;
    // Takes grid units: the point is scaled, rotated about the text's start, then moved to Origin,
    // so Origin itself is neither scaled nor rotated.
    const auto place = [&](double x, double y) {
        return VectorAdd(Origin, QuaternionRotateVector(FOrientation, {x * k, y * k, 0}));
    };
    double penX = 0;
    for (unsigned char c : Text) {
        // The pen starts each character on the baseline at its left edge, so a draw that comes
        // before any move begins there.
        T3DVector last = place(penX, 0);
        for (const TStroke &s : FInfo.Chars[c]) {
            if (s.Op == soEnd)
                break;
            const T3DVector p = place(penX + s.X, s.Y);
            if (s.Op == soDraw && OnSegment)
                OnSegment(last, p, FColor);
            // Updated for moves and scans too, so the next draw starts where the pen really is.
            last = p;
        }
        // Kept in grid units until the return: widths 10 and 12 with k = 0.5 place the second
        // character at 10 and return 22 * 0.5 = 11.
        penX += FInfo.Widths[c];
    }
    return penX * k;
}
