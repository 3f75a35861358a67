/*
 * Turns meshes into X-file text. The public functions all end in one writer, which walks each mesh
 * in turn and builds lines in a string buffer that goes to the memory stream in large pieces.
 * Corners are not shared: triangle t owns corners 3t to 3t+2, and positions, normals and corner
 * colours all rely on that numbering. The saving functions build the complete text in memory
 * before the file is touched.
 */
#include "GLXFileWriter.h"

#include "Hash.h"

#include <vector>

namespace {
// Meant for a single Write call: the last reported percentage is not reset there. Stream and
// callback are held by reference, so both must outlive the writer.
class TXFileWriter {
  public:
    TXFileWriter(TMemoryStream &Stream, const TProgressProc &OnProgress)
        : FStream(Stream), FOnProgress(OnProgress)
    {
    }

    void Write(const std::vector<const TGLMesh *> &Meshes)
    {
        // Writing starts over the old content, whose length stays until the final resize.
        FStream.Position = 0;
        // About 400 bytes of text per triangle with the usual coordinates; reserving
        // them saves copying the whole text each time the stream grows.
        std::size_t triangles = 0;
        for (const TGLMesh *m : Meshes)
            triangles += std::size_t(m->TriangleCount());
        // For 1000 triangles this reserves 404096 bytes; only capacity changes, not the size.
        FStream.Data.reserve(400 * triangles + 4096);
        FIndent = 0;
        FLine.clear();
        FLine += "xof 0302txt 0064";
        EndLine();
        BeginBlock("Header", "");
        EmitLine("1;");
        EmitLine("0;");
        EmitLine("0;");
        EndBlock();
        for (const TGLMesh *m : Meshes)
            WriteMesh(*m);
        // EndLine flushes only full buffers, so the remainder must go out here, before Position is
        // taken as the final length.
        Flush();
        FStream.Data.resize(FStream.Position);
    }

  private:
    TMemoryStream &FStream;
    const TProgressProc &FOnProgress;
    int FIndent = 0;
    // Starts at -1 so that the first 0 percent counts as a change.
    int FLastPercent = -1;
    // The text not yet handed to the stream; lines are built in place at its end.
    std::string FLine;

    void Progress(int Percent)
    {
        if (FOnProgress && Percent != FLastPercent) {
            FLastPercent = Percent;
            FOnProgress(Percent);
        }
    }
    // The cast turns a negative indent into a huge length, so every EndBlock needs an earlier
    // BeginBlock.
    void StartLine() { FLine.append(std::size_t(FIndent), ' '); }
    // The size is checked only at line ends, so the buffer can pass 1 MiB (1048576 bytes) by part
    // of a line.
    void EndLine()
    {
        FLine += "\r\n";
        if (FLine.size() >= (1u << 20))
            Flush();
    }
    void Flush()
    {
        FStream.Write(FLine.data(), FLine.size());
        FLine.clear();
    }
    void EmitLine(const std::string &Text)
    {
        StartLine();
        FLine += Text;
        EndLine();
    }
    // Puts a line holding just the indent before the keyword. The indent grows only after the
    // brace, so the content sits one space deeper than its keyword.
    void BeginBlock(const std::string &Keyword, const std::string &Name)
    {
        StartLine();
        EndLine();
        StartLine();
        FLine += Keyword;
        FLine += ' ';
        if (!Name.empty()) {
            FLine += Name;
            FLine += ' ';
        }
        FLine += '{';
        EndLine();
        ++FIndent;
    }
    // The indent shrinks first, which lines the brace up with the block's keyword.
    void EndBlock()
    {
        --FIndent;
        EmitLine("}");
    }
    void AppendInt(long long N) { FLine += std::to_string(N); }
    // Every component ends in its own semicolon; the caller adds the separator that follows the
    // vector. With MirrorZ, (1, 2, 3) is written as 1, 2, -3.
    void AppendVector(const T3DVector &V, bool MirrorZ)
    {
        AppendFloat6(FLine, V.X);
        FLine += ';';
        AppendFloat6(FLine, V.Y);
        FLine += ';';
        AppendFloat6(FLine, MirrorZ ? -V.Z : V.Z);
        FLine += ';';
    }

