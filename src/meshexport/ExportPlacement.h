#pragma once
// Where an exported mesh stands on a printer's bed: scaled uniformly so that its
// longest side has the length asked for, centred on x = 0 and y = 0, and standing with
// its lowest point on z = 0 (z is up, as the field's own axes are). The box is that of
// the positions as every format stores them (single precision), so that a mesh placed
// in memory and one streamed to its file get the same numbers bit for bit. A uniform
// scale keeps every normal's direction: normals are written as they are.
#include "ExportMesh.h"
#include "MeshFormats.h"

#include <array>

// The printed sizes a user may ask for (the longest side, in millimetres).
constexpr double MinPrintSizeMm = 0.1;
constexpr double MaxPrintSizeMm = 100000;

// The box of single-precision positions, grown one position at a time.
struct TPositionBox {
    std::array<float, 3> Min{0, 0, 0}, Max{0, 0, 0};
    bool Empty = true;
    void Add(const float *P)
    {
        if (Empty) {
            Min = Max = {P[0], P[1], P[2]};
            Empty = false;
            return;
        }
        for (int a = 0; a < 3; ++a) {
            Min[a] = P[a] < Min[a] ? P[a] : Min[a];
            Max[a] = P[a] > Max[a] ? P[a] : Max[a];
        }
    }
};

class TExportPlacement {
  public:
    // Moves nothing.
    TExportPlacement() = default;
    // The placement of the positions in Box that makes the longest side Length long (in
    // the file's own units, see PlacementLength). Length 0 (no size asked for) or an
    // empty box moves nothing.
    TExportPlacement(const TPositionBox &Box, double Length);
    bool Moves() const { return FMoves; }
    // P placed: (P - centre) * scale in double, rounded once to single precision; the
    // lowest z goes to 0 exactly.
    std::array<float, 3> Apply(const float *P) const
    {
        if (!FMoves)
            return {P[0], P[1], P[2]};
        return {float((double(P[0]) - FOrigin[0]) * FScale), float((double(P[1]) - FOrigin[1]) * FScale),
                float((double(P[2]) - FOrigin[2]) * FScale)};
    }
    // Places N x y z triples in place.
    void ApplyInPlace(float *Positions, std::size_t N) const;

  private:
    bool FMoves = false;
    double FScale = 1;
    std::array<double, 3> FOrigin{0, 0, 0};
};

// The length, in a file's own units, of a longest side of SizeMm millimetres: glTF's
// unit is the metre (SizeMm / 1000), every other format's the millimetre. 0 stays 0.
double PlacementLength(TMeshFormat Format, double SizeMm);

// Places Mesh's positions and its Min and Max for a longest side of Length (nothing
// moves for 0 or an empty mesh).
void PlaceExportMesh(TExportMesh &Mesh, double Length);

// The placement of the triangles of Mesh an STL file keeps (every one but those with
// two corners at one position), for a longest side of Length.
TExportPlacement CornerPlacement(const TGLMesh &Mesh, double Length);
