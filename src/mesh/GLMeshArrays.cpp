#include "GLMeshArrays.h"

#include "OpenGL15.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace {
// Triangles per draw call at most, so that every count fits a GLsizei.
constexpr std::int64_t DrawSlice = std::int64_t(1) << 26;
// Triangles converted per slice when the arrays cannot be kept.
constexpr std::int64_t StreamSlice = 4096;

std::uint8_t AlphaByte(double Alpha)
{
    if (!(Alpha > 0))
        return 0;
    if (Alpha >= 1)
        return 255;
    return std::uint8_t(std::lround(Alpha * 255));
}

inline void PutFloats(std::byte *Dst, double X, double Y, double Z)
{
    const float f[3] = {float(X), float(Y), float(Z)};
    std::memcpy(Dst, f, sizeof f);
}

// Writes corner K of triangle T: smooth corners carry their vertex normal and own
// colour, the others the face normal and the triangle's first colour.
inline void PutCorner(std::byte *Dst, const TMeshDrawData &D, const TGLMeshArrays::TLayout &L, std::int64_t T,
                      int K, bool Smooth, std::uint8_t Alpha)
{
    const std::int64_t i = 3 * T + K;
    const T3DVector &p = D.Vertices[i];
    PutFloats(Dst, p.X, p.Y, p.Z);
    if (L.Normals) {
        const T3DVector n = Smooth ? D.VertexNormal(i) : D.FaceNormal(T);
        PutFloats(Dst + 12, n.X, n.Y, n.Z);
    }
    const TColor c = ColorToRGB(D.Color(T).C[Smooth ? K : 0]);
    const std::byte rgba[4] = {std::byte(c & 0xFF), std::byte(c >> 8 & 0xFF), std::byte(c >> 16 & 0xFF),
                               std::byte(Alpha)};
    std::memcpy(Dst + L.ColorOffset, rgba, 4);
    if (L.TexCoords) {
        float uv[2] = {0, 0};
        if (i < D.TexCoordCount) {
            uv[0] = float(D.TexCoords[i].X);
            uv[1] = float(D.TexCoords[i].Y);
        }
        std::memcpy(Dst + L.TexOffset, uv, sizeof uv);
    }
}

inline std::uint64_t HashBytes(const std::byte *P, int N)
{
    std::uint64_t h = 0x9E3779B97F4A7C15ull;
    for (int k = 0; k < N; k += 4) {
        std::uint32_t w;
        std::memcpy(&w, P + k, 4);
        h = (h ^ w) * 0xFF51AFD7ED558CCDull;
    }
    return h ^ (h >> 29);
}

// Client array state and buffer bindings as they were, whatever the drawing does.
struct TClientGuard {
    TClientGuard() { GL::glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT); }
    ~TClientGuard()
    {
        GL::glBindBuffer(GL_ARRAY_BUFFER, 0);
        GL::glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        GL::glPopClientAttrib();
    }
    TClientGuard(const TClientGuard &) = delete;
    TClientGuard &operator=(const TClientGuard &) = delete;
};

// A place in client memory, or an offset into the bound buffer when Base is 0.
inline const void *Address(std::uintptr_t Base, std::size_t Offset)
{
    return reinterpret_cast<const void *>(Base + Offset);
}

bool HasBufferObjects()
{
    return GL::ResolveProc("glGenBuffers") && GL::ResolveProc("glBindBuffer") &&
           GL::ResolveProc("glBufferData") && GL::ResolveProc("glDeleteBuffers");
}

// Clears errors left by earlier calls so that the next check sees only ours; bounded,
// since a lost context may report an error on every call.
void DrainErrors()
{
    for (int k = 0; k < 16 && GL::glGetError() != GL_NO_ERROR; ++k) {
    }
}
} // namespace

TArrayStorage TGLMeshArrays::Storage = asBuffers;

TGLMeshArrays::TLayout TGLMeshArrays::TLayout::For(TShadeMode Mode, bool TexCoords)
{
    TLayout l;
    l.Normals = Mode != smWire;
    l.TexCoords = TexCoords && Mode != smWire;
    int at = 12;
    if (l.Normals)
        at += 12;
    l.ColorOffset = at;
    at += 4;
    if (l.TexCoords) {
        l.TexOffset = at;
        at += 8;
    }
    l.Stride = at;
    return l;
}

TGLMeshArrays::~TGLMeshArrays()
{
    Release();
}

