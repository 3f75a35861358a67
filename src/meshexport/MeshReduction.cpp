/*
 * Reduces a mesh in a chain of steps: the triangles are indexed, welded by position, simplified,
 * rid of unused vertices and turned back into a mesh that can be drawn or saved. ReducedMesh runs
 * the whole chain for a TGLMesh, while ReduceExportMesh does the middle part on a mesh that is
 * already indexed. Both ask ReductionChanges first, so that a mesh with nothing to reduce is
 * neither copied nor welded. MeshOfExport is the way back, from shared vertices to separate
 * corners.
 */
#include "MeshReduction.h"

#include "PositionWeld.h"
#include "WindowedSimplify.h"

#include <algorithm>
#include <limits>

namespace {
// Drops the vertices no triangle uses, numbering the rest in their order, and takes
// the box of those left.
void DropUnused(TExportMesh &Mesh)
{
    const std::size_t vertices = Mesh.Positions.size() / 3;
    constexpr std::uint32_t none = std::numeric_limits<std::uint32_t>::max();
    // First a mark for each vertex, then its new number. With four vertices and the one triangle 0
    // 2 3 it ends as 0, none, 1, 2. The largest 32-bit value means unused, so it cannot also serve
    // as a vertex number.
    std::vector<std::uint32_t> to(vertices, none);
    for (std::uint32_t i : Mesh.Indices)
        to[i] = 0;
    std::uint32_t kept = 0;
    for (std::size_t v = 0; v < vertices; ++v)
        if (to[v] != none) {
            // kept never runs ahead of v, so moving the data down within the same arrays does not
            // overwrite a vertex still to be read.
            to[v] = kept;
            for (int a = 0; a < 3; ++a)
                Mesh.Positions[3 * std::size_t(kept) + a] = Mesh.Positions[3 * v + a];
            if (!Mesh.Normals.empty())
                for (int a = 0; a < 3; ++a)
                    Mesh.Normals[3 * std::size_t(kept) + a] = Mesh.Normals[3 * v + a];
            if (!Mesh.Colors.empty())
                Mesh.Colors[kept] = Mesh.Colors[v];
            ++kept;
        }
    Mesh.Positions.resize(3 * std::size_t(kept));
    Mesh.Positions.shrink_to_fit();
    if (!Mesh.Normals.empty()) {
        Mesh.Normals.resize(3 * std::size_t(kept));
        Mesh.Normals.shrink_to_fit();
    }
    if (!Mesh.Colors.empty()) {
        Mesh.Colors.resize(kept);
        Mesh.Colors.shrink_to_fit();
    }
    for (std::uint32_t &i : Mesh.Indices)
        i = to[i];
    Mesh.Min = Mesh.Max = {0, 0, 0};
    if (kept > 0) {
        // Starts from a kept vertex and not from zero, which would pull the origin into the box of
        // a mesh that lies away from it.
        Mesh.Min = Mesh.Max = {Mesh.Positions[0], Mesh.Positions[1], Mesh.Positions[2]};
        for (std::size_t i = 0; i < Mesh.Positions.size(); i += 3)
            for (int a = 0; a < 3; ++a) {
                Mesh.Min[a] = std::min(Mesh.Min[a], Mesh.Positions[i + a]);
                Mesh.Max[a] = std::max(Mesh.Max[a], Mesh.Positions[i + a]);
            }
    }
}

T3DVector Vector(const float *P)
{
    return {P[0], P[1], P[2]};
}
} // namespace

bool ReductionChanges(std::int64_t Triangles, const TMeshReduction &Reduction)
{
    // A tolerance counts whatever the size. A budget counts only when it is exceeded: 1000
    // triangles with a budget of 1000 stay as they are.
    return Reduction.Tolerance > 0 || (Reduction.MaxTriangles > 0 && Triangles > Reduction.MaxTriangles);
}

void ReduceExportMesh(TExportMesh &Mesh, const TMeshReduction &Reduction, const TProgressProc &OnProgress,
                      const TCancelCheck &OnCancel)
{
    if (!ReductionChanges(Mesh.TriangleCount(), Reduction))
        return;
    // The steps below work on a copy, moved into Mesh only at the end, so a cancel or a failure in
    // one of them leaves Mesh as it was.
    TExportMesh welded = Mesh;
    WeldByPosition(welded, OnCancel);
    TSimplifyGoal goal;
    goal.MaxTriangles = Reduction.MaxTriangles;
    goal.Tolerance = Reduction.Tolerance;
    SimplifyInWindows(welded.Positions, welded.Indices, goal, OnProgress, OnCancel);
    // Simplifying leaves vertices that no index names any more; they must go before the box is
    // right.
    DropUnused(welded);
    Mesh = std::move(welded);
}

std::unique_ptr<TGLMesh> MeshOfExport(const TExportMesh &Reduced, const TGLMesh *Look, TColor Colour)
{
    auto out = std::make_unique<TGLMesh>();
    if (Look) {
        out->TGLRenderer::Assign(*Look); // material, name and shade mode, before any triangle
        out->SetName(Look->Name());
    }
    const std::size_t triangles = Reduced.Indices.size() / 3;
    if (triangles == 0)
        return out;
    std::vector<T3DVector> corners(3 * triangles);
    // Shared vertices are written out once per corner: corner k of triangle t lands at 3 * t + k,
    // the order the colours and normals below follow too.
    for (std::size_t i = 0; i < corners.size(); ++i)
        corners[i] = Vector(&Reduced.Positions[3 * std::size_t(Reduced.Indices[i])]);
    // The mask drops the alpha byte: 0xFF336699 becomes 0x336699.
    out->AppendTriangles(corners.data(), int(triangles), Colour & 0xFFFFFFu, false);
    if (!Reduced.Colors.empty())
        for (std::size_t t = 0; t < triangles; ++t) {
            const std::uint32_t *c = &Reduced.Indices[3 * t];
            out->SetTriangleColors(int(t), Reduced.Colors[c[0]] & 0xFFFFFFu, Reduced.Colors[c[1]] & 0xFFFFFFu,
                                   Reduced.Colors[c[2]] & 0xFFFFFFu);
        }
    if (!Reduced.Normals.empty()) {
        THuge3DVector normals(5);
        for (std::uint32_t i : Reduced.Indices)
            normals.Add(Vector(&Reduced.Normals[3 * std::size_t(i)]));
        out->SetVertexNormals(normals);
    }
    return out;
}

std::unique_ptr<TGLMesh> ReducedMesh(const TGLMesh &Mesh, const TMeshReduction &Reduction,
                                     const TProgressProc &OnProgress, const TCancelCheck &OnCancel)
{
    if (!ReductionChanges(Mesh.TriangleCount(), Reduction))
        return nullptr;
    const bool smooth = ExportSmooth(Mesh);
    TProgressProc weld, reduce;
    if (OnProgress) {
        // Welding fills 0..10 and reducing 10..100: a reduction at 50 shows as 10 + 45 = 55.
        // Without a listener both stay empty. The lambdas hold OnProgress by reference, which is
        // enough because they are used only within this call.
        weld = [&](int Percent) { OnProgress(Percent / 10); };
        reduce = [&](int Percent) { OnProgress(10 + Percent * 9 / 10); };
    }
    TExportMesh m =
        BuildExportMesh(Mesh, smooth ? TExportNormals::Corner : TExportNormals::None, true, weld, OnCancel);
    ReduceExportMesh(m, Reduction, reduce, OnCancel);
    std::unique_ptr<TGLMesh> out = MeshOfExport(m, &Mesh, Mesh.GetColor());
    if (OnProgress)
        OnProgress(100);
    return out;
}
