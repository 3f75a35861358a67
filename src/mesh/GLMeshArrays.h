#pragma once
// The arrays a mesh draws from: its triangles in the order its cell grid visits them,
// as single-precision corners ready for OpenGL's vertex arrays, drawn through an index
// list. Smooth shading shares the corners that are equal in every attribute. Wire
// shading draws each triangle's three edges from corners carrying its first colour.
// Flat shading gives a triangle's last corner its face normal and first colour (OpenGL
// colours a flat triangle by that corner) and lets the other two share any corner at
// their place; when a texture is generated (possibly from the normals) every corner of
// a flat triangle is its own, carrying the face normal.
//
// The arrays go into buffer objects when first drawn; the buffer names are made then,
// never before, and the copy in memory is dropped. Without buffer objects (or when the
// driver refuses the size) the arrays stay in memory and are drawn from there; when
// even that memory cannot be had, each frame converts the visible triangles a slice
// at a time. Every way draws the same corners in the same order.
#include "GLColorArray.h"
#include "GLOctTree.h"
#include "GLRenderer.h"
#include "Vectors.h"

#include <GL/gl.h>
#include <cstddef>
#include <cstdint>
#include <vector>

// What the arrays are made from: the mesh's own arrays, read only.
struct TMeshDrawData {
    const T3DVector *Vertices = nullptr; // three per triangle
    // One per corner, or the distinct normals with each corner's entry in NormalEntries.
    const T3DVector *VertexNormals = nullptr;
    const std::int32_t *NormalEntries = nullptr;
    // One per triangle, or one for all of them when SameColors says so.
    const TColorTriple *Colors = nullptr;
    bool SameColors = false;
    const T2DVector *TexCoords = nullptr; // one per corner, or null without explicit mapping
    std::int64_t TexCoordCount = 0;
    // Texture coordinates are generated, possibly from the normals (a sphere map), so
    // every corner of a flat triangle must carry the face normal.
    bool NormalTexCoords = false;
    std::int64_t TriangleCount = 0;
    double Alpha = 1;
    // The unit normal of triangle T's corners.
    T3DVector FaceNormal(std::int64_t T) const
    {
        return TriangleNormal(Vertices[3 * T], Vertices[3 * T + 1], Vertices[3 * T + 2]);
    }
    const TColorTriple &Color(std::int64_t Triangle) const { return Colors[SameColors ? 0 : Triangle]; }
    const T3DVector &VertexNormal(std::int64_t Corner) const
    {
        return VertexNormals[NormalEntries ? NormalEntries[Corner] : Corner];
    }
};

// Where the arrays are kept: in buffer objects when the context has them (falling back
// to memory), in client memory, or nowhere (converted slice by slice at every frame).
enum TArrayStorage : std::uint8_t { asBuffers, asClientMemory, asStreamed };

class TGLMeshArrays {
  public:
    // The storage every mesh's arrays are made for from now on (asBuffers unless a
    // check or a benchmark compares the ways).
    static TArrayStorage Storage;

    TGLMeshArrays() = default;
    // Deletes the buffer names when a context is current.
    ~TGLMeshArrays();
    TGLMeshArrays(const TGLMeshArrays &) = delete;
    TGLMeshArrays &operator=(const TGLMeshArrays &) = delete;

    // Draws the triangles of Tree's visible cells, then its overflow, in Mode: the
    // arrays are made (and uploaded) first when they do not hold Data for Mode yet.
    // The caller sets the shade model; colours carry Data.Alpha.
    void Draw(const TMeshDrawData &Data, const TOctTree &Tree, TShadeMode Mode);
    // The mesh's corners, normals or colours changed: the arrays are made again at the
    // next draw (the buffer names are kept and refilled).
    void Invalidate();
    // The context that owns the buffer names is gone: forget them without deleting.
    void Forget();
    // Deletes the buffer names in the current context and the arrays in memory.
    void Release();

    // Each corner's vertex normal, Length times as long, as a line from the corner, for
    // the triangles of Tree's visible cells and its overflow, in the current colour.
    static void DrawNormalLines(const TMeshDrawData &Data, const TOctTree &Tree, double Length);

    // What the last made arrays hold (for checks and the draw benchmark).
    std::int64_t VertexCount() const { return FVertexCount; }
    std::int64_t IndexCount() const { return FIndexCount; }
    bool InBuffers() const { return FInBuffers; }
    GLuint VertexBufferName() const { return FVertexBuffer; }

    // Corner layout: position (3 floats), normal (3 floats, not in wire), colour (4
    // bytes RGBA), texture coordinate (2 floats, only for explicit mapping).
    struct TLayout {
        bool Normals = false, TexCoords = false;
        int Stride = 0, ColorOffset = 0, TexOffset = 0;
        static TLayout For(TShadeMode Mode, bool TexCoords);
    };

  private:
    bool FBuilt = false, FInBuffers = false, FStreaming = false;
    TShadeMode FMode = smFlat;
    TArrayStorage FStorage = asBuffers;
    bool FTexCoords = false, FNormalTexCoords = false;
    std::uint8_t FAlpha = 255;
    TLayout FLayout;
    std::vector<std::byte> FVertices;
    std::vector<std::uint32_t> FIndices;
    std::int64_t FVertexCount = 0, FIndexCount = 0;
    // Triangles before cell i (i = 0..512, 512 the overflow; entry 513 the total), and
    // for smooth shading the shared corners before cell i; made with the arrays (a
    // mesh that is never drawn has none).
    std::vector<std::int64_t> FCellTriangles, FCellVertices;
    GLuint FVertexBuffer = 0, FIndexBuffer = 0;

    bool Matches(const TMeshDrawData &Data, TShadeMode Mode) const;
    void Build(const TMeshDrawData &Data, const TOctTree &Tree, TShadeMode Mode);
    // ProvokingOnly (flat shading): only a triangle's last corner, whose lit colour
    // OpenGL gives the whole flat triangle, needs its normal and colour; the other two
    // share any corner at the same place.
    void BuildShared(const TMeshDrawData &Data, const TOctTree &Tree, bool ProvokingOnly);
    void BuildSeparate(const TMeshDrawData &Data, const TOctTree &Tree);
    bool Upload();
    void EmptyBuffers();
    void DrawStored(const TOctTree &Tree);
    void DrawStreamed(const TMeshDrawData &Data, const TOctTree &Tree);
    void SetPointers(std::uintptr_t Base) const;
    void FreeMemory();
};
