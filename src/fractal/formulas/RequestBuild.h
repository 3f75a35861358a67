#pragma once
// The one entry point of every build: a request (BuildRequest.h) checked, its formula
// and values looked up in the table, and its surface built into a mesh or streamed.
#include "BuildRequest.h"
#include "Formula.h"
#include "FractalBuilders.h"

#include <cstdint>

// A request at F's start values, box and grid.
TBuildRequest StartRequest(const TFormula &F);

// The formula of R and its values: the start values with R's named values over them, a
// hybrid's cycle from R's parts (its start cycle without any). Throws
// std::invalid_argument naming what is wrong: a formula or a parameter the table does
// not have, a value outside its range or not whole where it must be, a hybrid's parts.
const TFormula &RequestFormula(const TBuildRequest &R);
TFormulaValues RequestValues(const TBuildRequest &R);

// What is wrong with R before it is built ("" when nothing): its formula and values, the
// box, the grid (MinGridSize..MaxGridSize in memory, up to MaxStreamedGridSize
// streamed), the refine steps, the base height, the range of slices.
std::string RequestProblem(const TBuildRequest &R);

struct TBuildResult {
    std::uint64_t Evaluations = 0;
    std::int64_t Triangles = 0; // built (streamed: sent to the sink)
    bool PartsKept = false;     // R.Keep left some parts out of the reckoning
    TPartsResult Parts;
};

// Builds R: into Mesh (which must be empty; normals and all, then R.Keep applied), or to
// R.Sink (Mesh untouched). Report is used as by the builders (caption "Building " and
// the formula's caption). Throws std::invalid_argument for RequestProblem,
// EOperationCancelled when cancelled and std::bad_alloc when memory runs out (Mesh then
// empty).
TBuildResult BuildRequested(const TBuildRequest &R, TGLMesh &Mesh, const TBuildReport &Report = {});
