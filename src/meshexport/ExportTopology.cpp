#include "ExportTopology.h"

#include <algorithm>
#include <bit>
#include <numeric>

namespace {
std::uint32_t Bits(float F)
{
    return F == 0 ? 0u : std::bit_cast<std::uint32_t>(F); // -0 and +0 are one position
}

// The root of V's set, halving the path on the way.
std::uint32_t Root(std::vector<std::uint32_t> &Parent, std::uint32_t V)
{
    while (Parent[V] != V) {
        Parent[V] = Parent[Parent[V]];
        V = Parent[V];
    }
    return V;
}
} // namespace

std::vector<std::uint32_t> ExportPositionNumbers(const TExportMesh &Mesh)
{
    const std::size_t n = std::size_t(Mesh.VertexCount());
    std::size_t size = 1024;
    while (size < 2 * n)
        size *= 2;
    constexpr std::uint32_t Empty = 0xFFFFFFFFu;
    // Slots hold the first vertex of each position; its number sits in Numbers.
    std::vector<std::uint32_t> slots(size, Empty), numbers(n);
    const float *p = Mesh.Positions.data();
    std::uint32_t next = 0;
    for (std::size_t v = 0; v < n; ++v) {
        std::uint64_t h = 0xCBF29CE484222325ULL;
        for (int a = 0; a < 3; ++a)
            h = (h ^ Bits(p[3 * v + std::size_t(a)])) * 0x100000001B3ULL;
        for (std::size_t s = std::size_t(h * 0x9E3779B97F4A7C15ULL >> 20) & (size - 1);;
             s = (s + 1) & (size - 1)) {
            if (slots[s] == Empty) {
                slots[s] = std::uint32_t(v);
                numbers[v] = next++;
                break;
            }
            const float *q = p + 3 * std::size_t(slots[s]);
            if (Bits(q[0]) == Bits(p[3 * v]) && Bits(q[1]) == Bits(p[3 * v + 1]) &&
                Bits(q[2]) == Bits(p[3 * v + 2])) {
                numbers[v] = numbers[slots[s]];
                break;
            }
        }
    }
    return numbers;
}

bool ExportSurfaceClosed(const TExportMesh &Mesh)
{
    if (Mesh.Indices.empty())
        return false;
    const std::vector<std::uint32_t> number = ExportPositionNumbers(Mesh);
    // Every edge from a to b as a << 32 | b, sorted: each must be met as often as its
    // way back.
    std::vector<std::uint64_t> edges;
    edges.reserve(Mesh.Indices.size());
    for (std::size_t t = 0; t < Mesh.Indices.size(); t += 3)
        for (int k = 0; k < 3; ++k) {
            const std::uint64_t a = number[Mesh.Indices[t + std::size_t(k)]];
            const std::uint64_t b = number[Mesh.Indices[t + std::size_t((k + 1) % 3)]];
            edges.push_back(a << 32 | b);
        }
    std::sort(edges.begin(), edges.end());
    for (std::size_t i = 0; i < edges.size();) {
        std::size_t j = i + 1;
        while (j < edges.size() && edges[j] == edges[i])
            ++j;
        const std::uint64_t back = edges[i] << 32 | edges[i] >> 32;
        const auto range = std::equal_range(edges.begin(), edges.end(), back);
        if (std::size_t(range.second - range.first) != j - i)
            return false;
        i = j;
    }
    return true;
}

TExportParts ExportPartsOf(const TExportMesh &Mesh)
{
    const std::size_t vertices = std::size_t(Mesh.VertexCount()),
                      triangles = std::size_t(Mesh.TriangleCount());
    std::vector<std::uint32_t> parent(vertices);
    std::iota(parent.begin(), parent.end(), 0u);
    const std::uint32_t *index = Mesh.Indices.data();
    for (std::size_t t = 0; t < triangles; ++t)
        for (int k = 1; k < 3; ++k) {
            const std::uint32_t a = Root(parent, index[3 * t]),
                                b = Root(parent, index[3 * t + std::size_t(k)]);
            if (a != b)
                parent[std::max(a, b)] = std::min(a, b);
        }
    // A root is the smallest vertex of its set, so a parent is never above its child:
    // in increasing order each vertex's parent already points at its root.
    for (std::size_t v = 0; v < vertices; ++v)
        parent[v] = parent[parent[v]];
    TExportParts parts;
    parts.TrianglePart.resize(triangles);
    constexpr std::uint32_t None = 0xFFFFFFFFu;
    std::vector<std::uint32_t> number(vertices, None); // per root
    for (std::size_t t = 0; t < triangles; ++t) {
        std::uint32_t &n = number[parent[index[3 * t]]];
        if (n == None)
            n = parts.Count++;
        parts.TrianglePart[t] = n;
    }
    parts.VertexPart.resize(vertices);
    for (std::size_t v = 0; v < vertices; ++v) {
        const std::uint32_t n = number[parent[v]];
        parts.VertexPart[v] = n == None ? 0 : n;
    }
    return parts;
}
