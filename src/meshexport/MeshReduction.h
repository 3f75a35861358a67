#pragma once
// A triangle budget for exported meshes: the mesh welded by position and reduced by
// edge collapses to at most a number of triangles, or as far as an error tolerance
// allows. The kept vertices stay where they are and keep their colour and normal, so
// the box never grows; a closed, oriented surface stays closed and oriented.
#include "ExportMesh.h"
#include "GLMesh.h"
#include "Progress.h"

#include <cstdint>
#include <memory>

struct TMeshReduction {
    std::int64_t MaxTriangles = 0; // at most so many triangles; 0: no budget
    double Tolerance = 0;          // the largest error allowed, in the mesh's units; 0: none
    bool Active() const { return MaxTriangles > 0 || Tolerance > 0; }
};

// False when Reduction leaves a mesh of Triangles triangles as it is: it asks for
// nothing, or for a budget the mesh is within and no tolerance.
bool ReductionChanges(std::int64_t Triangles, const TMeshReduction &Reduction);

// Reduces Mesh as Reduction asks (nothing changes when it asks for nothing, or for a
// budget the mesh is within without a tolerance): welded by position first
// (WeldByPosition), then simplified in windows (SimplifyInWindows); the vertices no
// triangle uses are dropped and the box is that of the vertices left. With both a
// budget and a tolerance, the tolerance reduces first and the budget holds.
// OnProgress runs 0..100; throws EOperationCancelled when OnCancel says so (Mesh then
// unchanged), std::runtime_error when the surface cannot come down to the budget.
void ReduceExportMesh(TExportMesh &Mesh, const TMeshReduction &Reduction,
                      const TProgressProc &OnProgress = {}, const TCancelCheck &OnCancel = {});

// Mesh reduced as Reduction asks (null when ReductionChanges says it stays as it is), as a mesh of its own
// with Mesh's material, name and shade mode: its corners carry the kept vertices' colours and (for a smooth
// mesh) normals, so that every writer saves it as it would the full mesh. Progress: welding the first tenth,
// reducing the rest.
std::unique_ptr<TGLMesh> ReducedMesh(const TGLMesh &Mesh, const TMeshReduction &Reduction,
                                     const TProgressProc &OnProgress = {}, const TCancelCheck &OnCancel = {});

// The mesh of the indexed triangles of Reduced (colours per vertex as 0xAABBGGRR, or
// Colour for all; vertex normals when Reduced has them, else flat), with Look's
// material, name and shade mode when Look is given.
std::unique_ptr<TGLMesh> MeshOfExport(const TExportMesh &Reduced, const TGLMesh *Look, TColor Colour);
