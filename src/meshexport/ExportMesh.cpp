#include "ExportMesh.h"

#include "DigitGrouping.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace {
std::array<float, 3> ToFloat(const T3DVector &V)
{
    return {float(V.X), float(V.Y), float(V.Z)};
}

// V scaled to length 1, when it has a finite, non-zero length.
bool ToUnit(const T3DVector &V, std::array<float, 3> &Out)
{
    const double length = std::sqrt(V.X * V.X + V.Y * V.Y + V.Z * V.Z);
    if (!std::isfinite(length) || length <= 0)
        return false;
    Out = {float(V.X / length), float(V.Y / length), float(V.Z / length)};
    return true;
}

bool TwoAtOne(const std::array<float, 3> &A, const std::array<float, 3> &B, const std::array<float, 3> &C)
{
    return A == B || B == C || A == C;
}

std::uint32_t Bits(float F)
{
    return F == 0 ? 0u : std::bit_cast<std::uint32_t>(F); // -0 and +0 are one position
}

std::uint64_t Mix(std::uint64_t H, std::uint32_t V)
{
    H ^= V;
    H *= 0x100000001B3ULL;
    return H ^ (H >> 29);
}

// The vertices found so far, keyed by their exact bits: an open-addressing table of
// (hash tag, vertex index) over the export mesh's own arrays, so the keys are stored
// once and a slot is compared with a vertex only when the tags agree. The table starts
// at twice a smooth surface's vertices and doubles when half full.
class TWelder {
  public:
    // Split: corners at one position with other normals or colours are other vertices;
    // otherwise a position is one vertex, with the normal and colour of its first corner.
    TWelder(TExportMesh &Out, bool Normals, bool Colours, bool Split, std::size_t Expected)
        : FOut(Out), FNormals(Normals), FColours(Colours), FKeyNormals(Split && Normals),
          FKeyColours(Split && Colours)
    {
        std::size_t size = 1024;
        while (size < 2 * Expected)
            size *= 2;
        Resize(size);
    }

    std::uint64_t Hash(const std::array<float, 3> &P, const std::array<float, 3> &N, std::uint32_t C) const
    {
        // The position alone: split corners at one position with other normals or
        // colours are few (creases, colour band edges) and are told apart by the comparison.
        (void)N;
        (void)C;
        std::uint64_t h = 0xCBF29CE484222325ULL;
        for (float f : P)
            h = Mix(h, Bits(f));
        return h * 0x9E3779B97F4A7C15ULL;
    }
    // Asks the memory for the slot where a vertex of hash H is looked for first.
    void Prefetch(std::uint64_t H) const { __builtin_prefetch(&FSlots[std::size_t(H >> 7) & FMask]); }
    // The index of the vertex (P, N, C) of hash H, added when it is new (Added says so).
    std::uint32_t Add(std::uint64_t h, const std::array<float, 3> &P, const std::array<float, 3> &N,
                      std::uint32_t C, bool &Added)
    {
        Added = false;
        const std::uint32_t tag = std::uint32_t(h >> 32) | 1u; // 0 marks an empty slot
        for (std::size_t s = std::size_t(h >> 7) & FMask;; s = (s + 1) & FMask) {
            TSlot &slot = FSlots[s];
            if (slot.Tag == 0) {
                const std::uint32_t index = std::uint32_t(FOut.Positions.size() / 3);
                slot = {tag, index};
                FOut.Positions.insert(FOut.Positions.end(), P.begin(), P.end());
                if (FNormals)
                    FOut.Normals.insert(FOut.Normals.end(), N.begin(), N.end());
                if (FColours)
                    FOut.Colors.push_back(C);
                if (++FUsed * 2 > FSlots.size())
                    Grow();
                Added = true;
                return index;
            }
            if (slot.Tag == tag && Same(slot.Index, P, N, C))
                return slot.Index;
        }
    }

