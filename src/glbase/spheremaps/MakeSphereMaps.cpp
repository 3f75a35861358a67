// Makes the three mirror environments of the view: each picture is what a mirrored
// ball shows of a procedural surrounding (sky, sun or lamps, a tiled floor), seen
// along the view axis, the way OpenGL's sphere-map generation looks them up.
//
//   kestrune-spheremaps OUTPUT_FOLDER
// writes SPHEREMAP1.png (dark, 256), SPHEREMAP2.png (medium, 256), SPHEREMAP3.png
// (light, 512). The output is deterministic; the pictures in this folder are its
// output, compiled into the program as resources.
#include <QColor>
#include <QImage>
#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {
struct TVec {
    double X, Y, Z;
};
TVec operator+(TVec a, TVec b)
{
    return {a.X + b.X, a.Y + b.Y, a.Z + b.Z};
}
TVec operator*(TVec a, double s)
{
    return {a.X * s, a.Y * s, a.Z * s};
}
double Dot(TVec a, TVec b)
{
    return a.X * b.X + a.Y * b.Y + a.Z * b.Z;
}
TVec Normalize(TVec a)
{
    return a * (1.0 / std::sqrt(Dot(a, a)));
}
TVec Mix(TVec a, TVec b, double t)
{
    return a * (1 - t) + b * t;
}
double Clamp01(double v)
{
    return std::clamp(v, 0.0, 1.0);
}
double Smooth(double t)
{
    return t * t * (3 - 2 * t);
}

// Smooth value noise from an integer hash: no random generator, same on every machine.
double Hash(int x, int y, int z)
{
    unsigned h = unsigned(x) * 374761393u + unsigned(y) * 668265263u + unsigned(z) * 2147483647u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return double((h ^ (h >> 16)) & 0xFFFF) / 65535.0;
}
double Noise(double x, double y, double z)
{
    const int ix = int(std::floor(x)), iy = int(std::floor(y)), iz = int(std::floor(z));
    const double fx = Smooth(x - ix), fy = Smooth(y - iy), fz = Smooth(z - iz);
    double v[2][2][2];
    for (int a = 0; a < 2; ++a)
        for (int b = 0; b < 2; ++b)
            for (int c = 0; c < 2; ++c)
                v[a][b][c] = Hash(ix + a, iy + b, iz + c);
    const auto lerp = [](double p, double q, double t) { return p + (q - p) * t; };
    return lerp(lerp(lerp(v[0][0][0], v[1][0][0], fx), lerp(v[0][1][0], v[1][1][0], fx), fy),
                lerp(lerp(v[0][0][1], v[1][0][1], fx), lerp(v[0][1][1], v[1][1][1], fx), fy), fz);
}
double Clouds(TVec d)
{
    double s = 0, amp = 0.5, f = 3;
    for (int o = 0; o < 4; ++o, amp *= 0.5, f *= 2)
        s += amp * Noise(d.X * f, d.Y * f, d.Z * f);
    return s;
}

struct TLook {
    TVec Zenith, Horizon, Ground1, Ground2, FloorFog;
    TVec SunDir;
    TVec SunColor;
    double SunSharpness, CloudAmount;
    TVec CloudColor;
    bool Lamps; // bright rectangular lamps in a dark room instead of a sun
};

TVec Environment(TVec d, const TLook &L)
{
    TVec c;
    if (d.Y >= 0) {
        const double t = std::pow(Clamp01(d.Y), 0.45);
        c = Mix(L.Horizon, L.Zenith, t);
        if (L.CloudAmount > 0) {
            const double k = Clamp01((Clouds(d) - 0.45) * 3) * L.CloudAmount * Clamp01(d.Y * 4);
            c = Mix(c, L.CloudColor, k);
        }
    } else {
        // A tiled floor one unit below the eye, fading into the horizon.
        const double s = -1.0 / d.Y;
        const double px = d.X * s, pz = d.Z * s;
        const bool odd = (int(std::floor(px)) + int(std::floor(pz))) & 1;
        const double fade = Clamp01(std::exp(-(-d.Y) * 0) * (1 - std::exp(-(-d.Y) * 6)));
        c = Mix(L.FloorFog, odd ? L.Ground1 : L.Ground2, fade);
    }
    const double sun = std::max(0.0, Dot(d, L.SunDir));
    c = c + L.SunColor * std::pow(sun, L.SunSharpness);
    if (L.Lamps) {
        // Long ceiling lamps and one window, as in a dim studio.
        for (int k = -1; k <= 1; ++k) {
            const TVec axis = Normalize({0.35 * k, 0.9, -0.3});
            const double a = Dot(d, axis);
            if (a > 0.985 && std::fabs(d.X - axis.X) < 0.06)
                c = c + TVec{1.4, 1.3, 1.1} * Clamp01((a - 0.985) * 300);
        }
        const TVec win = Normalize({-0.8, 0.25, 0.5});
        if (std::fabs(d.Y - win.Y) < 0.12 && Dot(d, win) > 0.93)
            c = c + TVec{0.35, 0.45, 0.7};
    }
    return c;
}

