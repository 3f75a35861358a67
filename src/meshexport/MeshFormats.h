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

// The format FileName's extension names, none for any other: the one place that reads
// a mesh file's extension.
std::optional<TMeshFormat> MeshFormatOf(const std::string &FileName);
// ".x, .ply, .stl, .obj, .glb, .gltf, .3mf", for messages; without ".x" when WithX is
// false (the formats read other than X files).
std::string MeshFormatExtensions(bool WithX = true);

// "PLY", "glTF binary", "3MF", ...: the format as messages name it.
std::string MeshFormatName(TMeshFormat Format);
// The formats as file dialogs list them, X files last: "PLY Files (*.ply);;STL Files
// (*.stl);;...;;X Files (*.x)".
std::string MeshFormatDialogFilters();
// Their patterns in the same order, space-separated: "*.ply *.stl ... *.x".
std::string MeshFormatPatterns();

// A file a mesh is saved as: its name and the format its extension names, read once
// for the whole save.
struct TMeshTarget {
    std::string FileName;
    TMeshFormat Format = TMeshFormat::Ply;
    // The printed size: the mesh scaled so that its longest side is this many
    // millimetres, centred on x = y = 0 and standing on z = 0 (see ExportPlacement.h);
    // 0 writes the positions as built. An X file takes no size.
    double SizeMm = 0;
};
// Throws std::runtime_error UnknownMeshFormatMessage for a name of no mesh format.
TMeshTarget MeshTargetOf(const std::string &FileName);
// "Cannot save "NAME": unknown mesh format; use .x, .ply, ...": one line.
std::string UnknownMeshFormatMessage(const std::string &FileName);
// The files a save of Target writes: the file itself, and the .mtl beside an OBJ.
std::vector<std::string> MeshFormatFiles(const TMeshTarget &Target);
// The formats that can be written while the surface is built (PLY and STL).
bool StreamableMeshFormat(TMeshFormat Format);

struct TMeshSaveResult {
    std::int64_t Triangles = 0; // written
    std::int64_t LeftOut = 0;   // with two corners at one position
    std::int64_t Vertices = 0;  // written (the corners for STL and X)
};

// What a save writes beside the mesh's own data.
struct TMeshSaveExtras {
    std::string Name;      // the object's name in the file; empty: the mesh's own (ExportObjectName)
    std::string Thumbnail; // PNG bytes, a 3MF's thumbnail; empty: none
    // 3MF: each connected part an object of its own (the parts a build kept), not one
    // object of them all. A slicer places every object on the bed by itself, so parts
    // that float around each other print together only as one object.
    bool PartsAsObjects = false;
};

// Saves Mesh as FileName. Throws std::runtime_error for an unknown extension, a mesh
// too large for the format, a printed size for an X file, an empty mesh (no triangle left to write) for a
// format that cannot hold one (glTF, GLB and 3MF: "Cannot save "NAME": the mesh has no triangles, ..."), and
// a failed save (ESaveError, naming the file); throws EOperationCancelled when OnCancel says so. Whatever
// fails, nothing is written and an old file stays whole.
TMeshSaveResult SaveMeshFile(const TMeshTarget &Target, const TGLMesh &Mesh, const TMeshSaveExtras &Extras,
                             const TProgressProc &OnProgress = {}, const TCancelCheck &OnCancel = {});
// The same with no extras.
TMeshSaveResult SaveMeshFile(const TMeshTarget &Target, const TGLMesh &Mesh,
                             const TProgressProc &OnProgress = {}, const TCancelCheck &OnCancel = {});
// The same for MeshTargetOf(FileName).
TMeshSaveResult SaveMeshFile(const std::string &FileName, const TGLMesh &Mesh,
                             const TProgressProc &OnProgress = {}, const TCancelCheck &OnCancel = {});