  private:
    struct TSlot {
        std::uint32_t Tag = 0, Index = 0;
    };
    void Resize(std::size_t Size)
    {
        FSlots.assign(Size, TSlot{});
        FMask = Size - 1;
    }
    // Twice the slots; every vertex goes back in by its tag's hash bits.
    void Grow()
    {
        std::vector<TSlot> old;
        old.swap(FSlots);
        Resize(old.size() * 2);
        for (const TSlot &o : old)
            if (o.Tag != 0) {
                // the slot comes from the high hash bits the tag holds as well
                const std::size_t at = Rehash(o.Index);
                FSlots[at] = o;
            }
    }
    std::size_t Rehash(std::uint32_t V) const
    {
        std::array<float, 3> p, n{0, 0, 0};
        std::memcpy(p.data(), &FOut.Positions[std::size_t(V) * 3], 12);
        if (FNormals)
            std::memcpy(n.data(), &FOut.Normals[std::size_t(V) * 3], 12);
        const std::uint64_t h = Hash(p, n, FColours ? FOut.Colors[V] : 0);
        std::size_t s = std::size_t(h >> 7) & FMask;
        while (FSlots[s].Tag != 0)
            s = (s + 1) & FMask;
        return s;
    }
    bool Same(std::uint32_t V, const std::array<float, 3> &P, const std::array<float, 3> &N,
              std::uint32_t C) const
    {
        const float *p = &FOut.Positions[std::size_t(V) * 3];
        for (int i = 0; i < 3; ++i)
            if (Bits(p[i]) != Bits(P[i]))
                return false;
        if (FKeyNormals) {
            const float *n = &FOut.Normals[std::size_t(V) * 3];
            for (int i = 0; i < 3; ++i)
                if (Bits(n[i]) != Bits(N[i]))
                    return false;
        }
        return !FKeyColours || FOut.Colors[V] == C;
    }
    TExportMesh &FOut;
    bool FNormals, FColours, FKeyNormals, FKeyColours;
    std::vector<TSlot> FSlots;
    std::size_t FMask = 0, FUsed = 0;
};

float Unit(std::uint32_t Byte)
{
    return float(Byte & 0xFF) / 255.0f;
}

constexpr std::uint32_t NoExtra = 0xFFFFFFFFu;

// The length of the printable character that starts at Text[I]: 1 for ASCII from the
// space to '~', 2..4 for a whole, shortest UTF-8 character from U+00A0 up (no
// surrogate, at most U+10FFFF); 0 for anything else (controls, stray bytes).
std::size_t PrintableLength(const std::string &Text, std::size_t I)
{
    const auto byte = [&](std::size_t K) { return static_cast<unsigned char>(Text[K]); };
    const unsigned char b = byte(I);
    if (b < 0x80)
        return b >= 0x20 && b != 0x7F ? 1 : 0;
    if (b < 0xC2 || b > 0xF4)
        return 0;
    const std::size_t n = b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    if (I + n > Text.size())
        return 0;
    std::uint32_t cp = b & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
    for (std::size_t k = 1; k < n; ++k) {
        if ((byte(I + k) >> 6) != 2)
            return 0;
        cp = cp << 6 | (byte(I + k) & 0x3F);
    }
    const std::uint32_t least = n == 2 ? 0xA0 : n == 3 ? 0x800 : 0x10000;
    return cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) ? 0 : n;
}
} // namespace

std::string ExportObjectName(const std::string &Name)
{
    if (Name.empty())
        return "Mandelbrot";
    std::string out;
    for (std::size_t i = 0; i < Name.size();) {
        const std::size_t n = PrintableLength(Name, i);
        if (out.size() + std::max<std::size_t>(n, 1) > 64)
            break;
        if (n == 0) {
            out += '_';
            ++i;
        } else {
            out.append(Name, i, n);
            i += n;
        }
    }
    return out;
}