void TGLMeshArrays::FreeMemory()
{
    std::vector<std::byte>().swap(FVertices);
    std::vector<std::uint32_t>().swap(FIndices);
}

void TGLMeshArrays::Invalidate()
{
    FBuilt = false;
    FreeMemory();
}

void TGLMeshArrays::Forget()
{
    FVertexBuffer = FIndexBuffer = 0;
    FInBuffers = false;
    Invalidate();
}

void TGLMeshArrays::Release()
{
    if (GL::HasCurrentContext()) {
        const GLuint names[2] = {FVertexBuffer, FIndexBuffer};
        for (GLuint n : names)
            if (n)
                GL::glDeleteBuffers(1, &n);
    }
    Forget();
}

bool TGLMeshArrays::Matches(const TMeshDrawData &Data, TShadeMode Mode) const
{
    return FBuilt && FStorage == Storage && FMode == Mode && FTexCoords == (Data.TexCoords != nullptr) &&
           FNormalTexCoords == Data.NormalTexCoords && FAlpha == AlphaByte(Data.Alpha);
}

void TGLMeshArrays::Build(const TMeshDrawData &Data, const TOctTree &Tree, TShadeMode Mode)
{
    FreeMemory();
    FStorage = Storage;
    FMode = Mode;
    FTexCoords = Data.TexCoords != nullptr;
    FNormalTexCoords = Data.NormalTexCoords;
    FAlpha = AlphaByte(Data.Alpha);
    FLayout = TLayout::For(Mode, FTexCoords);
    FInBuffers = false;
    FStreaming = false;
    FVertexCount = FIndexCount = 0;
    FCellTriangles.assign(514, 0);
    FCellVertices.assign(514, 0);
    if (Storage == asStreamed) {
        FStreaming = true;
        FBuilt = true;
        return;
    }
    try {
        if (Mode == smFlat && Data.NormalTexCoords)
            BuildSeparate(Data, Tree);
        else
            BuildShared(Data, Tree, Mode == smFlat);
    } catch (const std::bad_alloc &) {
        // Not enough memory to keep the arrays: convert the visible triangles at each
        // frame instead.
        FreeMemory();
        FStreaming = true;
    }
    FBuilt = true;
    if (!FStreaming && Storage == asBuffers)
        FInBuffers = Upload();
    if (!FInBuffers)
        EmptyBuffers();
}

void TGLMeshArrays::EmptyBuffers()
{
    if (!GL::HasCurrentContext())
        return;
    // The names stay for a later upload; their storage goes.
    if (FVertexBuffer) {
        GL::glBindBuffer(GL_ARRAY_BUFFER, FVertexBuffer);
        GL::glBufferData(GL_ARRAY_BUFFER, 0, nullptr, GL_STATIC_DRAW);
        GL::glBindBuffer(GL_ARRAY_BUFFER, 0);
    }
    if (FIndexBuffer) {
        GL::glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, FIndexBuffer);
        GL::glBufferData(GL_ELEMENT_ARRAY_BUFFER, 0, nullptr, GL_STATIC_DRAW);
        GL::glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }
}

namespace {
// Open addressing over the corners of one cell: a slot holds a corner's number within
// the cell, or -1.
struct TCornerTable {
    std::vector<std::int32_t> Slots;
    std::size_t Mask = 0;
    void Reset(std::int64_t Corners)
    {
        std::size_t size = 16;
        while (size < std::size_t(2 * Corners))
            size *= 2;
        if (Slots.size() < size)
            Slots.resize(size);
        std::fill(Slots.begin(), Slots.begin() + std::ptrdiff_t(size), -1);
        Mask = size - 1;
    }
    // The slot holding a corner for which Same is true, else the empty slot where the
    // probe for Hash ends.
    template <class SameProc> std::size_t Probe(std::uint64_t Hash, SameProc &&Same) const
    {
        std::size_t h = std::size_t(Hash) & Mask;
        while (Slots[h] >= 0 && !Same(Slots[h]))
            h = (h + 1) & Mask;
        return h;
    }
};

// Proc(t) for every visible triangle t in the culling grid's cell order, skipping
// numbers past the mesh's triangles.
template <class TriangleProc>
void ForEachVisibleTriangle(const TOctTree &Tree, std::int64_t TriangleCount, TriangleProc &&Proc)
{
    for (const TCellRun &run : Tree.VisibleRuns())
        for (int c = run.First; c < run.End; ++c) {
            const THugeInteger &items = Tree.ItemsOf(c);
            for (int j = 0; j < items.Count(); ++j) {
                const std::int64_t t = items.GetItem(j);
                if (t >= 0 && t < TriangleCount)
                    Proc(t);
            }
        }
}
} // namespace

