#pragma once
// Reading 3MF files of our own (the library's reader can be crashed by small files):
// the archive's relationships name the root model part; its build items place
// objects, each a mesh (vertices and triangles) or components (other objects, of this
// part or, by the production extension's path, of another model part of the archive)
// each with its transform. Only the parts named are unpacked, each as a stream read
// as it comes, so neither a packed bomb nor a huge part is ever held whole; every
// count is checked against the limits before room is made for it; components nested
// deeper than MaxThreeMfDepth or made of themselves are refused.
#include "InputFile.h"
#include "Progress.h"

#include <cstdint>
#include <functional>
#include <string>

constexpr int MaxThreeMfDepth = 256;

struct TThreeMfSink {
    // Before the first triangle: how many the build makes (within the limit).
    std::function<void(std::int64_t Triangles)> Begin;
    // A triangle's corners in the build's coordinates, facing as the file meant.
    std::function<void(const double (&Corners)[9])> Triangle;
};

// Reads the 3MF file File (opened by the caller), giving its triangles to Sink. OnProgress runs 0..70
// over the unpacking and on to 100 over the triangles given; OnCancel is asked between blocks and while the
// triangles are given (EOperationCancelled). Throws std::runtime_error with the reason only (not naming the
// file) for anything that is no 3MF file, is damaged, or makes more than MaxTriangles triangles or
// MaxVertices vertices.
void ReadThreeMf(const TInputFile &File, std::int64_t MaxTriangles, std::int64_t MaxVertices,
                 const TThreeMfSink &Sink, const TProgressProc &OnProgress = {},
                 const TCancelCheck &OnCancel = {});
