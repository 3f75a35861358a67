#pragma once
// Three-component vectors, the single-precision forms OpenGL reads, colour values,
// and the small scalar helpers the whole program leans on. Plain records and free
// functions: no state, no allocation.
#include <cmath>
#include <cstdint>
#include <string>

struct T3DVector {
    double X = 0, Y = 0, Z = 0;
    bool operator==(const T3DVector &) const = default;
};
struct T2DVector {
    double X = 0, Y = 0;
    bool operator==(const T2DVector &) const = default;
};
using T3DTriangle = T3DVector[3];
struct T3DBox {
    T3DVector Min, Max;
};
struct TGLVector3 {
    float X = 0, Y = 0, Z = 0;
};
// A homogeneous position or plane (X, Y, Z, W), or a colour (R, G, B, A).
struct TGLVector4 {
    float X = 0, Y = 0, Z = 0, W = 0;
    float &R() { return X; }
    float &G() { return Y; }
    float &B() { return Z; }
    float &A() { return W; }
    const float *data() const { return &X; }
    float *data() { return &X; }
};

// 0x00BBGGRR: red in the lowest byte. Values with the top byte 0xFF name a system
// colour and are resolved by ColorToRGB before they are split.
using TColor = std::uint32_t;
constexpr TColor clBlack = 0x000000, clWhite = 0xFFFFFF, clRed = 0x0000FF, clLime = 0x00FF00,
                 clBlue = 0xFF0000, clGreen = 0x008000;

extern const double InchesPerMetre; // 12 / 0.3048
extern const double MetresPerInch;  // 0.3048 / 12

// The small vector arithmetic is inline: the fields and the surface builders call it
// millions of times.
inline T3DVector MakeVector(double X, double Y, double Z)
{
    return {X, Y, Z};
}
inline T3DVector VectorAdd(const T3DVector &A, const T3DVector &B)
{
    return {A.X + B.X, A.Y + B.Y, A.Z + B.Z};
}
inline T3DVector VectorSubtract(const T3DVector &A, const T3DVector &B)
{
    return {A.X - B.X, A.Y - B.Y, A.Z - B.Z};
}
inline T3DVector VectorMultiply(const T3DVector &A, const T3DVector &B)
{
    return {A.X * B.X, A.Y * B.Y, A.Z * B.Z};
}
inline T3DVector VectorDivide(const T3DVector &A, const T3DVector &B)
{
    return {A.X / B.X, A.Y / B.Y, A.Z / B.Z};
}
inline double VectorDot(const T3DVector &A, const T3DVector &B)
{
    return A.X * B.X + A.Y * B.Y + A.Z * B.Z;
}
inline T3DVector VectorCross(const T3DVector &A, const T3DVector &B)
{
    return {A.Y * B.Z - A.Z * B.Y, -(A.X * B.Z - A.Z * B.X), A.X * B.Y - A.Y * B.X};
}
inline T3DVector VectorScale(const T3DVector &A, double S)
{
    return {A.X * S, A.Y * S, A.Z * S};
}
// Three divisions, not a multiplication by 1/S: the grid steps depend on it.
inline T3DVector VectorDivideBy(const T3DVector &A, double S)
{
    return {A.X / S, A.Y / S, A.Z / S};
}
inline double VectorLength(const T3DVector &A)
{
    return std::sqrt(A.X * A.X + A.Y * A.Y + A.Z * A.Z);
}
// The zero vector normalises to itself, never to NaN.
inline T3DVector VectorNormalize(const T3DVector &A)
{
    double L = VectorLength(A);
    if (L == 0 && (A.X != 0 || A.Y != 0 || A.Z != 0)) {
        // The squares underflowed; the length itself is representable.
        const long double x = A.X, y = A.Y, z = A.Z;
        L = double(std::sqrt(x * x + y * y + z * z));
    }
    if (L == 0)
        L = 1e-99;
    return {A.X / L, A.Y / L, A.Z / L};
}
// Radians in [0, pi]; 0 when either vector is zero; the cosine is clamped to [-1, 1].
double VectorAngle(const T3DVector &A, const T3DVector &B);
inline T3DVector VectorMin(const T3DVector &A, const T3DVector &B)
{
    return {A.X < B.X ? A.X : B.X, A.Y < B.Y ? A.Y : B.Y, A.Z < B.Z ? A.Z : B.Z};
}
inline T3DVector VectorMax(const T3DVector &A, const T3DVector &B)
{
    return {A.X > B.X ? A.X : B.X, A.Y > B.Y ? A.Y : B.Y, A.Z > B.Z ? A.Z : B.Z};
}
// Unit normal of (V1 - V0) x (V2 - V0); zero for a degenerate triangle.
inline T3DVector TriangleNormal(const T3DVector &V0, const T3DVector &V1, const T3DVector &V2)
{
    return VectorNormalize(VectorCross(VectorSubtract(V1, V0), VectorSubtract(V2, V0)));
}
inline T3DVector TriangleNormal(const T3DTriangle &T)
{
    return TriangleNormal(T[0], T[1], T[2]);
}
// Turns P about Centre: by A1 degrees in the X-Y plane, then by A2 in the Y-Z plane.
void RotatePoint(T3DVector &P, const T3DVector &Centre, double A1, double A2);
T3DBox MakeBox(const T3DVector &Min, const T3DVector &Max);

T2DVector Make2DVector(double X, double Y);
T2DVector Min2DVector(const T2DVector &A, const T2DVector &B);
T2DVector Max2DVector(const T2DVector &A, const T2DVector &B);
bool Equal2DVector(const T2DVector &A, const T2DVector &B);

TGLVector3 MakeGLVector3(double X, double Y, double Z);
TGLVector4 MakeGLVector4(double A, double B, double C, double D);
bool EqualGLVector4(const TGLVector4 &A, const TGLVector4 &B);
T3DVector GLVector3ToVector(const TGLVector3 &V);
TGLVector3 VectorToGLVector3(const T3DVector &A);

// Resolves a system colour value to plain 0x00BBGGRR; plain colours pass through.
TColor ColorToRGB(TColor Color);
void ColorToGL(TColor Color, float &R, float &G, float &B);
TGLVector4 ColorToGLVector4(TColor Color, double Alpha = 1.0);

// Microseconds of a steady clock; the 32-bit form wraps about every 71.6 minutes,
// so differences are taken as unsigned 32-bit subtractions.
std::uint32_t MicroSeconds();
std::uint64_t MicroSeconds64();
void SwapIntegers(int &A, int &B);
// Locale-independent: '.' is the decimal point; anything left unparsed gives Default.
double StrToFloatDefault(const std::string &S, double Default);
std::string IntToStrZero(long long N, int Width);
double SignOf(double X);
// Angle of the point (X, Y) in (-pi, pi]; the origin gives +pi/2.
double PolarAngle(double X, double Y);
// Seconds since the epoch of the file's modification time; 0 when it cannot be read.
double FileDateTime(const std::string &FileName);
bool ExtendLineEnd(int X1, int Y1, int &X2, int &Y2);
std::string BuildNumber();

// Fixed-point text of V with Digits decimals (0..18; no grouping, no exponent, no
// sign on a value that rounds to zero) and the given decimal separator.
std::string FormatFixed(double V, int Digits, char DecimalSeparator);
// FormatFixed with the process-wide decimal separator.
std::string FloatToFixed(double V, int Digits);