void TGLMeshArrays::BuildShared(const TMeshDrawData &Data, const TOctTree &Tree, bool ProvokingOnly)
{
    const std::size_t stride = std::size_t(FLayout.Stride);
    const bool smooth = FMode == smSmooth, wire = FMode == smWire;
    std::int64_t filed = 0;
    for (int c = 0; c < 513; ++c)
        filed += Tree.ItemsOf(c).Count();
    FIndices.reserve(std::size_t((wire ? 6 : 3) * filed));
    // A closed surface has about half as many distinct corners as triangles; flat
    // shading needs a corner of its own for most triangles.
    FVertices.reserve(std::size_t((ProvokingOnly ? filed : filed / 2) + 16) * stride);
    TCornerTable whole, place;
    std::byte corner[64], key[20], other[20];
    // Where a corner lies: its position and, when there are any, its texture coordinate.
    const std::size_t keyLength = FLayout.TexCoords ? 20 : 12;
    const auto placeOf = [&](const std::byte *V, std::byte *Key) {
        std::memcpy(Key, V, 12);
        if (FLayout.TexCoords)
            std::memcpy(Key + 12, V + FLayout.TexOffset, 8);
    };
    std::int64_t triangles = 0, vertices = 0;
    for (int c = 0; c < 513; ++c) {
        FCellTriangles[std::size_t(c)] = triangles;
        FCellVertices[std::size_t(c)] = vertices;
        const THugeInteger &items = Tree.ItemsOf(c);
        const std::int64_t n = items.Count();
        if (n == 0)
            continue;
        if (3 * n > std::numeric_limits<std::int32_t>::max())
            throw std::bad_alloc(); // corner numbers within a cell are 32-bit
        // Corners are shared within a cell only, so the cell's corners stay together.
        whole.Reset(3 * n);
        if (ProvokingOnly)
            place.Reset(3 * n);
        const std::int64_t cellFirst = vertices;
        const auto at = [&](std::int32_t Local) {
            return FVertices.data() + std::size_t(cellFirst + Local) * stride;
        };
        const auto sameWhole = [&](std::int32_t Local) {
            return std::memcmp(at(Local), corner, stride) == 0;
        };
        const auto samePlace = [&](std::int32_t Local) {
            placeOf(at(Local), other);
            return std::memcmp(other, key, keyLength) == 0;
        };
        // The corner equal to `corner` in every byte, added when there is none yet.
        const auto byWhole = [&]() -> std::int64_t {
            const std::size_t h = whole.Probe(HashBytes(corner, int(stride)), sameWhole);
            if (whole.Slots[h] >= 0)
                return cellFirst + whole.Slots[h];
            if (vertices >= std::int64_t(std::numeric_limits<std::uint32_t>::max()))
                throw std::bad_alloc();
            FVertices.insert(FVertices.end(), corner, corner + stride);
            whole.Slots[h] = std::int32_t(vertices - cellFirst);
            if (ProvokingOnly) {
                placeOf(corner, key);
                const std::size_t p = place.Probe(HashBytes(key, int(keyLength)), samePlace);
                if (place.Slots[p] < 0)
                    place.Slots[p] = std::int32_t(vertices - cellFirst);
            }
            return vertices++;
        };
        // Any corner at the place of `corner`, whatever its normal and colour.
        const auto byPlace = [&]() -> std::int64_t {
            placeOf(corner, key);
            const std::size_t p = place.Probe(HashBytes(key, int(keyLength)), samePlace);
            return place.Slots[p] >= 0 ? cellFirst + place.Slots[p] : byWhole();
        };
        for (std::int64_t j = 0; j < n; ++j) {
            const std::int64_t t = items.GetItem(int(j));
            if (t < 0 || t >= Data.TriangleCount)
                continue;
            std::uint32_t v[3];
            for (int k = 0; k < 3; ++k) {
                PutCorner(corner, Data, FLayout, t, k, smooth, FAlpha);
                // In flat shading only the last corner's normal and colour count.
                v[k] = std::uint32_t(ProvokingOnly && k < 2 ? byPlace() : byWhole());
            }
            if (wire) {
                // The triangle's outline: edges 0-1, 1-2 and 2-0.
                const std::uint32_t e[6] = {v[0], v[1], v[1], v[2], v[2], v[0]};
                FIndices.insert(FIndices.end(), e, e + 6);
            } else
                FIndices.insert(FIndices.end(), v, v + 3);
            ++triangles;
        }
    }
    FCellTriangles[513] = triangles;
    FCellVertices[513] = vertices;
    FVertexCount = vertices;
    FIndexCount = std::int64_t(FIndices.size());
}

