#pragma once
// kestrune-mesh --output: the built or loaded mesh saved in the format its file name's
// extension names, and the lines that say what was written.
#include "FractalDisplay.h"
#include "GLMesh.h"
#include "MeshFormats.h"
#include "Progress.h"

#include <memory>
#include <string>

// Saves Mesh as FileName (an X file through SaveMeshXFile, the rest through
// SaveMeshFile); a 3MF gets a thumbnail drawn as --snapshot draws with Look when there
// is a display; PartsAsObjects: each connected part a 3MF object of its own (the parts
// --keep kept). Throws std::runtime_error naming the file.
TMeshSaveResult SaveMeshOutput(const TMeshTarget &Target, TGLMesh &Mesh, const TProgressProc &OnProgress,
                               const TFractalLook &Look = {}, bool PartsAsObjects = false);
// "Written: 1,234 triangles, 617 vertices" and, when some were left out, "Left out:
// 12 triangles with two corners at one position", each on a line of its own.
std::string FormatMeshOutput(const TMeshSaveResult &Result);
