#pragma once
// How the triangles of an export mesh hang together: which vertices share a position,
// whether the surface is closed, and its connected parts.
#include "ExportMesh.h"

#include <cstdint>
#include <vector>

// Each vertex's position number: vertices at one position (the same bits, -0 as +0)
// get the number of the first of them; numbers count up in the vertices' order, so a
// mesh welded by position gets 0, 1, 2, ... Linear (a hash of the positions).
std::vector<std::uint32_t> ExportPositionNumbers(const TExportMesh &Mesh);

// True when the surface has no boundary: every edge between two positions is used as
// often from the one to the other as back (a closed, consistently wound surface; parts
// that meet at an edge count as closed there too). False for an empty mesh.
bool ExportSurfaceClosed(const TExportMesh &Mesh);

// The connected parts of a mesh welded by position (triangles meet where they share a
// vertex), numbered in the order of their first triangles.
struct TExportParts {
    std::uint32_t Count = 0;
    std::vector<std::uint32_t> TrianglePart; // per triangle
    std::vector<std::uint32_t> VertexPart;   // per vertex (a vertex no triangle uses: part 0)
};
TExportParts ExportPartsOf(const TExportMesh &Mesh);
