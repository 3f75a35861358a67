#pragma once
// Where a streamed surface goes instead of a mesh.
#include "Vectors.h"

#include <cstddef>
#include <functional>

// Receives a surface as it is extracted: the triangles of one slice of cubes (across
// the first axis) after another, in the order a build appends them to its mesh (three
// corners each); SliceEnd after each slice (also after one without triangles).
// Called on one thread at a time; an exception stops the build.
struct TSurfaceSink {
    std::function<void(const T3DVector *Corners, std::size_t Triangles)> Triangles;
    std::function<void()> SliceEnd;
};
