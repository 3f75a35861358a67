#pragma once
// What a build accepts: a box that holds cubes, a base within it, the grid sizes and
// the refine steps, for every caller that checks a user's values before building.
#include "Vectors.h"

#include <string>

// What is wrong with a sampled box, for every caller that checks a user's values
// before building: "the maximum Y (-0.5) is not above the minimum Y (0.3)" for the
// first axis whose maximum is not above its minimum (or either not a number), "" for
// a box that can be built.
std::string RangeProblem(const T3DVector &Min, const T3DVector &Max);

// What is wrong with a base height chosen for a box from Min to Max: "the base height
// (2) is not below the top of the box (1.2)" or "... is below the box's bottom
// (-1.2)", "" for one within [Min.Z, Max.Z).
std::string BaseHeightProblem(double Height, const T3DVector &Min, const T3DVector &Max);

// The grid sizes a build accepts (cubes along each axis), for every caller that
// checks a user's value before building.
constexpr int MinGridSize = 4;
constexpr int MaxGridSize = 1000;
// The grid sizes of a surface streamed to a sink (never held whole).
constexpr int MaxStreamedGridSize = 4000;
// The steps a refined build takes per crossing edge: the ones a caller offers, and the
// one it starts with.
constexpr int MinRefineSteps = 1;
constexpr int MaxRefineSteps = 40;
constexpr int DefaultRefineSteps = 6;
