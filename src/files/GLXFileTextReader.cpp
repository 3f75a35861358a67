#include "GLXFileTextReader.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>

void TMaterialList::Reset()
{
    MaterialCount = 0;
    FaceIndexCount = 0;
    FaceIndexes.clear();
    Materials.clear();
}

const TMaterial &TMaterialList::MaterialAt(int I) const
{
    static const TMaterial missing{"", {0, 0, 0, 0}, 0, {0, 0, 0, 0}, {0, 0, 0, 0}, ""};
    return I >= 0 && std::size_t(I) < Materials.size() ? Materials[std::size_t(I)] : missing;
}

namespace {
// Frames nested deeper than this are refused rather than risking the stack.
constexpr int MaxFrameDepth = 200;

bool IsSpace(std::uint8_t C)
{
    return C <= 32;
}
bool IsWordChar(std::uint8_t C)
{
    return C >= 34 && C <= 127;
}

// A colour component 0..1 as a byte: times 255, truncated, held to 0..255.
std::uint32_t ComponentByte(float V)
{
    const double b = double(V) * 255.0;
    if (!(b > 0))
        return 0;
    return b >= 255 ? 255u : std::uint32_t(b);
}
TColor ColorFromGL(const TGLVector4 &C)
{
    return ComponentByte(C.X) | ComponentByte(C.Y) << 8 | ComponentByte(C.Z) << 16;
}

// Calls Emit(a, b, c) for the triangles of face I[0..K-1], winding reversed to undo
// the file's mirroring.
template <class F> void SplitFace(const std::int32_t *I, int K, F &&Emit)
{
    if (K == 3)
        Emit(I[2], I[1], I[0]);
    else if (K == 4) {
        Emit(I[3], I[2], I[0]);
        Emit(I[2], I[1], I[0]);
    } else
        for (int j = 2; j < K; ++j)
            Emit(I[0], I[j], I[j - 1]);
}

// Calls Face(indices, k) for every face of a vertex list.
template <class F> void ForEachFace(const TVertexList &L, F &&Face)
{
    const std::int32_t *p = L.Faces->begin(), *end = L.Faces->end();
    for (int f = 0; f < L.FaceCount && p < end; ++f) {
        const int k = *p++;
        Face(p, k);
        p += k;
    }
}

// Every index of every face lies within 0..Count-1, else the file is refused.
void CheckFaceIndexes(const TVertexList &L, int Count)
{
    ForEachFace(L, [Count](const std::int32_t *I, int K) {
        for (int j = 0; j < K; ++j)
            if (I[j] < 0 || I[j] >= Count)
                throw EXFileError("Syntax Error");
    });
}

class TTextReader {
  public:
    TTextReader(TMemoryStream &S, TGLMeshList &Meshes, bool Append) : FS(S), FMeshes(Meshes), FAppend(Append)
    {
    }

    void Read(const TProgressSetting &Setting)
    {
        ResetMatrix();
        FProgress.Setup(Setting);
        FS.Position = 0;
        TXFileInfo info;
        if (!ReadXFileHeader(FS, info))
            throw EXFileError("Invalid File");
        if (info.Kind != xkText)
            throw EXFileError("Expected Text File");
        FMeshNumber = 0;
        while (FProgress.NotAtEnd(FS)) {
            switch (const TXToken t = NextToken()) {
            case xtSpace:
            case xtComment:
            case xtCloseBrace:
                break;
            case xtOpenBrace:
                SkipRestOfBlock();
                break;
            case xtError:
                throw EXFileError("Syntax Error");
            case xtFrame:
                ReadFrame(0);
                break;
            case xtMesh:
                ReadMesh();
                break;
            case xtMaterial:
                FLibrary.push_back(ReadMaterial());
                break;
            default:
                (void)t;
                SkipBlock();
                break;
            }
        }
    }

  private:
    TMemoryStream &FS;
    TGLMeshList &FMeshes;
    bool FAppend;
    TStreamProgress FProgress;
    double FMatrix[16];
    std::vector<TMaterial> FLibrary;
    int FMeshNumber = 0;
    std::string FText;
    int FWordBraces = 0; // "{" less "}" inside the last word token

