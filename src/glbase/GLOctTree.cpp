/*
 * Files item indexes into 512 equal cells of a box and marks which cells a view frustum may touch,
 * so that a draw can skip the rest. Bounds come first, then the items, then a cull, then a
 * traversal: cells are found by their bounds, and the traversals read the marks the cull left.
 * Clear drops the items and the marks but keeps the box.
 */
#include "GLOctTree.h"

#include "Matrices.h"
#include "OpenGL15.h"

#include <cmath>

int CulledCells = 0;

TOctTree::TOctTree() : FOverflow(std::make_unique<THugeInteger>(5))
{
    for (TOctCell &c : FCells)
        c.Triangles = std::make_unique<THugeInteger>(5);
    // The default box from 0 to 8 gives cells of size 1, so points can be located before
    // SetBounds.
    Subdivide();
    Clear();
}

void TOctTree::Clear()
{
    for (TOctCell &c : FCells) {
        c.Triangles->Clear();
        c.Visible = false;
    }
    FOverflow->Clear();
}

// Items filed earlier stay in their old cells, so after a change of box the tree has to be cleared
// and filled again.
void TOctTree::SetBounds(const T3DBox &Box)
{
    FBoxMin = Box.Min;
    FBoxMax = Box.Max;
    Subdivide();
}

void TOctTree::Subdivide()
{
    const T3DVector step = VectorDivide(VectorSubtract(FBoxMax, FBoxMin), {8, 8, 8});
    for (int z = 0; z < 8; ++z)
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                TOctCell &c = Cell(x, y, z);
                c.Min = VectorAdd(FBoxMin, VectorMultiply(step, {double(x), double(y), double(z)}));
                // Computed just as the next cell's Min is, so neighbours share exactly the same
                // bound and no gap opens between them.
                c.Max =
                    VectorAdd(FBoxMin, VectorMultiply(step, {double(x + 1), double(y + 1), double(z + 1)}));
            }
}

// Binary search over the eight slabs of one axis; the slab bounds are those of the
// cells along that axis.
int TOctTree::Slab(double V, double, double, int Axis) const
{
    const auto lo_of = [&](int n) {
        const TOctCell &c = Axis == 0 ? Cell(n, 0, 0) : Axis == 1 ? Cell(0, n, 0) : Cell(0, 0, n);
        return Axis == 0 ? c.Min.X : Axis == 1 ? c.Min.Y : c.Min.Z;
    };
    const auto hi_of = [&](int n) {
        const TOctCell &c = Axis == 0 ? Cell(n, 0, 0) : Axis == 1 ? Cell(0, n, 0) : Cell(0, 0, n);
        return Axis == 0 ? c.Max.X : Axis == 1 ? c.Max.Y : c.Max.Z;
    };
    // With slabs of size 1, V = 5.5 tries slab 3 (3 to 4), then slab 5 and stops. A value on a
    // shared bound goes to the slab tried first: 4 lands in slab 3.
    int lo = 0, hi = 7, mid;
    for (;;) {
        mid = (lo + hi) / 2;
        // Ends the search at the last candidate, so the result stays within 0 to 7 even if
        // rounding puts V just past a slab.
        if (lo >= hi)
            break;
        if (V < lo_of(mid))
            hi = mid;
        else if (V > hi_of(mid))
            lo = mid + 1;
        else
            break;
    }
    return mid;
}

bool TOctTree::LocatePoint(const T3DVector &P, int &X, int &Y, int &Z) const
{
    // Written as !(v >= mn) because every comparison with NaN is false: v < mn would let NaN in.
    const auto outside = [](double v, double mn, double mx) { return v > mx || !(v >= mn); };
    if (outside(P.X, FBoxMin.X, FBoxMax.X) || outside(P.Y, FBoxMin.Y, FBoxMax.Y) ||
        outside(P.Z, FBoxMin.Z, FBoxMax.Z))
        return false;
    X = Slab(P.X, FBoxMin.X, FBoxMax.X, 0);
    Y = Slab(P.Y, FBoxMin.Y, FBoxMax.Y, 1);
    Z = Slab(P.Z, FBoxMin.Z, FBoxMax.Z, 2);
    return true;
}

bool TOctTree::AddTriangle(const T3DTriangle &T, int Index)
{
    int x[3], y[3], z[3];
    for (int k = 0; k < 3; ++k)
        if (!LocatePoint(T[k], x[k], y[k], z[k]))
            return false;
    // A cell is convex, so three corners in it mean the whole triangle is in it, and hiding the
    // cell cannot cut off a part that sticks out.
    if (x[0] == x[1] && x[1] == x[2] && y[0] == y[1] && y[1] == y[2] && z[0] == z[1] && z[1] == z[2])
        Cell(x[0], y[0], z[0]).Triangles->Add(Index);
    else
        FOverflow->Add(Index);
    return true;
}

