#pragma once
// The surface where a field crosses 1.0, extracted slice by slice with every grid
// corner evaluated once and the work shared by a pool of threads. The triangles, their
// order, winding, coordinates and face normals are those of TMarchingCubes::Polygonise
// (which samples each cube's corners itself) bit for bit.
#include "BuildLimits.h"
#include "EdgeRefine.h"
#include "FractalFields.h"
#include "GLMesh.h"
#include "SurfaceSink.h"

#include <cmath>
#include <cstdint>
#include <functional>

struct TGridSurfaceParams {
    T3DVector Min{-1, -1, -1};
    T3DVector Max{1, 1, 1};
    int GridSize = 32;
    bool Reverse = false;
    // Threads 0: WorkerThreads() (the user's choice, else one per CPU allowed).
    int Threads = 0;
    // Squared distances from the origin between which the field is known to be at
    // least 1.0 (outside the surface); no such band while From is above To. A corner
    // whose cubes all lie in the band has no surface near it: it is not evaluated,
    // and the count of evaluations falls below (N + 1)^3 with the same triangles.
    double OutsideFromSquared = INFINITY, OutsideToSquared = 0;
    // Likewise the squared distance from the origin within which the field is known to
    // be below 1.0 (inside); 0 when there is no such ball.
    double InsideSquared = 0;
    // Closed: the surface is capped where it meets the box, as if everything outside
    // the box were outside the field. The grid gets one more layer of corners on every
    // side, taken as outside without being evaluated; an edge from such a corner to an
    // inside one has its vertex at the inside corner, so the caps lie in the box's
    // faces. Every other vertex lies strictly inside its edge (halfway when a corner's
    // value is exactly 1.0, as the Mandelbox's outside corners all are), interpolated
    // from the edge's lower corner, so the cubes sharing an edge place it at the same
    // position and no two edges share one: welded by exact position, the mesh has every
    // edge in two triangles of opposite directions (once the triangles with two corners
    // at one position, which the caps make at the box's edges, are left out).
    bool Closed = false;
    // Cut: a flat base. Every corner at or below CutZ along z counts as outside without
    // being evaluated, as if the field ended there; a crossing edge from such a corner
    // (always one along z) has its vertex at z = CutZ exactly, so the cut is capped by
    // faces that lie flat in that plane, facing down. Each of those vertices is on an
    // edge of its own and no other vertex lies on those edges: the cap closes like the
    // caps of a closed run. A CutZ below the box's lowest corners cuts nothing.
    bool Cut = false;
    double CutZ = 0;
    // When given, the field of many corners at once (each value the one the field
    // function gives), asked with the corners of a row that need a value (and with the
    // points a refined run searches).
    TFieldRows Rows;
    // When given, for a field that is only 0 or 1: the value every corner within the box
    // Lo..Hi has, proven without evaluating them, or NaN when it cannot tell. The corners
    // of a block of the grid (GridProofBlock corners along each axis) that it proves get
    // that value and are not evaluated: the values, and so the triangles, stay the same
    // bit for bit, and the count of evaluations falls. Called from several threads at once.
    std::function<double(const T3DVector &Lo, const T3DVector &Hi)> BoxValue;
    // Refined: every vertex is searched on its crossing edge in this many field
    // evaluations (see EdgeRefine.h) instead of interpolated; 0 interpolates. The cube
    // cases, and so the triangles and their order, stay those of the interpolated run:
    // only positions move. Each crossing edge is searched once, by the slice that
    // first needs it, before the cubes that use it are marched; a closed run's vertices
    // at its outer layer stay at their inside corner, and every other vertex lies
    // strictly inside its edge. The searches' evaluations count with the corners'.
    int RefineSteps = 0;
    // The field is only inside or outside (0 or 1): refining halves the edge by the
    // inside test instead of searching value = 1.
    bool InsideOutside = false;
    // A range of slabs: only the slices FirstSlice up to (not including) EndSlice of the
    // run (SliceCount of them; -1 ends with the last), each with exactly the triangles,
    // in the same order, that the whole run gives that slice. The parts of a split grid
    // are built apart, side by side or on other machines, and joined in slice order.
    // Only to a sink (the point numbers of a mesh span the slices before).
    int FirstSlice = 0;
    int EndSlice = -1;
};

// The corners along each axis of a block that TGridSurfaceParams::BoxValue is asked for.
constexpr int GridProofBlock = 4;

// The slices a run of P marches: its grid, and the two of a closed run's outer layer.
int SliceCount(const TGridSurfaceParams &P);

// With a Sink, the triangles go to it slice by slice instead of into Mesh (which stays
// as it was): the same triangles in the same order.
//
// Appends the triangles to Mesh (which it does not clear), with colour 255 but without
// vertex normals: the caller computes those next (CalcNormals). Progress gets round(100 i / N) before slice
// i. Cancelled is asked there too (true throws EOperationCancelled), and between rows within a slice by
// whichever worker thread finishes a row, one call at a time, so a slice of slow corners stops after a row.
// Progress is called on the caller's thread. The field is called from several threads at once and must hold
// what it reads. Returns the number of field evaluations, (N + 1)^3 for a whole run without an outside band
// or an inside ball. Throws std::invalid_argument for a range of slices outside 0..SliceCount, empty, or
// asked for without a sink.
std::uint64_t PolygoniseGrid(TGLMesh &Mesh, const TGridSurfaceParams &Params, const TFieldFunction &Field,
                             const TProgressProc &Progress = {}, const TCancelCheck &Cancelled = {},
                             const TSurfaceSink *Sink = nullptr);