void TGLMeshArrays::BuildSeparate(const TMeshDrawData &Data, const TOctTree &Tree)
{
    const std::size_t stride = std::size_t(FLayout.Stride);
    std::int64_t filed = 0;
    for (int c = 0; c < 513; ++c)
        filed += Tree.ItemsOf(c).Count();
    FVertices.resize(std::size_t(3 * filed) * stride);
    std::int64_t triangles = 0;
    for (int c = 0; c < 513; ++c) {
        FCellTriangles[std::size_t(c)] = triangles;
        const THugeInteger &items = Tree.ItemsOf(c);
        for (int j = 0; j < items.Count(); ++j) {
            const std::int64_t t = items.GetItem(j);
            if (t < 0 || t >= Data.TriangleCount)
                continue;
            std::byte *dst = FVertices.data() + std::size_t(3 * triangles) * stride;
            for (int k = 0; k < 3; ++k)
                PutCorner(dst + std::size_t(k) * stride, Data, FLayout, t, k, false, FAlpha);
            ++triangles;
        }
    }
    FCellTriangles[513] = triangles;
    FVertices.resize(std::size_t(3 * triangles) * stride);
    FVertexCount = 3 * triangles;
    FIndexCount = 0;
}

bool TGLMeshArrays::Upload()
{
    if (FVertices.empty() || !HasBufferObjects())
        return false;
    DrainErrors();
    if (!FVertexBuffer)
        GL::glGenBuffers(1, &FVertexBuffer);
    if (!FIndices.empty() && !FIndexBuffer)
        GL::glGenBuffers(1, &FIndexBuffer);
    if (!FVertexBuffer || (!FIndices.empty() && !FIndexBuffer))
        return false;
    GL::glBindBuffer(GL_ARRAY_BUFFER, FVertexBuffer);
    GL::glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(FVertices.size()), FVertices.data(), GL_STATIC_DRAW);
    GL::glBindBuffer(GL_ARRAY_BUFFER, 0);
    if (!FIndices.empty()) {
        GL::glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, FIndexBuffer);
        GL::glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(FIndices.size() * sizeof(std::uint32_t)),
                         FIndices.data(), GL_STATIC_DRAW);
        GL::glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }
    if (GL::glGetError() != GL_NO_ERROR) {
        // The driver refused the size: the storage goes back (Build empties the
        // buffers) and the arrays are drawn from memory.
        DrainErrors();
        return false;
    }
    FreeMemory();
    return true;
}

void TGLMeshArrays::SetPointers(std::uintptr_t Base) const
{
    GL::glVertexPointer(3, GL_FLOAT, FLayout.Stride, Address(Base, 0));
    if (FLayout.Normals)
        GL::glNormalPointer(GL_FLOAT, FLayout.Stride, Address(Base, 12));
    GL::glColorPointer(4, GL_UNSIGNED_BYTE, FLayout.Stride, Address(Base, std::size_t(FLayout.ColorOffset)));
    if (FLayout.TexCoords)
        GL::glTexCoordPointer(2, GL_FLOAT, FLayout.Stride, Address(Base, std::size_t(FLayout.TexOffset)));
}

void TGLMeshArrays::Draw(const TMeshDrawData &Data, const TOctTree &Tree, TShadeMode Mode)
{
    if (!GL::HasCurrentContext() || (Mode != smWire && Mode != smFlat && Mode != smSmooth))
        return;
    if (!Matches(Data, Mode))
        Build(Data, Tree, Mode);
    TClientGuard guard;
    GL::glEnableClientState(GL_VERTEX_ARRAY);
    GL::glEnableClientState(GL_COLOR_ARRAY);
    if (FLayout.Normals)
        GL::glEnableClientState(GL_NORMAL_ARRAY);
    if (FLayout.TexCoords)
        GL::glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    if (FStreaming)
        DrawStreamed(Data, Tree);
    else
        DrawStored(Tree);
}

