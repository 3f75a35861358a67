#pragma once
// A fixed 8 x 8 x 8 grid of cells over a mesh's box. Each item (a triangle or a line)
// is filed into the cell that holds all its points, or into an overflow list when its
// points fall into different cells. Before a draw the cells are tested against the
// view frustum; the owner then visits the items of visible cells in cell order,
// followed by every overflow item (never culled).
#include "HugeArry.h"
#include "Vectors.h"

#include <array>
#include <memory>
#include <vector>

struct TOctCell {
    T3DVector Min, Max;
    std::unique_ptr<THugeInteger> Triangles;
    bool Visible = false;
};

// Six planes (A, B, C, D); a point is inside when A x + B y + C z + D > 0.
using TFrustumPlanes = std::array<std::array<double, 4>, 6>;

// Invisible cells met by the last ForEachVisible or VisibleRuns.
extern int CulledCells;

// Consecutive cells [First, End) in visiting order; cell 512 stands for the overflow.
struct TCellRun {
    int First, End;
};

class TOctTree {
  public:
    // Callback(Target, ItemIndex, CellIndex): CellIndex is x + 8y + 64z, or -1 for overflow.
    using TVisitProc = void (*)(void *Target, int Index, int Cell);

    TOctTree();
    void Clear();
    void SetBounds(const T3DBox &Box);
    void Subdivide();
    // A point exactly on the box's maximum is inside; below the minimum or above the
    // maximum (or NaN) is outside.
    bool LocatePoint(const T3DVector &P, int &X, int &Y, int &Z) const;
    // False (and nothing filed) when a point lies outside the grid.
    bool AddTriangle(const T3DTriangle &T, int Index);
    bool AddLine(const T3DVector &A, const T3DVector &B, int Index);
    // Marks each cell by the frustum of the current projection and modelview.
    void Cull();
    void CullWith(const TFrustumPlanes &Planes);
    static bool BoxInFrustum(const TFrustumPlanes &Planes, const T3DVector &Min, const T3DVector &Max);
    void ForEachVisible(TVisitProc Callback, void *Target) const;
    // The visible cells in visiting order, neighbours joined into one run, the overflow
    // (cell 512, never culled) last. Counts CulledCells as ForEachVisible does.
    std::vector<TCellRun> VisibleRuns() const;
    // Reads the current matrices from OpenGL; with no context both are the identity.
    static void ExtractFrustumPlanes(TFrustumPlanes &Planes);
    static TFrustumPlanes PlanesFromMatrices(const double *Projection, const double *Modelview);

    const TOctCell &Cell(int X, int Y, int Z) const { return FCells[std::size_t(X + 8 * Y + 64 * Z)]; }
    TOctCell &Cell(int X, int Y, int Z) { return FCells[std::size_t(X + 8 * Y + 64 * Z)]; }
    // Items of cell I (x + 8y + 64z), or of the overflow for I = 512.
    const THugeInteger &ItemsOf(int I) const
    {
        return I == 512 ? *FOverflow : *FCells[std::size_t(I)].Triangles;
    }
    const THugeInteger &Overflow() const { return *FOverflow; }
    T3DVector BoxMin() const { return FBoxMin; }
    T3DVector BoxMax() const { return FBoxMax; }

  private:
    T3DVector FBoxMin{0, 0, 0}, FBoxMax{8, 8, 8};
    std::array<TOctCell, 512> FCells;
    std::unique_ptr<THugeInteger> FOverflow;

    int Slab(double V, double Min, double Max, int Axis) const;
};
