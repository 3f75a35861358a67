#pragma once
// A PLY or STL file written while its surface is built, slab by slab, never holding
// the whole mesh: the file is the one SaveMeshFile writes for the mesh that the same
// triangles make once smoothed (CalcNormals), byte for byte. Corners at one position lie in one slab or in
// two neighbouring ones, so a slab's corner normals are final once the next slab is in, a position first met
// in a slab gets its normal from that slab's corners and the next one's, and its welded vertices can only
// repeat vertices of the slab before it: memory holds three slabs and two slabs' vertex tables.
//
// The counts of PLY's header and STL's facet count are known only at the end: the
// vertices, faces (PLY) and facets (STL) go to scratch files beside the target (new,
// private files named with the process's id, removed on a failure, by
// RemoveSaveTemporaries on a signal, and by a later stream into the same folder after
// a process killed outright), and
// Finish writes the header and copies them into the file's atomic save. The disk
// holds the data twice for a moment. A printed size (the target's SizeMm) places the
// positions during that copy, once the box of everything written is known.
#include "MeshFormats.h"

#include <cstdint>
#include <memory>
#include <string>

class TStreamedMeshFile {
  public:
    // Target is a .ply or .stl (std::runtime_error otherwise). Smooth: the mesh
    // as shown smooth (PLY with vertex normals, as ExportSmooth says); flat otherwise.
    // SlicesPerSlab: the slices a slab holds (its seams come every so many slices).
    // Name: the mesh's name, as the in-memory save takes it from the mesh.
    TStreamedMeshFile(const TMeshTarget &Target, bool Smooth, int SlicesPerSlab = 1,
                      const std::string &Name = {});
    // The same for MeshTargetOf(FileName).
    TStreamedMeshFile(const std::string &FileName, bool Smooth, int SlicesPerSlab = 1,
                      const std::string &Name = {});
    ~TStreamedMeshFile();
    TStreamedMeshFile(const TStreamedMeshFile &) = delete;
    TStreamedMeshFile &operator=(const TStreamedMeshFile &) = delete;

    // The next triangles of the surface (three corners each).
    void Triangles(const T3DVector *Corners, std::size_t Count);
    // The end of a slice of the surface.
    void SliceEnd();
    // The same with each corner's point number, as a numbering sink gets them
    // (TSurfaceSink's NumberedTriangles and NumberedSliceEnd; Points null and Numbered
    // false for slices without numbers): the corners are smoothed and welded through
    // their points (see StreamedSlabs.h), the same file in a fraction of the time. A
    // file takes its surface one way or the other (std::logic_error for both).
    void NumberedTriangles(const T3DVector *Corners, const std::int32_t *Points, std::size_t Count);
    void NumberedSliceEnd(bool Numbered);
    // Writes what is left, the header and the file, and puts it in place. Throws
    // ESaveError for a failed write (the old file stays whole).
    TMeshSaveResult Finish();
    // Bytes written to disk so far (scratch and file).
    std::uint64_t BytesWritten() const;

  private:
    struct TState;
    std::unique_ptr<TState> F;
};
