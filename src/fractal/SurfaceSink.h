#pragma once
// Where a streamed surface goes instead of a mesh.
#include "Vectors.h"

#include <cstddef>
#include <cstdint>
#include <functional>

// Receives a surface as it is extracted: the triangles of one slice of cubes (across
// the first axis) after another, in the order a build appends them to its mesh (three
// corners each); SliceEnd after each slice (also after one without triangles).
// Called on one thread at a time; an exception stops the build.
//
// A sink that also gives NumberedTriangles gets every slice a second time, two slices
// later, with the number of each corner's point as the in-memory build numbers them
// for its smoothing: corners of one number are one point (within CoincidenceTolerance of
// one another), corners of different numbers lie further apart, and numbers go up in
// the order of their points' first corners from 0 at the run's first slice. Points is
// null for the slices of a run that cannot tell its points apart by the grid (a corner
// too near a grid point it is not on, or not a number; and from then on), and for the
// slices left after an arithmetic failure of the field; the corners' positions then
// decide. NumberedSliceEnd follows each such slice, saying whether it was numbered.
// Triangles and SliceEnd keep coming as before (a numbering sink may use them only to
// count). Both are called on one of the build's workers while the others go on, one
// call at a time.
struct TSurfaceSink {
    std::function<void(const T3DVector *Corners, std::size_t Triangles)> Triangles;
    std::function<void()> SliceEnd;
    std::function<void(const T3DVector *Corners, const std::int32_t *Points, std::size_t Triangles)>
        NumberedTriangles;
    std::function<void(bool Numbered)> NumberedSliceEnd;
};
