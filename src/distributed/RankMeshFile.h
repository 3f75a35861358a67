#pragma once
// One rank's part of a PLY or STL file that the ranks of a job write together, each
// from the triangles of its own range of slices: the file every rank's part makes is
// byte for byte the one TStreamedMeshFile writes for the whole build.
//
// A rank streams its slices as the one-process file does (welded by position, smoothed
// over the neighbouring slices, vertices and faces to scratch files beside the
// target), but its first slice waits for the end: its corners on the seam plane are
// smoothed with the last slice of the rank before, and its positions on that plane
// are that rank's vertices. At the end each rank sends the neighbours the triangles
// at each seam plane, the ranks sum their counts (the vertex and face numbers each starts
// from), the box of all positions places them for a printed size, the vertex numbers
// of each seam go on to the next rank, and every rank copies its scratch files into
// its place in the file, which rank 0 made through the atomic save and puts in place.
// The scratch files lose their names as soon as they are open (read back through
// their own handles), so a rank killed outright leaves none behind.
#include "MeshFormats.h"
#include "MpiJob.h"
#include "Vectors.h"

#include <cstdint>
#include <memory>
#include <string>

class TRankMeshFile {
  public:
    // Collective: every rank makes its scratch files beside Target (a .ply or .stl). A
    // failure on any rank is thrown on every rank. Slices: the slices this rank gets.
    TRankMeshFile(TMpiJob &Job, const TMeshTarget &Target, bool Smooth, const std::string &Name, int Slices);
    ~TRankMeshFile();
    TRankMeshFile(const TRankMeshFile &) = delete;
    TRankMeshFile &operator=(const TRankMeshFile &) = delete;

    // This rank's triangles (three corners each) and the ends of its slices.
    void Triangles(const T3DVector *Corners, std::size_t Count);
    void SliceEnd();
    // Collective: the seams, the counts, the file made by rank 0's atomic save (once
    // the build is done, so that a rank killed during it leaves no temporary), written
    // by every rank and put in place by rank 0. Returns the whole file's counts on
    // every rank.
    TMeshSaveResult Finish();

  private:
    struct TState;
    std::unique_ptr<TState> F;
};
