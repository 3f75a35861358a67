#pragma once
// Reducing an indexed triangle mesh with the quadric edge-collapse simplifier, in
// windows of a bounded number of triangles: the simplifier cannot be interrupted, so
// no call of it is given more than a window; between windows the cancel check is
// asked and progress reported. The window's open edges are locked (its seams with the
// other windows and the mesh's own borders), so the windows fit together again; a
// later pass with shifted windows reduces what the seams kept.
//
// The collapses keep a subset of the vertices where they are: no vertex moves, so the
// mesh's box never grows. A window whose result would have an edge the input did not
// allow (a hole, an edge in more than two triangles, a triangle turned over, an edge
// between two seam vertices that a window beside uses as well) keeps its triangles as
// they were.
#include "Progress.h"

#include <cstdint>
#include <functional>
#include <vector>

struct TSimplifyGoal {
    std::int64_t MaxTriangles = 0; // at most so many triangles; 0: no budget
    double Tolerance = 0;          // collapse while the error stays within it (positions' units); 0: none
    // Stop short of MaxTriangles instead of throwing when the surface allows no more.
    bool BestEffort = false;
};

// The most triangles one simplifier call is given.
constexpr std::size_t SimplifyWindowTriangles = std::size_t(1) << 16;

// Reduces Indices (three per triangle, into Positions: x y z per vertex) towards Goal:
// first as far as Tolerance allows, then, while more than MaxTriangles are left, on to
// MaxTriangles. The triangles left refer to the same vertices (those no triangle uses
// any more stay in Positions). Runs the windows on the worker threads; OnProgress
// (0..100) and OnCancel are called on the caller's thread only. Throws
// EOperationCancelled (Indices then as it was), and std::runtime_error when the surface
// cannot come down to MaxTriangles without BestEffort.
void SimplifyInWindows(const std::vector<float> &Positions, std::vector<std::uint32_t> &Indices,
                       const TSimplifyGoal &Goal, const TProgressProc &OnProgress = {},
                       const TCancelCheck &OnCancel = {});

// Simplifies one window (Count triangles of Indices into Positions) to at most Target
// triangles or until the error passes Tolerance (0: no limit), its open edges locked;
// appends the result to Out. Returns false, appending the input unchanged, when the
// result fails the edge check. Seams, when given, receives the result's directed edges
// (global numbers) between two vertices of the window's border. Stop, when given, is
// asked before every simplifier call; when it says so the window keeps its input and
// false is returned.
bool SimplifyWindow(const float *Positions, const std::uint32_t *Indices, std::size_t Count,
                    std::size_t Target, double Tolerance, std::vector<std::uint32_t> &Out,
                    std::vector<std::uint64_t> *Seams = nullptr, const std::function<bool()> &Stop = {});
