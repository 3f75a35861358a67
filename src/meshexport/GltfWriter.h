#pragma once
// glTF 2.0: one mesh of one indexed triangle primitive with POSITION (with its min and
// max), NORMAL when the mesh has normals, COLOR_0 (linear, normalized unsigned bytes)
// when it is coloured, and a pbrMetallicRoughness material made from the mesh's
// material. The field's x, y and z are glTF's X, Y and Z: both are right-handed.
// A .glb holds the JSON and the binary buffer as its two chunks; a .gltf holds the
// buffer in the JSON as a base64 data: URI, so it is one self-contained file.
// An empty mesh gives a file with one empty scene.
#include "ExportMesh.h"
#include "SaveSink.h"

void WriteGlb(TSaveSink &Sink, const TExportMesh &Mesh);
void WriteGltf(TSaveSink &Sink, const TExportMesh &Mesh);
