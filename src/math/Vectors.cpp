/*
 * Implements the vector, colour, clock, number-text and line helpers declared in the header. Most
 * work only on their arguments; FloatToFixed reads the process-wide decimal separator, and the
 * clock and file functions ask the system. Colours pass through ColorToRGB before they are split
 * into channels, and PolarAngle depends on how SignOf treats zero.
 */
#include "Vectors.h"
#include "NumberSettings.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

#ifndef KESTRUNE_VERSION
// Fallback for a build that defines no version; BuildNumber then gives "0".
#define KESTRUNE_VERSION "0.0.0"
#endif

const double InchesPerMetre = 12.0 / 0.3048;
const double MetresPerInch = 0.3048 / 12.0;

double VectorAngle(const T3DVector &A, const T3DVector &B)
{
    const double P = VectorLength(A) * VectorLength(B);
    if (P == 0)
        return 0;
    // Rounding can carry the cosine of parallel vectors just past 1 or -1, where acos returns NaN.
    double C = VectorDot(A, B) / P;
    if (C > 1)
        C = 1;
    if (C < -1)
        C = -1;
    return std::acos(C);
}

void RotatePoint(T3DVector &P, const T3DVector &Centre, double A1, double A2)
{
    const T3DVector D = VectorSubtract(P, Centre);
    const double r1 = A1 * M_PI / 180.0, r2 = A2 * M_PI / 180.0;
    const double s1 = std::sin(r1), c1 = std::cos(r1), s2 = std::sin(r2), c2 = std::cos(r2);
    // T is the Y left by the first turn and feeds the second. An offset of (1, 0, 0) with A1 = A2
    // = 90 becomes (0, -1, 0), then (0, 0, 1).
    const double X = c1 * D.X + s1 * D.Y;
    const double T = -s1 * D.X + c1 * D.Y;
    const double Y = c2 * T + s2 * D.Z;
    const double Z = -s2 * T + c2 * D.Z;
    P = VectorAdd(T3DVector{X, Y, Z}, Centre);
}

std::string FormatFixed(double V, int Digits, char DecimalSeparator)
{
    if (Digits < 0)
        Digits = 0;
    if (Digits > 18)
        Digits = 18;
    // The largest double has 309 digits before the point, so with a sign, the point and 18
    // decimals the text still fits.
    char buf[512];
    std::snprintf(buf, sizeof buf, "%.*f", Digits, V);
    std::string s = buf;
    // A value that rounds to zero is written without a sign.
    if (s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos)
        s.erase(0, 1);
    // Done after the sign test, which looks for '.' and would miss a replaced separator.
    if (DecimalSeparator != '.')
        for (char &c : s)
            if (c == '.')
                c = DecimalSeparator;
    return s;
}

// The separator is read on each call, so a change through SetNumberSeparators shows in the next
// text formatted.
std::string FloatToFixed(double V, int Digits)
{
    return FormatFixed(V, Digits, IndeSystemData().DecimalSeparator);
}

T3DBox MakeBox(const T3DVector &Min, const T3DVector &Max)
{
    return {Min, Max};
}

T2DVector Make2DVector(double X, double Y)
{
    return {X, Y};
}
// Works per component, so the result may equal neither input: (1, 5) and (3, 2) give (1, 2).
T2DVector Min2DVector(const T2DVector &A, const T2DVector &B)
{
    return {A.X < B.X ? A.X : B.X, A.Y < B.Y ? A.Y : B.Y};
}
T2DVector Max2DVector(const T2DVector &A, const T2DVector &B)
{
    return {A.X > B.X ? A.X : B.X, A.Y > B.Y ? A.Y : B.Y};
}
// Exact comparison without a tolerance.
bool Equal2DVector(const T2DVector &A, const T2DVector &B)
{
    return A.X == B.X && A.Y == B.Y;
}

// Narrows to float, so digits beyond single precision are lost.
TGLVector3 MakeGLVector3(double X, double Y, double Z)
{
    return {float(X), float(Y), float(Z)};
}
TGLVector4 MakeGLVector4(double A, double B, double C, double D)
{
    return {float(A), float(B), float(C), float(D)};
}
bool EqualGLVector4(const TGLVector4 &A, const TGLVector4 &B)
{
    return A.X == B.X && A.Y == B.Y && A.Z == B.Z && A.W == B.W;
}
T3DVector GLVector3ToVector(const TGLVector3 &V)
{
    return {V.X, V.Y, V.Z};
}
TGLVector3 VectorToGLVector3(const T3DVector &A)
{
    return MakeGLVector3(A.X, A.Y, A.Z);
}

