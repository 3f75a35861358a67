#include "StreamedMeshFile.h"

#include "AtomicSave.h"
#include "DigitGrouping.h"
#include "ExportMesh.h"
#include "ExportPlacement.h"
#include "MeshSmoothing.h"
#include "PlyWriter.h"
#include "PositionTable.h"
#include "SaveSink.h"
#include "StlWriter.h"
#include "StreamIO.h"
#include "StreamedSlabs.h"

#include <array>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <unordered_map>
#include <vector>

namespace {
// The angle within which face normals are smoothed together (CalcNormals' default).
constexpr double SmoothAngle = 89.0;

std::array<float, 3> ToFloat(const T3DVector &V)
{
    return {float(V.X), float(V.Y), float(V.Z)};
}

std::uint32_t Bits(float F)
{
    return F == 0 ? 0u : std::bit_cast<std::uint32_t>(F); // -0 and +0 are one value, as in the welding
}

// A welded vertex as the export mesh compares it: its position's bits.
using TVertexKey = TPositionKey;
using TVertexTable = TPositionTable;

struct TSlab {
    std::vector<T3DVector> Corners, Faces; // three corners and one face normal per triangle
    void Clear()
    {
        Corners.clear();
        Faces.clear();
    }
};
} // namespace

struct TStreamedMeshFile::TState {
    std::string FileName;
    TMeshFormat Format = TMeshFormat::Ply;
    bool Normals = false; // PLY with vertex normals
    int SlicesPerSlab = 1, Slices = 0;
    // The target's save and the scratch files: PLY's vertices and faces, or STL's
    // facets in the first.
    std::unique_ptr<TAtomicSave> Save;
    std::unique_ptr<TScratchFile> FirstScratch, SecondScratch;
    std::unique_ptr<TSaveSink> First, Second;
    std::uint64_t Header = 0; // bytes written to the target itself
    // Finished and smoothed (kept for the next slab's seam), waiting for the next slab,
    // and being filled.
    TSlab Before, Waiting, Current;
    bool HaveWaiting = false;
    TVertexTable Previous, Present; // the vertices of the slab written last and of this one
    std::int64_t Vertices = 0, Faces = 0, LeftOut = 0;
    // The printed size's length in the file's units (0: as built), and the box of the
    // positions written, which places them once the last slab is in.
    double PlacedLength = 0;
    TPositionBox Box;
    std::vector<T3DVector> WindowCorners, WindowFaces, WindowNormals;
    std::vector<float> NewPositions, NewNormals; // of the vertices the slab being written adds
    std::string Name;
    // The slabs of a surface that comes with its point numbers; Plain: it came without.
    std::unique_ptr<TStreamedSlabs> Numbered;
    bool Plain = false;

    TStreamedSlabs &NumberedSlabs()
    {
        if (Plain)
            throw std::logic_error("a streamed file takes numbered or plain triangles, not both");
        if (!Numbered)
            Numbered = std::make_unique<TStreamedSlabs>(Format, Normals, SlicesPerSlab, *First, Second.get(),
                                                        FileName);
        return *Numbered;
    }
    void TakesPlain()
    {
        if (Numbered)
            throw std::logic_error("a streamed file takes numbered or plain triangles, not both");
        Plain = true;
    }

    void EndSlab()
    {
        if (HaveWaiting) {
            Write(Before, Waiting, Current);
            std::swap(Before, Waiting);
        }
        std::swap(Waiting, Current);
        Current.Clear();
        HaveWaiting = true;
        Slices = 0;
    }