    // Count, one line per vector (Z mirrored), face count, one line per triangle with
    // its corners in reverse order, which undoes the mirroring's change of winding.
    template <class TVectors> void WriteVertexList(const TVectors &Vectors, int TriangleCount)
    {
        const int n = Vectors.Count();
        StartLine();
        AppendInt(n);
        FLine += ';';
        EndLine();
        for (int i = 0; i < n; ++i) {
            StartLine();
            AppendVector(*Vectors.At(i), true);
            // After the vector's own semicolon this gives ";," between entries and ";;" after the
            // last. An empty list is just its count line.
            FLine += i == n - 1 ? ';' : ',';
            EndLine();
            Progress(MulDiv(50, i, n));
        }
        StartLine();
        AppendInt(TriangleCount);
        FLine += ';';
        EndLine();
        for (int t = 0; t < TriangleCount; ++t) {
            StartLine();
            FLine += "3;";
            // Triangle 1 is written as 5,4,3. The long long factor keeps 3 * t from overflowing an
            // int.
            AppendInt(3LL * t + 2);
            FLine += ',';
            AppendInt(3LL * t + 1);
            FLine += ',';
            AppendInt(3LL * t);
            FLine += t == TriangleCount - 1 ? ";;" : ";,";
            EndLine();
            Progress(50 + MulDiv(50, t, TriangleCount));
        }
    }

    // The corner and face passes that prepare a vertex list report their progress
    // even though the vectors are written straight from the mesh.
    void PreparePasses(int V, int T)
    {
        // Corners cover 0 to 50 percent and triangles 50 to 100. With a zero count the loop body
        // never runs, so MulDiv gets no zero divisor.
        for (int i = 0; i < V; ++i)
            Progress(MulDiv(50, i, V));
        for (int t = 0; t < T; ++t)
            Progress(50 + MulDiv(50, t, T));
    }

    // A triangle's material comes from its first corner's colour alone; the other corners' colours
    // appear only in MeshVertexColors. Triangles whose first corners are red, blue, red need two
    // materials, and the first and third share a number.
    void WriteMaterials(const TGLMesh &M)
    {
        BeginBlock("MeshMaterialList", "");
        TIntegerHashTable colours(5);
        THugeInteger numbers(5);
        for (const TColorTriple &c : *M.FColors) {
            // The raw colour value is the key, before ColorToRGB, so two values that convert to
            // the same RGB still get separate materials.
            const auto key = std::int32_t(c.C[0]);
            int k = colours.IndexOf(key);
            if (k < 0)
                k = colours.Add(key);
            numbers.Add(k);
        }
        StartLine();
        AppendInt(colours.Count());
        FLine += ';';
        EndLine();
        StartLine();
        AppendInt(numbers.Count());
        FLine += ';';
        EndLine();
        for (const std::int32_t k : numbers) {
            StartLine();
            AppendInt(k);
            FLine += ';';
            EndLine();
        }
        const double alpha = M.Alpha();
        // Materials must come out in index order, because the face numbers above refer to them by
        // position. Only the face colour differs between them; alpha, shininess, specular and
        // emission are the mesh's.
        for (int k = 0; k < colours.Count(); ++k) {
            const TColor c = ColorToRGB(TColor(colours.Keys(k)));
            BeginBlock("Material", "");
            StartLine();
            // Red is in the low byte, then green, then blue: 0x0080FF gives red 1, green 128/255
            // (about 0.502) and blue 0.
            AppendFloat6(FLine, (c & 0xFF) / 255.0);
            FLine += ';';
            AppendFloat6(FLine, ((c >> 8) & 0xFF) / 255.0);
            FLine += ';';
            AppendFloat6(FLine, ((c >> 16) & 0xFF) / 255.0);
            FLine += ';';
            AppendFloat6(FLine, alpha);
            FLine += ";;";
            EndLine();
            StartLine();
            AppendFloat6(FLine, M.FShininess);
            FLine += ';';
            EndLine();
            WriteRGB(M.FSpecular);
            WriteRGB(M.FEmission);
            EndBlock();
        }
        EndBlock();
    }
    void WriteRGB(const TGLVector4 &C)
    {
        StartLine();
        AppendFloat6(FLine, C.X);
        FLine += ';';
        AppendFloat6(FLine, C.Y);
        FLine += ';';
        AppendFloat6(FLine, C.Z);
        FLine += ";;";
        EndLine();
    }

