#pragma once
// glTF 2.0: one mesh of one indexed triangle primitive with POSITION (with its min and
// max), NORMAL when the mesh has normals, COLOR_0 (linear, normalized unsigned bytes)
// when it is coloured, and a pbrMetallicRoughness material made from the mesh's
// material. The field's x, y and z are glTF's X, Y and Z: both are right-handed.
// The node and the mesh are named for the object; the material is double-sided unless
// the surface is closed (ExportSurfaceClosed). Vertices are split where their normals
// or colours part (TExportNormals::Split): a glTF vertex carries its own normal.
// A .glb holds the JSON and the binary buffer as its two chunks; a .gltf holds the
// buffer in the JSON as a base64 data: URI, so it is one self-contained file.
// Mesh has at least one triangle (glTF has no accessor of no elements: the caller
// refuses an empty mesh).
#include "ExportMesh.h"
#include "SaveSink.h"

void WriteGlb(TSaveSink &Sink, const TExportMesh &Mesh);
void WriteGltf(TSaveSink &Sink, const TExportMesh &Mesh);
