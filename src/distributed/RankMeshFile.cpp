#include "RankMeshFile.h"

#include "AtomicSave.h"
#include "EveryRankError.h"
#include "ExportMesh.h"
#include "ExportPlacement.h"
#include "MeshSmoothing.h"
#include "PlyWriter.h"
#include "PositionTable.h"
#include "SaveSink.h"
#include "StlWriter.h"
#include "StreamIO.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {
// The angle within which face normals are smoothed together (CalcNormals' default).
constexpr double SmoothAngle = 89.0;
// A rank's last slice for the rank after it, its first slice for the rank before it,
// and the vertex numbers of its last slice's corners for the rank after it.
constexpr int LastSliceTag = 10, FirstSliceTag = 11, NumbersTag = 12;
// A corner of a triangle left out (two corners at one position) has no vertex.
constexpr std::uint32_t NoVertex = 0xFFFFFFFFu;
// A vertex of the first slice that is the rank before's: the corner of its last slice
// at that position.
constexpr std::uint64_t Inherited = std::uint64_t(1) << 63;

std::array<float, 3> ToFloat(const T3DVector &V)
{
    return {float(V.X), float(V.Y), float(V.Z)};
}

std::uint32_t Bits(float F)
{
    return F == 0 ? 0u : std::bit_cast<std::uint32_t>(F); // -0 and +0 are one value, as in the welding
}

TPositionKey KeyOf(const std::array<float, 3> &P)
{
    return {Bits(P[0]), Bits(P[1]), Bits(P[2])};
}

struct TCornerFloats {
    std::array<float, 3> P[3];
    bool LeftOut() const { return P[0] == P[1] || P[1] == P[2] || P[0] == P[2]; }
};

struct TSlab {
    std::vector<T3DVector> Corners, Faces; // three corners and one face normal per triangle
    void Clear()
    {
        Corners.clear();
        Faces.clear();
    }
    TCornerFloats Floats(std::size_t T) const
    {
        return {{ToFloat(Corners[3 * T]), ToFloat(Corners[3 * T + 1]), ToFloat(Corners[3 * T + 2])}};
    }
};

static_assert(sizeof(T3DVector) == 3 * sizeof(double));

// How far from the seam plane a corner may lie and still be sent to the other side: far
// above the distance within which corners count as one point, far below a grid step.
constexpr double SeamMargin = 1e-9;

// The triangles of a slice with a corner on its seam plane: the plane of the slice's
// lowest x (Low) or of its highest (slices go across x). The corners within the
// tolerance of the other side's are all among them, so the smoothing of every corner on
// the plane and the welding across it see exactly what the whole build sees. A slice
// that does not reach its plane sends the triangles nearest to it, which meet nothing.
std::vector<std::size_t> SeamTriangles(const TSlab &S, bool Low)
{
    std::vector<std::size_t> picked;
    if (S.Corners.empty())
        return picked;
    double plane = S.Corners[0].X;
    for (const T3DVector &c : S.Corners)
        plane = Low ? std::min(plane, c.X) : std::max(plane, c.X);
    for (std::size_t t = 0; t < S.Faces.size(); ++t)
        for (int k = 0; k < 3; ++k)
            if (std::fabs(S.Corners[3 * t + std::size_t(k)].X - plane) <= SeamMargin) {
                picked.push_back(t);
                break;
            }
    return picked;
}

// The triangles Picked of S, in their order.
TSlab Seam(const TSlab &S, const std::vector<std::size_t> &Picked)
{
    TSlab seam;
    for (const std::size_t t : Picked) {
        seam.Corners.insert(seam.Corners.end(), S.Corners.begin() + std::ptrdiff_t(3 * t),
                            S.Corners.begin() + std::ptrdiff_t(3 * t + 3));
        seam.Faces.push_back(S.Faces[t]);
    }
    return seam;
}

