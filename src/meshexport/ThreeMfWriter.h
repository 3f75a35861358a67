#pragma once
// 3MF through the assimp library's exporter: one object of the welded positions and
// the triangles, with the material's colour as its base material. The exporter
// writes the file by name (a zip package), so it writes to the atomic save's path.
// assimp wants a whole scene of its own: this format holds a second copy of the
// welded mesh while it is written.
#include "ExportMesh.h"

#include <string>

// Throws std::runtime_error with the library's message when the export fails.
void Write3mf(const std::string &Path, const TExportMesh &Mesh);
