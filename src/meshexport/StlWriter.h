#pragma once
// STL, binary: an 80-byte header, the facet count and per facet its normal and three
// corners as floats. Written straight from the mesh (no welding: STL has no shared
// vertices); triangles with two corners at one position are left out.
#include "ExportPlacement.h"
#include "GLMesh.h"
#include "SaveSink.h"

#include <cstdint>

struct TStlCounts {
    std::int64_t Triangles = 0, LeftOut = 0;
};

// Place: where the corners go (see ExportPlacement.h); the facet normals stay.
TStlCounts WriteStl(TSaveSink &Sink, const TGLMesh &Mesh, const TExportPlacement &Place = {});