std::vector<char> Packed(const TSlab &S)
{
    std::vector<char> bytes(S.Corners.size() * sizeof(T3DVector));
    if (!bytes.empty())
        std::memcpy(bytes.data(), S.Corners.data(), bytes.size());
    return bytes;
}

// A neighbour's slice as it sent it: whole triangles, their face normals made here as
// the neighbour made them.
TSlab Unpacked(const std::vector<char> &Bytes)
{
    if (Bytes.size() % (3 * sizeof(T3DVector)) != 0)
        throw std::runtime_error("a neighbour's seam came cut short");
    TSlab s;
    s.Corners.resize(Bytes.size() / sizeof(T3DVector));
    if (!Bytes.empty())
        std::memcpy(s.Corners.data(), Bytes.data(), Bytes.size());
    for (std::size_t c = 0; c < s.Corners.size(); c += 3)
        s.Faces.push_back(TriangleNormal(s.Corners[c], s.Corners[c + 1], s.Corners[c + 2]));
    return s;
}

// Into grown by the positions of B after its own, as if they had been added one by one.
void Fold(TPositionBox &Into, const TPositionBox &B)
{
    if (B.Empty)
        return;
    if (Into.Empty) {
        Into = B;
        return;
    }
    for (int a = 0; a < 3; ++a) {
        Into.Min[a] = B.Min[a] < Into.Min[a] ? B.Min[a] : Into.Min[a];
        Into.Max[a] = B.Max[a] > Into.Max[a] ? B.Max[a] : Into.Max[a];
    }
}

struct TBoxRecord {
    float Min[3], Max[3];
    std::int32_t Empty;
};
} // namespace

struct TRankMeshFile::TState {
    explicit TState(TMpiJob &J) : Job(J) {}
    TMpiJob &Job;
    std::string FileName, Name;
    TMeshFormat Format = TMeshFormat::Ply;
    bool Normals = false; // PLY with vertex normals
    double PlacedLength = 0;
    int Slices = 0, Ended = 0;
    std::unique_ptr<TAtomicSave> Save; // rank 0
    std::string WritePath;             // every rank: the file rank 0's save writes, its inode
    std::uint64_t Inode = 0;
    bool InPlace = false;
    // PLY's vertices and faces (the faces with this rank's first numbers), STL's facets.
    std::unique_ptr<TScratchFile> VertexScratch, FaceScratch;
    std::unique_ptr<TSaveSink> VertexSink, FaceSink;

    // The first slice and the one after it, kept for the end; the slabs of the stream.
    TSlab First, Second, Before, Waiting, Current;
    bool HaveWaiting = false;
    TPositionTable Previous, Present;
    // The first numbers go to the first slice's positions in the order they come
    // (FirstPoints of them, some the rank before's); the slices after it number on.
    std::uint32_t FirstPoints = 0;
    std::int64_t Numbered = 0;
    std::int64_t Faces = 0, LeftOut = 0;    // of the slices after the first (STL: of all)
    TPositionBox Box;                       // of their new vertices (STL: of every facet's corners)
    std::vector<std::uint32_t> SlabCorners; // the first number of each corner of the slab written last
    std::vector<T3DVector> WindowCorners, WindowFaces, WindowNormals;
    std::vector<float> NewPositions, NewNormals;

    // The first slice, written at the end: per first number its vertex of this rank
    // (0 on) or Inherited and the corner of the rank before's last slice at it.
    std::vector<std::uint64_t> FirstMap;
    std::vector<float> FirstPositions, FirstNormals;
    std::vector<std::uint32_t> FirstFaces;
    std::uint32_t FirstKept = 0;
    std::int64_t FirstFaceCount = 0;
    TPositionBox FirstBox;
    std::vector<std::uint32_t> LastCorners, PrevNumbers;
    std::int64_t BaseVertex = 0;

