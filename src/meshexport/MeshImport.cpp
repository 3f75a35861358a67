#include "MeshImport.h"

#include "DigitGrouping.h"
#include "MeshFormats.h"
#include "MeshImportChecks.h"
#include "PlyReader.h"
#include "StreamIO.h"

#include <algorithm>
#include <assimp/BaseImporter.h>
#include <assimp/DefaultIOSystem.h>
#include <assimp/IOStream.hpp>
#include <assimp/Importer.hpp>
#include <assimp/ProgressHandler.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {
// Deeper node trees than this are refused (a loop of nodes would never end).
constexpr int MaxNodeDepth = 256;

[[noreturn]] void Refuse(const std::string &Name, const std::string &Why)
{
    throw std::runtime_error("Cannot open " + Quoted(Name) + ": " + Why);
}

// What the reading has got to and whether it is to stop, shared by the reader's
// progress handler and the streams it reads.
class TReadWatch {
  public:
    TReadWatch(const TProgressProc &Progress, const TCancelCheck &Cancel)
        : FProgress(Progress), FCancel(Cancel)
    {
    }
    // Asks the cancel check (once it said so, always true).
    bool Stop()
    {
        if (!FCancelled && FCancel && FCancel())
            FCancelled = true;
        return FCancelled;
    }
    bool Cancelled() const { return FCancelled; }
    // Pos of Size bytes of the file handed to the reader.
    void Read(std::size_t Pos, std::size_t Size)
    {
        if (!FProgress || Size == 0)
            return;
        const int percent = int(std::min<std::uint64_t>(Pos, Size) * ReadShare / Size);
        if (percent > FLast)
            FProgress(FLast = percent);
    }
    // The reading's share of the progress (the copying has the rest).
    static constexpr int ReadShare = 70;

  private:
    const TProgressProc &FProgress;
    const TCancelCheck &FCancel;
    bool FCancelled = false;
    int FLast = -1;
};

// A file as the reader reads it: each read asks the cancel check first (an empty
// read once it said so) and reports how far into the file it has got.
class TWatchedStream : public Assimp::IOStream {
  public:
    TWatchedStream(Assimp::IOStream *Inner, TReadWatch &Watch) : FInner(Inner), FWatch(Watch) {}
    ~TWatchedStream() override { delete FInner; }
    std::size_t Read(void *Buffer, std::size_t Size, std::size_t Count) override
    {
        if (FWatch.Stop())
            return 0;
        const std::size_t got = FInner->Read(Buffer, Size, Count);
        FWatch.Read(FInner->Tell(), FInner->FileSize());
        return got;
    }
    std::size_t Write(const void *, std::size_t, std::size_t) override { return 0; }
    aiReturn Seek(std::size_t Offset, aiOrigin Origin) override { return FInner->Seek(Offset, Origin); }
    std::size_t Tell() const override { return FInner->Tell(); }
    std::size_t FileSize() const override { return FInner->FileSize(); }
    void Flush() override {}

  private:
    Assimp::IOStream *FInner;
    TReadWatch &FWatch;
};

// Files only from the mesh file's folder and the folders below it, read only: a name
// inside the file (a glTF buffer, an OBJ material library) never reaches anything
// else on the disk.
class TFolderIO : public Assimp::DefaultIOSystem {
  public:
    TFolderIO(fs::path Folder, TReadWatch &Watch) : FFolder(std::move(Folder)), FWatch(Watch) {}
    bool Exists(const char *File) const override { return Inside(File) && DefaultIOSystem::Exists(File); }
    Assimp::IOStream *Open(const char *File, const char *Mode = "rb") override
    {
        const std::string mode = Mode ? Mode : "";
        if (!Inside(File) || mode.find_first_not_of("rbt") != std::string::npos)
            return nullptr;
        Assimp::IOStream *inner = DefaultIOSystem::Open(File, Mode);
        return inner ? new TWatchedStream(inner, FWatch) : nullptr;
    }
    void Close(Assimp::IOStream *File) override { delete File; }

