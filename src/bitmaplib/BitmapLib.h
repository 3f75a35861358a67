#pragma once
// Colour conversions (colour value, byte triple, vector, HSV), a vertical gradient, a
// shadowed box, superscript text, point and rectangle centring, and the pixels per
// metre of a bitmap.
//
// Rectangles follow the toolkit's convention of exclusive right and bottom edges:
// Right = R.x() + R.width(), Bottom = R.y() + R.height() (never QRect::right()).
#include "Vectors.h"

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>
#include <cstdint>

class QPainter;

// Three bytes in memory order blue, green, red, as in a 24-bit scan line.
#pragma pack(push, 1)
struct TRGBTriple {
    std::uint8_t rgbtBlue = 0;
    std::uint8_t rgbtGreen = 0;
    std::uint8_t rgbtRed = 0;
};
#pragma pack(pop)
static_assert(sizeof(TRGBTriple) == 3, "TRGBTriple must be three packed bytes");

// Hue in degrees [0, 360) or -1 for black; saturation and value in 0..1.
struct THSV {
    double H = -1;
    double S = 0;
    double V = 0;
};

TRGBTriple MakeTriple(std::uint8_t R, std::uint8_t G, std::uint8_t B);
// Exchanges bits 0-7 and 16-23, keeps 8-15 and clears 24-31.
TColor SwapRedBlue(TColor C);
// Resolves a system colour, then splits it into its red, green and blue bytes.
void ColorToBytes(TColor C, std::uint8_t &R, std::uint8_t &G, std::uint8_t &B);
TColor BytesToColor(std::uint8_t R, std::uint8_t G, std::uint8_t B);
// The resolved colour as the toolkit's colour, opaque; and back (alpha dropped).
QColor ColorToQColor(TColor C);
TColor QColorToColor(const QColor &C);
// (R/255, G/255, B/255) of the resolved colour.
T3DVector ColorToVector(TColor C);
// X clamped to 0..255, then truncated toward zero.
std::uint8_t ClampByte(double X);
// C is read as 0xRRGGBB (red in bits 16-23). Black gives H -1, S 0, V 0; greys H 0.
THSV RGBToHSV(std::uint32_t C);
// Each channel is the low byte of Trunc(component * 255).
TRGBTriple HSVToRGB(const THSV &HSV);

// A vertical ramp, one pixel row per step: C1 on the top row, approaching C2 at the
// bottom (row k gets c1 + Ceil((c2 - c1) / n * k)). Nothing is drawn for an empty R.
void DrawGradient(QPainter &Canvas, const QRect &R, TColor C1, TColor C2);
// Outlines R in C1 and fills it with the painter's brush, then draws the bottom and
// right edges (the row Bottom-1 and the column Right-1) in C2.
void DrawShadowBox(QPainter &Canvas, const QRect &R, TColor C1, TColor C2);
// Draws Text with its cell's top-left at (X, Y); after a '^' (not drawn) the rest is
// raised by half the text height. Returns the pen position after the last character.
int DrawSuperscriptText(QPainter &Canvas, const QString &Text, int X, int Y);

QPoint SubPoint(const QPoint &A, const QPoint &B);
// Each coordinate divided by D and truncated toward zero.
QPoint DividePoint(const QPoint &P, int D);
QPoint CopyPoint(const QPoint &P);
// ((Left + Right) / 2, (Top + Bottom) / 2), truncated, with exclusive Right/Bottom.
QPoint RectCentre(const QRect &R);
// R moved so that its centre is at P.
QRect CentreRectAt(const QRect &R, const QPoint &P);
// R moved so that its centre is the centre of Outer.
QRect CentreRectIn(const QRect &R, const QRect &Outer);

// Pixels per metre as the bitmap's BMP information header stores them. Throws
// std::runtime_error "Error reading to Bitmap." when no header can be written.
void GetBitmapResolution(const QImage &Bitmap, int &X, int &Y);
// Sets the pixels per metre a BMP of the bitmap will carry. Throws std::runtime_error
// "Error writing to Bitmap." for an empty bitmap.
void SetBitmapResolution(QImage &Bitmap, int X, int Y);
