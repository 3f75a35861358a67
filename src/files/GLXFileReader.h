#pragma once
// Loading an X file into a frame's mesh list: the header decides between the text
// parser and the binary converter followed by the text parser; compressed kinds are
// refused.
#include "GLMesh.h"
#include "GLXFileGlobal.h"
#include "Progress.h"

#include <string>

// Reads the file into memory and parses it (see ReadXFileStream). The header is
// read and checked first: a file that is not an X file of a kind we read is refused
// before the rest is read. Throws std::runtime_error naming the file when it cannot
// be read or is no regular file (a device such as /dev/zero never ends).
void LoadXFile(const std::string &FileName, TGLMeshList &Meshes, const TProgressProc &OnProgress,
               bool Append);

// Reads the 16-byte header at the start of Stream (leaving the position after it).
// Throws EXFileError "Invalid File" or "File Type Unsupported: " as below.
TXFileInfo CheckXFileHeader(TMemoryStream &Stream);

// Text files are parsed directly (progress 0..100); binary files are converted to
// text (progress 0..50) and then parsed (50..100). Throws EXFileError: "Invalid
// File" for a wrong magic, "File Type Unsupported: " with the kind's display name
// for a compressed or unknown kind, and the messages of the converter and parser.
// What was read before an error stays in the meshes (see ReadTextXFile).
void ReadXFileStream(TMemoryStream &Stream, TGLMeshList &Meshes, const TProgressProc &OnProgress,
                     bool Append);