    void ResetMatrix()
    {
        for (int i = 0; i < 16; ++i)
            FMatrix[i] = i % 5 == 0 ? 1 : 0;
    }
    bool More() { return FProgress.NotAtEnd(FS); }
    std::uint8_t Peek() const { return FS.Position < FS.Size() ? FS.Data[FS.Position] : 0; }
    // A file that ends inside a block, a list or a value is cut short: what was
    // read so far is not the file's content, so it is never passed on as a result.
    [[noreturn]] static void CutShort() { throw EXFileError("Unexpected end of file"); }
    // Consumes the one byte that ends a list entry.
    void Consume()
    {
        if (FS.AtEnd())
            CutShort();
        ++FS.Position;
    }
    // Consumes bytes through the next C.
    void Require(char C)
    {
        const std::size_t start = std::min(FS.Position, FS.Size());
        const void *hit =
            start < FS.Size() ? std::memchr(FS.Data.data() + start, C, FS.Size() - start) : nullptr;
        if (!hit) {
            FS.Position = FS.Size();
            CutShort();
        }
        FS.Position = std::size_t(static_cast<const std::uint8_t *>(hit) - FS.Data.data()) + 1;
    }

    // ---- lexical level

    TXToken NextToken()
    {
        const std::uint8_t c = Peek();
        if (IsSpace(c)) {
            Consume();
            return xtSpace;
        }
        switch (c) {
        case '#':
            SkipPastLineEnd(FS);
            return xtComment;
        case '/':
            Consume();
            if (Peek() == '/') {
                SkipPastLineEnd(FS);
                return xtComment;
            }
            return xtError;
        case '{':
            Consume();
            return xtOpenBrace;
        case '}':
            Consume();
            return xtCloseBrace;
        default: {
            const std::string word = ReadWordToken();
            // "{" is a word character: a keyword written against its brace opens
            // the block inside the word.
            FWordBraces = 0;
            for (const char w : word)
                FWordBraces += w == '{' ? 1 : w == '}' ? -1 : 0;
            return BlockIDFromName(word);
        }
        }
    }

    // Skips blanks, then reads word characters; the byte that ends the word is dropped.
    std::string ReadWordToken(bool StopAtBrace = false, bool *EndedAtBrace = nullptr)
    {
        while (More() && IsSpace(Peek()))
            Consume();
        std::string w;
        while (More()) {
            const std::uint8_t c = FS.Data[FS.Position++];
            if (StopAtBrace && c == '}') {
                *EndedAtBrace = true;
                break;
            }
            if (!IsWordChar(c))
                break;
            w += char(c);
        }
        return w;
    }

    std::string ReadOptionalName()
    {
        SkipSpaces(FS);
        if (Peek() == '{')
            return "";
        return ReadWordToken();
    }

    // The text of one list entry, up to its "," or ";"; "//" drops the rest of the line.
    void ReadValueText()
    {
        FText.clear();
        bool ended = false;
        while (More()) {
            const std::uint8_t c = FS.Data[FS.Position++];
            if (c == ',' || c == ';') {
                ended = true;
                break;
            }
            if (c == '/') {
                if (Peek() == '/')
                    while (!FS.AtEnd() && FS.Data[FS.Position++] != '\n') {
                    }
                continue;
            }
            FText += char(c);
        }
        if (!ended)
            CutShort();
        std::size_t b = 0, e = FText.size();
        while (b < e && IsSpace(std::uint8_t(FText[b])))
            ++b;
        while (e > b && IsSpace(std::uint8_t(FText[e - 1])))
            --e;
        FText = FText.substr(b, e - b);
    }

    double ReadFloatValue()
    {
        ReadValueText();
        const char *p = FText.data(), *end = p + FText.size();
        if (p < end && *p == '+' && end - p > 1 && p[1] != '-' && p[1] != '+')
            ++p;
        const char *digits = p < end && *p == '-' ? p + 1 : p;
        // Only plain decimal numbers: no "inf", "nan" or hexadecimal forms.
        if (digits < end && (std::isdigit(std::uint8_t(*digits)) || *digits == '.')) {
            double v = 0;
            const auto r = std::from_chars(p, end, v, std::chars_format::general);
            if (r.ptr == end) {
                if (r.ec == std::errc())
                    return v;
                // Too small for a double: zero. Too large: no number.
                const auto ex = FText.find_first_of("eE");
                if (r.ec == std::errc::result_out_of_range && ex != std::string::npos &&
                    ex + 1 < FText.size() && FText[ex + 1] == '-')
                    return 0;
            }
        }
        throw EConvertError("'" + PrintableExcerpt(FText) + "' is not a valid floating point value");
    }