    // The corner normals of S smoothed with its neighbours' corners (nullptr without
    // normals); those of Next follow S's.
    const T3DVector *Smoothed(const TSlab &Prev, const TSlab &S, const TSlab &Next)
    {
        if (!Normals)
            return nullptr;
        WindowCorners.clear();
        WindowFaces.clear();
        for (const TSlab *s : {&Prev, &S, &Next}) {
            WindowCorners.insert(WindowCorners.end(), s->Corners.begin(), s->Corners.end());
            WindowFaces.insert(WindowFaces.end(), s->Faces.begin(), s->Faces.end());
        }
        WindowNormals.resize(WindowCorners.size());
        if (!SmoothCornerNormals(WindowCorners.data(), WindowFaces.data(), WindowCorners.size(), SmoothAngle,
                                 WindowNormals.data()))
            throw std::runtime_error("Cannot stream " + Quoted(FileName) +
                                     ": corners too close to be grouped slab by slab");
        return WindowNormals.data() + Prev.Corners.size();
    }

    static std::array<float, 3> NormalOf(const T3DVector *Smoothed, const TSlab &Of, std::size_t T, int K)
    {
        return Smoothed ? ExportUnitNormal(Smoothed[3 * T + std::size_t(K)], Of.Faces[T])
                        : std::array<float, 3>{0, 0, 0};
    }

    void CountFace(std::int64_t Counted)
    {
        if (3 * (Counted + 1) > MaxExportIndices)
            CheckExportLimits(Counted + 1); // throws
    }

    // The first numbers of the first slice's positions, in the order they come.
    void NumberFirst()
    {
        Previous.clear();
        for (std::size_t t = 0; t < First.Faces.size(); ++t) {
            const TCornerFloats c = First.Floats(t);
            if (c.LeftOut())
                continue;
            for (int k = 0; k < 3; ++k)
                if (Previous.emplace(KeyOf(c.P[k]), FirstPoints).second)
                    ++FirstPoints;
        }
        Numbered = FirstPoints;
    }

    // A slab after the first: as the one-process file writes it, numbered on.
    void Write(const TSlab &Prev, const TSlab &S, const TSlab &Next)
    {
        const T3DVector *normals = Smoothed(Prev, S, Next);
        const std::uint32_t base = std::uint32_t(Numbered);
        NewPositions.clear();
        NewNormals.clear();
        SlabCorners.clear();
        TPositionNormals sums(NewNormals);
        for (std::size_t t = 0; t < S.Faces.size(); ++t) {
            const TCornerFloats c = S.Floats(t);
            if (c.LeftOut()) {
                ++LeftOut;
                SlabCorners.insert(SlabCorners.end(), 3, NoVertex);
                continue;
            }
            CountFace(FirstFaceCount + Faces);
            ++Faces;
            char *face = FaceSink->Reserve(13);
            face[0] = 3;
            for (int k = 0; k < 3; ++k) {
                const std::array<float, 3> n = NormalOf(normals, S, t, k);
                const TPositionKey key = KeyOf(c.P[k]);
                std::uint32_t index;
                const auto here = Present.find(key);
                if (here != Present.end()) {
                    index = here->second;
                    if (normals && index >= base)
                        sums.Met(index - base, n);
                } else {
                    const auto before = Previous.find(key);
                    if (before != Previous.end())
                        index = before->second;
                    else {
                        if (Numbered >= MaxExportVertices)
                            CheckExportLimits(
                                MaxExportIndices); // throws: more vertices than indices can count
                        index = std::uint32_t(Numbered++);
                        NewPositions.insert(NewPositions.end(), c.P[k].begin(), c.P[k].end());
                        Box.Add(c.P[k].data());
                        if (normals)
                            NewNormals.insert(NewNormals.end(), n.begin(), n.end());
                    }
                    Present.emplace(key, index);
                }
                std::memcpy(face + 1 + 4 * k, &index, 4);
                SlabCorners.push_back(index);
            }
            FaceSink->Commit(13);
        }
        if (normals) {
            const T3DVector *next = normals + S.Corners.size();
            for (std::size_t t = 0; t < Next.Faces.size(); ++t) {
                const TCornerFloats c = Next.Floats(t);
                if (c.LeftOut())
                    continue;
                for (int k = 0; k < 3; ++k) {
                    const auto here = Present.find(KeyOf(c.P[k]));
                    if (here != Present.end() && here->second >= base)
                        sums.Met(here->second - base, NormalOf(next, Next, t, k));
                }
            }
            sums.Finish();
        }
        const std::size_t added = NewPositions.size() / 3;
        for (std::size_t v = 0; v < added; ++v) {
            char *b = VertexSink->Reserve(24);
            std::memcpy(b, &NewPositions[3 * v], 12);
            if (normals)
                std::memcpy(b + 12, &NewNormals[3 * v], 12);
            VertexSink->Commit(normals ? 24 : 12);
        }
        Previous.swap(Present);
        Present.clear();
    }

