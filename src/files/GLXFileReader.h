#pragma once
// Loading an X file into a frame's mesh list: the header decides between the text
// parser and the binary converter followed by the text parser; compressed kinds are
// refused.
#include "GLMesh.h"
#include "GLXFileGlobal.h"
#include "Progress.h"

#include <string>

// Reads the whole file into memory and parses it (see ReadXFileStream). Throws
// std::runtime_error naming the file when it cannot be read.
void LoadXFile(const std::string &FileName, TGLMeshList &Meshes, const TProgressProc &OnProgress,
               bool Append);

// Text files are parsed directly (progress 0..100); binary files are converted to
// text (progress 0..50) and then parsed (50..100). Throws EXFileError: "Invalid
// File" for a wrong magic, "File Type Unsupported: " with the kind's display name
// for a compressed or unknown kind, and the messages of the converter and parser.
// What was read before an error stays in the meshes (see ReadTextXFile).
void ReadXFileStream(TMemoryStream &Stream, TGLMeshList &Meshes, const TProgressProc &OnProgress,
                     bool Append);
