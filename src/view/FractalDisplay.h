#pragma once
// The fractal as the window shows it. The view's first mesh is the fractal mesh,
// named "Mandelbrot". The main window and kestrune-mesh --snapshot both show a
// build through ShowBuiltFractal, so a snapshot looks like the window after a build.
#include "GLViewer.h"

#include <string>

enum TMirrorLook : std::uint8_t { mlDark, mlMedium, mlLight };

// The window's display settings for the fractal.
struct TFractalLook {
    TShadeMode Shade = smSmooth;
    bool TwoSided = true;
    bool CullBackFaces = true;
    bool Mirror = false; // the mirror finish (a sphere map)
    TMirrorLook MirrorLook = mlDark;
    bool Highlight = false; // white highlights on top of the mirror
};

// "SPHEREMAP1", "SPHEREMAP2" or "SPHEREMAP3": the built-in environment of a look.
std::string MirrorResourceName(TMirrorLook Look);

// The view's fractal mesh (its frame's first mesh). The view makes that mesh with
// its context: throws EViewError when it has none yet.
TGLMesh &FractalMesh(TGLViewer &View);

// The shading choice: the fractal's shade mode, and the view's full ambient light
// for wire frames (off for flat and smooth). Repaints when something changed.
void ApplyFractalShading(TGLViewer &View, TShadeMode Mode);

// The mirror finish on or off. On loads the look's environment picture again (so a
// changed choice shows) and sets Highlight; off keeps the picture for later.
void ApplyFractalMirror(TGLViewer &View, bool On, TMirrorLook Look, bool Highlight);

// Scales Mesh and places it in its frame so that Centre (a point in the mesh's own
// coordinates) sits at the frame's origin, the point the view turns the scene about,
// and all of it shows turned any way, at any size and shape of the view: the ball about
// Centre through the mesh's farthest corner fills 90 % of the field of view in its
// narrower direction (the projection's angles, read from the view), seen from the
// camera's distance to the frame. The place is also the mesh's home, where a reset of
// its transform brings it back. A mesh without triangles keeps its scale and place.
void FitFractal(TGLViewer &View, TGLMesh &Mesh, const T3DVector &Centre = {0, 0, 0});

// The middle of the box around Mesh's corners, (0, 0, 0) without triangles.
T3DVector MeshCentre(const TGLMesh &Mesh);

// A scene read from a file, as every mesh viewer shows one: the view frame's meshes
// scaled alike and placed (FitFractal) about the middle of the box around all their
// corners, so that the scene shows whole in the middle of the view and turns about
// its own centre.
void FitScene(TGLViewer &View);

// Scales every mesh of the view's frame and its place about the frame's origin by
// Factor (a view that changed size keeps the scene framed as it was).
void ScaleScene(TGLViewer &View, double Factor);

// Shows a freshly built fractal, as the window does after each build:
//  1. the fractal mesh is named "Mandelbrot"; back-face culling, two-sided lighting
//     and the shading follow Look;
//  2. the mesh is cleared (its transform, scale and material go back to their
//     defaults) and takes a copy of Built's triangles, colours and normals; Built
//     itself is not changed;
//  3. the mirror finish follows Look;
//  4. the mesh is scaled so that it fills the view, Centre (the middle of the box the
//     fractal was sampled in) at the frame's origin, where the view turns it
//     (FitFractal);
//  5. the view repaints.
// The lights, the camera and the other scene objects are left as they are (a new
// view has the default lights). Returns the fractal mesh. Throws EViewError when the
// view has no fractal mesh yet (no usable context), before changing anything.
TGLMesh &ShowBuiltFractal(TGLViewer &View, const TGLMesh &Built, const TFractalLook &Look,
                          const T3DVector &Centre = {0, 0, 0});
// The same, moving Built's geometry into the fractal mesh instead of copying it (no
// second copy of a large mesh); Built is left empty.
TGLMesh &ShowBuiltFractal(TGLViewer &View, TGLMesh &&Built, const TFractalLook &Look,
                          const T3DVector &Centre = {0, 0, 0});
