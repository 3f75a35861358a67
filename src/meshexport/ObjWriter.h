#pragma once
// Wavefront OBJ with its material file: "o NAME", a "v x y z" line per position (with
// "r g b" in 0..1 after it when the mesh is coloured), a "vn" line per position when
// the mesh has normals (the normals share the positions' numbering), one material, and
// "f a//a b//b c//c" (or "f a b c") per triangle. The .mtl holds the material's colour,
// alpha, specular and shininess.
#include "ExportMesh.h"
#include "SaveSink.h"

#include <string>

// The material file that goes with ObjFileName: the same name with ".mtl" in place of
// the extension.
std::string ObjMaterialFileName(const std::string &ObjFileName);
// MtlName is the material file's name as the OBJ refers to it (no folder).
void WriteObj(TSaveSink &Sink, const TExportMesh &Mesh, const std::string &MtlName);
void WriteMtl(TSaveSink &Sink, const TExportMaterial &Material);
