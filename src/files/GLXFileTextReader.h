#pragma once
// The text X-file parser: a byte-level scanner that fills the meshes of a frame's
// mesh list from the Frame, FrameTransformMatrix, Mesh, MeshNormals,
// MeshMaterialList, Material, MeshVertexColors and MeshTextureCoords blocks and skips
// every other block by matching braces. Templates are not used.
#include "GLMesh.h"
#include "GLXFileGlobal.h"

#include <string>
#include <vector>

struct TMaterial {
    std::string Name;
    TGLVector4 FaceColor{1, 1, 1, 1};
    double Power = 10.0;
    TGLVector4 Specular{0.5f, 0.5f, 0.5f, 1};
    TGLVector4 Emissive{0, 0, 0, 0};
    std::string TextureFileName; // read, not used
};

// One MeshMaterialList: the declared counts, a material number per face and the
// materials given. Materials holds at most MaterialCount entries; a declared
// material the file does not give reads as all zero (black, no power).
class TMaterialList {
  public:
    TMaterialList() { Reset(); }
    void Reset();
    const TMaterial &MaterialAt(int I) const;
    int MaterialCount = 0;
    int FaceIndexCount = 0;
    std::vector<int> FaceIndexes;
    std::vector<TMaterial> Materials;
};

// Parses a text X file held in Stream (from position 0) into Meshes. With Append
// false the file's mesh k replaces list mesh k (meshes beyond the file's count stay
// as they were, missing ones are added); with Append true every mesh is added.
// Each mesh gets the file's triangles (Z mirrored back, winding restored), the
// file's normals or else smooth normals, and its colours from the vertex colours or
// the materials. Throws EXFileError ("Invalid File", "Expected Text File",
// "Syntax Error", and "Unexpected end of file" when the data end inside a block, a
// list or a value: a cut file never loads as a smaller one) or EConvertError for a
// number field that is no number (quoting a short printable excerpt of it); meshes
// completed before the error stay complete. A face of no corners may be written
// with its empty index list ("0;;").
void ReadTextXFile(TMemoryStream &Stream, TGLMeshList &Meshes, const TProgressSetting &Setting, bool Append);
