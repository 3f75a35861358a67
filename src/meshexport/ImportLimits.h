#pragma once
// How much a mesh file may make: as many triangles and vertices as this process can
// still hold and draw (half the memory the system has free, within this process's
// own limits: the GL driver keeps a copy of what is drawn), never more than the
// ceiling below. Readers refuse anything larger before
// they make room for it.
#include <cstdint>
#include <string>

struct TImportLimits {
    std::int64_t Triangles = 0;     // of the mesh made
    std::int64_t Vertices = 0;      // of a file's vertex list
    std::uint64_t ReaderMemory = 0; // bytes of address space the import helper may use
};

// What a triangle of an opened mesh costs at the peak of the opening: 226 bytes were
// measured for a glTF of 2 million triangles, 245 in the window once drawn.
constexpr std::int64_t BytesPerImportedTriangle = 256;

// The most triangles an opened mesh may have, whatever the memory: beyond this the view
// no longer draws at a usable speed.
constexpr std::int64_t ImportTriangleCeiling = 20'000'000;

// The bytes this process may still use: the system's free memory (available memory
// and free swap), within its address space limit and its control group's limit.
std::uint64_t AvailableMemory();

// The limits for a file read now.
TImportLimits ImportLimits();

// "the mesh is too large: more than 20,000,000 triangles (...)", for every reader.
std::string TooManyTriangles(std::int64_t Limit);
