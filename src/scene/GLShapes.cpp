/*
 * Generates the ball and the torus from formulas and adds their faces to a mesh. The ball's
 * corners are computed once and scaled, then each face is found by picking the corners that lie
 * farthest along its direction. The torus is sampled on a grid of two angles. Both finish by
 * computing normals, after the last face is in.
 */
#include "GLShapes.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {
// The 60 corners of the truncated icosahedron with edge length 2: the even
// permutations of (0, ±1, ±3φ), (±1, ±(2+φ), ±2φ), (±φ, ±2, ±φ³).
std::vector<T3DVector> SoccerCorners()
{
    const double phi = (1 + std::sqrt(5.0)) / 2;
    const double base[3][3] = {{0, 1, 3 * phi}, {1, 2 + phi, 2 * phi}, {phi, 2, phi * phi * phi}};
    std::vector<T3DVector> pts;
    // Each bit of signs negates one component: 5 flips the first and third. Three bases, eight
    // sign masks and three rotations give 72 points, and skipping the masks that negate a zero
    // removes 12, leaving 60.
    for (const auto &b : base)
        for (int signs = 0; signs < 8; ++signs) {
            double v[3];
            for (int k = 0; k < 3; ++k)
                v[k] = (signs >> k & 1) ? -b[k] : b[k];
            if ((signs & 1) && b[0] == 0)
                continue; // -0 and +0 are the same corner
            // The three cyclic (even) permutations.
            for (int r = 0; r < 3; ++r)
                pts.push_back({v[r % 3], v[(r + 1) % 3], v[(r + 2) % 3]});
        }
    return pts;
}

// The N corners farthest along Dir, ordered counter-clockwise seen from outside.
std::vector<T3DVector> Face(const std::vector<T3DVector> &Pts, const T3DVector &Dir, std::size_t N)
{
    std::vector<T3DVector> sorted = Pts;
    // The corners of a face share the largest projection on its direction, so N has to be that
    // face's corner count.
    std::sort(sorted.begin(), sorted.end(),
              [&](const T3DVector &a, const T3DVector &b) { return VectorDot(a, Dir) > VectorDot(b, Dir); });
    sorted.resize(N);
    T3DVector c{0, 0, 0};
    for (const T3DVector &p : sorted)
        c = VectorAdd(c, p);
    c = VectorScale(c, 1.0 / double(N));
    const T3DVector n = VectorNormalize(Dir);
    const T3DVector u = VectorNormalize(VectorSubtract(sorted[0], c));
    // With v = n x u, angles grow counter-clockwise seen from outside. A corner opposite sorted[0]
    // may come out as -pi or pi, which only moves the starting point of the cycle.
    const T3DVector v = VectorCross(n, u);
    std::sort(sorted.begin(), sorted.end(), [&](const T3DVector &a, const T3DVector &b) {
        const T3DVector da = VectorSubtract(a, c), db = VectorSubtract(b, c);
        return std::atan2(VectorDot(da, v), VectorDot(da, u)) <
               std::atan2(VectorDot(db, v), VectorDot(db, u));
    });
    return sorted;
}
} // namespace

void AddSoccerBall(TMeshData &M, const T3DVector &Size, TColor PentColor, TColor HexColor)
{
    const double k = 0.2060113295641866; // 1 / (3 phi): the largest coordinate becomes 1
    std::vector<T3DVector> pts = SoccerCorners();
    for (T3DVector &p : pts)
        p = VectorMultiply(p, VectorScale(Size, k));
    const double phi = (1 + std::sqrt(5.0)) / 2;
    // Pentagons sit over the corners of the icosahedron (0, ±1, ±φ), hexagons over
    // the centres of its faces, (±1, ±1, ±1) and (0, ±φ, ±1/φ) turned cyclically.
    std::vector<T3DVector> pentDirs, hexDirs;
    // The four sign pairs in three rotations give 12 pentagon directions and 12 hexagon ones; the
    // eight cube corners below bring the hexagons to 20.
    for (int s = 0; s < 4; ++s) {
        const double a = (s & 1) ? -1 : 1, b = (s & 2) ? -phi : phi;
        pentDirs.insert(pentDirs.end(), {{0, a, b}, {a, b, 0}, {b, 0, a}});
        const double c = (s & 1) ? -phi : phi, d = (s & 2) ? -1 / phi : 1 / phi;
        hexDirs.insert(hexDirs.end(), {{0, c, d}, {c, d, 0}, {d, 0, c}});
    }
    for (int s = 0; s < 8; ++s)
        hexDirs.push_back({(s & 1) ? -1.0 : 1.0, (s & 2) ? -1.0 : 1.0, (s & 4) ? -1.0 : 1.0});
    for (const T3DVector &d : pentDirs) {
        const std::vector<T3DVector> f = Face(pts, d, 5);
        M.AddPentagon(f.data(), PentColor);
    }
    for (const T3DVector &d : hexDirs) {
        const std::vector<T3DVector> f = Face(pts, d, 6);
        M.AddHexagon(f.data(), HexColor);
    }
    M.CalcNormals();
}

void AddTorus(TGLMesh &M, int Rings, int Sides, const TProgressProc &Progress)
{
    M.Clear();
    const double R = 1.0, r = 0.5;
    const auto P = [&](int i, int j) {
        const double u = 2 * M_PI * i / Rings, v = 2 * M_PI * j / Sides;
        return T3DVector{(R + r * std::cos(v)) * std::cos(u), (R + r * std::cos(v)) * std::sin(u),
                         r * std::sin(v)};
    };
    for (int i = 0; i < Rings; ++i) {
        // Reports the share done before each ring: with 8 rings, ring 3 gives 37.5, rounded to 38.
        // The loop itself never reports 100.
        if (Progress)
            Progress(int(std::lround(100.0 * i / Rings)));
        // The last ring and side use index Rings or Sides, a full turn that meets index 0 again up
        // to rounding, so no wrap-around is needed.
        for (int j = 0; j < Sides; ++j)
            M.AddQuad(P(i + 1, j), P(i + 1, j + 1), P(i, j + 1), P(i, j), clBlue);
    }
    M.CalcNormals();
}