    int ReadIntValue()
    {
        ReadValueText();
        const char *p = FText.data(), *end = p + FText.size();
        if (p < end && *p == '+' && end - p > 1 && p[1] != '-')
            ++p;
        int v = 0;
        const auto r = std::from_chars(p, end, v);
        if (FText.empty() || r.ec != std::errc() || r.ptr != end)
            throw EConvertError("'" + PrintableExcerpt(FText) + "' is not a valid integer value");
        return v;
    }

    TGLVector4 ReadColorRGBA()
    {
        TGLVector4 c;
        c.X = float(ReadFloatValue());
        c.Y = float(ReadFloatValue());
        c.Z = float(ReadFloatValue());
        c.W = float(ReadFloatValue());
        Consume();
        return c;
    }
    TGLVector4 ReadColorRGB()
    {
        TGLVector4 c;
        c.X = float(ReadFloatValue());
        c.Y = float(ReadFloatValue());
        c.Z = float(ReadFloatValue());
        c.W = 1;
        Consume();
        return c;
    }

    // After a keyword (and its optional name): through the "}" that closes the
    // block, whose "{" is the next one or was part of the keyword's word.
    void SkipBlock()
    {
        if (FWordBraces > 0) {
            SkipRestOfBlock(FWordBraces);
            FWordBraces = 0;
            return;
        }
        Require('{');
        SkipRestOfBlock();
    }
    // Just after Depth "{": through the "}" that closes the first.
    void SkipRestOfBlock(int Depth = 1)
    {
        int depth = Depth;
        while (depth > 0 && More()) {
            const std::uint8_t c = FS.Data[FS.Position++];
            if (c == '{')
                ++depth;
            else if (c == '}')
                --depth;
        }
        if (depth > 0)
            CutShort();
    }
    void RequireOpenBrace()
    {
        const std::size_t start = std::min(FS.Position, FS.Size());
        if (start >= FS.Size() || !std::memchr(FS.Data.data() + start, '{', FS.Size() - start))
            throw EXFileError("Syntax Error");
        Require('{');
    }

    // ---- blocks

    // Count, then the vectors (mesh positions through the frame matrix, row vector
    // times matrix; then Z mirrored), then the faces.
    void ReadVertexList(TVertexList &L, bool Transform)
    {
        L.Clear();
        L.FaceCount = 0;
        const int n = ReadIntValue();
        // Room for the declared vectors, but never more than the rest of the data can
        // hold (a vector takes at least seven bytes: "0;0;0;,").
        if (n > 0)
            L.Vertices->SetCapacity(int(std::min<std::size_t>(std::size_t(n), FS.Remaining() / 7 + 1)));
        for (int i = 0; i < n; ++i) {
            T3DVector v;
            v.X = ReadFloatValue();
            v.Y = ReadFloatValue();
            v.Z = ReadFloatValue();
            Consume();
            if (Transform) {
                const double *m = FMatrix;
                const T3DVector p = v;
                v.X = p.X * m[0] + p.Y * m[4] + p.Z * m[8] + m[12];
                v.Y = p.X * m[1] + p.Y * m[5] + p.Z * m[9] + m[13];
                v.Z = p.X * m[2] + p.Y * m[6] + p.Z * m[10] + m[14];
            }
            v.Z = -v.Z;
            L.Vertices->Add(v);
        }
        Consume();
        const int faces = ReadIntValue();
        // Room for faces of three corners, never more than one number per two bytes left.
        if (faces > 0)
            L.Faces->SetCapacity(int(std::min<std::size_t>(4 * std::size_t(faces), FS.Remaining() / 2 + 1)));
        for (int f = 0; f < faces; ++f) {
            const int k = std::max(ReadIntValue(), 0);
            L.Faces->Add(k);
            for (int j = 0; j < k; ++j)
                L.Faces->Add(ReadIntValue());
            // A face without corners may close its empty index list ("0;;,").
            if (k == 0 && Peek() == ';')
                Consume();
            ++L.FaceCount;
            Consume(); // the "," or ";" after the face
        }
    }

