/*
 * Converts colours between packed values, bytes, vectors and HSV, paints simple shapes and text
 * through a QPainter, and does small point and rectangle sums. A TColor keeps red in its low byte,
 * whereas RGBToHSV reads red from bits 16-23, so the two layouts must be exchanged in between, as
 * SwapRedBlue does. No function keeps state between calls. The resolution is read by encoding the
 * image as a BMP in memory and picking two header fields out of the bytes.
 */
#include "BitmapLib.h"

#include <QBuffer>
#include <QByteArray>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

TRGBTriple MakeTriple(std::uint8_t R, std::uint8_t G, std::uint8_t B)
{
    TRGBTriple t;
    t.rgbtRed = R;
    t.rgbtGreen = G;
    t.rgbtBlue = B;
    return t;
}

// 0x123456 becomes 0x563412; applying it twice gives back the low 24 bits.
TColor SwapRedBlue(TColor C)
{
    return ((C & 0xFF) << 16) | (C & 0xFF00) | ((C >> 16) & 0xFF);
}

void ColorToBytes(TColor C, std::uint8_t &R, std::uint8_t &G, std::uint8_t &B)
{
    const TColor c = ColorToRGB(C);
    R = std::uint8_t(c & 0xFF);
    G = std::uint8_t((c >> 8) & 0xFF);
    B = std::uint8_t((c >> 16) & 0xFF);
}

TColor BytesToColor(std::uint8_t R, std::uint8_t G, std::uint8_t B)
{
    return TColor(R) | (TColor(G) << 8) | (TColor(B) << 16);
}

QColor ColorToQColor(TColor C)
{
    std::uint8_t r, g, b;
    ColorToBytes(C, r, g, b);
    return QColor(r, g, b);
}

TColor QColorToColor(const QColor &C)
{
    return BytesToColor(std::uint8_t(C.red()), std::uint8_t(C.green()), std::uint8_t(C.blue()));
}

T3DVector ColorToVector(TColor C)
{
    std::uint8_t r, g, b;
    ColorToBytes(C, r, g, b);
    return MakeVector(r / 255.0, g / 255.0, b / 255.0);
}

std::uint8_t ClampByte(double X)
{
    // NaN falls through both comparisons; treat it as 0 rather than converting it.
    if (!(X > 0))
        return 0;
    // The limit is tested before the conversion, since a double outside the byte's range has no
    // defined result; 127.9 gives 127 and 300 gives 255.
    if (X > 255)
        return 255;
    return std::uint8_t(std::trunc(X));
}

THSV RGBToHSV(std::uint32_t C)
{
    const double r = ((C >> 16) & 0xFF) / 255.0;
    const double g = ((C >> 8) & 0xFF) / 255.0;
    const double b = (C & 0xFF) / 255.0;
    const double mx = std::max({r, g, b});
    const double mn = std::min({r, g, b});
    THSV hsv;
    hsv.V = mx;
    hsv.S = 0;
    hsv.H = -1;
    // Black leaves before the division by mx and keeps the hue of -1.
    if (mx == 0)
        return hsv;
    const double d = mx - mn;
    hsv.S = d / mx;
    // A grey has no strongest channel, and d would be a zero divisor below.
    if (d == 0) {
        hsv.H = 0;
        return hsv;
    }
    double h;
    if (r == mx)
        h = (g - b) / d;
    else if (g != mx)
        h = 4 + (r - g) / d;
    else
        h = 2 + (b - r) / d;
    hsv.H = h * 60;
    // Only the branch for red can go below zero: 0xFF0080 gives h of about -0.5, so -30 degrees,
    // which becomes about 330.
    while (hsv.H < 0)
        hsv.H += 360;
    return hsv;
}

namespace {
std::uint8_t LowByteOf(double Component)
{
    // Trunc, then keep the low byte; out-of-range input wraps as the integer would.
    const double t = std::trunc(Component * 255);
    // NaN and infinity have no integer value to take a byte from. In range, 1.0 gives 255; 1.01
    // gives 257, whose low byte is 1.
    if (!std::isfinite(t))
        return 0;
    return std::uint8_t(static_cast<long long>(t) & 0xFF);
}
} // namespace

TRGBTriple HSVToRGB(const THSV &HSV)
{
    const double v = HSV.V, s = HSV.S;
    // Without saturation the hue is not read, so the -1 that RGBToHSV returns for black has no
    // effect here.
    if (s == 0) {
        const std::uint8_t c = LowByteOf(v);
        return MakeTriple(c, c, c);
    }
    const double h = HSV.H / 60;
    const double fi = std::floor(h);
    const double f = h - fi;
    const double p = v * (1 - s);
    const double q = v * (1 - s * f);
    const double t = v * (1 - s * (1 - f));
    double r, g, b;
    // The 60-degree sector decides which channels get v, p and the sloping value: H 90, S 1, V 1
    // is sector 1 with f 0.5, hence (127, 255, 0). The range test keeps the int conversion
    // defined; a hue it rejects becomes -1 and takes the default branch, as sector 5 does.
    const int i = std::isfinite(fi) && std::fabs(fi) < 1e9 ? int(fi) : -1;
    switch (i) {
    case 0:
        r = v, g = t, b = p;
        break;
    case 1:
        r = q, g = v, b = p;
        break;
    case 2:
        r = p, g = v, b = t;
        break;
    case 3:
        r = p, g = q, b = v;
        break;
    case 4:
        r = t, g = p, b = v;
        break;
    default:
        r = v, g = p, b = q;
        break;
    }
    return MakeTriple(LowByteOf(r), LowByteOf(g), LowByteOf(b));
}