    // The first slice, once the rank before's last slice (Prev) is in: its positions
    // on the seam are that rank's vertices, the others this rank's first.
    void WriteFirst(const TSlab &Prev, const TSlab &Next)
    {
        const TSlab &S = First;
        const T3DVector *normals = Smoothed(Prev, S, Next);
        TPositionTable before; // the corner of Prev at each of its positions
        for (std::size_t t = 0; t < Prev.Faces.size(); ++t) {
            const TCornerFloats c = Prev.Floats(t);
            if (!c.LeftOut())
                for (int k = 0; k < 3; ++k)
                    before.emplace(KeyOf(c.P[k]), std::uint32_t(3 * t + std::size_t(k)));
        }
        Present.clear();
        FirstMap.clear();
        SlabCorners.clear();
        TPositionNormals sums(FirstNormals);
        for (std::size_t t = 0; t < S.Faces.size(); ++t) {
            const TCornerFloats c = S.Floats(t);
            if (c.LeftOut()) {
                ++LeftOut;
                SlabCorners.insert(SlabCorners.end(), 3, NoVertex);
                continue;
            }
            CountFace(FirstFaceCount + Faces);
            ++FirstFaceCount;
            for (int k = 0; k < 3; ++k) {
                const std::array<float, 3> n = NormalOf(normals, S, t, k);
                const TPositionKey key = KeyOf(c.P[k]);
                std::uint32_t index;
                const auto here = Present.find(key);
                if (here != Present.end()) {
                    index = here->second;
                    const std::uint64_t m = FirstMap[index];
                    if (normals && !(m & Inherited))
                        sums.Met(std::uint32_t(m), n);
                } else {
                    index = std::uint32_t(FirstMap.size());
                    const auto seam = before.find(key);
                    if (seam != before.end())
                        FirstMap.push_back(Inherited | seam->second);
                    else {
                        FirstMap.push_back(FirstKept++);
                        FirstPositions.insert(FirstPositions.end(), c.P[k].begin(), c.P[k].end());
                        FirstBox.Add(c.P[k].data());
                        if (normals)
                            FirstNormals.insert(FirstNormals.end(), n.begin(), n.end());
                    }
                    Present.emplace(key, index);
                }
                FirstFaces.push_back(index);
                SlabCorners.push_back(index);
            }
        }
        if (FirstMap.size() != FirstPoints)
            throw std::logic_error("the first slice's positions were numbered twice differently");
        if (normals) {
            const T3DVector *next = normals + S.Corners.size();
            for (std::size_t t = 0; t < Next.Faces.size(); ++t) {
                const TCornerFloats c = Next.Floats(t);
                if (c.LeftOut())
                    continue;
                for (int k = 0; k < 3; ++k) {
                    const auto here = Present.find(KeyOf(c.P[k]));
                    if (here != Present.end() && !(FirstMap[here->second] & Inherited))
                        sums.Met(std::uint32_t(FirstMap[here->second]), NormalOf(next, Next, t, k));
                }
            }
            sums.Finish();
        }
        Present.clear();
    }

