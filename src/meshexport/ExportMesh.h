#pragma once
// A mesh as other programs read it: welded vertices in single precision and triangles
// as three uint32 indices each. Corners at the same position with the same normal and
// colour are one vertex; a triangle with two corners at one position has no area and
// is left out (and counted), so that every importer sees the same triangles.
#include "GLMesh.h"
#include "Progress.h"

#include <array>
#include <cstdint>
#include <vector>

// What the vertices carry besides their position.
enum class TExportNormals : std::uint8_t {
    None,   // positions only
    Corner, // the vertex normals of a smooth mesh, the face normals of a flat one
};

struct TExportMaterial {
    // Linear 0..1 components as the mesh's colour gives them (sRGB bytes / 255).
    std::array<float, 3> Color{1, 1, 1};
    float Alpha = 1; // below 1 only for a transparent mesh
    std::array<float, 3> Specular{0.5f, 0.5f, 0.5f};
    float Shininess = 10;
};

struct TExportMesh {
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

// The largest counts the uint32 indices of every format can hold.
constexpr std::int64_t MaxExportVertices = 0xFFFFFFFFLL;
constexpr std::int64_t MaxExportIndices = 0xFFFFFFFFLL;
// Throws std::runtime_error when a mesh with Triangles triangles (at most three
// vertices each) could need more vertices or indices than uint32 can count.
void CheckExportLimits(std::int64_t Triangles);

// Welds Mesh (linear: a hash of the exact single-precision vertex). Colours are kept
// when Colours is true and the mesh is coloured; Alpha goes into them when the mesh is
// not opaque. OnProgress runs 0..100 over the triangles; OnCancel is asked at every
// hundredth and throws EOperationCancelled when it says so.
TExportMesh BuildExportMesh(const TGLMesh &Mesh, TExportNormals Normals, bool Colours,
                            const TProgressProc &OnProgress = {}, const TCancelCheck &OnCancel = {});
