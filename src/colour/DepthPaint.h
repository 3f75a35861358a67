#pragma once
// Painting a mesh by depth: every corner gets the colour of the band its distance
// from the origin (in the mesh's own coordinates) falls in.
#include "ColorBands.h"
#include "GLMesh.h"

// The least and greatest corner distance from the origin. An empty mesh leaves the
// accumulators as they start: Least 1e18, Greatest -1e18.
void CalcDepthRange(const TGLMesh &Mesh, double &Least, double &Greatest);
// Sets the bands' range to (greatest, least) of Mesh, so the top of the bar is the
// farthest distance, then writes each corner's band colour into the mesh's colour
// triples.
void ApplyDepthColors(TGLMesh &Mesh, TColorBands &Bands);
// The same with the colour bar as the window starts with it: Count's table spread
// evenly (the window starts with dc32).
void ApplyDepthColors(TGLMesh &Mesh, TColorCount Count = dc32);
