#pragma once
// Saves every mesh of a frame's mesh list as one X file in text form with 64-bit
// floats: a Header block, then per mesh its corners (Z mirrored, winding reversed),
// one material per distinct triangle colour, the vertex normals and the corner colours.
#include "GLMesh.h"
#include "GLXFileGlobal.h"
#include "Progress.h"

#include <string>
#include <vector>

// Writes the whole file into Stream from position 0 (anything the stream held beyond
// the new text is cut off). Lines end with CR LF. OnProgress (may be empty) runs from
// 0 to 100 once per pass over a mesh: corners, written geometry, normals, written
// normals, colours; it is called when the percentage changes.
void WriteXFile(TMemoryStream &Stream, const TGLMeshList &Meshes, const TProgressProc &OnProgress = {});
// The same for meshes that no list holds: the writer only reads them, so their owners
// stay as they are whatever happens.
void WriteXFile(TMemoryStream &Stream, const std::vector<const TGLMesh *> &Meshes,
                const TProgressProc &OnProgress = {});

// WriteXFile into memory, then the file is written beside FileName and renamed into
// place, so a failed save leaves any previous file as it was. Throws
// std::runtime_error naming the file and the reason.
void SaveXFile(const std::string &FileName, const TGLMeshList &Meshes, const TProgressProc &OnProgress = {});
void SaveXFile(const std::string &FileName, const std::vector<const TGLMesh *> &Meshes,
               const TProgressProc &OnProgress = {});