static QColor QColorOf(TColor C)
{
    std::uint8_t r, g, b;
    ColorToBytes(C, r, g, b);
    return QColor(r, g, b);
}

void DrawGradient(QPainter &Canvas, const QRect &R, TColor C1, TColor C2)
{
    std::uint8_t r1, g1, b1, r2, g2, b2;
    ColorToBytes(C1, r1, g1, b1);
    ColorToBytes(C2, r2, g2, b2);
    const int n = R.height();
    if (n < 1 || R.width() < 1)
        return;
    // Ceil rounds upwards on falling ramps too: 0 to 255 over 4 rows gives 0, 64, 128, 192, and
    // 255 to 0 gives 255, 192, 128, 64.
    const auto channel = [n](int c1, int c2, int k) { return c1 + int(std::ceil(double(c2 - c1) / n * k)); };
    for (int k = 0; k < n; ++k) {
        const QColor c(channel(r1, r2, k), channel(g1, g2, k), channel(b1, b2, k));
        Canvas.fillRect(QRect(R.x(), R.y() + k, R.width(), 1), c);
    }
}

void DrawShadowBox(QPainter &Canvas, const QRect &R, TColor C1, TColor C2)
{
    if (R.width() < 1 || R.height() < 1)
        return;
    const int left = R.x(), top = R.y();
    const int right = R.x() + R.width(), bottom = R.y() + R.height();
    Canvas.save();
    Canvas.setRenderHint(QPainter::Antialiasing, false);
    // A one-pixel pen around QRect(x, y, w - 1, h - 1) covers exactly the columns
    // Left..Right-1 and the rows Top..Bottom-1.
    Canvas.setPen(QPen(QColorOf(C1), 0));
    Canvas.drawRect(QRect(left, top, R.width() - 1, R.height() - 1));
    Canvas.setPen(QPen(QColorOf(C2), 0));
    // The corner pixel is left to the vertical line: for 10 columns from 0 this line covers 0 to
    // 8, and a box one column wide has none.
    if (right - 2 >= left)
        Canvas.drawLine(left, bottom - 1, right - 2, bottom - 1);
    Canvas.drawLine(right - 1, bottom - 1, right - 1, top);
    Canvas.restore();
}

int DrawSuperscriptText(QPainter &Canvas, const QString &Text, int X, int Y)
{
    const QFontMetrics fm(Canvas.font());
    const int hgt = fm.height();
    bool superscript = false;
    for (const QChar ch : Text) {
        // Each '^' is skipped without moving X, and the flag is never cleared, so a second one
        // raises nothing further.
        if (ch == QLatin1Char('^')) {
            superscript = true;
            continue;
        }
        const int top = superscript ? Y - hgt / 2 : Y;
        Canvas.drawText(X, top + fm.ascent(), QString(ch));
        X += fm.horizontalAdvance(ch);
    }
    return X;
}

QPoint SubPoint(const QPoint &A, const QPoint &B)
{
    return A - B;
}
QPoint DividePoint(const QPoint &P, int D)
{
    return QPoint(P.x() / D, P.y() / D);
}
QPoint CopyPoint(const QPoint &P)
{
    return P;
}

QPoint RectCentre(const QRect &R)
{
    // 2 * x + width equals Left + Right, so the single division is the only rounding: x 3 and
    // width 4 give 10 / 2 = 5.
    return DividePoint(QPoint(2 * R.x() + R.width(), 2 * R.y() + R.height()), 2);
}

QRect CentreRectAt(const QRect &R, const QPoint &P)
{
    return R.translated(SubPoint(P, RectCentre(R)));
}

QRect CentreRectIn(const QRect &R, const QRect &Outer)
{
    return CentreRectAt(R, RectCentre(Outer));
}

namespace {
// Offsets of the pixels-per-metre fields: the 14-byte file header, then 24 bytes into
// the information header.
constexpr int XPelsOffset = 38;
constexpr int YPelsOffset = 42;

bool SaveAsBmp(const QImage &Bitmap, QByteArray &Bytes)
{
    if (Bitmap.isNull())
        return false;
    QBuffer buffer(&Bytes);
    buffer.open(QIODevice::WriteOnly);
    return Bitmap.save(&buffer, "BMP");
}
} // namespace

void GetBitmapResolution(const QImage &Bitmap, int &X, int &Y)
{
    QByteArray bytes;
    if (!SaveAsBmp(Bitmap, bytes) || bytes.size() < YPelsOffset + 4)
        throw std::runtime_error("Error reading to Bitmap.");
    std::int32_t x, y;
    // Copied as bytes because the field's address need not be aligned for a 32-bit read. X and Y
    // are set only after the check above, so a throw leaves them unchanged.
    std::memcpy(&x, bytes.constData() + XPelsOffset, 4);
    std::memcpy(&y, bytes.constData() + YPelsOffset, 4);
    X = x;
    Y = y;
}

void SetBitmapResolution(QImage &Bitmap, int X, int Y)
{
    // Written straight into the image rather than through a saved and reloaded BMP:
    // a BMP round trip would lose the alpha channel and change the pixel format.
    if (Bitmap.isNull())
        throw std::runtime_error("Error writing to Bitmap.");
    Bitmap.setDotsPerMeterX(X);
    Bitmap.setDotsPerMeterY(Y);
}
