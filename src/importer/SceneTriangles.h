#pragma once
// The triangles of a scene the library read: every mesh for each node that shows it,
// in the node's place, polygons as fans, points and lines left out, a mirroring place
// with its corners swapped so that the triangles still face out; vertex colours where
// the mesh has them (Linear: glTF's linear colours, turned into the view's sRGB).
#include "TriangleStream.h"

#include <cstdint>
#include <stdexcept>
#include <string>

struct aiScene;

// A scene that cannot become a mesh: what() says why ("the file holds no triangles").
class ESceneRefused : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Node trees deeper than this are refused.
constexpr int MaxSceneNodeDepth = 256;

// Counts the scene's triangles (refusing more than MaxTriangles before any is sent),
// then sends them through Out (Begin, Add, End) with progress from FirstPercent to 100.
void SendSceneTriangles(const aiScene &Scene, std::int64_t MaxTriangles, bool Linear, int FirstPercent,
                        TTriangleStreamWriter &Out);
