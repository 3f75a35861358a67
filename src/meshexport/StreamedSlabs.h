#pragma once
// The slabs of a streamed PLY or STL whose corners come with the numbers of their
// points (as the grid numbers them for the in-memory smoothing): each corner's normal
// is made from its point's corners, as the in-memory smoothing makes it, and the
// corners are welded by position through their points, each point looked up once a
// slab instead of each corner. A point's corners lie in one slab or two neighbouring
// ones, and so do a position's, so a slab can be smoothed once the next one is in and
// its vertices written once the slab after that is. Each slab is welded as it comes,
// while the one before the last is smoothed and the vertices of the one before that are
// written, and its corners are summed into their points: memory holds four slabs (and
// two waiting) and the points of three.
//
// The slabs are taken in on a thread of their own (their work shared out among a pool
// of workers), while the build goes on; Triangles, SliceEnd and Finish are called on
// one thread at a time, and an error of the slabs' thread comes out of the next
// SliceEnd or Finish.
//
// Slabs without numbers (a run whose grid cannot tell its points apart, or the slices
// left after a failure of the field) and every slab after them are smoothed by
// position over the slab and its neighbours instead, which gives the same normals.
#include "ExportPlacement.h"
#include "MeshFormats.h"
#include "SaveSink.h"
#include "Vectors.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class TStreamedSlabs {
  public:
    // Normals: PLY's vertices carry normals. First takes PLY's vertices or STL's facets,
    // Second PLY's faces (null for STL). FileName names the target in messages.
    TStreamedSlabs(TMeshFormat Format, bool Normals, int SlicesPerSlab, TSaveSink &First, TSaveSink *Second,
                   const std::string &FileName);
    ~TStreamedSlabs();
    TStreamedSlabs(const TStreamedSlabs &) = delete;
    TStreamedSlabs &operator=(const TStreamedSlabs &) = delete;

    // The next triangles with their corners' point numbers (null: none).
    void Triangles(const T3DVector *Corners, const std::int32_t *Points, std::size_t Count);
    // The end of a slice; Numbered: its corners had their points' numbers.
    void SliceEnd(bool Numbered);
    // Smooths and writes what is left.
    void Finish();

    std::int64_t Vertices() const;
    std::int64_t Faces() const;
    std::int64_t LeftOut() const;
    const TPositionBox &Box() const;
    // Bytes put into First and Second by the slabs written so far (read on any thread).
    std::uint64_t BytesWritten() const;

  private:
    struct TState;
    std::unique_ptr<TState> F;
};