  private:
    bool Inside(const char *File) const
    {
        if (!File || !*File)
            return false;
        std::error_code error;
        const fs::path path = fs::absolute(fs::path(File), error).lexically_normal();
        if (error)
            return false;
        const auto [folderEnd, pathAt] =
            std::mismatch(FFolder.begin(), FFolder.end(), path.begin(), path.end());
        return folderEnd == FFolder.end() && pathAt != path.end();
    }
    fs::path FFolder;
    TReadWatch &FWatch;
};

// Between the reader's steps: false stops the reading.
class TReadProgress : public Assimp::ProgressHandler {
  public:
    explicit TReadProgress(TReadWatch &Watch) : FWatch(Watch) {}
    bool Update(float) override { return !FWatch.Stop(); }

  private:
    TReadWatch &FWatch;
};

// Only the check of what the reader made: polygons become triangles here (the
// library's own step stops the program on some malformed faces).
constexpr unsigned ImportSteps = aiProcess_ValidateDataStructure;

// A corner's colour as the view shows it; glTF's vertex colours are linear, the
// view's sRGB.
TColor ToColor(const aiColor4D &C, bool Linear)
{
    const auto byte = [Linear](float V) {
        if (std::isnan(V))
            return 0u;
        double c = std::clamp(double(V), 0.0, 1.0);
        if (Linear)
            c = c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
        return unsigned(std::lround(c * 255));
    };
    return TColor(byte(C.r) | byte(C.g) << 8 | byte(C.b) << 16);
}

bool LinearColours(const std::string &FileName)
{
    const auto format = MeshFormatOf(FileName);
    return format == TMeshFormat::Glb || format == TMeshFormat::Gltf;
}

// Copies a file's triangles into a mesh (the mesh's Clear first), with progress
// and the cancel check at every hundredth.
class TSceneCopy {
  public:
    // Scene may be null for Run(Ply).
    TSceneCopy(const aiScene *Scene, TGLMesh &Mesh, const std::string &Name, const TProgressProc &Progress,
               const TCancelCheck &Cancel, bool Linear)
        : FScene(Scene), FMesh(Mesh), FName(Name), FProgress(Progress), FCancel(Cancel), FLinear(Linear)
    {
    }

    // The scene's meshes, every one for each node that shows it, in the node's place.
    void Run()
    {
        if (!FScene->mRootNode)
            Refuse(FName, "the file holds no triangles");
        Count(*FScene->mRootNode, 0);
        if (FTotal == 0)
            Refuse(FName, "the file holds no triangles");
        FMesh.Clear();
        FMesh.ReserveTriangles(int(FTotal));
        Copy(*FScene->mRootNode, aiMatrix4x4());
    }

    // The faces of a PLY file as they are.
    void Run(const TPlyMesh &Ply)
    {
        FTotal = Ply.Triangles;
        if (FTotal == 0)
            Refuse(FName, "the file holds no triangles");
        FMesh.Clear();
        FMesh.ReserveTriangles(int(FTotal));
        const bool colours = !Ply.Colours.empty();
        const auto corner = [&](std::uint32_t V, T3DVector &P, TColor &C) {
            const float *at = &Ply.Positions[3 * std::size_t(V)];
            if (!std::isfinite(at[0]) || !std::isfinite(at[1]) || !std::isfinite(at[2]))
                Refuse(FName, "a coordinate is not a finite number (NaN or infinite)");
            P = T3DVector{at[0], at[1], at[2]};
            if (colours) {
                const float *rgb = &Ply.Colours[3 * std::size_t(V)];
                C = ToColor(aiColor4D(rgb[0], rgb[1], rgb[2], 1), false);
            } else
                C = clWhite;
        };
        std::size_t first = 0;
        for (const std::uint32_t n : Ply.Sizes) {
            AddFan(n, false, colours,
                   [&](unsigned K, T3DVector &P, TColor &C) { corner(Ply.Corners[first + K], P, C); });
            first += n;
        }
    }