    // The vertex number in the file of a first number.
    std::uint32_t Resolve(std::uint32_t Index) const
    {
        if (Index < FirstPoints) {
            const std::uint64_t m = FirstMap[Index];
            if (m & Inherited) {
                const std::uint64_t corner = m & ~Inherited;
                if (corner >= PrevNumbers.size() || PrevNumbers[corner] == NoVertex)
                    throw std::runtime_error("the rank before sent no vertex for a seam position");
                return PrevNumbers[corner];
            }
            return std::uint32_t(BaseVertex + std::int64_t(m));
        }
        return std::uint32_t(BaseVertex + FirstKept + (std::int64_t(Index) - FirstPoints));
    }

    // Copies what Scratch holds to File from Offset, whole records of RecordBytes at a
    // time, each changed by Change on the way; read back through the scratch file's own
    // handle (never by its name).
    template <class TChange>
    void CopyInto(TMpiJob::TSharedFile &File, std::uint64_t Offset, const TScratchFile &Scratch,
                  std::size_t RecordBytes, const TChange &Change)
    {
        const std::size_t blockBytes = (std::size_t(1) << 20) / RecordBytes * RecordBytes;
        std::vector<char> block(blockBytes);
        std::uint64_t at = 0;
        std::size_t held = 0;
        while (at < Scratch.Size()) {
            const std::size_t n = Scratch.ReadAt(at, block.data() + held, block.size() - held);
            if (n == 0)
                throw ESaveError("Cannot write file " + Quoted(FileName) + ". The scratch file was cut short",
                                 "The scratch file was cut short");
            at += n;
            held += n;
            const std::size_t whole = held / RecordBytes * RecordBytes;
            for (std::size_t r = 0; r < whole; r += RecordBytes)
                Change(block.data() + r);
            File.WriteAt(Offset, block.data(), whole);
            Offset += whole;
            std::memmove(block.data(), block.data() + whole, held - whole);
            held -= whole;
        }
        if (held != 0)
            throw ESaveError("Cannot write file " + Quoted(FileName) + ". The scratch file was cut short",
                             "The scratch file was cut short");
    }

    // The box of every rank's positions, grown in rank order.
    TPositionBox JobBox(const TPositionBox &Mine)
    {
        TBoxRecord r{};
        for (int a = 0; a < 3; ++a) {
            r.Min[a] = Mine.Min[a];
            r.Max[a] = Mine.Max[a];
        }
        r.Empty = Mine.Empty ? 1 : 0;
        const std::vector<char> all = Job.AllGather(&r, sizeof r);
        TPositionBox box;
        for (int k = 0; k < Job.Ranks(); ++k) {
            TBoxRecord o;
            std::memcpy(&o, all.data() + std::size_t(k) * sizeof o, sizeof o);
            TPositionBox b;
            b.Empty = o.Empty != 0;
            for (int a = 0; a < 3; ++a) {
                b.Min[a] = o.Min[a];
                b.Max[a] = o.Max[a];
            }
            Fold(box, b);
        }
        return box;
    }

    TMeshSaveResult FinishStl();
    TMeshSaveResult FinishPly();
    // Rank 0 makes the file's save, and puts the file in place; a failure there is
    // every rank's.
    void OpenSave();
    void Commit();
};

TRankMeshFile::TRankMeshFile(TMpiJob &Job, const TMeshTarget &Target, bool Smooth, const std::string &Name,
                             int Slices)
    : F(std::make_unique<TState>(Job))
{
    TState &s = *F;
    s.Name = Name;
    s.FileName = Target.FileName;
    s.Format = Target.Format;
    s.Slices = Slices;
    if (!StreamableMeshFormat(Target.Format))
        throw EEveryRankError("Cannot stream " + Quoted(Target.FileName) + ": only .ply and .stl are");
    s.PlacedLength = PlacementLength(Target.Format, Target.SizeMm);
    s.Normals = Smooth && s.Format == TMeshFormat::Ply;
    // The scratch files lose their names once open (they are read back through their
    // own handles): a rank killed outright leaves nothing behind.
    std::string problem;
    try {
        s.VertexScratch = std::make_unique<TScratchFile>(s.FileName);
        ::unlink(s.VertexScratch->Path().c_str());
        s.VertexSink = std::make_unique<TSaveSink>(*s.VertexScratch);
        if (s.Format == TMeshFormat::Ply) {
            s.FaceScratch = std::make_unique<TScratchFile>(s.FileName);
            ::unlink(s.FaceScratch->Path().c_str());
            s.FaceSink = std::make_unique<TSaveSink>(*s.FaceScratch);
        }
    } catch (const std::exception &e) {
        problem = e.what();
    }
    if (!Job.AllTrue(problem.empty()))
        throw EEveryRankError(problem.empty() ? "another rank cannot make its scratch files" : problem);
}