void TPositionNormals::Met(std::uint32_t V, const std::array<float, 3> &N)
{
    const float *first = &FNormals[std::size_t(V) * 3];
    if (Bits(first[0]) == Bits(N[0]) && Bits(first[1]) == Bits(N[1]) && Bits(first[2]) == Bits(N[2]))
        return;
    if (V >= FFirstExtra.size())
        FFirstExtra.resize(std::max<std::size_t>(V + 1, FFirstExtra.size() * 2), NoExtra);
    std::uint32_t *link = &FFirstExtra[V];
    while (*link != NoExtra) {
        const TExtra &e = FExtras[*link];
        if (Bits(e.N[0]) == Bits(N[0]) && Bits(e.N[1]) == Bits(N[1]) && Bits(e.N[2]) == Bits(N[2]))
            return;
        link = &FExtras[*link].Next;
    }
    *link = std::uint32_t(FExtras.size());
    FExtras.push_back({N, NoExtra});
}

void TPositionNormals::Finish()
{
    for (std::size_t v = 0; v < FFirstExtra.size(); ++v) {
        if (FFirstExtra[v] == NoExtra)
            continue;
        float *n = &FNormals[v * 3];
        const T3DVector first{n[0], n[1], n[2]};
        T3DVector sum = first;
        for (std::uint32_t e = FFirstExtra[v]; e != NoExtra; e = FExtras[e].Next) {
            sum.X += FExtras[e].N[0];
            sum.Y += FExtras[e].N[1];
            sum.Z += FExtras[e].N[2];
        }
        const std::array<float, 3> unit = ExportUnitNormal(sum, first);
        std::memcpy(n, unit.data(), 12);
    }
    FFirstExtra.clear();
    FExtras.clear();
}

std::array<float, 3> ExportUnitNormal(const T3DVector &N, const T3DVector &Face)
{
    std::array<float, 3> unit{0, 0, 1};
    if (!ToUnit(N, unit) && !ToUnit(Face, unit))
        unit = {0, 0, 1};
    return unit;
}

bool ExportSmooth(const TGLMesh &Mesh)
{
    return Mesh.ShadeMode() == smSmooth && Mesh.FVertexNormals->Count() == Mesh.FVertices->Count();
}

bool ExportColoured(const TGLMesh &Mesh)
{
    const TGLColorArray &colours = *Mesh.FColors;
    if (colours.Count() == 0)
        return false;
    const TColor first = colours.At(0)->C[0];
    for (const TColorTriple &t : colours)
        if (t.C[0] != first || t.C[1] != first || t.C[2] != first)
            return true;
    return false;
}

TExportMaterial ExportMaterialOf(const TGLMesh &Mesh)
{
    TExportMaterial m;
    const TColor c = ExportColoured(Mesh) ? clWhite : Mesh.GetColor();
    m.Color = {Unit(c), Unit(c >> 8), Unit(c >> 16)};
    m.Alpha = Mesh.FTransparent ? float(std::clamp(Mesh.Alpha(), 0.0, 1.0)) : 1.0f;
    m.Specular = {Mesh.FSpecular.X, Mesh.FSpecular.Y, Mesh.FSpecular.Z};
    m.Shininess = Mesh.FShininess;
    return m;
}

bool ExportLeavesOut(const TGLMesh &Mesh, int T)
{
    const THuge3DVectorEx &corners = *Mesh.FVertices;
    return TwoAtOne(ToFloat(*corners.At(3 * T)), ToFloat(*corners.At(3 * T + 1)),
                    ToFloat(*corners.At(3 * T + 2)));
}

void CheckExportLimits(std::int64_t Triangles)
{
    if (3 * Triangles > MaxExportIndices || 3 * Triangles > MaxExportVertices)
        throw std::runtime_error("The mesh is too large to export: " + WithThousands(Triangles) +
                                 " triangles need more than 4,294,967,295 indices");
}

