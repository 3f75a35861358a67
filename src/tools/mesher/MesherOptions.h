#pragma once
// The command line of kestrune-mesh: which fractal, its parameters (the window's
// start values by default) and what to do with the result.
#include "FractalSettings.h"
#include "KestruneMandel.h"
#include "MeshFormats.h"
#include "MeshParts.h"
#include "MeshReduction.h"
#include "Movie.h"
#include "Snapshot.h"
#include "UsageError.h"

#include <string>
#include <vector>

struct TMesherOptions {
    enum TFractal { fkMandelbulb, fkMandelbox } Fractal = fkMandelbulb;
    TMandelbulbParams Bulb;
    TMandelboxParams Box;
    bool Reverse = false;
    // The steps --refine would take (a parameter file's, kept while refining is off).
    std::int32_t RefineSteps = DefaultRefineSteps;
    // --keep largest|N: the parts of the built mesh that stay (every part by default).
    TKeepParts Keep;
    bool Help = false;
    // --in-memory: a .ply or .stl output from the whole mesh, not streamed.
    bool InMemory = false;
    TSnapshotOptions Snapshot;
    TMovieOptions Movie;
    std::string Output; // --output FILE.EXT: save the built (or loaded) mesh in the format of EXT
    TMeshFormat OutputFormat = TMeshFormat::Ply; // the format EXT names (with an Output)
    std::string Load;       // --load FILE.x: list the meshes of a file (or convert it) instead of building
    std::string SaveParams; // --save-params FILE.kestrune: the parameter file these options describe
    int Threads = 0;        // --threads N: the build's worker threads (0: one per CPU allowed)
    // --triangles N: the exported mesh reduced to at most N triangles (0: not reduced).
    std::int64_t MaxTriangles = 0;
    // --tolerance X: reduced while the error stays within X grid steps, or X
    // millimetres of the printed size ("0.1mm"); 0: no tolerance.
    double Tolerance = 0;
    bool ToleranceInMillimetres = false;
};

// The reduction --triangles and --tolerance ask for, the tolerance in the mesh's units:
// grid steps are the smallest of the built box's steps along the axes; millimetres
// are divided by MillimetresPerUnit (the printed size's scale; 0 when the file has
// none, and a tolerance in millimetres is then refused with EUsageError).
TMeshReduction MesherReduction(const TMesherOptions &Options, double MillimetresPerUnit = 0);

// The --output file and its format.
TMeshTarget MesherOutput(const TMesherOptions &Options);

// The fractal part of a parameter file as Options describe it.
TFractalSettings MesherFractalSettings(const TMesherOptions &Options);

// True when the built mesh goes to its --output file slab by slab as it is built,
// never held whole: a .ply or .stl output (or any output with --triangles or
// --tolerance, reduced as it is built) without --keep, --autocolor, --snapshot or
// --movie (which need the whole mesh) and without --in-memory.
bool MesherStreams(const TMesherOptions &Options);

// "--params FILE.kestrune [options]" takes the fractal and its values from a
// parameter file first; the options after it override them.
// Throws EUsageError for a parameter file that cannot be read, an unknown option, a
// value that does not parse, a grid outside 4..1000 (4..4000 when the mesh is
// streamed), a --refine STEPS outside MinRefineSteps..MaxRefineSteps, a --keep that
// is neither largest nor a count of triangles, a --threads outside 1..MaxWorkerThreads,
// a --triangles below 1, a --tolerance not above 0, or either without --output.
TMesherOptions ParseMesherOptions(const std::vector<std::string> &Args);
std::string MesherUsage();