TRankMeshFile::~TRankMeshFile()
{
    // The sinks go before the files they write to; a save not committed and a scratch
    // file remove their files.
    F->VertexSink.reset();
    F->FaceSink.reset();
}

void TRankMeshFile::Triangles(const T3DVector *Corners, std::size_t Count)
{
    TState &s = *F;
    if (s.Format == TMeshFormat::Stl) {
        for (std::size_t t = 0; t < Count; ++t) {
            const T3DVector *c = Corners + 3 * t;
            const TCornerFloats p{{ToFloat(c[0]), ToFloat(c[1]), ToFloat(c[2])}};
            if (p.LeftOut()) {
                ++s.LeftOut;
                continue;
            }
            s.CountFace(s.Faces);
            ++s.Faces;
            const std::array<float, 3> n = ToFloat(TriangleNormal(c[0], c[1], c[2]));
            char *b = s.VertexSink->Reserve(50);
            std::memcpy(b, n.data(), 12);
            for (int k = 0; k < 3; ++k) {
                std::memcpy(b + 12 + 12 * k, p.P[k].data(), 12);
                s.Box.Add(p.P[k].data());
            }
            b[48] = b[49] = 0;
            s.VertexSink->Commit(50);
        }
        return;
    }
    s.Current.Corners.insert(s.Current.Corners.end(), Corners, Corners + 3 * Count);
    for (const T3DVector *c = Corners, *end = Corners + 3 * Count; c != end; c += 3)
        s.Current.Faces.push_back(TriangleNormal(c[0], c[1], c[2]));
}

void TRankMeshFile::SliceEnd()
{
    TState &s = *F;
    ++s.Ended;
    if (s.Format == TMeshFormat::Stl)
        return;
    if (s.Ended == 1) {
        s.First = std::move(s.Current);
        s.Current.Clear();
        s.NumberFirst();
        s.Before = s.First;
        return;
    }
    if (s.Ended == 2)
        s.Second = s.Current;
    if (s.HaveWaiting) {
        s.Write(s.Before, s.Waiting, s.Current);
        std::swap(s.Before, s.Waiting);
    }
    std::swap(s.Waiting, s.Current);
    s.Current.Clear();
    s.HaveWaiting = true;
}

void TRankMeshFile::TState::OpenSave()
{
    // Made once the build is done, so that a rank killed during it leaves no temporary;
    // every rank then opens it by the name rank 0 made it under, and checks it is that
    // file (its inode) before and after.
    std::string problem, made;
    if (Job.Rank() == 0)
        try {
            Save = std::make_unique<TAtomicSave>(FileName);
            struct stat st;
            if (::lstat(Save->WritePath().c_str(), &st) != 0)
                throw ESaveError("Cannot write file " + Quoted(FileName) + ". Its temporary file is gone",
                                 "Its temporary file is gone");
            made = std::to_string(std::uint64_t(st.st_ino)) + (Save->InPlace() ? " 1 " : " 0 ") +
                   Save->WritePath();
        } catch (const std::exception &e) {
            problem = e.what();
        }
    const std::string shared = Job.Broadcast(problem.empty() ? "+" + made : "-" + problem);
    if (shared.empty() || shared[0] != '+')
        throw EEveryRankError(shared.empty() ? "rank 0 cannot save the file" : shared.substr(1));
    const std::size_t space = shared.find(' '), path = space == std::string::npos ? space : space + 3;
    if (path == std::string::npos || path > shared.size())
        throw std::runtime_error("rank 0 sent no file to write");
    Inode = std::stoull(shared.substr(1, space - 1));
    InPlace = shared[space + 1] == '1';
    WritePath = shared.substr(path);
}