    // Smooths S with its neighbours' corners and writes its triangles.
    void Write(const TSlab &Prev, const TSlab &S, const TSlab &Next)
    {
        const T3DVector *normals = nullptr;
        if (Normals) {
            WindowCorners.clear();
            WindowFaces.clear();
            for (const TSlab *s : {&Prev, &S, &Next}) {
                WindowCorners.insert(WindowCorners.end(), s->Corners.begin(), s->Corners.end());
                WindowFaces.insert(WindowFaces.end(), s->Faces.begin(), s->Faces.end());
            }
            WindowNormals.resize(WindowCorners.size());
            if (!SmoothCornerNormals(WindowCorners.data(), WindowFaces.data(), WindowCorners.size(),
                                     SmoothAngle, WindowNormals.data()))
                throw std::runtime_error("Cannot stream " + Quoted(FileName) +
                                         ": corners too close to be grouped slab by slab");
            normals = WindowNormals.data() + Prev.Corners.size();
        }
        // The slab's new vertices wait here until the next slab's corners at their
        // positions have added their normals.
        const std::uint32_t base = std::uint32_t(Vertices);
        NewPositions.clear();
        NewNormals.clear();
        TPositionNormals sums(NewNormals);
        const auto normalOf = [&](const T3DVector *Smoothed, const TSlab &Of, std::size_t T, int K) {
            return Smoothed ? ExportUnitNormal(Smoothed[3 * T + std::size_t(K)], Of.Faces[T])
                            : std::array<float, 3>{0, 0, 0};
        };
        const std::size_t triangles = S.Faces.size();
        for (std::size_t t = 0; t < triangles; ++t) {
            const std::array<float, 3> p[3] = {ToFloat(S.Corners[3 * t]), ToFloat(S.Corners[3 * t + 1]),
                                               ToFloat(S.Corners[3 * t + 2])};
            if (p[0] == p[1] || p[1] == p[2] || p[0] == p[2]) {
                ++LeftOut;
                continue;
            }
            if (3 * (Faces + 1) > MaxExportIndices)
                CheckExportLimits(Faces + 1); // throws
            ++Faces;
            if (Format == TMeshFormat::Stl) {
                const std::array<float, 3> n = ToFloat(S.Faces[t]);
                char *b = First->Reserve(50);
                std::memcpy(b, n.data(), 12);
                for (int k = 0; k < 3; ++k) {
                    std::memcpy(b + 12 + 12 * k, p[k].data(), 12);
                    Box.Add(p[k].data());
                }
                b[48] = b[49] = 0;
                First->Commit(50);
                continue;
            }
            char *face = Second->Reserve(13);
            face[0] = 3;
            for (int k = 0; k < 3; ++k) {
                const std::array<float, 3> n = normalOf(normals, S, t, k);
                const TVertexKey key{Bits(p[k][0]), Bits(p[k][1]), Bits(p[k][2])};
                std::uint32_t index;
                const auto here = Present.find(key);
                if (here != Present.end()) {
                    index = here->second;
                    if (normals && index >= base)
                        sums.Met(index - base, n);
                } else {
                    const auto before = Previous.find(key);
                    if (before != Previous.end())
                        index = before->second; // its normal is written: this corner's went into it
                    else {
                        if (Vertices >= MaxExportVertices)
                            CheckExportLimits(Faces * 3); // throws
                        index = std::uint32_t(Vertices++);
                        NewPositions.insert(NewPositions.end(), p[k].begin(), p[k].end());
                        Box.Add(p[k].data());
                        if (normals)
                            NewNormals.insert(NewNormals.end(), n.begin(), n.end());
                    }
                    Present.emplace(key, index);
                }
                std::memcpy(face + 1 + 4 * k, &index, 4);
            }
            Second->Commit(13);
        }
        if (Format == TMeshFormat::Stl) {
            Previous.swap(Present);
            Present.clear();
            return;
        }
        // The next slab's corners at this slab's new positions (their normals are final:
        // a position's corners lie in two neighbouring slabs at most).
        if (normals) {
            const T3DVector *next = normals + S.Corners.size();
            for (std::size_t t = 0; t < Next.Faces.size(); ++t) {
                const std::array<float, 3> p[3] = {ToFloat(Next.Corners[3 * t]),
                                                   ToFloat(Next.Corners[3 * t + 1]),
                                                   ToFloat(Next.Corners[3 * t + 2])};
                if (p[0] == p[1] || p[1] == p[2] || p[0] == p[2])
                    continue;
                for (int k = 0; k < 3; ++k) {
                    const auto here = Present.find(TVertexKey{Bits(p[k][0]), Bits(p[k][1]), Bits(p[k][2])});
                    if (here != Present.end() && here->second >= base)
                        sums.Met(here->second - base, normalOf(next, Next, t, k));
                }
            }
            sums.Finish();
        }
        const std::size_t added = NewPositions.size() / 3;
        for (std::size_t v = 0; v < added; ++v) {
            char *b = First->Reserve(24);
            std::memcpy(b, &NewPositions[3 * v], 12);
            if (normals)
                std::memcpy(b + 12, &NewNormals[3 * v], 12);
            First->Commit(normals ? 24 : 12);
        }
        Previous.swap(Present);
        Present.clear();
    }

    // Appends what Scratch holds to the target, read back through the scratch file's
    // own handle (never by its name, which another user could have replaced). With a
    // placement that moves, the scratch file holds records of RecordBytes, each with
    // Positions x y z triples from Offset (the vertices' or the facets' corners), which
    // are placed on the way.
    void CopyInto(TSaveSink &Sink, const TScratchFile &Scratch, TSaveSink &From,
                  const TExportPlacement &Place = {}, std::size_t RecordBytes = 1, std::size_t Offset = 0,
                  std::size_t Positions = 0)
    {
        From.Flush();
        // Whole records in each block (a short read keeps its part record for the next).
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
            const std::size_t whole = Place.Moves() ? held / RecordBytes * RecordBytes : held;
            for (std::size_t r = 0; Place.Moves() && r < whole; r += RecordBytes) {
                float p[9];
                std::memcpy(p, block.data() + r + Offset, 12 * Positions);
                Place.ApplyInPlace(p, Positions);
                std::memcpy(block.data() + r + Offset, p, 12 * Positions);
            }
            Sink.Put(block.data(), whole);
            std::memmove(block.data(), block.data() + whole, held - whole);
            held -= whole;
        }
        if (held != 0)
            throw ESaveError("Cannot write file " + Quoted(FileName) + ". The scratch file was cut short",
                             "The scratch file was cut short");
    }
};