  private:
    // A polygon of n corners is a fan of n - 2 triangles; points and lines are none.
    static std::int64_t Triangles(const aiMesh &M)
    {
        std::int64_t n = 0;
        if (M.mFaces)
            for (unsigned f = 0; f < M.mNumFaces; ++f)
                n += M.mFaces[f].mIndices
                         ? std::max<std::int64_t>(std::int64_t(M.mFaces[f].mNumIndices) - 2, 0)
                         : 0;
        return n;
    }
    std::int64_t TrianglesOf(unsigned Mesh)
    {
        if (FCounts.empty())
            FCounts.assign(FScene->mNumMeshes, -1);
        if (FCounts[Mesh] < 0)
            FCounts[Mesh] = Triangles(*FScene->mMeshes[Mesh]);
        return FCounts[Mesh];
    }
    const aiMesh &MeshOf(const aiNode &Node, unsigned I) const
    {
        const unsigned m = Node.mMeshes[I];
        if (m >= FScene->mNumMeshes || !FScene->mMeshes || !FScene->mMeshes[m])
            Refuse(FName, "a node refers to a missing mesh");
        return *FScene->mMeshes[m];
    }
    void Count(const aiNode &Node, int Depth)
    {
        if (Depth > MaxNodeDepth)
            Refuse(FName, "its nodes are nested more than " + std::to_string(MaxNodeDepth) + " deep");
        for (unsigned i = 0; Node.mMeshes && i < Node.mNumMeshes; ++i) {
            MeshOf(Node, i);
            FTotal += TrianglesOf(Node.mMeshes[i]);
            if (FTotal > MaxImportTriangles)
                Refuse(FName, "the mesh is too large: more than " + WithThousands(MaxImportTriangles) +
                                  " triangles (the most a mesh can hold)");
        }
        for (unsigned c = 0; Node.mChildren && c < Node.mNumChildren; ++c)
            if (Node.mChildren[c])
                Count(*Node.mChildren[c], Depth + 1);
    }
    void Copy(const aiNode &Node, const aiMatrix4x4 &Parent)
    {
        const aiMatrix4x4 place = Parent * Node.mTransformation;
        for (unsigned i = 0; Node.mMeshes && i < Node.mNumMeshes; ++i)
            CopyMesh(MeshOf(Node, i), place);
        for (unsigned c = 0; Node.mChildren && c < Node.mNumChildren; ++c)
            if (Node.mChildren[c])
                Copy(*Node.mChildren[c], place);
    }
    void CopyMesh(const aiMesh &M, const aiMatrix4x4 &Place)
    {
        if (!M.mFaces || (M.mNumFaces > 0 && !M.mVertices))
            return;
        // A mirroring place turns the triangles inside out unless their corners swap.
        const bool mirrored = Place.Determinant() < 0;
        const aiColor4D *colours = M.mColors[0];
        const auto corner = [&](unsigned V, T3DVector &P, TColor &C) {
            if (V >= M.mNumVertices)
                Refuse(FName, "a triangle refers to a missing vertex");
            const aiVector3D at = Place * M.mVertices[V];
            if (!std::isfinite(at.x) || !std::isfinite(at.y) || !std::isfinite(at.z))
                Refuse(FName, "a coordinate is not a finite number (NaN or infinite)");
            P = T3DVector{at.x, at.y, at.z};
            C = colours ? ToColor(colours[V], FLinear) : clWhite;
        };
        for (unsigned f = 0; f < M.mNumFaces; ++f) {
            const aiFace &face = M.mFaces[f];
            if (face.mIndices)
                AddFan(face.mNumIndices, mirrored, colours != nullptr,
                       [&](unsigned K, T3DVector &P, TColor &C) { corner(face.mIndices[K], P, C); });
        }
    }
    // The fan of triangles around a polygon's first corner; Corner(K, P, C) gives
    // corner K's place and colour. Nothing for fewer than three corners.
    template <class TCorner> void AddFan(unsigned N, bool Mirrored, bool Coloured, const TCorner &Corner)
    {
        if (N < 3)
            return;
        T3DVector p[3];
        TColor c[3];
        Corner(0, p[0], c[0]);
        Corner(1, p[2], c[2]);
        const int a = Mirrored ? 2 : 1, b = Mirrored ? 1 : 2;
        for (unsigned k = 2; k < N; ++k) {
            p[1] = p[2];
            c[1] = c[2];
            Corner(k, p[2], c[2]);
            const int t = FMesh.AddTriangle(p[0], p[a], p[b], c[0]);
            if (Coloured)
                FMesh.SetTriangleColors(t, c[0], c[a], c[b]);
            Step();
        }
    }
    // At every hundredth of the triangles: the progress and the cancel check.
    void Step()
    {
        ++FDone;
        const std::int64_t every = std::max<std::int64_t>(1, FTotal / 100);
        if (FDone % every != 0)
            return;
        if (FCancel && FCancel())
            throw EOperationCancelled();
        if (FProgress)
            FProgress(TReadWatch::ReadShare +
                      int((100 - TReadWatch::ReadShare) * FDone / std::max<std::int64_t>(1, FTotal)));
    }