void TRankMeshFile::TState::Commit()
{
    std::string problem;
    if (Job.Rank() == 0)
        try {
            Save->Commit();
        } catch (const std::exception &e) {
            problem = e.what();
        }
    const std::string shared = Job.Broadcast(problem);
    if (!shared.empty())
        throw EEveryRankError(shared);
}

TMeshSaveResult TRankMeshFile::TState::FinishStl()
{
    VertexSink->Flush();
    const std::int64_t base = Job.ExclusiveSum(Faces), total = Job.Sum(Faces), left = Job.Sum(LeftOut);
    if (3 * total > MaxExportIndices)
        try {
            CheckExportLimits(total);
        } catch (const std::exception &e) {
            throw EEveryRankError(e.what());
        }
    const TExportPlacement place(JobBox(Box), PlacedLength);
    OpenSave();
    {
        TMpiJob::TSharedFile file(Job, WritePath, FileName, Inode, InPlace);
        if (Job.Rank() == 0) {
            char header[84];
            const std::array<char, 80> h = StlHeader(Name);
            std::memcpy(header, h.data(), 80);
            const std::uint32_t count = std::uint32_t(total);
            std::memcpy(header + 80, &count, 4);
            file.WriteAt(0, header, sizeof header);
        }
        CopyInto(file, 84 + 50 * std::uint64_t(base), *VertexScratch, 50, [&](char *R) {
            if (!place.Moves())
                return;
            float p[9];
            std::memcpy(p, R + 12, 36);
            place.ApplyInPlace(p, 3);
            std::memcpy(R + 12, p, 36);
        });
        file.Close();
    }
    Commit();
    return {total, left, total * 3};
}

