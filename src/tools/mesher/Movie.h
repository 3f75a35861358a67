#pragma once
// --movie: records a turntable of the mesh in the program's view, through the same
// capture the window uses: the scene turned by a fixed angle about the view's
// vertical axis before every frame.
#include "GLMesh.h"
#include "Snapshot.h"

#include <string>

struct TMovieOptions {
    std::string File; // empty: no movie; ".mp4" records H.264, anything else AVI
    int Frames = 72;
    double Turn = 5; // degrees per frame
    int Fps = 18;
};

// Takes the movie options of the command line (--movie, --frames, --turn, --fps).
// Returns false for an option that is not one of them; throws EUsageError for a bad
// value.
bool IsMovieOption(const std::string &Option);
bool ParseMovieOption(const std::string &Option, const std::string &Value, TMovieOptions &Options);
std::string MovieUsage();

struct TMovieResult {
    int Frames = 0;
    int Width = 0, Height = 0;        // of a frame
    std::string Codec;                // the encoder used
    double RenderFramesPerSecond = 0; // drawing and reading back the same turns alone
    double RecordFramesPerSecond = 0; // drawing, reading back and writing each frame
};

// Draws Mesh as --snapshot does (size, shading and mirror from Look) and records
// Options.Frames frames. Throws std::runtime_error with the capture's message when
// the movie cannot be made (no file is left then) or a frame cannot be written (the
// frames written before stay in a finished movie, as in the window).
TMovieResult RecordMovie(const TGLMesh &Mesh, const TMovieOptions &Options, const TSnapshotOptions &Look);
