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
        const T3DVector &n = Smooth ? D.VertexNormals[i] : D.FaceNormals[T];
        PutFloats(Dst + 12, n.X, n.Y, n.Z);
    }
    const TColor c = ColorToRGB(D.Colors[T].C[Smooth ? K : 0]);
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
           FAlpha == AlphaByte(Data.Alpha);
}

void TGLMeshArrays::Build(const TMeshDrawData &Data, const TOctTree &Tree, TShadeMode Mode)
{
    FreeMemory();
    FStorage = Storage;
    FMode = Mode;
    FTexCoords = Data.TexCoords != nullptr;
    FAlpha = AlphaByte(Data.Alpha);
    FLayout = TLayout::For(Mode, FTexCoords);
    FInBuffers = false;
    FStreaming = false;
    FVertexCount = FIndexCount = 0;
    FCellTriangles.fill(0);
    FCellVertices.fill(0);
    if (Storage == asStreamed) {
        FStreaming = true;
        FBuilt = true;
        return;
    }
    try {
        if (Mode == smSmooth)
            BuildShared(Data, Tree);
        else
            BuildSeparate(Data, Tree);
    } catch (const std::bad_alloc &) {
        // Not enough memory to keep the arrays: convert the visible triangles at each
        // frame instead.
        FreeMemory();
        FStreaming = true;
    }
    FBuilt = true;
    if (!FStreaming && Storage == asBuffers)
        FInBuffers = Upload();
}