bool TOctTree::AddLine(const T3DVector &A, const T3DVector &B, int Index)
{
    int x[2], y[2], z[2];
    if (!LocatePoint(A, x[0], y[0], z[0]) || !LocatePoint(B, x[1], y[1], z[1]))
        return false;
    if (x[0] == x[1] && y[0] == y[1] && z[0] == z[1])
        Cell(x[0], y[0], z[0]).Triangles->Add(Index);
    else
        FOverflow->Add(Index);
    return true;
}

// Rejects a box only when all eight corners lie on or behind one same plane. A box outside near a
// frustum edge may still pass, which costs some drawing but loses no visible item.
bool TOctTree::BoxInFrustum(const TFrustumPlanes &Planes, const T3DVector &Min, const T3DVector &Max)
{
    for (const auto &p : Planes) {
        bool any = false;
        for (int k = 0; k < 8 && !any; ++k) {
            // The bits of k pick the corner: k = 5 is Max.X, Min.Y, Max.Z.
            const double x = (k & 1) ? Max.X : Min.X, y = (k & 2) ? Max.Y : Min.Y,
                         z = (k & 4) ? Max.Z : Min.Z;
            any = p[0] * x + p[1] * y + p[2] * z + p[3] > 0;
        }
        if (!any)
            return false;
    }
    return true;
}

void TOctTree::CullWith(const TFrustumPlanes &Planes)
{
    for (TOctCell &c : FCells)
        c.Visible = BoxInFrustum(Planes, c.Min, c.Max);
}

// The cells are in the mesh's own coordinates, so the modelview must already hold the object's
// transform when this is called.
void TOctTree::Cull()
{
    TFrustumPlanes planes;
    ExtractFrustumPlanes(planes);
    CullWith(planes);
}

TFrustumPlanes TOctTree::PlanesFromMatrices(const double *Projection, const double *Modelview)
{
    T4DMatrix P, V;
    for (int i = 0; i < 16; ++i) {
        P[i] = Projection[i];
        V[i] = Modelview[i];
    }
    const T4DMatrix C = MatrixMultiply(V, P);
    // The matrices are column-major as in OpenGL, so entry 4k + i is row i, column k.
    const auto row = [&](int i, int k) { return C[4 * k + i]; };
    TFrustumPlanes planes;
    // A clip-space point is inside when -w < x, y, z < w, so each plane is row 3 plus or minus
    // another row. With identity matrices the first is (-1, 0, 0, 1), that is x < 1.
    const int rows[6] = {0, 0, 1, 1, 2, 2};
    const double signs[6] = {-1, 1, 1, -1, -1, 1};
    for (int p = 0; p < 6; ++p) {
        for (int k = 0; k < 4; ++k)
            planes[std::size_t(p)][std::size_t(k)] = row(3, k) + signs[p] * row(rows[p], k);
        auto &pl = planes[std::size_t(p)];
        const double len = std::sqrt(pl[0] * pl[0] + pl[1] * pl[1] + pl[2] * pl[2]);
        for (double &v : pl)
            v /= len;
    }
    return planes;
}

void TOctTree::ExtractFrustumPlanes(TFrustumPlanes &Planes)
{
    T4DMatrix P = IdentityMatrix, V = IdentityMatrix;
    GL::GetMatrix(GL_PROJECTION_MATRIX, P.M);
    GL::GetMatrix(GL_MODELVIEW_MATRIX, V.M);
    Planes = PlanesFromMatrices(P.M, V.M);
}

void TOctTree::ForEachVisible(TVisitProc Callback, void *Target) const
{
    CulledCells = 0;
    for (int z = 0; z < 8; ++z)
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                const TOctCell &c = Cell(x, y, z);
                if (!c.Visible) {
                    ++CulledCells;
                    continue;
                }
                // Cell (1, 2, 3) is 1 + 16 + 192 = 209. With x innermost the numbers ascend, in
                // the same order as VisibleRuns.
                const int cell = x + 8 * y + 64 * z;
                for (int i = 0; i < c.Triangles->Count(); ++i)
                    Callback(Target, c.Triangles->GetItem(i), cell);
            }
    for (int i = 0; i < FOverflow->Count(); ++i)
        Callback(Target, FOverflow->GetItem(i), -1);
}

std::vector<TCellRun> TOctTree::VisibleRuns() const
{
    std::vector<TCellRun> runs;
    CulledCells = 0;
    for (int i = 0; i < 512; ++i) {
        if (!FCells[std::size_t(i)].Visible) {
            ++CulledCells;
            continue;
        }
        // Visible cells 3, 4, 5 and 9 give the runs [3, 6) and [9, 10).
        if (!runs.empty() && runs.back().End == i)
            ++runs.back().End;
        else
            runs.push_back({i, i + 1});
    }
    // The overflow joins a run that ends with cell 511, so the result holds at least one run even
    // when no cell is visible.
    if (!runs.empty() && runs.back().End == 512)
        runs.back().End = 513;
    else
        runs.push_back({512, 513});
    return runs;
}
