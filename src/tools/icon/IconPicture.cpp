/*
 * Draws the program's icon in software, from a list of triangles to a finished QImage. DrawIcon
 * has the Mandelbulb streamed into a flat list of corners, rasterises it into a colour and a depth
 * buffer, lays that over a rounded square with a vertical gradient and scales the result down. The
 * depth buffer doubles as the mask: a pixel still at minus infinity was covered by no triangle and
 * shows the square. No state outlives a call.
 */
#include "IconPicture.h"

#include "FractalStreams.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

namespace {
// The triangles of the icon's Mandelbulb, three corners each.
std::vector<T3DVector> IconSurface()
{
    TMandelbulbParams params;
    params.Iterations = 3;
    params.Grid = 120;
    std::vector<T3DVector> corners;
    TSurfaceSink sink;
    // The surface arrives in batches, and Count is in triangles, so three times as many corners
    // are copied.
    sink.Triangles = [&](const T3DVector *Corners, std::size_t Count) {
        corners.insert(corners.end(), Corners, Corners + 3 * Count);
    };
    sink.SliceEnd = [] {};
    StreamMandelbulb(params, false, sink);
    // An empty list must not reach DrawSurface: its radius would stay 0 and be divided by.
    if (corners.empty())
        throw std::runtime_error("the icon's Mandelbulb has no surface");
    return corners;
}

// Yaw about Y comes first, then pitch about X. Both are pure rotations, so distances from the
// origin stay as they were. The point (0, 0, 1) ends near (0.52, -0.37, 0.77).
T3DVector Turned(const T3DVector &P)
{
    // A quarter turn short of face-on about the upright axis, then tipped towards the
    // viewer, so that the bulbs of three sides show.
    const double yaw = 0.55, pitch = 0.45;
    const double x = P.X * std::cos(yaw) + P.Z * std::sin(yaw);
    const double z = -P.X * std::sin(yaw) + P.Z * std::cos(yaw);
    return {x, P.Y * std::cos(pitch) - z * std::sin(pitch), P.Y * std::sin(pitch) + z * std::cos(pitch)};
}

double Length(const T3DVector &V)
{
    return std::sqrt(V.X * V.X + V.Y * V.Y + V.Z * V.Z);
}

struct TRgb {
    double R, G, B;
};

// T = 0 gives A and T = 1 gives B. T is not clamped here, so callers pass it within 0 to 1.
TRgb Mix(const TRgb &A, const TRgb &B, double T)
{
    return {A.R + (B.R - A.R) * T, A.G + (B.G - A.G) * T, A.B + (B.B - A.B) * T};
}

// The surface, drawn at Side x Side with a depth buffer: colour (straight RGB, 0..1)
// and whether a triangle covers the pixel.
struct TRaster {
    int Side;
    std::vector<TRgb> Colour;
    // View-space z, larger being nearer to the viewer; minus infinity where nothing was drawn.
    std::vector<float> Depth;
};

TRaster DrawSurface(const std::vector<T3DVector> &Corners, int Side)
{
    TRaster r{Side, std::vector<TRgb>(std::size_t(Side) * Side),
              std::vector<float>(std::size_t(Side) * Side, -std::numeric_limits<float>::infinity())};
    double radius = 0, inner = std::numeric_limits<double>::max();
    // The nearest and farthest corner set both the picture's scale and the ends of the colour
    // range.
    for (const T3DVector &c : Corners) {
        radius = std::max(radius, Length(c));
        inner = std::min(inner, Length(c));
    }
    // The farthest corner lands at most 0.40 of the side from the centre, whichever way the
    // surface is turned. With Side 1000 and radius 1.25 the scale is 320, and that corner lies 400
    // pixels out.
    const double scale = 0.40 * Side / radius, centre = 0.5 * Side;
    const T3DVector light{-0.45, 0.6, 0.66};
    const TRgb deep{0.16, 0.20, 0.62}, outer{1.0, 0.70, 0.25};
    for (std::size_t t = 0; t + 2 < Corners.size(); t += 3) {
        T3DVector p[3];
        for (int k = 0; k < 3; ++k) {
            const T3DVector v = Turned(Corners[t + k]);
            // Picture rows grow downward, hence the minus for Y. Z stays unscaled because it is
            // only compared with other depths.
            p[k] = {centre + v.X * scale, centre - v.Y * scale, v.Z};
        }
        // The face normal in view space (y up), lit from both sides.
        const T3DVector a = Turned(Corners[t]), b = Turned(Corners[t + 1]), c = Turned(Corners[t + 2]);
        const T3DVector u{b.X - a.X, b.Y - a.Y, b.Z - a.Z}, w{c.X - a.X, c.Y - a.Y, c.Z - a.Z};
        T3DVector n{u.Y * w.Z - u.Z * w.Y, u.Z * w.X - u.X * w.Z, u.X * w.Y - u.Y * w.X};
        const double length = Length(n);
        // A triangle without area has no normal, and the division by length below would fail.
        if (length == 0)
            continue;
        if (n.Z < 0)
            n = {-n.X, -n.Y, -n.Z};
        const double lit = std::max(0.0, (n.X * light.X + n.Y * light.Y + n.Z * light.Z) / length);
        const double depth = (Length(Corners[t]) + Length(Corners[t + 1]) + Length(Corners[t + 2])) / 3;
        // 0 at the innermost corner, 1 at the outermost. The floor of 1e-9 avoids dividing by zero
        // when all corners lie equally far out.
        const double band = std::clamp((depth - inner) / std::max(radius - inner, 1e-9), 0.0, 1.0);
        const TRgb base = Mix(deep, outer, band);
        // A face turned away from the light keeps 22 percent of its colour.
        const double shade = 0.22 + 0.78 * lit;
        const TRgb colour{base.R * shade, base.G * shade, base.B * shade};

        // Twice the signed area on the picture. The sign cancels in l0 and l1, so either winding
        // is filled; a triangle seen edge-on gives 0 and is skipped.
        const double area = (p[1].X - p[0].X) * (p[2].Y - p[0].Y) - (p[2].X - p[0].X) * (p[1].Y - p[0].Y);
        if (area == 0)
            continue;
        const int x0 = std::max(0, int(std::floor(std::min({p[0].X, p[1].X, p[2].X}))));
        const int x1 = std::min(Side - 1, int(std::ceil(std::max({p[0].X, p[1].X, p[2].X}))));
        const int y0 = std::max(0, int(std::floor(std::min({p[0].Y, p[1].Y, p[2].Y}))));
        const int y1 = std::min(Side - 1, int(std::ceil(std::max({p[0].Y, p[1].Y, p[2].Y}))));
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                const double px = x + 0.5, py = y + 0.5;
                const double l0 = ((p[1].X - px) * (p[2].Y - py) - (p[2].X - px) * (p[1].Y - py)) / area;
                const double l1 = ((p[2].X - px) * (p[0].Y - py) - (p[0].X - px) * (p[2].Y - py)) / area;
                const double l2 = 1 - l0 - l1;
                // A pixel centre exactly on an edge counts as inside, so neighbouring triangles
                // leave no gap between them.
                if (l0 < 0 || l1 < 0 || l2 < 0)
                    continue;
                const float z = float(l0 * p[0].Z + l1 * p[1].Z + l2 * p[2].Z);
                const std::size_t i = std::size_t(y) * Side + x;
                if (z <= r.Depth[i])
                    continue;
                r.Depth[i] = z;
                r.Colour[i] = colour;
            }
    }
    return r;
}