    const aiScene *FScene;
    TGLMesh &FMesh;
    const std::string &FName;
    const TProgressProc &FProgress;
    const TCancelCheck &FCancel;
    bool FLinear;
    std::vector<std::int64_t> FCounts; // the triangles of each mesh, once counted
    std::int64_t FTotal = 0, FDone = 0;
};

// Fill puts the file's triangles into Mesh, then come its normals; Mesh is empty
// after a failure.
template <class TFill>
void TakeInto(TGLMesh &Mesh, const TProgressProc &Progress, const TCancelCheck &Cancel, const TFill &Fill)
{
    const TCancelCheck oldCancel = Mesh.OnCancel;
    try {
        Fill();
        if (Cancel)
            Mesh.OnCancel = Cancel;
        Mesh.CalcNormals();
        Mesh.OnCancel = oldCancel;
    } catch (...) {
        Mesh.OnCancel = oldCancel;
        Mesh.Clear();
        throw;
    }
    if (Progress)
        Progress(100);
}

// The whole file, read in blocks with the cancel check between them; the progress
// runs to Share.
std::string ReadWhole(const fs::path &Path, std::uintmax_t Size, const std::string &Name, int Share,
                      const TProgressProc &Progress, const TCancelCheck &Cancel)
{
    std::ifstream in(Path, std::ios::binary);
    if (!in)
        Refuse(Name, "the file cannot be read");
    std::string data(std::size_t(Size), '\0');
    constexpr std::size_t Block = 4 << 20;
    for (std::size_t at = 0; at < data.size(); at += Block) {
        if (Cancel && Cancel())
            throw EOperationCancelled();
        const std::size_t n = std::min(Block, data.size() - at);
        if (!in.read(data.data() + at, std::streamsize(n)))
            Refuse(Name, "the file cannot be read");
        if (Progress)
            Progress(int(Share * (at + n) / data.size()));
    }
    return data;
}

// "GLB" for "glb".
std::string QuotedFormat(std::string Extension)
{
    std::transform(Extension.begin(), Extension.end(), Extension.begin(),
                   [](unsigned char c) { return char(std::toupper(c)); });
    return Extension;
}

// When every reader of the file's format declines it, the library hands the file to
// whichever of its other readers its content suits: those are never asked here. True
// when the library will read Path with a reader of its Extension.
bool ReadByItsFormat(const Assimp::Importer &Importer, const std::string &Path, const std::string &Extension)
{
    std::vector<Assimp::BaseImporter *> readers;
    for (std::size_t i = 0; i < Importer.GetImporterCount(); ++i) {
        std::set<std::string> extensions;
        Importer.GetImporter(i)->GetExtensionList(extensions);
        if (extensions.count(Extension))
            readers.push_back(Importer.GetImporter(i));
    }
    // The only reader of an extension is taken without a look at the content.
    if (readers.size() == 1)
        return true;
    return std::any_of(readers.begin(), readers.end(), [&](const Assimp::BaseImporter *R) {
        return R->CanRead(Path, Importer.GetIOHandler(), true);
    });
}

std::string ReadFailure(const Assimp::Importer &)
{
    // The library's own text is in its words and names the file by our temporary
    // copy's path: messages say what happened in ours.
    return "the file is malformed";
}
} // namespace

bool ImportsMeshFile(const std::string &FileName)
{
    const auto format = MeshFormatOf(FileName);
    return format && *format != TMeshFormat::X;
}

std::string ImportExtensions()
{
    return MeshFormatExtensions(false);
}