void TGLMeshArrays::DrawStored(const TOctTree &Tree)
{
    if (FCellTriangles[513] == 0)
        return;
    const bool indexed = FIndexCount > 0, lines = FMode == smWire;
    // In a buffer the pointers are offsets from its start.
    const std::uintptr_t base = FInBuffers ? 0 : reinterpret_cast<std::uintptr_t>(FVertices.data());
    const std::uintptr_t indices = FInBuffers ? 0 : reinterpret_cast<std::uintptr_t>(FIndices.data());
    if (FInBuffers) {
        GL::glBindBuffer(GL_ARRAY_BUFFER, FVertexBuffer);
        if (indexed)
            GL::glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, FIndexBuffer);
    }
    const std::size_t stride = std::size_t(FLayout.Stride);
    const std::int64_t perTriangle = lines ? 6 : 3;
    if (indexed)
        SetPointers(base);
    for (const TCellRun &run : Tree.VisibleRuns()) {
        const std::int64_t first = FCellTriangles[std::size_t(run.First)],
                           end = FCellTriangles[std::size_t(run.End)];
        for (std::int64_t t = first; t < end; t += DrawSlice) {
            const std::int64_t n = std::min(DrawSlice, end - t);
            if (!indexed) {
                // Pointers move with the slice, so the first corner is always 0.
                SetPointers(base + std::size_t(3 * t) * stride);
                GL::glDrawArrays(GL_TRIANGLES, 0, GLsizei(3 * n));
                continue;
            }
            GL::glDrawRangeElements(
                lines ? GL_LINES : GL_TRIANGLES, GLuint(FCellVertices[std::size_t(run.First)]),
                GLuint(FCellVertices[std::size_t(run.End)] - 1), GLsizei(perTriangle * n), GL_UNSIGNED_INT,
                Address(indices, std::size_t(perTriangle * t) * sizeof(std::uint32_t)));
        }
    }
}

void TGLMeshArrays::DrawStreamed(const TMeshDrawData &Data, const TOctTree &Tree)
{
    const std::size_t stride = std::size_t(FLayout.Stride);
    const bool smooth = FMode == smSmooth, wire = FMode == smWire;
    // Wire draws each outline as three separate lines: six corners a triangle.
    const int perTriangle = wire ? 6 : 3;
    std::vector<std::byte> slice(std::size_t(StreamSlice * perTriangle) * stride);
    SetPointers(reinterpret_cast<std::uintptr_t>(slice.data()));
    std::int64_t used = 0;
    const auto flush = [&] {
        if (used > 0)
            GL::glDrawArrays(wire ? GL_LINES : GL_TRIANGLES, 0, GLsizei(used * perTriangle));
        used = 0;
    };
    static const int outline[6] = {0, 1, 1, 2, 2, 0};
    ForEachVisibleTriangle(Tree, Data.TriangleCount, [&](std::int64_t t) {
        std::byte *dst = slice.data() + std::size_t(used * perTriangle) * stride;
        for (int k = 0; k < perTriangle; ++k)
            PutCorner(dst + std::size_t(k) * stride, Data, FLayout, t, wire ? outline[k] : k, smooth, FAlpha);
        if (++used == StreamSlice)
            flush();
    });
    flush();
}

void TGLMeshArrays::DrawNormalLines(const TMeshDrawData &Data, const TOctTree &Tree, double Length)
{
    if (!GL::HasCurrentContext())
        return;
    TClientGuard guard;
    GL::glEnableClientState(GL_VERTEX_ARRAY);
    // Two ends of three lines a triangle, three floats each.
    std::vector<float> slice(std::size_t(StreamSlice) * 18);
    GL::glVertexPointer(3, GL_FLOAT, 0, slice.data());
    std::int64_t used = 0;
    const auto flush = [&] {
        if (used > 0)
            GL::glDrawArrays(GL_LINES, 0, GLsizei(used * 6));
        used = 0;
    };
    ForEachVisibleTriangle(Tree, Data.TriangleCount, [&](std::int64_t t) {
        float *dst = slice.data() + used * 18;
        for (int k = 0; k < 3; ++k) {
            const T3DVector p = Data.Vertices[3 * t + k];
            const T3DVector q = VectorAdd(p, VectorScale(Data.VertexNormal(3 * t + k), Length));
            const float ends[6] = {float(p.X), float(p.Y), float(p.Z), float(q.X), float(q.Y), float(q.Z)};
            std::copy(ends, ends + 6, dst + 6 * k);
        }
        if (++used == StreamSlice)
            flush();
    });
    flush();
}