TMeshSaveResult TRankMeshFile::TState::FinishPly()
{
    const int rank = Job.Rank(), ranks = Job.Ranks();
    if (Ended != Slices)
        throw std::logic_error("the build ended " + std::to_string(Ended) + " slices, not " +
                               std::to_string(Slices));
    // Only the triangles at each seam plane go to the neighbour beyond it.
    if (rank > 0)
        Job.Send(rank - 1, FirstSliceTag, Packed(Seam(First, SeamTriangles(First, true))));
    const TSlab &last = Slices == 1 ? First : Waiting;
    const std::vector<std::size_t> lastSeam = SeamTriangles(last, false);
    if (rank + 1 < ranks)
        Job.Send(rank + 1, LastSliceTag, Packed(Seam(last, lastSeam)));
    const TSlab prev = rank > 0 ? Unpacked(Job.Receive(rank - 1, LastSliceTag)) : TSlab{};
    const TSlab next = rank + 1 < ranks ? Unpacked(Job.Receive(rank + 1, FirstSliceTag)) : TSlab{};
    if (HaveWaiting) {
        Write(Before, Waiting, next);
        LastCorners = SlabCorners;
    }
    WriteFirst(prev, Slices >= 2 ? Second : next);
    if (Slices == 1)
        LastCorners = SlabCorners;
    VertexSink->Flush();
    FaceSink->Flush();

    const std::int64_t vertices = FirstKept + (Numbered - FirstPoints), faces = FirstFaceCount + Faces;
    BaseVertex = Job.ExclusiveSum(vertices);
    const std::int64_t baseFace = Job.ExclusiveSum(faces);
    const std::int64_t allVertices = Job.Sum(vertices), allFaces = Job.Sum(faces), left = Job.Sum(LeftOut);
    if (3 * allFaces > MaxExportIndices || allVertices > MaxExportVertices)
        try {
            CheckExportLimits(allFaces);
            throw std::runtime_error("more vertices than a PLY file's indices count");
        } catch (const std::exception &e) {
            throw EEveryRankError(e.what());
        }
    TPositionBox mine = FirstBox;
    Fold(mine, Box);
    const TExportPlacement place(JobBox(mine), PlacedLength);

    // The seam's vertex numbers go from rank to rank: a rank of one slice passes on
    // some of the rank before's.
    if (rank > 0) {
        const std::vector<char> bytes = Job.Receive(rank - 1, NumbersTag);
        if (bytes.size() != 4 * prev.Corners.size())
            throw std::runtime_error("the rank before sent its seam's numbers cut short");
        PrevNumbers.resize(prev.Corners.size());
        if (!bytes.empty())
            std::memcpy(PrevNumbers.data(), bytes.data(), bytes.size());
    }
    if (rank + 1 < ranks) {
        std::vector<char> bytes(12 * lastSeam.size());
        for (std::size_t i = 0; i < lastSeam.size(); ++i)
            for (std::size_t k = 0; k < 3; ++k) {
                const std::uint32_t c = LastCorners[3 * lastSeam[i] + k];
                const std::uint32_t n = c == NoVertex ? NoVertex : Resolve(c);
                std::memcpy(bytes.data() + 4 * (3 * i + k), &n, 4);
            }
        Job.Send(rank + 1, NumbersTag, std::move(bytes));
    }

    const std::string header =
        PlyHeader(ExportObjectName(Name), allVertices, allFaces, Normals, false, false);
    const std::size_t record = Normals ? 24 : 12;
    OpenSave();
    {
        TMpiJob::TSharedFile file(Job, WritePath, FileName, Inode, InPlace);
        if (rank == 0)
            file.WriteAt(0, header.data(), header.size());
        const auto placeVertex = [&](char *R) {
            if (!place.Moves())
                return;
            float p[3];
            std::memcpy(p, R, 12);
            place.ApplyInPlace(p, 1);
            std::memcpy(R, p, 12);
        };
        std::uint64_t at = header.size() + record * std::uint64_t(BaseVertex);
        {
            std::vector<char> kept(record * FirstKept);
            for (std::uint32_t v = 0; v < FirstKept; ++v) {
                char *r = kept.data() + record * v;
                std::memcpy(r, &FirstPositions[3 * std::size_t(v)], 12);
                if (Normals)
                    std::memcpy(r + 12, &FirstNormals[3 * std::size_t(v)], 12);
                placeVertex(r);
            }
            file.WriteAt(at, kept.data(), kept.size());
            at += kept.size();
        }
        CopyInto(file, at, *VertexScratch, record, placeVertex);
        at = header.size() + record * std::uint64_t(allVertices) + 13 * std::uint64_t(baseFace);
        {
            std::vector<char> firstFaces(13 * std::size_t(FirstFaceCount));
            for (std::size_t f = 0; f < std::size_t(FirstFaceCount); ++f) {
                char *r = firstFaces.data() + 13 * f;
                r[0] = 3;
                for (int k = 0; k < 3; ++k) {
                    const std::uint32_t n = Resolve(FirstFaces[3 * f + std::size_t(k)]);
                    std::memcpy(r + 1 + 4 * k, &n, 4);
                }
            }
            file.WriteAt(at, firstFaces.data(), firstFaces.size());
            at += firstFaces.size();
        }
        CopyInto(file, at, *FaceScratch, 13, [&](char *R) {
            for (int k = 0; k < 3; ++k) {
                std::uint32_t n;
                std::memcpy(&n, R + 1 + 4 * k, 4);
                n = Resolve(n);
                std::memcpy(R + 1 + 4 * k, &n, 4);
            }
        });
        file.Close();
    }
    Job.FinishSends();
    Commit();
    return {allFaces, left, allVertices};
}

TMeshSaveResult TRankMeshFile::Finish()
{
    return F->Format == TMeshFormat::Stl ? F->FinishStl() : F->FinishPly();
}
