#pragma once
// Built-in test shapes for the view's default scene.
#include "GLMesh.h"
#include "Progress.h"

// The truncated icosahedron (a soccer ball): 12 pentagons in PentColor and 20
// hexagons in HexColor, every face wound counter-clockwise seen from outside,
// scaled so that its largest coordinate is Size (per axis). Normals are computed.
void AddSoccerBall(TMeshData &M, const T3DVector &Size, TColor PentColor, TColor HexColor);
// Clears M and adds a torus around the Z axis (major radius 1, tube 0.5) of
// Rings x Sides blue quads facing outward; normals are computed.
void AddTorus(TGLMesh &M, int Rings, int Sides, const TProgressProc &Progress);
