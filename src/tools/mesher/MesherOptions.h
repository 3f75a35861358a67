#pragma once
// The command line of kestrune-mesh: which formula of the table, its parameters (the
// table's start values by default) and what to do with the result.
#include "FractalSettings.h"
#include "FractalStreams.h"
#include "MeshFormats.h"
#include "MeshParts.h"
#include "MeshReduction.h"
#include "Movie.h"
#include "RequestBuild.h"
#include "Snapshot.h"
#include "UsageError.h"

#include <string>
#include <vector>

struct TMesherOptions {
    // The build: formula, values, box, grid, winding, closed, refine, base, parts kept
    // (--keep largest|N) and threads. Streamed builds get their sink in main.
    TBuildRequest Request;
    // The steps --refine would take (a parameter file's, kept while refining is off).
    std::int32_t RefineSteps = DefaultRefineSteps;
    bool Help = false;
    // --help FORMULA: that formula's options; --list-formulas: every formula.
    std::string HelpFormula;
    bool ListFormulas = false;
    // --in-memory: a .ply or .stl output from the whole mesh, not streamed.
    bool InMemory = false;
    TSnapshotOptions Snapshot;
    TMovieOptions Movie;
    std::string Output; // --output FILE.EXT: save the built (or loaded) mesh in the format of EXT
    TMeshFormat OutputFormat = TMeshFormat::Ply; // the format EXT names (with an Output)
    std::string Load;       // --load FILE.x: list the meshes of a file (or convert it) instead of building
    std::string SaveParams; // --save-params FILE.kestrune: the parameter file these options describe
    int Threads = 0;        // --threads N: the build's worker threads (0: one per CPU allowed)
    double SizeMm = 0;      // --size-mm MM: the printed size of the --output file (0: as built)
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
// a --size-mm outside MinPrintSizeMm..MaxPrintSizeMm or without a mesh --output other
// than .x, and a --base height outside the box's z range.
// a --triangles below 1, a --tolerance not above 0, or either without --output.
TMesherOptions ParseMesherOptions(const std::vector<std::string> &Args);
std::string MesherUsage();
// One line per formula: its name, then each parameter with its range and start value.
std::string FormulaList();
// The options of formula F with their start values and help lines.
std::string FormulaUsage(const TFormula &F);
// The number (X of a vector) of parameter Name in R, its start value when R does not set it.
T3DVector RequestValue(const TBuildRequest &R, const std::string &Name);