TColor ColorToRGB(TColor Color)
{
    // Any top byte other than 0xFF is simply dropped.
    if ((Color & 0xFF000000u) != 0xFF000000u)
        return Color & 0x00FFFFFFu;
    // The common system colours of a light desktop theme, by their index.
    static const TColor System[] = {0xC8D0D4, 0x984E00, 0x6A240A, 0x808080, 0xF0F0F0, 0xFFFFFF, 0x000000,
                                    0x000000, 0x000000, 0xFFFFFF, 0xD4D0C8, 0xD4D0C8, 0x808080, 0xD77800,
                                    0xFFFFFF, 0xF0F0F0, 0xA0A0A0, 0x808080, 0x000000, 0x808080, 0xFFFFFF,
                                    0x696969, 0xE3E3E3, 0x000000, 0xE1FFFF, 0x000000};
    // Only the low byte selects the entry; an index past the table gives black.
    const unsigned idx = Color & 0xFFu;
    return idx < sizeof System / sizeof System[0] ? System[idx] : 0;
}

void ColorToGL(TColor Color, float &R, float &G, float &B)
{
    const TColor c = ColorToRGB(Color);
    // Red is the low byte, so clGreen (0x008000) gives R = 0, G = 128 / 255 = 0.502, B = 0.
    R = float((c & 0xFF) / 255.0);
    G = float(((c >> 8) & 0xFF) / 255.0);
    B = float(((c >> 16) & 0xFF) / 255.0);
}

TGLVector4 ColorToGLVector4(TColor Color, double Alpha)
{
    TGLVector4 v;
    ColorToGL(Color, v.X, v.Y, v.Z);
    v.W = float(Alpha);
    return v;
}

std::uint64_t MicroSeconds64()
{
    using namespace std::chrono;
    return std::uint64_t(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}
// Keeps the low 32 bits. Unsigned subtraction survives one wrap: from 4294967290 to 10 is 16
// microseconds.
std::uint32_t MicroSeconds()
{
    return std::uint32_t(MicroSeconds64());
}

void SwapIntegers(int &A, int &B)
{
    const int t = A;
    A = B;
    B = t;
}

double StrToFloatDefault(const std::string &S, double Default)
{
    if (S.empty())
        return Default;
    // strtod follows the C locale here: the program never changes LC_NUMERIC.
    const char *b = S.c_str();
    char *e = nullptr;
    const double v = std::strtod(b, &e);
    // strtod skips leading white space by itself, so the first character is tested separately;
    // trailing text is caught by *e.
    if (e == b || *e != '\0' || std::isspace((unsigned char)S[0]))
        return Default;
    // strtod also takes hex floats, infinities and NaN; the program's number reader does not.
    for (char c : S)
        if (!(std::isdigit((unsigned char)c) || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'))
            return Default;
    return v;
}

std::string IntToStrZero(long long N, int Width)
{
    const std::string s = std::to_string(N);
    // Text already Width long or longer is returned whole, which also keeps the unsigned
    // subtraction from wrapping. 7 at width 3 gives "007".
    return (int)s.size() < Width ? std::string(std::size_t(Width) - s.size(), '0') + s : s;
}

// Zero counts as positive; PolarAngle needs this to give pi, not 0, on the negative X axis.
double SignOf(double X)
{
    return X >= 0 ? 1 : -1;
}

double PolarAngle(double X, double Y)
{
    if (X == 0)
        return SignOf(Y) * M_PI / 2;
    const double A = std::atan(Y / X);
    if (X > 0)
        return A;
    // atan covers only the right half-plane, so points on the left are moved by half a turn: (-1,
    // 1) gives -pi/4 + pi = 3 pi/4.
    return A + SignOf(Y) * M_PI;
}

double FileDateTime(const std::string &FileName)
{
    struct stat st {};
    if (stat(FileName.c_str(), &st) != 0)
        return 0;
    return double(st.st_mtim.tv_sec) + st.st_mtim.tv_nsec / 1e9;
}

bool ExtendLineEnd(int X1, int Y1, int &X2, int &Y2)
{
    // A line of zero length has no direction to extend; leaving here also keeps the divisors below
    // from being zero.
    if (X1 == X2 && Y1 == Y2)
        return false;
    const int dx = X2 - X1, dy = Y2 - Y1;
    // Moves the end one step along the longer axis. Integer division makes the other step 0 unless
    // both lengths are equal: from (0, 0), (5, 3) becomes (6, 3) and (4, -4) becomes (5, -5).
    if (std::abs(dy) < std::abs(dx)) {
        X2 += dx / std::abs(dx);
        Y2 += dy / std::abs(dx);
    } else {
        Y2 += dy / std::abs(dy);
        X2 += dx / std::abs(dy);
    }
    return true;
}

std::string BuildNumber()
{
    const std::string v = KESTRUNE_VERSION;
    const auto p = v.rfind('.');
    return p == std::string::npos ? v : v.substr(p + 1);
}
