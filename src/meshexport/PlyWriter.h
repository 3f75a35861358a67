#pragma once
// PLY, binary little-endian: one vertex per position (float x y z), nx ny nz when the
// mesh has normals, uchar red green blue (and alpha when the mesh is not opaque) when
// it is coloured, and the faces as a uchar count and a uint32 index list. The header
// names the object ("obj_info NAME").
#include "ExportMesh.h"
#include "SaveSink.h"

#include <cstdint>
#include <string>

// The header up to and including "end_header\n", for the in-memory and the streamed file.
std::string PlyHeader(const std::string &Name, std::int64_t Vertices, std::int64_t Faces, bool Normals,
                      bool Colours, bool Alpha);
void WritePly(TSaveSink &Sink, const TExportMesh &Mesh);
