#pragma once
// Smooth vertex normals of a triangle soup without sorting its corners. Corners
// closer than CoincidenceTolerance on every axis are one point; each such group is
// found through a hash of fine position cells and summed once; within a group the
// corners whose face normals lie within the angle of each other are found through a
// tree of the group's distinct normals when there are many.
#include "HugeArry.h"
#include "Vectors.h"

#include <cstddef>
#include <functional>

// Told the part of the work done (0 to 1); true asks the work to stop.
using TSmoothingStep = std::function<bool(double Done)>;

// The per-axis distance below which two corners count as the same point (the same
// tolerance as TMeshData::CompareVertices).
constexpr double CoincidenceTolerance = 1e-11;

// Corners holds 3 * T corners (triangle t owns corners 3t..3t+2), FaceNormals the T
// face normals. Writes to Out, for every corner, the mean over the corners at the same
// point of their face normals, counting in the sum only those within MaxAngle degrees
// of the corner's own face normal (all of them count in the divisor).
//
// Returns false, writing nothing, when the tolerance does not split the corners into
// groups whose members are all within it of one another (a chain of near points), or
// when a coordinate is not a number (it would be at every place on its axis): the
// sorted search is then the only faithful method.
//
// The work grows with the corners times the logarithm of the largest group's distinct
// face normals, and the memory with the corners, however many meet at one point and
// however far from the origin they lie.
//
// Step, when given, is called after every piece of the work (a run of corners, cells
// or groups, whichever worker finished it; never two calls at once) with the part of
// the work done (0 to 1, never decreasing); when it returns true the work stops at the
// workers' next pieces and EOperationCancelled is thrown (Out is then partly written).
bool SmoothCornerNormals(const T3DVector *Corners, const T3DVector *FaceNormals, std::size_t CornerCount,
                         double MaxAngle, T3DVector *Out, const TSmoothingStep &Step = {});

// The same normals for corners whose points are known: PointOf gives each corner's
// point (0 to PointCount - 1), corners of one point lying within the tolerance of one
// another and corners of different points further apart (as a grid-built surface
// knows from the grid edge or grid point each corner lies on). Corners holds 3 *
// triangles corners; each triangle's face normal is TriangleNormal of its corners. No
// position is compared; the sums are those SmoothCornerNormals makes from those face
// normals, term for term.
//
// The normals are written once per point: Normals gets an entry per point, the mean
// of its corners' face normals where all of them share one sum (every face normal
// within half the angle of the first); at the other points the corners are smoothed
// pairwise, the point's entry taking its first corner's normal and the corners with
// other normals entries after the points' (corners with one normal share one). PointOf
// becomes each corner's entry in Normals. The points are shared out among the cores;
// the result does not depend on how. The work grows with the corners and the memory
// with the points and the corners at creases. Step as above; when it stops the work,
// PointOf may be partly changed.
void SmoothPointNormals(const T3DVector *Corners, std::int32_t *PointOf, std::size_t CornerCount,
                        std::size_t PointCount, double MaxAngle, THuge3DVector &Normals,
                        const TSmoothingStep &Step = {});

// The normals of the K corners of one point from their face normals (Faces, in corner
// order), as SmoothPointNormals makes them for a point whose corners do not all share
// one sum, bit for bit: each distinct face normal sums the distinct normals within
// MaxAngle of it, each weighted by how often it occurs, over K. For a streamed surface
// that smooths its points slab by slab.
void SmoothPointCorners(const T3DVector *Faces, std::size_t K, double MaxAngle, T3DVector *Out);
