/*
 * Finds vertices of equal position in one pass over a hash table, noting each old vertex's new
 * number, then rebuilds normals, colours and indices from those notes. The pass that can be
 * cancelled only reads the mesh and fills local vectors, so the mesh's arrays are replaced after
 * the last chance to cancel. Colours and fallback normals are read through the first old vertex of
 * each group.
 */
#include "PositionWeld.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace {
std::uint32_t Bits(float F)
{
    return F == 0 ? 0u : std::bit_cast<std::uint32_t>(F); // -0 and +0 are one position
}

std::uint64_t PositionHash(const float *P)
{
    std::uint64_t h = 0xCBF29CE484222325ULL;
    for (int a = 0; a < 3; ++a) {
        h ^= Bits(P[a]);
        h *= 0x100000001B3ULL;
        h ^= h >> 29;
    }
    return h * 0x9E3779B97F4A7C15ULL;
}

// Compares through Bits, as PositionHash hashes, so equal positions share a hash; a NaN also
// matches itself when its bits agree.
bool SamePosition(const float *A, const float *B)
{
    return Bits(A[0]) == Bits(B[0]) && Bits(A[1]) == Bits(B[1]) && Bits(A[2]) == Bits(B[2]);
}
} // namespace

void WeldByPosition(TExportMesh &Mesh, const TCancelCheck &OnCancel)
{
    const std::size_t vertices = Mesh.Positions.size() / 3;
    const bool normals = !Mesh.Normals.empty(), colours = !Mesh.Colors.empty();
    // An open-addressing table of new vertex numbers + 1 (0: empty), at most half full.
    std::size_t size = 1024;
    // A power of two lets the mask wrap the probe, and the empty half guarantees that the probe
    // ends: 1000 vertices get 2048 slots.
    while (size < 2 * vertices)
        size *= 2;
    std::vector<std::uint32_t> slots(size, 0);
    std::vector<std::uint32_t> to(vertices);
    std::vector<float> positions;
    std::vector<double> sums;
    std::vector<std::uint32_t> firstOf; // the old vertex each new one was first
    positions.reserve(Mesh.Positions.size());
    for (std::size_t v = 0; v < vertices; ++v) {
        if (v % (std::size_t(1) << 20) == 0 && OnCancel && OnCancel())
            throw EOperationCancelled();
        const float *p = &Mesh.Positions[3 * v];
        for (std::size_t s = std::size_t(PositionHash(p) >> 7) & (size - 1);; s = (s + 1) & (size - 1)) {
            // An empty slot means a position not met before: for positions A, B, A, to becomes 0,
            // 1, 0 and firstOf 0, 1.
            if (slots[s] == 0) {
                const std::uint32_t n = std::uint32_t(positions.size() / 3);
                slots[s] = n + 1;
                positions.insert(positions.end(), p, p + 3);
                firstOf.push_back(std::uint32_t(v));
                if (normals)
                    sums.insert(sums.end(), {0.0, 0.0, 0.0});
                to[v] = n;
                break;
            }
            if (SamePosition(&positions[3 * std::size_t(slots[s] - 1)], p)) {
                to[v] = slots[s] - 1;
                break;
            }
        }
        if (normals)
            for (int a = 0; a < 3; ++a)
                sums[3 * std::size_t(to[v]) + a] += Mesh.Normals[3 * v + a];
    }
    const std::size_t kept = positions.size() / 3;
    if (normals) {
        std::vector<float> n(3 * kept);
        for (std::size_t k = 0; k < kept; ++k) {
            const double *s = &sums[3 * k];
            const double length = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
            // Normals (0,0,1) and (0,0,-1) sum to length 0, so the first one is kept; a length
            // that is not finite falls back the same way.
            for (int a = 0; a < 3; ++a)
                n[3 * k + a] = std::isfinite(length) && length > 1e-12
                                   ? float(s[a] / length)
                                   : Mesh.Normals[3 * std::size_t(firstOf[k]) + a];
        }
        Mesh.Normals.swap(n);
    }
    if (colours) {
        std::vector<std::uint32_t> c(kept);
        for (std::size_t k = 0; k < kept; ++k)
            c[k] = Mesh.Colors[firstOf[k]];
        Mesh.Colors.swap(c);
    }
    for (std::uint32_t &i : Mesh.Indices)
        i = to[i];
    Mesh.Positions.swap(positions);
}