    void ReadFrame(int Depth)
    {
        if (Depth >= MaxFrameDepth)
            throw EXFileError("Syntax Error");
        ReadOptionalName();
        RequireOpenBrace();
        while (More()) {
            switch (NextToken()) {
            case xtSpace:
            case xtComment:
                break;
            case xtOpenBrace:
                SkipRestOfBlock();
                break;
            case xtCloseBrace:
                ResetMatrix();
                return;
            case xtFrameTransformMatrix:
                Require('{');
                for (double &m : FMatrix)
                    m = ReadFloatValue();
                Require('}');
                break;
            case xtFrame:
                ReadFrame(Depth + 1);
                break;
            case xtMesh:
                ReadMesh();
                break;
            default:
                SkipBlock();
                break;
            }
        }
        CutShort();
    }

    void ReadMesh()
    {
        TGLMesh *mesh;
        if (FAppend || FMeshNumber >= FMeshes.Count())
            mesh = FMeshes.AddMesh();
        else
            mesh = FMeshes.Items(FMeshNumber);
        const int N = FMeshes.IndexOf(mesh);
        // Triangles, normals, colours, transform, scale and material back to the start.
        mesh->Clear();
        mesh->SetName(ReadOptionalName());
        if (mesh->Name().empty())
            mesh->SetName("Mesh" + std::to_string(N));
        RequireOpenBrace();

        TVertexList positions;
        ReadVertexList(positions, true);
        const int V = positions.Vertices->Count();
        CheckFaceIndexes(positions, V);
        mesh->Clear();
        std::int64_t count = 0;
        ForEachFace(positions, [&](const std::int32_t *, int K) { count += std::max(K - 2, 0); });
        // The mesh's arrays hold at most 2 GB each.
        if (3 * count * std::int64_t(sizeof(T3DVector)) > INT32_MAX)
            throw std::bad_alloc();
        const int triangles = int(count);
        if (triangles > 0)
            mesh->ReserveTriangles(triangles);
        // The face each triangle came from, for the per-face material numbers.
        std::vector<int> faceOf;
        faceOf.reserve(std::size_t(triangles));
        int face = 0;
        const T3DVector *v = positions.Vertices->begin();
        ForEachFace(positions, [&](const std::int32_t *I, int K) {
            if (K == 4) {
                mesh->AddQuad(v[I[3]], v[I[2]], v[I[1]], v[I[0]], clWhite);
                faceOf.insert(faceOf.end(), 2, face);
            } else
                SplitFace(I, K, [&](int a, int b, int c) {
                    mesh->AddTriangle(v[a], v[b], v[c], clWhite);
                    faceOf.push_back(face);
                });
            ++face;
        });
        mesh->ResetTransform();
        mesh->CalcNormals(false);

        TMaterialList materials;
        int colourCount = 0;
        bool normalsRead = false;
        bool done = false;
        while (!done && More()) {
            switch (NextToken()) {
            case xtSpace:
            case xtComment:
                break;
            case xtCloseBrace:
                done = true;
                break;
            case xtMeshTextureCoords:
                ReadTextureCoords();
                break;
            case xtMeshMaterialList:
                ReadMaterialList(materials);
                break;
            case xtMeshNormals:
                normalsRead = ReadNormals(*mesh);
                break;
            case xtMeshVertexColors:
                colourCount = ReadVertexColors(*mesh, positions);
                break;
            case xtOpenBrace:
                SkipRestOfBlock();
                break;
            default:
                SkipBlock();
                break;
            }
        }
        if (!done)
            CutShort();

        if (materials.MaterialCount > 0) {
            const TMaterial &m0 = materials.MaterialAt(0);
            mesh->FEmission = m0.Emissive;
            mesh->FSpecular = m0.Specular;
            mesh->FShininess = m0.Power > 0 ? float(std::min(m0.Power, 128.0)) : 0.0f;
            if (colourCount < 1) {
                if (materials.FaceIndexCount < face)
                    mesh->SetColor(ColorFromGL(m0.FaceColor));
                else
                    for (int t = 0; t < mesh->TriangleCount(); ++t) {
                        const int k = materials.FaceIndexes[std::size_t(faceOf[std::size_t(t)])];
                        // A material number beyond the list leaves the triangle white.
                        if (k >= 0 && k < materials.MaterialCount)
                            mesh->SetTriangleColor(t, ColorFromGL(materials.MaterialAt(k).FaceColor));
                    }
            }
        }
        // Without normals from the file (none given, or given for other faces) smooth
        // normals are computed.
        if (normalsRead)
            mesh->CalcNormals(false);
        else
            mesh->CalcNormals(true, 89.0);
        ++FMeshNumber;
        FMeshes.Changed();
    }

