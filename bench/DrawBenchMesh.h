#pragma once
// The surface both programs of the draw benchmark show: a torus of about the asked
// number of triangles, tilted towards the camera, with smooth normals and colour bands,
// in a view of 800 x 600 pixels at 100 pixels per unit. Corners are given three per
// triangle, front faces counter-clockwise; corners shared on the surface are equal
// bit for bit, as a marching-cubes surface's are.
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace drawbench {
constexpr int ViewWidth = 800, ViewHeight = 600;

struct TCorner {
    double P[3], N[3];
    std::uint32_t Rgb; // 0x00BBGGRR
};

// The torus grid (U around the ring, V around the tube) closest to Triangles.
inline void GridFor(std::int64_t Triangles, int &U, int &V)
{
    const double quads = double(Triangles) / 2;
    V = std::max(3, int(std::lround(std::sqrt(quads / 2.5))));
    U = std::max(3, int(std::lround(quads / V)));
}

// Calls Emit(const TCorner (&)[3]) for every triangle, 2 U V of them.
template <class EmitProc> void ForEachTriangle(int U, int V, EmitProc &&Emit)
{
    const double R = 2.0, r = 0.8, tilt = 1.0; // tilt about X, in radians
    const double ct = std::cos(tilt), st = std::sin(tilt);
    const auto corner = [&](int i, int j) {
        const double a = 2 * M_PI * (i % U) / U, b = 2 * M_PI * (j % V) / V;
        const double n[3] = {std::cos(b) * std::cos(a), std::cos(b) * std::sin(a), std::sin(b)};
        const double p[3] = {(R + r * std::cos(b)) * std::cos(a), (R + r * std::cos(b)) * std::sin(a),
                             r * std::sin(b)};
        TCorner c;
        c.P[0] = p[0];
        c.P[1] = p[1] * ct - p[2] * st;
        c.P[2] = p[1] * st + p[2] * ct;
        c.N[0] = n[0];
        c.N[1] = n[1] * ct - n[2] * st;
        c.N[2] = n[1] * st + n[2] * ct;
        const int band = (i % U) * 12 / U;
        static const std::uint32_t colours[3] = {0x3050E0, 0x40C040, 0xE08030};
        c.Rgb = colours[band % 3];
        return c;
    };
    for (int i = 0; i < U; ++i)
        for (int j = 0; j < V; ++j) {
            const TCorner a = corner(i, j), b = corner(i + 1, j), c = corner(i + 1, j + 1),
                          d = corner(i, j + 1);
            const TCorner t1[3] = {a, b, c}, t2[3] = {a, c, d};
            Emit(t1);
            Emit(t2);
        }
}
} // namespace drawbench