QImage SphereMap(int Size, const TLook &L)
{
    QImage img(Size, Size, QImage::Format_RGB888);
    // Four samples per pixel keep the floor tiles from shimmering at the rim.
    const double offs[4][2] = {{0.25, 0.25}, {0.75, 0.25}, {0.25, 0.75}, {0.75, 0.75}};
    for (int py = 0; py < Size; ++py)
        for (int px = 0; px < Size; ++px) {
            TVec sum{0, 0, 0};
            for (const auto &o : offs) {
                // Picture rows run top-down; the sphere's Y runs up.
                const double x = (px + o[0]) / Size * 2 - 1, y = 1 - (py + o[1]) / Size * 2;
                double r2 = x * x + y * y;
                TVec n;
                if (r2 >= 1) {
                    const double r = std::sqrt(r2);
                    n = {x / r * 0.9999, y / r * 0.9999, 0.014};
                } else
                    n = {x, y, std::sqrt(1 - r2)};
                // Reflection of the view direction (0, 0, -1) about the normal.
                const TVec d = Normalize({2 * n.Z * n.X, 2 * n.Z * n.Y, 2 * n.Z * n.Z - 1});
                sum = sum + Environment(d, L);
            }
            sum = sum * 0.25;
            img.setPixelColor(px, py,
                              QColor(int(Clamp01(sum.X) * 255 + 0.5), int(Clamp01(sum.Y) * 255 + 0.5),
                                     int(Clamp01(sum.Z) * 255 + 0.5)));
        }
    return img;
}
} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: kestrune-spheremaps OUTPUT_FOLDER\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    // Dark: a dim room with lamps, a dark floor.
    const TLook dark{{0.03, 0.03, 0.06},
                     {0.10, 0.09, 0.12},
                     {0.05, 0.05, 0.06},
                     {0.16, 0.15, 0.17},
                     {0.08, 0.07, 0.09},
                     Normalize({0.3, 0.6, 0.7}),
                     {0.5, 0.45, 0.4},
                     400,
                     0,
                     {0, 0, 0},
                     true};
    // Medium: an overcast blue sky over a grey-brown tiled plain.
    const TLook medium{{0.20, 0.33, 0.62},
                       {0.62, 0.68, 0.74},
                       {0.30, 0.27, 0.22},
                       {0.46, 0.42, 0.36},
                       {0.50, 0.50, 0.50},
                       Normalize({0.5, 0.55, 0.65}),
                       {1.0, 0.9, 0.7},
                       300,
                       0.8,
                       {0.85, 0.85, 0.88},
                       false};
    // Light: a bright sky and a pale floor in strong sunlight.
    const TLook light{{0.55, 0.72, 0.95},
                      {0.95, 0.96, 0.97},
                      {0.78, 0.78, 0.76},
                      {0.93, 0.92, 0.90},
                      {0.92, 0.92, 0.92},
                      Normalize({-0.4, 0.6, 0.7}),
                      {1.0, 1.0, 0.9},
                      150,
                      0.6,
                      {1, 1, 1},
                      false};
    const struct {
        const char *Name;
        int Size;
        const TLook *Look;
    } maps[] = {{"SPHEREMAP1", 256, &dark}, {"SPHEREMAP2", 256, &medium}, {"SPHEREMAP3", 512, &light}};
    for (const auto &m : maps) {
        const QString file = dir + "/" + m.Name + ".png";
        if (!SphereMap(m.Size, *m.Look).save(file)) {
            std::fprintf(stderr, "kestrune-spheremaps: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
