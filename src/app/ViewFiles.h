#pragma once
// Scene files through the view: every mesh of the view's scene frame is read from
// or written to one X file.
#include "FractalStreams.h"
#include "GLViewer.h"
#include "Progress.h"

#include <string>

// Reads FileName into Meshes, a list of the caller's (not the view's: this runs on a
// worker), and smooths the first mesh the way the window shows a loaded scene.
// Reading and smoothing report through Report and stop with EOperationCancelled when
// its cancel check says so. Returns how many meshes the file held; Meshes must be
// empty. Throws the reader's messages.
int ReadSceneFile(const std::string &FileName, TGLMeshList &Meshes, const TBuildReport &Report);
// The first Count meshes of Loaded replace the frame's first meshes (more are added):
// their triangles are taken over, not copied, with the name and the material the file
// gave them; transforms start over. The frame's other meshes stay.
void TakeSceneMeshes(TGLViewer &View, TGLMeshList &Loaded, int Count);
// Writes every mesh of the frame; a failed save leaves the old file as it was.
void SaveToXFile(TGLViewer &View, const std::string &FileName, const TProgressProc &OnProgress);
