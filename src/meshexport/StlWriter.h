#pragma once
// STL, binary: an 80-byte header, the facet count and per facet its normal and three
// corners as floats. Written straight from the mesh (no welding: STL has no shared
// vertices); triangles with two corners at one position are left out.
#include "ExportPlacement.h"
#include "GLMesh.h"
#include "SaveSink.h"

#include <array>
#include <cstdint>
#include <string>

struct TStlCounts {
    std::int64_t Triangles = 0, LeftOut = 0;
};

// The 80-byte header: "Kestrune binary STL" and, for a named mesh, ": NAME" (as
// ExportObjectName gives it, cut at a character's end where 80 bytes end), zeros after.
// It never starts with "solid", which would make readers take the file for text.
std::array<char, 80> StlHeader(const std::string &Name);
// Name goes into the header (StlHeader). Place: where the corners go (see
// ExportPlacement.h); the facet normals stay.
TStlCounts WriteStl(TSaveSink &Sink, const TGLMesh &Mesh, const std::string &Name,
                    const TExportPlacement &Place = {});
