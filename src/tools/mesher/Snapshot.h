#pragma once
// --snapshot: shows a mesh in the program's view exactly as the window does after a
// build (fitted, lit by the default lights, two-sided, the chosen shading and
// mirror) and saves the grabbed picture in the format its extension names, so a
// batch of meshes gets previews.
#include "FractalDisplay.h"
#include "GLMesh.h"

#include <string>

struct TSnapshotOptions {
    std::string File;              // empty: no snapshot
    int Width = 800, Height = 600; // of the picture, in pixels
    TFractalLook Look;             // shading and mirror; two-sided, back faces culled
    bool AutoColor = false;        // depth bands as the window paints them
};

// Takes the snapshot options of the command line: Option is the option, Value its
// value. Returns false for an option that is not one of them; throws EUsageError
// for a bad value (a picture name whose extension names no known format).
bool ParseSnapshotOption(const std::string &Option, const std::string &Value, TSnapshotOptions &Options);
bool IsSnapshotOption(const std::string &Option);
std::string SnapshotUsage();

// Why no picture can be taken here (no display to connect to), or empty.
std::string SnapshotDisplayProblem();

struct TSnapshotResult {
    double FrameSeconds = 0;       // the quickest of a few renders
    double TrianglesPerSecond = 0; // triangles / that frame time
};
// Renders Mesh (its geometry moved into the view without a copy, so Mesh is left
// empty) and writes Options.File through the atomic
// save: a failed write leaves an old file whole. The picture is Options.Width x
// Options.Height pixels whatever the screen's scale. Throws std::runtime_error
// when the picture cannot be made or written; the views' error reporter is the
// one it was before, whatever happens.
TSnapshotResult SaveSnapshot(TGLMesh &Mesh, const TSnapshotOptions &Options);

// A ThumbnailSide x ThumbnailSide PNG of Mesh drawn as --snapshot draws it (Mesh is
// copied, not moved), for a 3MF's thumbnail. Empty when there is no display to draw
// on or the view cannot draw: the file is then written without one.
constexpr int ThumbnailSide = 256;
std::string ThumbnailPng(const TGLMesh &Mesh, const TFractalLook &Look);
