#pragma once
// A surface reduced to a triangle budget while it is built, slab by slab, never held
// whole at full size: each window of slices is welded by position to the frontier of
// the windows before it and simplified with its open edges locked (its seams and the
// surface's own borders); the reduced windows accumulate, and when they grow past a
// few times the budget they are reduced again, their still-open frontier locked. At
// the end the whole is reduced to the budget, and any writer saves it.
//
// Vertex normals are the unit sums of the full surface's face normals around each
// kept vertex (area-weighted), gathered before any triangle is removed.
#include "GLMesh.h"
#include "MeshReduction.h"
#include "Progress.h"

#include <cstdint>
#include <memory>

class TStreamedReduction {
  public:
    // Slices: the slices the build will deliver (its grid), for the share of the budget
    // a window gets while the whole surface's size is not yet known. ChunkTriangles:
    // the slices are reduced once they hold so many triangles (the worker threads
    // share a chunk's windows).
    TStreamedReduction(const TMeshReduction &Reduction, int Slices,
                       std::size_t ChunkTriangles = std::size_t(16) << 16);
    ~TStreamedReduction();
    TStreamedReduction(const TStreamedReduction &) = delete;
    TStreamedReduction &operator=(const TStreamedReduction &) = delete;

    // The next triangles of the surface (three corners each).
    void Triangles(const T3DVector *Corners, std::size_t Count);
    // The end of a slice of the surface: a full window is reduced here.
    void SliceEnd();
    // Reduces what is left and the whole to the budget; the mesh (smooth, with vertex
    // normals, in Colour). Throws EOperationCancelled when OnCancel says so, and
    // std::runtime_error when the surface cannot come down to the budget.
    std::unique_ptr<TGLMesh> Finish(TColor Colour, const TProgressProc &OnProgress = {},
                                    const TCancelCheck &OnCancel = {});
    // Triangles received, left out (two corners at one position), and held now.
    std::int64_t Received() const;
    std::int64_t LeftOut() const;
    std::int64_t Held() const;

  private:
    struct TState;
    std::unique_ptr<TState> F;
};