TStreamedMeshFile::TStreamedMeshFile(const std::string &FileName, bool Smooth, int SlicesPerSlab,
                                     const std::string &Name)
    : TStreamedMeshFile(MeshTargetOf(FileName), Smooth, SlicesPerSlab, Name)
{
}

TStreamedMeshFile::TStreamedMeshFile(const TMeshTarget &Target, bool Smooth, int SlicesPerSlab,
                                     const std::string &Name)
    : F(std::make_unique<TState>())
{
    F->Name = Name;
    const std::string &FileName = Target.FileName;
    if (!StreamableMeshFormat(Target.Format))
        throw std::runtime_error("Cannot stream " + Quoted(FileName) + ": only .ply and .stl are");
    F->FileName = FileName;
    F->Format = Target.Format;
    F->PlacedLength = PlacementLength(Target.Format, Target.SizeMm);
    F->Normals = Smooth && F->Format == TMeshFormat::Ply;
    F->SlicesPerSlab = SlicesPerSlab < 1 ? 1 : SlicesPerSlab;
    F->Save = std::make_unique<TAtomicSave>(FileName); // removes what a killed run left beside it
    F->FirstScratch = std::make_unique<TScratchFile>(FileName);
    F->First = std::make_unique<TSaveSink>(*F->FirstScratch);
    if (F->Format == TMeshFormat::Ply) {
        F->SecondScratch = std::make_unique<TScratchFile>(FileName);
        F->Second = std::make_unique<TSaveSink>(*F->SecondScratch);
    }
}

TStreamedMeshFile::~TStreamedMeshFile()
{
    // The slabs' thread stops first; the sinks go before the files they write to; a save
    // not committed and a scratch file remove their files.
    F->Numbered.reset();
    F->First.reset();
    F->Second.reset();
}

void TStreamedMeshFile::Triangles(const T3DVector *Corners, std::size_t Count)
{
    F->TakesPlain();
    F->Current.Corners.insert(F->Current.Corners.end(), Corners, Corners + 3 * Count);
    for (const T3DVector *c = Corners, *end = Corners + 3 * Count; c != end; c += 3)
        F->Current.Faces.push_back(TriangleNormal(c[0], c[1], c[2]));
}

void TStreamedMeshFile::SliceEnd()
{
    F->TakesPlain();
    if (++F->Slices >= F->SlicesPerSlab)
        F->EndSlab();
}

void TStreamedMeshFile::NumberedTriangles(const T3DVector *Corners, const std::int32_t *Points,
                                          std::size_t Count)
{
    F->NumberedSlabs().Triangles(Corners, Points, Count);
}

void TStreamedMeshFile::NumberedSliceEnd(bool Numbered)
{
    F->NumberedSlabs().SliceEnd(Numbered);
}

TMeshSaveResult TStreamedMeshFile::Finish()
{
    TState &s = *F;
    if (s.Numbered) {
        s.Numbered->Finish();
        s.Vertices = s.Numbered->Vertices();
        s.Faces = s.Numbered->Faces();
        s.LeftOut = s.Numbered->LeftOut();
        s.Box = s.Numbered->Box();
    } else {
        if (s.Slices > 0 || !s.Current.Faces.empty())
            s.EndSlab();
        if (s.HaveWaiting) {
            s.Current.Clear();
            s.Write(s.Before, s.Waiting, s.Current);
            s.HaveWaiting = false;
        }
    }
    TSaveSink sink(*s.Save);
    const TExportPlacement place(s.Box, s.PlacedLength);
    if (s.Format == TMeshFormat::Stl) {
        const std::array<char, 80> header = StlHeader(s.Name);
        sink.Put(header.data(), header.size());
        sink.PutValue(std::uint32_t(s.Faces));
        s.Header = sink.Written();
        s.CopyInto(sink, *s.FirstScratch, *s.First, place, 50, 12, 3); // normal, three corners, two bytes
    } else {
        const std::string h =
            PlyHeader(ExportObjectName(s.Name), s.Vertices, s.Faces, s.Normals, false, false);
        sink.Put(h);
        s.Header = h.size();
        s.CopyInto(sink, *s.FirstScratch, *s.First, place, s.Normals ? 24 : 12, 0, 1);
        s.CopyInto(sink, *s.SecondScratch, *s.Second);
    }
    sink.Flush();
    s.First.reset();
    s.Second.reset();
    s.FirstScratch.reset();
    s.SecondScratch.reset();
    s.Save->Commit();
    if (s.Format == TMeshFormat::Stl)
        return {s.Faces, s.LeftOut, s.Faces * 3};
    return {s.Faces, s.LeftOut, s.Vertices};
}

std::uint64_t TStreamedMeshFile::BytesWritten() const
{
    if (F->Numbered && F->First)
        return F->Numbered->BytesWritten(); // the slabs' thread writes the scratch files
    return F->Header + (F->First ? F->First->Written() : 0) + (F->Second ? F->Second->Written() : 0);
}
