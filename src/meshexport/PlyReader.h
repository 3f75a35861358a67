#pragma once
// Reading PLY files (ASCII, and binary in either byte order) of our own: the vertices'
// positions and colours and the faces' corner lists. Every count, length and index is
// checked against the data before anything is made of it, so any bytes end in a
// result or in a message.
#include "Progress.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct TPlyMesh {
    std::vector<float> Positions;       // x y z per vertex
    std::vector<float> Colours;         // r g b (0..1) per vertex; empty without colours
    std::vector<std::uint32_t> Corners; // the vertices of every face, face after face
    std::vector<std::uint32_t> Sizes;   // how many corners each face has
    std::int64_t Triangles = 0;         // of the faces as fans (n - 2 for n corners)

    std::int64_t VertexCount() const { return std::int64_t(Positions.size() / 3); }
};

// Faces of more triangles or more vertices than the reader was allowed.
class EPlyTooLarge : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Reads the PLY file in Data. Throws std::runtime_error with the reason (not naming
// the file) for anything that is no PLY file or does not hold what its header says,
// and a face with a corner that is no vertex; EPlyTooLarge for faces of more than
// MaxTriangles triangles or more than MaxVertices vertices, before room is made for
// them. Header lines that start with a word of no PLY keyword (free text an exporter
// wrote) are passed over as comments. OnProgress runs from 0 to 100 over the data;
// OnCancel is asked at every hundredth and EOperationCancelled follows when it says so.
TPlyMesh ReadPly(std::string_view Data, std::int64_t MaxTriangles, std::int64_t MaxVertices,
                 const TProgressProc &OnProgress = {}, const TCancelCheck &OnCancel = {});
