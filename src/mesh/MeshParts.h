#pragma once
// The connected parts of a mesh, and keeping the ones that matter: the largest, or
// those of at least so many triangles. Triangles are connected through their corners'
// positions (exactly equal positions, as the corners of a surface's neighbouring
// triangles are), so a floating crumb or an inner shell that touches nothing is a part
// of its own.
#include "MeshData.h"
#include "Progress.h"

#include <string>

// Which parts a mesh keeps: every part (the default), the largest (by triangles; of
// equal ones, the one whose first triangle comes first), or every part of at least
// MinTriangles triangles.
struct TKeepParts {
    bool Largest = false;
    int MinTriangles = 0;
    bool KeepsAll() const { return !Largest && MinTriangles <= 1; }
};

struct TPartsResult {
    int Parts = 0;     // connected parts before
    int Dropped = 0;   // parts left out
    int Triangles = 0; // triangles that remain
    int Kept() const { return Parts - Dropped; }
};

// The parts of Mesh, without changing it (Triangles: all of them).
TPartsResult CountParts(const TMeshData &Mesh, const TCancelCheck &Cancelled = {});
// Leaves only the parts Keep asks for in Mesh (through its own members, so the next
// draw shows what remains). Cancelled is asked between the stages; true throws
// EOperationCancelled with the mesh as it was. Linear in the triangles apart from a
// sort of the corners by position (n log n).
TPartsResult KeepParts(TMeshData &Mesh, const TKeepParts &Keep, const TCancelCheck &Cancelled = {});
// "3 dropped, 1 kept, 22,100 triangles".
std::string DescribeParts(const TPartsResult &Result);
