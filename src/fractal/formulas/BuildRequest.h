#pragma once
// One build as the command line, parameter files and the window ask for it: a formula
// of the table by name, its parameter values by name, the box and grid, the surface
// options, the threads, and where the surface goes. RequestBuild.h builds it.
#include "MeshParts.h"
#include "SurfaceSink.h"
#include "Vectors.h"

#include <cstdint>
#include <string>
#include <vector>

// A parameter's value by its name in the table ("power", "julia-c"): X alone for an
// int or a real, all three for a vector.
struct TNamedValue {
    std::string Name;
    T3DVector Value;
};

// A formula of a hybrid's cycle: the formula's name, its steps in a row and the values
// that differ from its start values.
struct TRequestPart {
    std::string Formula;
    int Steps = 1;
    std::vector<TNamedValue> Values;
};

struct TBuildRequest {
    std::string Formula = "mandelbulb";
    // The values that differ from the formula's start values (a later one of a name
    // wins over an earlier one).
    std::vector<TNamedValue> Values;
    // A hybrid's cycle; none: its start cycle.
    std::vector<TRequestPart> Parts;
    // The sampled box and the cubes along each axis.
    T3DVector Min{-1.2, -1.2, -1.2}, Max{1.2, 1.2, 1.2};
    int Grid = 26;
    // The surface: the winding reversed, capped at the box, the parts kept (in memory
    // only), vertices searched on their edges in RefineSteps evaluations (0
    // interpolates), a flat base at BaseHeight or at the lowest tenth.
    bool Reverse = false;
    bool Closed = false;
    TKeepParts Keep;
    int RefineSteps = 0;
    bool Base = false;
    bool BaseAtLowestTenth = true;
    double BaseHeight = 0;
    // The build's worker threads (0: WorkerThreads()).
    int Threads = 0;
    // The formula's bounds let the grid skip corners; false evaluates every corner.
    bool UseBounds = true;
    // Where the surface goes: into the mesh given to the build, or, with a sink, to the
    // sink slice by slice (never held whole): the slices FirstSlice up to EndSlice
    // (-1: the last) of the grid, each exactly as the whole build gives it.
    TSurfaceSink Sink;
    int FirstSlice = 0;
    int EndSlice = -1;

    bool Streamed() const { return bool(Sink.Triangles); }
};
