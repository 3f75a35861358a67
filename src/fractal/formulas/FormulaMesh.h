#pragma once
// The surface of a table formula, built by the grid method: the formula's field into
// the slice-parallel extractor (its bounds letting it skip corners), then the normals.
#include "Formula.h"
#include "FractalBuilders.h"
#include "GLMesh.h"
#include "SurfaceBuild.h"

struct TFormulaGrid {
    T3DVector Min{-1, -1, -1}, Max{1, 1, 1};
    int Grid = 64;
    bool Reverse = false;
    // Capped where the surface meets the box (see TGridSurfaceParams::Closed).
    bool Closed = false;
    // Field evaluations that search each vertex on its edge; 0 interpolates.
    int Refine = 0;
    // The formula's bounds let the grid skip corners; false evaluates every corner (the
    // same triangles, for tests and benchmarks).
    bool UseBounds = true;
    // Threads 0: WorkerThreads().
    int Threads = 0;
};

// What F gives a surface job (its box, grid and surface options are the caller's): its
// field, the rows form, the kind of field, the bounds and proven blocks that let the grid
// skip corners (with UseBounds), whether a failure keeps the slices before it, and the
// caption. Values and Stop must outlive the job.
void SetFormulaField(TSurfaceJob &Job, const TFormula &F, const TFormulaValues &Values, bool UseBounds,
                     const TCancelCheck *Stop);

// F's box and grid.
TFormulaGrid FormulaStartGrid(const TFormula &F);

// Fills Mesh (which must be empty) with F's surface for Values in Grid, normals and
// all, as BuildMandelbulb does for its fractal: Report's caption is "Building " and
// F's caption, its progress, cancel check and evaluation count are used the same way.
// Throws std::invalid_argument before building for values F does not take
// (ValuesProblem), a box that cannot be built (RangeProblem) or a grid outside
// MinGridSize..MaxGridSize; EOperationCancelled when cancelled and std::bad_alloc
// when memory runs out (Mesh then empty).
void BuildFormulaMesh(TGLMesh &Mesh, const TFormula &F, const TFormulaValues &Values,
                      const TFormulaGrid &Grid, const TBuildReport &Report = {});
