#pragma once
// Pictures of the view at a size of their own: the scene drawn off screen into a
// framebuffer of that many pixels in the view's context, with the view's camera,
// lights and objects, framed as the view shows it.
#include "GLViewer.h"

#include <QImage>
#include <functional>

// The largest side a picture may have, whatever the OpenGL could do.
constexpr int MaxPictureSide = 8192;
// The smallest side (what the command-line snapshots allow too).
constexpr int MinPictureSide = 16;

// The tangents of the half angles a Width x Height picture shows across (X) and up
// (Y): in its narrower direction it sees what the view sees in the view's narrower
// direction, and each of its pixels covers the same angle. A picture of the view's
// shape sees exactly what the view sees, at any size; at another shape what the view
// fits into its narrower side (as FitFractal does) fits the picture's the same way.
void PictureFieldTangents(const TGLViewer &View, int Width, int Height, double &X, double &Y);

// The largest side the view's OpenGL can draw into (its renderbuffer, texture and
// viewport limits), capped at MaxPictureSide. Raises EViewError without a context.
int DrawablePictureSide(TGLViewer &View);

// Draws the view off screen at Width x Height pixels and reads the picture back (32
// bits, top row first, device pixel ratio 1). Raises EViewError, before any
// picture exists, for a side outside MinPictureSide..MaxPictureSide or beyond what
// the OpenGL can draw, and when the memory for the picture or its framebuffer cannot
// be had; the view itself is left as it was.
//
// A picture of more than a few million pixels is drawn in bands of rows, top band
// first: between bands Progress (when given) is told the rows drawn so far of all, and
// may handle the window's events; false from it stops the drawing, which then throws
// EOperationCancelled and leaves no picture.
QImage RenderViewPicture(TGLViewer &View, int Width, int Height,
                         const std::function<bool(int Done, int Rows)> &Progress = {});
