#pragma once
// kestrune-mesh --load: the meshes of any file the window opens (X, PLY, STL, OBJ,
// glTF/GLB, 3MF), listed or converted.
#include "GLMesh.h"
#include "Progress.h"
#include "XFileCommands.h"

#include <memory>
#include <string>
#include <vector>

// Reads FileName by its extension into Meshes (cleared first): an X file's meshes in
// file order, or the one mesh of any other format, named for the file. Throws
// std::runtime_error "Cannot open "NAME": reason" (or the stream's "Cannot open file
// "NAME". reason") for an unknown extension or a file that cannot be read;
// EOperationCancelled when OnCancel says so.
void LoadMeshes(const std::string &FileName, TGLMeshList &Meshes, const TProgressProc &OnProgress = {},
                const TCancelCheck &OnCancel = {});
// One entry per mesh: its name and triangles.
std::vector<TXFileMeshSummary> MeshSummary(const TGLMeshList &Meshes);
// The meshes as one mesh (in the file's own coordinates, a single mesh keeping its
// name), shown smooth as the window shows a fractal. Meshes is emptied.
std::unique_ptr<TGLMesh> OneMesh(TGLMeshList &Meshes);