// How far inside the icon's rounded square the pixel centre (X, Y) lies, in pixels
// (negative outside).
double InsideSquare(double X, double Y, int Side)
{
    const double half = 0.5 * Side, corner = 0.18 * Side, inset = 0.03 * Side;
    const double qx = std::abs(X - half) - (half - inset - corner);
    const double qy = std::abs(Y - half) - (half - inset - corner);
    // With Side 100 the straight part ends 29 from the centre. At (50, 50) outside is -29 and the
    // result 47, the distance to the edge at 97; at (98, 50) it is 19 and the result -1.
    const double outside = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0);
    return corner - outside;
}
} // namespace

QImage DrawIcon(int Size)
{
    if (Size < 16 || Size > 1024)
        throw std::invalid_argument("the icon is drawn at 16 to 1024 pixels");
    // Drawn four times as large and scaled down, which smooths its edges.
    const int side = 4 * Size;
    const TRaster surface = DrawSurface(IconSurface(), side);
    QImage big(side, side, QImage::Format_ARGB32_Premultiplied);
    const TRgb top{0.10, 0.12, 0.22}, bottom{0.02, 0.03, 0.07};
    for (int y = 0; y < side; ++y) {
        auto *line = reinterpret_cast<QRgb *>(big.scanLine(y));
        for (int x = 0; x < side; ++x) {
            const std::size_t i = std::size_t(y) * side + x;
            // Adding 0.5 makes the distance a coverage with a ramp one pixel wide: a centre right
            // on the edge gets 0.5.
            const double inside = std::clamp(InsideSquare(x + 0.5, y + 0.5, side) + 0.5, 0.0, 1.0);
            const TRgb c =
                std::isfinite(surface.Depth[i]) ? surface.Colour[i] : Mix(top, bottom, double(y) / side);
            // The surface is opaque even where it would reach past the square.
            const double alpha = std::isfinite(surface.Depth[i]) ? 1.0 : inside;
            const auto channel = [&](double V) {
                // The image format is premultiplied, so each colour is scaled by alpha before
                // rounding: 0.5 at alpha 0.5 gives 64.
                return int(std::lround(std::clamp(V, 0.0, 1.0) * alpha * 255));
            };
            line[x] = qRgba(channel(c.R), channel(c.G), channel(c.B), int(std::lround(alpha * 255)));
        }
    }
    return big.scaled(Size, Size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}
