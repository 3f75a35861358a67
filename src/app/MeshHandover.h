#pragma once
// Gives a mesh built elsewhere to the scene's mesh without copying its arrays.
#include "GLMesh.h"

// To takes From's triangles, corner colours, face and vertex normals and bounds;
// From is left with To's old geometry. To keeps its own name, transform, material,
// texture and shading. Both meshes forget their culling grid and sorted corners.
void TakeOverGeometry(TGLMesh &To, TGLMesh &From);
