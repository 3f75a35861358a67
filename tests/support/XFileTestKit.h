#pragma once
// Helpers for the X-file tests: text in and out of memory streams, a one-triangle
// scene, and a writer of binary X token streams.
#include "GLMesh.h"
#include "GLXFileGlobal.h"
#include "GLXFileReader.h"
#include "StreamIO.h"

#include <cstring>
#include <string>
#include <vector>

namespace xtest {
inline TMemoryStream Stream(const std::string &S)
{
    return TMemoryStream(S.data(), S.size());
}
inline std::string Text(const TMemoryStream &S)
{
    return std::string(S.Data.begin(), S.Data.end());
}

// Loads X data held in a string into Meshes.
inline void Load(const std::string &Data, TGLMeshList &Meshes, bool Append = false)
{
    TMemoryStream s = Stream(Data);
    ReadXFileStream(s, Meshes, {}, Append);
}

// Corners 0 (0,0,0), 1 (1,0,0), 2 (0,1,0), counter-clockwise seen from +Z:
//   2
//   | `.
//   0---1
inline TGLMesh *AddUnitTriangle(TGLMeshList &L, TColor C = clRed)
{
    TGLMesh *m = L.AddMesh();
    m->AddTriangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, C);
    for (int i = 0; i < 3; ++i)
        m->SetVertexNormal(i, {0, 0, 1});
    return m;
}

// Builds a binary X stream token by token (little-endian, as the format is).
class TBinaryX {
  public:
    explicit TBinaryX(bool Float64 = false, const std::string &Kind = "bin ") : FFloat64(Float64)
    {
        Raw("xof 0302" + Kind + (Float64 ? "0064" : "0032"));
    }
    TBinaryX &Raw(const std::string &S)
    {
        Bytes.insert(Bytes.end(), S.begin(), S.end());
        return *this;
    }
    TBinaryX &Word(std::uint16_t W) { return Put(&W, 2); }
    TBinaryX &Long(std::uint32_t L) { return Put(&L, 4); }
    TBinaryX &Name(const std::string &S) { return Word(1).Long(std::uint32_t(S.size())).Raw(S); }
    TBinaryX &String(const std::string &S) { return Word(2).Long(std::uint32_t(S.size())).Raw(S).Word(20); }
    TBinaryX &Ints(const std::vector<std::uint32_t> &V)
    {
        Word(6).Long(std::uint32_t(V.size()));
        for (auto v : V)
            Long(v);
        return *this;
    }
    TBinaryX &Floats(const std::vector<double> &V)
    {
        Word(7).Long(std::uint32_t(V.size()));
        for (double v : V) {
            if (FFloat64)
                Put(&v, 8);
            else {
                const float f = float(v);
                Put(&f, 4);
            }
        }
        return *this;
    }
    TBinaryX &Open() { return Word(10); }
    TBinaryX &Close() { return Word(11); }
    // A Mesh of the unit triangle written as the face (0, 1, 2).
    TBinaryX &TriangleMesh(const std::string &Name)
    {
        this->Name("Mesh");
        if (!Name.empty())
            this->Name(Name);
        return Open().Ints({3}).Floats({0, 0, 0, 1, 0, 0, 0, 1, 0}).Ints({1, 3, 0, 1, 2});
    }
    std::string Str() const { return std::string(Bytes.begin(), Bytes.end()); }
    std::vector<std::uint8_t> Bytes;

  private:
    bool FFloat64;
    TBinaryX &Put(const void *P, std::size_t N)
    {
        const auto *b = static_cast<const std::uint8_t *>(P);
        Bytes.insert(Bytes.end(), b, b + N);
        return *this;
    }
};

// The message of what F throws, or "" when it throws nothing.
template <class F> std::string ErrorOf(F &&Fn)
{
    try {
        Fn();
    } catch (const std::exception &e) {
        return e.what();
    }
    return "";
}
} // namespace xtest
