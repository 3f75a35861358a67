#pragma once
// What a long job (a build, a load, a save) reports to, and asks, whoever runs it: the
// window shows it, the command-line mesher prints it.
#include "Progress.h"

#include <cstdint>
#include <functional>
#include <string>

class TGLMesh;
// The status panel: a stage's text and bar (the mesh's own progress procedure).
using TBuildStatusProc = std::function<void(TGLMesh *Sender, const std::string &Msg, int Percent)>;

// What a build reports to, and asks, whoever runs it. Empty members are skipped.
struct TBuildReport {
    // The progress bar: round(100 i / N) before slice i of the sampling.
    TProgressProc Progress;
    // The status panel, text and bar: the normals stages, then "Done" (the mesh's
    // OnProgress during the build).
    TBuildStatusProc Status;
    // The status panel's caption alone ("Building Mandelbulb").
    std::function<void(const std::string &Caption)> Caption;
    // Asked before each slice, between rows of a slice and between batches of the
    // normals stage, from the build's worker threads too (never two calls at once);
    // true stops the build (see below).
    TCancelCheck Cancelled;
    // When set, receives the number of field evaluations of the build.
    std::uint64_t *Evaluations = nullptr;
};
