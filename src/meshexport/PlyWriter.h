#pragma once
// PLY, binary little-endian: float x y z, nx ny nz when the mesh has normals, uchar
// red green blue (and alpha when the mesh is not opaque) when it is coloured, and the
// faces as a uchar count and a uint32 index list.
#include "ExportMesh.h"
#include "SaveSink.h"

void WritePly(TSaveSink &Sink, const TExportMesh &Mesh);
