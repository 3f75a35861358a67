#pragma once
// Reading a mesh file with the assimp library in the import helper (kestrune-import,
// found beside the running program), a process of its own with bounded memory,
// processor time and stack: a file the library crashes, aborts or loops on ends in
// a refusal, never takes this process down.
#include "GLMesh.h"
#include "ImportLimits.h"
#include "Progress.h"

#include <string>

struct TImportChildTimes {
    int Seconds = 600;         // the longest the helper may take, then it is stopped
    int PollMilliseconds = 50; // how often the cancel check is asked while it runs
};

// The helper's path beside the running program ("" when it cannot be found).
std::string ImportHelperPath();

// Runs the helper on Path and adds the triangles it sends to Mesh (AddTriangle, with
// the corner colours of a file that has them). Progress runs 0..70 over the reading
// and on to 100 over the triangles sent. A cancel check that says so stops the helper at once
// (EOperationCancelled). Throws std::runtime_error with the reason only (without the
// file's name): the helper's own refusal, "the file could not be read (the reader
// failed)" for a helper that crashed or sent a broken stream, and a message for one
// that took too long.
void ImportInChild(const std::string &Path, const TImportLimits &Limits, TGLMesh &Mesh,
                   const TProgressProc &OnProgress, const TCancelCheck &OnCancel,
                   const TImportChildTimes &Times = {});
