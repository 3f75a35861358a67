#pragma once
// Scene files through the view: every mesh of the view's scene frame is read from
// or written to one X file.
#include "GLViewer.h"
#include "Progress.h"

#include <string>

// Reads FileName into the frame's meshes (the first meshes of the file replace the
// frame's first meshes; with Append the file's meshes are added). The view does not
// paint while the meshes are rebuilt; its drawing switch is put back as it was
// afterwards, also when the load fails. Throws the reader's messages.
void LoadFromXFile(TGLViewer &View, const std::string &FileName, const TProgressProc &OnProgress,
                   bool Append);
// Writes every mesh of the frame; a failed save leaves the old file as it was.
void SaveToXFile(TGLViewer &View, const std::string &FileName, const TProgressProc &OnProgress);