    void ReadMaterialList(TMaterialList &L)
    {
        L.Reset();
        Require('{');
        L.MaterialCount = std::max(ReadIntValue(), 0);
        const int declared = std::max(ReadIntValue(), 0);
        // The list grows as numbers are read, so a count larger than the file costs
        // nothing before the numbers run out.
        for (int i = 0; i < declared; ++i)
            L.FaceIndexes.push_back(ReadIntValue());
        L.FaceIndexCount = declared;
        Consume();
        const auto store = [&](const TMaterial &M) {
            if (int(L.Materials.size()) < L.MaterialCount)
                L.Materials.push_back(M);
        };
        while (More()) {
            switch (NextToken()) {
            case xtSpace:
            case xtComment:
                break;
            case xtOpenBrace: {
                bool complete = false;
                const std::string name = ReadWordToken(true, &complete);
                if (!complete)
                    Require('}');
                TMaterial m;
                for (const TMaterial &lib : FLibrary)
                    if (lib.Name == name) {
                        m = lib;
                        break;
                    }
                store(m);
                break;
            }
            case xtMaterial:
                store(ReadMaterial());
                break;
            case xtCloseBrace:
                return;
            default:
                SkipBlock();
                break;
            }
        }
        CutShort();
    }

    // True when the file gives one normal per corner of the mesh; only then are the
    // mesh's normals replaced, so a mesh left half read by a later error stays whole.
    bool ReadNormals(TGLMesh &Mesh)
    {
        RequireOpenBrace();
        TVertexList normals;
        ReadVertexList(normals, false);
        CheckFaceIndexes(normals, normals.Vertices->Count());
        THuge3DVector corners(5);
        const T3DVector *n = normals.Vertices->begin();
        ForEachFace(normals, [&](const std::int32_t *I, int K) {
            SplitFace(I, K, [&](int a, int b, int c) {
                corners.Add(n[a]);
                corners.Add(n[b]);
                corners.Add(n[c]);
            });
        });
        Require('}');
        if (corners.Count() != Mesh.FVertices->Count())
            return false;
        Mesh.SetVertexNormals(corners);
        return true;
    }

    int ReadVertexColors(TGLMesh &Mesh, const TVertexList &Positions)
    {
        RequireOpenBrace();
        const int n = ReadIntValue();
        std::vector<TColor> colours;
        for (int i = 0; i < n; ++i) {
            ReadIntValue(); // entries are taken in file order
            colours.push_back(ColorFromGL(ReadColorRGBA()));
            Consume();
        }
        Require('}');
        // A corner without a colour in the list stays white.
        const auto colour = [&](int I) {
            return std::size_t(I) < colours.size() ? colours[std::size_t(I)] : clWhite;
        };
        int t = 0;
        const int T = Mesh.TriangleCount();
        ForEachFace(Positions, [&](const std::int32_t *I, int K) {
            SplitFace(I, K, [&](int a, int b, int c) {
                if (t < T)
                    Mesh.SetTriangleColors(t, colour(a), colour(b), colour(c));
                ++t;
            });
        });
        return n;
    }

    TMaterial ReadMaterial()
    {
        TMaterial m;
        m.Name = ReadOptionalName();
        Require('{');
        m.FaceColor = ReadColorRGBA();
        m.Power = ReadFloatValue();
        m.Specular = ReadColorRGB();
        m.Emissive = ReadColorRGB();
        while (More()) {
            switch (NextToken()) {
            case xtSpace:
            case xtComment:
                break;
            case xtCloseBrace:
                return m;
            case xtTextureFilename: {
                Require('{');
                Require('"');
                const std::size_t start = FS.Position;
                Require('"');
                m.TextureFileName.assign(reinterpret_cast<const char *>(FS.Data.data()) + start,
                                         FS.Position - 1 - start);
                Require('}');
                break;
            }
            case xtOpenBrace:
                SkipRestOfBlock();
                break;
            default:
                SkipBlock();
                break;
            }
        }
        CutShort();
    }

    void ReadTextureCoords()
    {
        Require('{');
        const int n = ReadIntValue();
        for (int i = 0; i < n; ++i) {
            ReadFloatValue();
            ReadFloatValue();
            Consume();
        }
        Require('}');
    }
};
} // namespace

void ReadTextXFile(TMemoryStream &Stream, TGLMeshList &Meshes, const TProgressSetting &Setting, bool Append)
{
    TTextReader(Stream, Meshes, Append).Read(Setting);
}
