#include "GLXFileGlobal.h"

#include <charconv>
#include <cmath>
#include <cstring>

const TBlockID BlockTable[16] = {
    {"template", xtTemplate},
    {"FrameTransformMatrix", xtFrameTransformMatrix},
    {"Frame", xtFrame},
    {"XSkinMeshHeader", xtXSkinMeshHeader},
    {"MeshTextureCoords", xtMeshTextureCoords},
    {"MeshMaterialList", xtMeshMaterialList},
    {"MeshNormals", xtMeshNormals},
    {"Mesh", xtMesh},
    {"MeshVertexColors", xtMeshVertexColors},
    {"Material", xtMaterial},
    {"SkinWeights", xtSkinWeights},
    {"TextureFilename", xtTextureFilename},
    {"AnimationSet", xtAnimationSet},
    {"AnimationKey", xtAnimationKey},
    {"Animation", xtAnimation},
    {"Header", xtHeader},
};

bool ReadXFileHeader(TMemoryStream &Stream, TXFileInfo &Info)
{
    const std::size_t start = Stream.Position;
    // A header cut short is no header: its kind or float width would be guessed.
    if (Stream.Remaining() < 16 || ReadChars(Stream, 4) != "xof ") {
        Stream.Position = start;
        return false;
    }
    Info.Version = ReadChars(Stream, 4);
    const std::string code = ReadChars(Stream, 4);
    if (code == "txt ")
        Info.Kind = xkText;
    else if (code == "bin ")
        Info.Kind = xkBinary;
    else if (code == "com ")
        Info.Kind = xkCompressed;
    else if (code == "bzip")
        Info.Kind = xkBZip;
    else if (code == "tzip")
        Info.Kind = xkTZip;
    else
        Info.Kind = xkUnknown;
    const std::string width = ReadChars(Stream, 4);
    if (width == "0032")
        Info.Float64 = false;
    else if (width == "0064")
        Info.Float64 = true;
    return true;
}

std::string XFileKindName(int Kind)
{
    switch (Kind) {
    case xkText:
        return "Text";
    case xkBinary:
        return "Binary";
    case xkCompressed:
        return "Compressed";
    case xkBZip:
        return "BZip";
    case xkTZip:
        return "TZip";
    case xkUnknown:
        return "Unknown";
    default:
        return "";
    }
}

TXToken BlockIDFromName(const std::string &Word)
{
    for (const TBlockID &row : BlockTable) {
        const std::size_t n = std::strlen(row.Name);
        if (n != Word.size())
            continue;
        bool same = true;
        for (std::size_t i = 0; i < n && same; ++i) {
            unsigned char a = static_cast<unsigned char>(Word[i]),
                          b = static_cast<unsigned char>(row.Name[i]);
            if (a >= 'A' && a <= 'Z')
                a = static_cast<unsigned char>(a + 32);
            if (b >= 'A' && b <= 'Z')
                b = static_cast<unsigned char>(b + 32);
            same = a == b;
        }
        if (same)
            return row.ID;
    }
    return xtUnknown;
}

TVertexList::TVertexList()
    : Vertices(std::make_unique<THuge3DVector>(5)), Faces(std::make_unique<THugeInteger>(5))
{
}

void TVertexList::Clear()
{
    Vertices->Clear();
    Faces->Clear();
}

void TStreamProgress::Setup(const TProgressSetting &Setting)
{
    OnProgress = Setting.OnProgress;
    Range = Setting.Range;
    Offset = Setting.Offset;
}

void TStreamProgress::ReportPosition(const TMemoryStream &Stream)
{
    if (OnProgress)
        Report(Offset + MulDiv(Range, std::int64_t(Stream.Position), std::int64_t(Stream.Size())));
}

int MulDiv(std::int64_t A, std::int64_t B, std::int64_t C)
{
    if (C == 0)
        return 0;
    const std::int64_t n = A * B;
    const bool negative = (n < 0) != (C < 0);
    const std::int64_t an = n < 0 ? -n : n, ac = C < 0 ? -C : C;
    const std::int64_t q = (2 * an + ac) / (2 * ac);
    return int(negative ? -q : q);
}

namespace {
// Adds one unit in the last place to the digits of a fixed-point text (no sign).
void IncrementLastDigit(std::string &Digits)
{
    for (std::size_t i = Digits.size(); i-- > 0;) {
        char &c = Digits[i];
        if (c == '.')
            continue;
        if (c != '9') {
            ++c;
            return;
        }
        c = '0';
    }
    Digits.insert(Digits.begin(), '1');
}
} // namespace

void AppendFloat6(std::string &Out, double V)
{
    // A value that is no number would make the whole file unreadable for every X
    // reader, so it is written as zero.
    if (!std::isfinite(V))
        V = 0;
    const bool negative = std::signbit(V);
    const double a = std::fabs(V);
    // Fast path for the usual coordinates: below a million the product a * 1e6 is off
    // by less than 1.2e-4, so unless its fraction lies within 1e-3 of one half the
    // rounding is the same as that of the exact value.
    if (a < 1e6) {
        const double s = a * 1e6, whole = std::floor(s), frac = s - whole;
        if (std::fabs(frac - 0.5) > 1e-3) {
            const auto n = std::uint64_t(whole) + (frac > 0.5 ? 1 : 0);
            if (negative && n != 0)
                Out += '-';
            char digits[32];
            const auto r = std::to_chars(digits, digits + sizeof digits, n / 1000000);
            Out.append(digits, r.ptr);
            char fraction[7];
            std::uint64_t f = n % 1000000;
            for (int i = 5; i >= 0; --i, f /= 10)
                fraction[i] = char('0' + f % 10);
            fraction[6] = '.';
            Out += '.';
            Out.append(fraction, 6);
            return;
        }
    }
    char buf[400];
    std::to_chars_result r;
    // to_chars rounds to the nearest; it differs from halves-away-from-zero only on an
    // exact tie, and a binary double lies exactly halfway between two six-decimal
    // values only when its fraction is an odd multiple of 1/128.
    const double t = a * 128;
    const bool tie = t < 9.0e15 && t == std::floor(t) && std::fmod(t, 2.0) == 1.0;
    std::string digits;
    if (tie) {
        r = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::fixed, 7);
        digits.assign(buf, r.ptr - 1); // the dropped seventh digit is the 5 of the tie
        IncrementLastDigit(digits);
    } else {
        r = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::fixed, 6);
        digits.assign(buf, r.ptr);
    }
    if (negative && digits.find_first_not_of("0.") != std::string::npos)
        Out += '-';
    Out += digits;
}

std::string FormatFloat6(double V)
{
    std::string s;
    AppendFloat6(s, V);
    return s;
}
