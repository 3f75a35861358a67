#pragma once
// Sample X data shared by the X-file tests.
#include "XFileTestKit.h"

#include <vector>

namespace xtest {
// A mesh of the unit triangle with normals, a material list and vertex colours, as
// another program would write it.
// Boundaries, when given, receives the size after each top-level object.
inline TBinaryX FullMesh(bool Float64, std::vector<std::size_t> *Boundaries = nullptr)
{
    TBinaryX b(Float64);
    b.Word(31).Name("Header").Open().Word(5).Long(0x3D82AB43).Word(0x62DA).Word(0x11CF);
    b.Raw(std::string("\xAB\x39\x00\x20\xAF\x71\xE4\x33", 8));
    b.Word(41).Name("major").Word(20).Word(14).Word(18).Word(18).Word(18).Word(15).Close();
    const auto boundary = [&] {
        if (Boundaries)
            Boundaries->push_back(b.Bytes.size());
    };
    boundary();
    b.Name("Header").Open().Ints({1, 0, 1}).Close();
    boundary();
    b.Name("Material").Name("Blue").Open().Floats({0, 0, 1, 1, 12.5, 0.5, 0.5, 0.5, 0, 0, 0}).Close();
    boundary();
    b.Name("Frame").Name("Root").Open();
    b.Name("FrameTransformMatrix")
        .Open()
        .Floats({1, 0, 0, 0, 0, 1, 0, 0})
        .Floats({0, 0, 1, 0, 1, 2, 3, 1})
        .Close();
    b.TriangleMesh("Tri");
    b.Name("MeshNormals").Open().Ints({3}).Floats({0, 0, 1, 0, 0, 1, 0, 0, 1}).Ints({1, 3, 0, 1, 2}).Close();
    b.Name("MeshMaterialList").Open().Ints({1, 1, 0}).Open().Name("Blue").Close().Close();
    b.Name("MeshTextureCoords").Open().Ints({3}).Floats({0, 0, 1, 0, 0, 1}).Close();
    b.Name("MeshVertexColors").Open().Ints({3, 0}).Floats({1, 0, 0, 1});
    b.Ints({1}).Floats({0, 1, 0, 1}).Ints({2}).Floats({0, 0, 1, 1}).Close();
    b.Close(); // Mesh
    b.Close(); // Frame
    boundary();
    return b;
}

} // namespace xtest
