#pragma once
// Saving a mesh in the format its file name's extension names (letter case ignored):
// .x (the X writer), .ply, .stl, .obj (with its .mtl), .glb, .gltf and .3mf. Every file goes
// through the atomic save: a failed save leaves the old files whole.
#include "GLMesh.h"
#include "Progress.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum class TMeshFormat { X, Ply, Stl, Obj, Glb, Gltf, ThreeMf };

// The format FileName's extension names, none for any other.
std::optional<TMeshFormat> MeshFormatOf(const std::string &FileName);
// ".x, .ply, .stl, .obj, .glb, .gltf, .3mf", for messages.
std::string MeshFormatExtensions();
// "Cannot save "NAME": unknown mesh format; use .x, .ply, ...": one line.
std::string UnknownMeshFormatMessage(const std::string &FileName);
// The files a save of FileName writes: FileName itself, and the .mtl beside an OBJ.
std::vector<std::string> MeshFormatFiles(const std::string &FileName);

struct TMeshSaveResult {
    std::int64_t Triangles = 0; // written
    std::int64_t LeftOut = 0;   // with two corners at one position
    std::int64_t Vertices = 0;  // written (the corners for STL and X)
};

// Saves Mesh as FileName. Throws std::runtime_error for an unknown extension, a mesh
// too large for the format and a failed save (ESaveError, naming the file); throws
// EOperationCancelled when OnCancel says so (nothing is written then).
TMeshSaveResult SaveMeshFile(const std::string &FileName, const TGLMesh &Mesh,
                             const TProgressProc &OnProgress = {}, const TCancelCheck &OnCancel = {});
