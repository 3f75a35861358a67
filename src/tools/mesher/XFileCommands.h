#pragma once
// The X-file side of kestrune-mesh: saving the built mesh (--output) and reading a
// file to list its meshes (--load).
#include "GLMesh.h"
#include "Progress.h"

#include <string>
#include <vector>

// Saves Mesh as the one mesh of an X file, named "Mandelbrot" (as the window names
// its fractal mesh) when it has no name. The file is replaced only once the new one
// is complete. Throws std::runtime_error naming the file.
void SaveMeshXFile(const std::string &FileName, TGLMesh &Mesh, const TProgressProc &OnProgress);

struct TXFileMeshSummary {
    std::string Name;
    int Triangles = 0;
};
// Loads FileName into a fresh mesh list; one entry per mesh in file order. Throws the
// reader's messages.
std::vector<TXFileMeshSummary> LoadXFileSummary(const std::string &FileName, const TProgressProc &OnProgress);
// "  0  Mandelbrot  1,234 triangles" per mesh, then "Meshes: n" and "Triangles: t".
std::string FormatXFileSummary(const std::vector<TXFileMeshSummary> &Meshes);