    void WriteVertexColors(const TGLMesh &M)
    {
        BeginBlock("MeshVertexColors", "");
        const int T = M.FColors->Count();
        StartLine();
        AppendInt(3LL * T);
        FLine += ';';
        EndLine();
        for (int t = 0; t < T; ++t) {
            const TColorTriple &c = *M.FColors->At(t);
            for (int j = 0; j < 3; ++j) {
                const TColor rgb = ColorToRGB(c.C[j]);
                StartLine();
                // The entry's number is the corner's position in the vertex list. Corners are
                // written there in stored order and only the face indices are reversed, so 3t + j
                // needs no reversal.
                AppendInt(3LL * t + j);
                FLine += "; ";
                AppendFloat6(FLine, (rgb & 0xFF) / 255.0);
                FLine += ';';
                AppendFloat6(FLine, ((rgb >> 8) & 0xFF) / 255.0);
                FLine += ';';
                AppendFloat6(FLine, ((rgb >> 16) & 0xFF) / 255.0);
                // The fourth component is a constant 1; the mesh's alpha is written only with the
                // materials.
                FLine += ";1.000000;;";
                EndLine();
            }
            Progress(MulDiv(100, t, T));
        }
        EndBlock();
    }

    // The material, normal and colour blocks are nested in the Mesh block, so its EndBlock comes
    // last.
    void WriteMesh(const TGLMesh &M)
    {
        BeginBlock("Mesh", M.Name());
        const int V = M.FVertices->Count();
        // Integer division: with 7 corners T is 2, and corner 6 is written but no face uses it.
        const int T = V / 3;
        PreparePasses(V, T);
        WriteVertexList(*M.FVertices, T);
        WriteMaterials(M);
        BeginBlock("MeshNormals", "");
        PreparePasses(M.FVertexNormals->Count(), T);
        // The normals reuse the triangle count of the positions, so their face list has the same
        // indices and expects a normal for each of the 3T corners.
        WriteVertexList(*M.FVertexNormals, T);
        EndBlock();
        WriteVertexColors(M);
        EndBlock();
    }
};

// The pointers are borrowed from the list, which must keep its meshes until writing is done.
std::vector<const TGLMesh *> MeshesOf(const TGLMeshList &Meshes)
{
    std::vector<const TGLMesh *> list;
    for (int m = 0; m < Meshes.Count(); ++m)
        list.push_back(Meshes.Items(m));
    return list;
}
} // namespace

void WriteXFile(TMemoryStream &Stream, const std::vector<const TGLMesh *> &Meshes,
                const TProgressProc &OnProgress)
{
    TXFileWriter(Stream, OnProgress).Write(Meshes);
}

void WriteXFile(TMemoryStream &Stream, const TGLMeshList &Meshes, const TProgressProc &OnProgress)
{
    WriteXFile(Stream, MeshesOf(Meshes), OnProgress);
}

void SaveXFile(const std::string &FileName, const std::vector<const TGLMesh *> &Meshes,
               const TProgressProc &OnProgress)
{
    TMemoryStream stream;
    // An exception from here, such as one thrown by OnProgress, leaves before SaveToFile is
    // reached.
    WriteXFile(stream, Meshes, OnProgress);
    stream.SaveToFile(FileName);
}

void SaveXFile(const std::string &FileName, const TGLMeshList &Meshes, const TProgressProc &OnProgress)
{
    SaveXFile(FileName, MeshesOf(Meshes), OnProgress);
}
