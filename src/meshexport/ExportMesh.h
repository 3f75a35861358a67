#pragma once
// A mesh as other programs read it: welded vertices in single precision and triangles
// as three uint32 indices each. Corners at the same position are one vertex (or, for a
// format whose vertices carry their own normal, corners with the same position, normal
// and colour); a triangle with two corners at one position has no area and is left out
// (and counted), so that every importer sees the same triangles and a closed surface
// is closed by its indices.
#include "GLMesh.h"
#include "Progress.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// What the vertices carry besides their position.
// How the corners become vertices and what normals they carry: a position's normal is
// made from its corners' normals (the vertex normals of a smooth mesh, the face normals
// of a flat one) as ExportPositionNormal says.
enum class TExportNormals : std::uint8_t {
    None,   // one vertex per position, no normals
    Corner, // one vertex per position with the unit sum of its distinct corner normals
    Split,  // one vertex per distinct (position, corner normal, colour): creases keep their edges
};

struct TExportMaterial {
    // Linear 0..1 components as the mesh's colour gives them (sRGB bytes / 255).
    std::array<float, 3> Color{1, 1, 1};
    float Alpha = 1; // below 1 only for a transparent mesh
    std::array<float, 3> Specular{0.5f, 0.5f, 0.5f};
    float Shininess = 10;
};

struct TExportMesh {
    std::string Name;                                // the object's name, as ExportObjectName gives it
    std::vector<float> Positions;                    // x y z per vertex
    std::vector<float> Normals;                      // nx ny nz per vertex; empty without normals
    std::vector<std::uint32_t> Colors;               // 0xAABBGGRR per vertex; empty when uncoloured
    std::vector<std::uint32_t> Indices;              // three per triangle
    std::int64_t LeftOut = 0;                        // triangles with two corners at one position
    std::array<float, 3> Min{0, 0, 0}, Max{0, 0, 0}; // of the positions (0 when empty)
    TExportMaterial Material;
    bool Opaque = true;

    std::int64_t VertexCount() const { return std::int64_t(Positions.size() / 3); }
    std::int64_t TriangleCount() const { return std::int64_t(Indices.size() / 3); }
};

// The mesh is smooth (vertex normals drawn) and holds a vertex normal per corner.
bool ExportSmooth(const TGLMesh &Mesh);
// The corners do not all have one colour.
bool ExportColoured(const TGLMesh &Mesh);
// The surface's material: opacity, specular and shininess of the mesh, and its colour
// when all its corners have one; a mesh painted in several colours (depth bands) has a
// white material, whatever colour its first triangle happens to have, so the material
// of a file does not change with the grid, the bands or the triangles' order.
TExportMaterial ExportMaterialOf(const TGLMesh &Mesh);
// True when two corners of triangle T (as single-precision positions, the way every
// format stores them) are at one position.
bool ExportLeavesOut(const TGLMesh &Mesh, int T);

// A vertex normal as every format writes it: N made unit length (in double, then
// rounded to single precision); a zero or non-finite N takes the unit Face normal of
// its triangle instead, and (0, 0, 1) when that has no direction either.
std::array<float, 3> ExportUnitNormal(const T3DVector &N, const T3DVector &Face);

// The name an object of Name is given in a file: Name with control characters (and any
// byte that is no part of a whole UTF-8 character) as '_', cut to 64 bytes at a
// character's end;
// "Mandelbrot" (the fractal mesh's own name) when Name is empty.
std::string ExportObjectName(const std::string &Name);

// The normal of a vertex that stands for several corners: Normals holds the distinct
// corner normals (unit, as ExportUnitNormal makes them) in the order the corners come
// in the mesh; their sum in double, made unit length. Where they cancel out (two
// sheets touching back to back) the first is kept.
class TPositionNormals {
  public:
    // Normals: x y z per vertex, each vertex's first corner normal already in place.
    explicit TPositionNormals(std::vector<float> &Normals) : FNormals(Normals) {}
    // Vertex V meets a further corner with unit normal N.
    void Met(std::uint32_t V, const std::array<float, 3> &N);
    // Puts the sum into every vertex that met more than one distinct normal, and
    // starts again.
    void Finish();

  private:
    struct TExtra {
        std::array<float, 3> N;
        std::uint32_t Next;
    };
    std::vector<float> &FNormals;
    std::vector<std::uint32_t> FFirstExtra; // per vertex, into FExtras (None: no other normal)
    std::vector<TExtra> FExtras;
};

// The largest counts the uint32 indices of every format can hold.
constexpr std::int64_t MaxExportVertices = 0xFFFFFFFFLL;
constexpr std::int64_t MaxExportIndices = 0xFFFFFFFFLL;
// Throws std::runtime_error when a mesh with Triangles triangles (at most three
// vertices each) could need more vertices or indices than uint32 can count.
void CheckExportLimits(std::int64_t Triangles);

// Welds Mesh (linear: a hash of the exact single-precision position). Colours are kept
// when Colours is true and the mesh is coloured (Alpha goes into them when the mesh is
// not opaque); a vertex of several corners takes the colour of the first of them in
// the mesh's order. Vertices are numbered in the order their first corners come. OnProgress runs 0..100 over
// the triangles; OnCancel is asked at every hundredth and throws EOperationCancelled when it says so.
TExportMesh BuildExportMesh(const TGLMesh &Mesh, TExportNormals Normals, bool Colours,
                            const TProgressProc &OnProgress = {}, const TCancelCheck &OnCancel = {});
