#pragma once
// Wavefront OBJ with its material file: "v" and "vn" lines per welded vertex (the
// normals share the vertices' numbering), one material, and "f a//a b//b c//c" per
// triangle. The .mtl holds the material's colour, alpha, specular and shininess.
#include "ExportMesh.h"
#include "SaveSink.h"

#include <string>

// The material file that goes with ObjFileName: the same name with ".mtl" in place of
// the extension.
std::string ObjMaterialFileName(const std::string &ObjFileName);
// MtlName is the material file's name as the OBJ refers to it (no folder).
void WriteObj(TSaveSink &Sink, const TExportMesh &Mesh, const std::string &MtlName);
void WriteMtl(TSaveSink &Sink, const TExportMaterial &Material);
