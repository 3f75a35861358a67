#pragma once
// Reading the meshes other programs write into one of our meshes: STL in binary and
// ASCII, OBJ, glTF and GLB through the assimp library in the import helper, a process
// of its own (see ImportChild.h), so that a file the library crashes on is refused
// instead; PLY and 3MF through readers of our own; the files' polygons as fans
// of triangles in the file's own coordinates (node transforms applied), a colour per
// corner where the file gives vertex colours (white elsewhere), then normals computed
// as for a loaded X file. A file that cannot be read is refused whole with one
// message naming it.
#include "GLMesh.h"
#include "Progress.h"

#include <climits>
#include <cstdint>
#include <string>

// The most triangles a mesh can hold: each of its corner arrays stays within 2 GB.
constexpr std::int64_t MaxImportTriangles = INT32_MAX / (3 * std::int64_t(sizeof(T3DVector)));

// True for the extensions ReadMeshFile reads (letter case ignored).
bool ImportsMeshFile(const std::string &FileName);
// ".ply, .stl, .obj, .gltf, .glb, .3mf", for messages.
std::string ImportExtensions();

// Reads FileName into Mesh (cleared first). Progress runs 0..100 over the reading and
// the copying; the normals report through Mesh.OnProgress as CalcNormals does.
// OnCancel is asked while the file is read (every 50 ms while the helper reads it), at
// every hundredth of the triangles and in the normals stages; EOperationCancelled
// follows when it says so. Throws std::runtime_error with a message naming the file for
// an unknown extension, a file that is missing, empty, no regular file or malformed,
// one the library's reader failed on, one without triangles, one with more triangles
// than ImportLimits() allows (never more than MaxImportTriangles), and coordinates that
// are not finite numbers. Mesh is empty after any failure. A glTF or OBJ file's
// companion files (buffers, materials) are read only as regular files whose resolved
// path lies in the file's own resolved folder or the folders below it.
void ReadMeshFile(const std::string &FileName, TGLMesh &Mesh, const TProgressProc &OnProgress = {},
                  const TCancelCheck &OnCancel = {});

// The same for a file held in memory; Extension ("ply", "glb", ...) names its format.
// Companion files are never read. Name is what the messages call the data.
void ReadMeshBytes(const void *Data, std::size_t Size, const std::string &Extension, TGLMesh &Mesh,
                   const std::string &Name = "the mesh data");