void TGLMeshArrays::BuildShared(const TMeshDrawData &Data, const TOctTree &Tree)
{
    const int stride = FLayout.Stride;
    std::int64_t filed = 0;
    for (int c = 0; c < 513; ++c)
        filed += Tree.ItemsOf(c).Count();
    FIndices.reserve(std::size_t(3 * filed));
    // A closed surface has about half as many distinct corners as triangles.
    FVertices.reserve(std::size_t(filed / 2 + 16) * std::size_t(stride));
    std::vector<std::int32_t> table;
    std::byte corner[64];
    std::int64_t triangles = 0, vertices = 0;
    for (int c = 0; c < 513; ++c) {
        FCellTriangles[std::size_t(c)] = triangles;
        FCellVertices[std::size_t(c)] = vertices;
        const THugeInteger &items = Tree.ItemsOf(c);
        const std::int64_t n = items.Count();
        if (n == 0)
            continue;
        // Corners are shared within a cell only, so the cell's corners stay together.
        std::size_t size = 16;
        while (size < std::size_t(6 * n))
            size *= 2;
        if (table.size() < size)
            table.resize(size);
        std::fill(table.begin(), table.begin() + std::ptrdiff_t(size), -1);
        const std::size_t mask = size - 1;
        const std::int64_t cellFirst = vertices;
        for (std::int64_t j = 0; j < n; ++j) {
            const std::int64_t t = items.GetItem(int(j));
            if (t < 0 || t >= Data.TriangleCount)
                continue;
            for (int k = 0; k < 3; ++k) {
                PutCorner(corner, Data, FLayout, t, k, true, FAlpha);
                std::size_t h = std::size_t(HashBytes(corner, stride)) & mask;
                std::int64_t found = -1;
                for (; table[h] >= 0; h = (h + 1) & mask) {
                    const std::byte *v =
                        FVertices.data() + std::size_t(cellFirst + table[h]) * std::size_t(stride);
                    if (std::memcmp(v, corner, std::size_t(stride)) == 0) {
                        found = cellFirst + table[h];
                        break;
                    }
                }
                if (found < 0) {
                    if (vertices >= std::int64_t(std::numeric_limits<std::uint32_t>::max()))
                        throw std::bad_alloc();
                    FVertices.insert(FVertices.end(), corner, corner + stride);
                    table[h] = std::int32_t(vertices - cellFirst);
                    found = vertices++;
                }
                FIndices.push_back(std::uint32_t(found));
            }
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
    const int stride = FLayout.Stride;
    std::int64_t filed = 0;
    for (int c = 0; c < 513; ++c)
        filed += Tree.ItemsOf(c).Count();
    if (3 * filed > std::int64_t(std::numeric_limits<std::uint32_t>::max()))
        throw std::bad_alloc();
    FVertices.resize(std::size_t(3 * filed) * std::size_t(stride));
    const bool wire = FMode == smWire;
    if (wire)
        FIndices.resize(std::size_t(6 * filed));
    std::int64_t triangles = 0;
    for (int c = 0; c < 513; ++c) {
        FCellTriangles[std::size_t(c)] = triangles;
        const THugeInteger &items = Tree.ItemsOf(c);
        for (int j = 0; j < items.Count(); ++j) {
            const std::int64_t t = items.GetItem(j);
            if (t < 0 || t >= Data.TriangleCount)
                continue;
            std::byte *dst = FVertices.data() + std::size_t(3 * triangles) * std::size_t(stride);
            for (int k = 0; k < 3; ++k)
                PutCorner(dst + k * stride, Data, FLayout, t, k, false, FAlpha);
            if (wire) {
                // The triangle's outline: edges 0-1, 1-2 and 2-0.
                const auto b = std::uint32_t(3 * triangles);
                const std::uint32_t e[6] = {b, b + 1, b + 1, b + 2, b + 2, b};
                std::copy(e, e + 6, FIndices.begin() + std::ptrdiff_t(6 * triangles));
            }
            ++triangles;
        }
    }
    FCellTriangles[513] = triangles;
    FVertices.resize(std::size_t(3 * triangles) * std::size_t(stride));
    if (wire)
        FIndices.resize(std::size_t(6 * triangles));
    FVertexCount = 3 * triangles;
    FIndexCount = std::int64_t(FIndices.size());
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
        // The driver refused the size: give the storage back and draw from memory.
        GL::glBindBuffer(GL_ARRAY_BUFFER, FVertexBuffer);
        GL::glBufferData(GL_ARRAY_BUFFER, 0, nullptr, GL_STATIC_DRAW);
        GL::glBindBuffer(GL_ARRAY_BUFFER, 0);
        if (FIndexBuffer) {
            GL::glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, FIndexBuffer);
            GL::glBufferData(GL_ELEMENT_ARRAY_BUFFER, 0, nullptr, GL_STATIC_DRAW);
            GL::glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        }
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
    // In a buffer the pointers are offsets from its start.
    const std::uintptr_t base = FInBuffers ? 0 : reinterpret_cast<std::uintptr_t>(FVertices.data());
    const std::uintptr_t indices = FInBuffers ? 0 : reinterpret_cast<std::uintptr_t>(FIndices.data());
    if (FInBuffers) {
        GL::glBindBuffer(GL_ARRAY_BUFFER, FVertexBuffer);
        if (FIndexBuffer && FMode != smFlat)
            GL::glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, FIndexBuffer);
    }
    const std::size_t stride = std::size_t(FLayout.Stride);
    if (FMode != smFlat)
        SetPointers(base);
    for (const TCellRun &run : Tree.VisibleRuns()) {
        const std::int64_t first = FCellTriangles[std::size_t(run.First)],
                           end = FCellTriangles[std::size_t(run.End)];
        for (std::int64_t t = first; t < end; t += DrawSlice) {
            const std::int64_t n = std::min(DrawSlice, end - t);
            switch (FMode) {
            case smFlat:
                // Pointers move with the slice, so the first corner is always 0.
                SetPointers(base + std::size_t(3 * t) * stride);
                GL::glDrawArrays(GL_TRIANGLES, 0, GLsizei(3 * n));
                break;
            case smSmooth:
                GL::glDrawRangeElements(GL_TRIANGLES, GLuint(FCellVertices[std::size_t(run.First)]),
                                        GLuint(FCellVertices[std::size_t(run.End)] - 1), GLsizei(3 * n),
                                        GL_UNSIGNED_INT,
                                        Address(indices, std::size_t(3 * t) * sizeof(std::uint32_t)));
                break;
            case smWire:
                GL::glDrawElements(GL_LINES, GLsizei(6 * n), GL_UNSIGNED_INT,
                                   Address(indices, std::size_t(6 * t) * sizeof(std::uint32_t)));
                break;
            }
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
    for (const TCellRun &run : Tree.VisibleRuns())
        for (int c = run.First; c < run.End; ++c) {
            const THugeInteger &items = Tree.ItemsOf(c);
            for (int j = 0; j < items.Count(); ++j) {
                const std::int64_t t = items.GetItem(j);
                if (t < 0 || t >= Data.TriangleCount)
                    continue;
                std::byte *dst = slice.data() + std::size_t(used * perTriangle) * stride;
                for (int k = 0; k < perTriangle; ++k)
                    PutCorner(dst + std::size_t(k) * stride, Data, FLayout, t, wire ? outline[k] : k, smooth,
                              FAlpha);
                if (++used == StreamSlice)
                    flush();
            }
        }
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
    for (const TCellRun &run : Tree.VisibleRuns())
        for (int c = run.First; c < run.End; ++c) {
            const THugeInteger &items = Tree.ItemsOf(c);
            for (int j = 0; j < items.Count(); ++j) {
                const std::int64_t t = items.GetItem(j);
                if (t < 0 || t >= Data.TriangleCount)
                    continue;
                float *dst = slice.data() + used * 18;
                for (int k = 0; k < 3; ++k) {
                    const T3DVector p = Data.Vertices[3 * t + k];
                    const T3DVector q = VectorAdd(p, VectorScale(Data.VertexNormals[3 * t + k], Length));
                    const float ends[6] = {float(p.X), float(p.Y), float(p.Z),
                                           float(q.X), float(q.Y), float(q.Z)};
                    std::copy(ends, ends + 6, dst + 6 * k);
                }
                if (++used == StreamSlice)
                    flush();
            }
        }
    flush();
}