void ReadMeshFile(const std::string &FileName, TGLMesh &Mesh, const TProgressProc &OnProgress,
                  const TCancelCheck &OnCancel)
{
    Mesh.Clear();
    const auto format = MeshFormatOf(FileName);
    if (!ImportsMeshFile(FileName))
        Refuse(FileName, "not a mesh format that can be opened; use " + ImportExtensions());
    std::error_code error;
    const fs::path path = fs::absolute(fs::path(FileName), error).lexically_normal();
    if (error || !fs::is_regular_file(path, error))
        Refuse(FileName, "no such file");
    const auto size = fs::file_size(path, error);
    if (error)
        Refuse(FileName, "the file cannot be read");
    if (size == 0)
        Refuse(FileName, "the file is empty");

    if (format == TMeshFormat::Ply) {
        // Our own reader: the library's can be made to crash by a malformed header.
        constexpr int ReadShare = 20;
        const std::string data = ReadWhole(path, size, FileName, ReadShare, OnProgress, OnCancel);
        TPlyMesh ply;
        try {
            ply = ReadPly(
                data, MaxImportTriangles,
                [&OnProgress](int P) {
                    if (OnProgress)
                        OnProgress(ReadShare + (TReadWatch::ReadShare - ReadShare) * P / 100);
                },
                OnCancel);
        } catch (const EOperationCancelled &) {
            throw;
        } catch (const std::runtime_error &e) {
            Refuse(FileName, e.what());
        }
        TakeInto(Mesh, OnProgress, OnCancel,
                 [&] { TSceneCopy(nullptr, Mesh, FileName, OnProgress, OnCancel, false).Run(ply); });
        return;
    }
    const std::string fault = format == TMeshFormat::ThreeMf ? ThreeMfFault(path.string(), OnCancel)
                              : format == TMeshFormat::Glb   ? GlbFault(path.string())
                                                             : std::string();
    if (!fault.empty())
        Refuse(FileName, fault);

    TReadWatch watch(OnProgress, OnCancel);
    Assimp::Importer importer;
    importer.SetIOHandler(new TFolderIO(path.parent_path(), watch));
    importer.SetProgressHandler(new TReadProgress(watch));
    std::string extension = path.extension().string().substr(1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    if (!ReadByItsFormat(importer, path.string(), extension))
        Refuse(FileName, "the file is malformed (it is not a " + QuotedFormat(extension) + " file)");
    const aiScene *scene = importer.ReadFile(path.string(), ImportSteps);
    if (watch.Stop())
        throw EOperationCancelled();
    if (!scene)
        Refuse(FileName, ReadFailure(importer));
    TakeInto(Mesh, OnProgress, OnCancel,
             [&] { TSceneCopy(scene, Mesh, FileName, OnProgress, OnCancel, LinearColours(FileName)).Run(); });
}

void ReadMeshBytes(const void *Data, std::size_t Size, const std::string &Extension, TGLMesh &Mesh,
                   const std::string &Name)
{
    Mesh.Clear();
    if (!ImportsMeshFile("mesh." + Extension))
        Refuse(Name, "not a mesh format that can be opened; use " + ImportExtensions());
    // The data as the only file of a folder of its own: the reader sees what it sees
    // of a file on disk, and finds no companions.
    std::string folder = (fs::temp_directory_path() / "kestrune-mesh-XXXXXX").string();
    if (!mkdtemp(folder.data()))
        throw std::runtime_error("Cannot make a temporary folder for " + Quoted(Name));
    const std::string file = folder + "/mesh." + Extension;
    struct TRemove {
        std::string Folder;
        ~TRemove()
        {
            std::error_code ignored;
            fs::remove_all(Folder, ignored);
        }
    } remove{folder};
    {
        std::ofstream out(file, std::ios::binary);
        out.write(static_cast<const char *>(Data), std::streamsize(Size));
        if (!out.flush())
            throw std::runtime_error("Cannot write a temporary copy of " + Quoted(Name));
    }
    try {
        ReadMeshFile(file, Mesh);
    } catch (const EOperationCancelled &) {
        throw;
    } catch (const std::runtime_error &e) {
        // The message names the data, not the temporary copy.
        std::string what = e.what();
        const std::string copy = Quoted(file);
        if (const std::size_t at = what.find(copy); at != std::string::npos)
            what.replace(at, copy.size(), Quoted(Name));
        throw std::runtime_error(what);
    }
}
