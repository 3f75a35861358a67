#pragma once
// Smooth vertex normals of a triangle soup without sorting its corners. Corners
// closer than CoincidenceTolerance on every axis are one point; each such group is
// found through a hash of fine position cells and summed once, so the work grows
// linearly with the corners, however many meet at one point.
#include "Vectors.h"

#include <cstddef>

// The per-axis distance below which two corners count as the same point (the same
// tolerance as TGLMesh::CompareVertices).
constexpr double CoincidenceTolerance = 1e-11;

// Corners holds 3 * T corners (triangle t owns corners 3t..3t+2), FaceNormals the T
// face normals. Writes to Out, for every corner, the mean over the corners at the same
// point of their face normals, counting in the sum only those within MaxAngle degrees
// of the corner's own face normal (all of them count in the divisor).
//
// Returns false, writing nothing, when the tolerance does not split the corners into
// groups whose members are all within it of one another (a chain of near points), or
// when a coordinate is not finite or beyond 2^30: the sorted search is then the only
// faithful method.
bool SmoothCornerNormals(const T3DVector *Corners, const T3DVector *FaceNormals, std::size_t CornerCount,
                         double MaxAngle, T3DVector *Out);