TExportMesh BuildExportMesh(const TGLMesh &Mesh, TExportNormals Normals, bool Colours,
                            const TProgressProc &OnProgress, const TCancelCheck &OnCancel)
{
    const int triangles = Mesh.TriangleCount();
    CheckExportLimits(triangles);
    TExportMesh out;
    out.Name = ExportObjectName(Mesh.Name());
    out.Material = ExportMaterialOf(Mesh);
    out.Opaque = out.Material.Alpha >= 1;
    const bool normals = Normals != TExportNormals::None;
    const bool split = Normals == TExportNormals::Split;
    const bool smooth = ExportSmooth(Mesh);
    const bool colours = Colours && ExportColoured(Mesh);
    const std::uint32_t alpha = std::uint32_t(std::lround(out.Material.Alpha * 255)) << 24;

    const THuge3DVectorEx &corners = *Mesh.FVertices;
    const TCornerNormals &vertexNormals = *Mesh.FVertexNormals;
    const TGLColorArray &cornerColours = *Mesh.FColors;
    // A surface has about half as many positions as triangles (split vertices a little
    // more where creases part the normals).
    const std::size_t expected = std::size_t(triangles) * 3 / 5 + 16;
    out.Positions.reserve(expected * 3);
    if (normals)
        out.Normals.reserve(expected * 3);
    if (colours)
        out.Colors.reserve(expected);
    out.Indices.reserve(std::size_t(triangles) * 3);
    TWelder welder(out, normals, colours, split, expected);
    TPositionNormals sums(out.Normals);
    // The corners go to the table in batches: their hashes first, with the slots asked
    // of the memory ahead, then one by one in the mesh's order (the table is far larger
    // than the caches, so waiting for each slot in turn would dominate).
    struct TCorner {
        std::array<float, 3> P, N;
        std::uint32_t C;
        std::uint64_t Hash;
    };
    constexpr int BatchCorners = 96;
    TCorner batch[BatchCorners];
    int batched = 0;
    const auto flush = [&] {
        for (int i = 0; i < batched; ++i)
            batch[i].Hash = welder.Hash(batch[i].P, batch[i].N, batch[i].C), welder.Prefetch(batch[i].Hash);
        for (int i = 0; i < batched; ++i) {
            bool added = false;
            const std::uint32_t v = welder.Add(batch[i].Hash, batch[i].P, batch[i].N, batch[i].C, added);
            out.Indices.push_back(v);
            if (!added && normals && !split)
                sums.Met(v, batch[i].N);
        }
        batched = 0;
    };
    const int step = std::max(1, triangles / 100);
    for (int t = 0; t < triangles; ++t) {
        if (t % step == 0) {
            if (OnCancel && OnCancel())
                throw EOperationCancelled();
            if (OnProgress)
                OnProgress(StepPercent(t, triangles));
        }
        if (batched + 3 > BatchCorners)
            flush();
        const std::array<float, 3> p[3] = {ToFloat(*corners.At(3 * t)), ToFloat(*corners.At(3 * t + 1)),
                                           ToFloat(*corners.At(3 * t + 2))};
        if (TwoAtOne(p[0], p[1], p[2])) {
            ++out.LeftOut;
            continue;
        }
        T3DVector face{0, 0, 0};
        if (normals)
            face = Mesh.FaceNormal(t);
        const std::array<float, 3> flat =
            normals && !smooth ? ExportUnitNormal(face, face) : std::array<float, 3>{0, 0, 0};
        for (int k = 0; k < 3; ++k) {
            const std::array<float, 3> n = !normals ? std::array<float, 3>{0, 0, 0}
                                           : smooth ? ExportUnitNormal(*vertexNormals.At(3 * t + k), face)
                                                    : flat;
            const std::uint32_t c = colours ? ((cornerColours.At(t)->C[k] & 0xFFFFFFu) | alpha) : 0;
            batch[batched++] = {p[k], n, c, 0};
        }
    }
    flush();
    sums.Finish();
    if (!out.Positions.empty()) {
        out.Min = out.Max = {out.Positions[0], out.Positions[1], out.Positions[2]};
        for (std::size_t i = 0; i < out.Positions.size(); i += 3)
            for (int a = 0; a < 3; ++a) {
                out.Min[a] = std::min(out.Min[a], out.Positions[i + a]);
                out.Max[a] = std::max(out.Max[a], out.Positions[i + a]);
            }
    }
    if (OnProgress)
        OnProgress(100);
    return out;
}
