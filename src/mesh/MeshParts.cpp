#include "MeshParts.h"

#include "DigitGrouping.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <vector>

namespace {
// The triangles' parts: Part[t] is the part of triangle t, numbered 0.. in the order
// of each part's first triangle; Sizes[p] its triangle count.
struct TParts {
    std::vector<std::uint32_t> Part;
    std::vector<std::uint32_t> Sizes;
};

std::uint32_t Root(std::vector<std::uint32_t> &Up, std::uint32_t T)
{
    while (Up[T] != T) {
        Up[T] = Up[Up[T]]; // halves the path as it goes
        T = Up[T];
    }
    return T;
}

void Check(const TCancelCheck &Cancelled)
{
    if (Cancelled && Cancelled())
        throw EOperationCancelled();
}

TParts FindParts(const TMeshData &Mesh, const TCancelCheck &Cancelled)
{
    const std::uint32_t triangles = std::uint32_t(Mesh.TriangleCount());
    const T3DVector *corners = Mesh.FVertices->begin();
    // The corners in position order: equal positions side by side. (0 == -0 as the
    // comparison has it.)
    std::vector<std::uint32_t> order(std::size_t(triangles) * 3);
    std::iota(order.begin(), order.end(), 0u);
    const auto before = [corners](std::uint32_t A, std::uint32_t B) {
        const T3DVector &a = corners[A], &b = corners[B];
        if (a.X != b.X)
            return a.X < b.X;
        if (a.Y != b.Y)
            return a.Y < b.Y;
        return a.Z < b.Z;
    };
    // Sorted in runs, then the runs merged pairwise, asking Cancelled after each piece
    // of work: a large mesh stops within a run's time, not the whole sort's.
    constexpr std::size_t run = std::size_t(1) << 18;
    const std::size_t n = order.size();
    for (std::size_t at = 0; at < n; at += run) {
        Check(Cancelled);
        std::sort(order.begin() + std::ptrdiff_t(at), order.begin() + std::ptrdiff_t(std::min(n, at + run)),
                  before);
    }
    for (std::size_t width = run; width < n; width *= 2)
        for (std::size_t at = 0; at + width < n; at += 2 * width) {
            Check(Cancelled);
            std::inplace_merge(order.begin() + std::ptrdiff_t(at), order.begin() + std::ptrdiff_t(at + width),
                               order.begin() + std::ptrdiff_t(std::min(n, at + 2 * width)), before);
        }
    Check(Cancelled);
    // Every triangle joined with the others that have a corner at the same place.
    std::vector<std::uint32_t> up(triangles);
    std::iota(up.begin(), up.end(), 0u);
    for (std::size_t i = 1; i < order.size(); ++i) {
        if (!(corners[order[i]] == corners[order[i - 1]]))
            continue;
        const std::uint32_t a = Root(up, order[i - 1] / 3), b = Root(up, order[i] / 3);
        if (a != b)
            up[std::max(a, b)] = std::min(a, b); // the root is the part's first triangle
    }
    order = {};
    TParts parts;
    parts.Part.resize(triangles);
    std::vector<std::uint32_t> number(triangles, UINT32_MAX);
    for (std::uint32_t t = 0; t < triangles; ++t) {
        const std::uint32_t r = Root(up, t);
        if (number[r] == UINT32_MAX) {
            number[r] = std::uint32_t(parts.Sizes.size());
            parts.Sizes.push_back(0);
        }
        parts.Part[t] = number[r];
        ++parts.Sizes[number[r]];
    }
    return parts;
}
} // namespace

TPartsResult CountParts(const TMeshData &Mesh, const TCancelCheck &Cancelled)
{
    const TParts parts = FindParts(Mesh, Cancelled);
    TPartsResult r;
    r.Parts = int(parts.Sizes.size());
    r.Triangles = Mesh.TriangleCount();
    return r;
}

TPartsResult KeepParts(TMeshData &Mesh, const TKeepParts &Keep, const TCancelCheck &Cancelled)
{
    const TParts parts = FindParts(Mesh, Cancelled);
    TPartsResult r;
    r.Parts = int(parts.Sizes.size());
    r.Triangles = Mesh.TriangleCount();
    if (Keep.KeepsAll() || parts.Sizes.empty())
        return r;
    std::vector<std::uint8_t> kept(parts.Sizes.size());
    if (Keep.Largest)
        kept[std::size_t(std::max_element(parts.Sizes.begin(), parts.Sizes.end()) - parts.Sizes.begin())] = 1;
    else
        for (std::size_t p = 0; p < parts.Sizes.size(); ++p)
            kept[p] = parts.Sizes[p] >= std::uint32_t(Keep.MinTriangles);
    r.Dropped = int(std::count(kept.begin(), kept.end(), 0));
    if (r.Dropped == 0)
        return r;
    std::vector<std::uint8_t> keep(parts.Part.size());
    for (std::size_t t = 0; t < keep.size(); ++t)
        keep[t] = kept[parts.Part[t]];
    Check(Cancelled);
    r.Triangles = Mesh.KeepTriangles(keep);
    return r;
}

std::string DescribeParts(const TPartsResult &Result)
{
    return WithThousands(Result.Dropped) + " dropped, " + WithThousands(Result.Kept()) + " kept, " +
           WithThousands(Result.Triangles) + (Result.Triangles == 1 ? " triangle" : " triangles");
}
