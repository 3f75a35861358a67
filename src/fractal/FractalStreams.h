#pragma once
// The two fractals streamed to a sink slice by slice, never held whole.
#include "FractalBuilders.h"

// The surface of the grid method (and its face normals) to Sink, slice by slice,
// without a mesh: the triangles BuildMandelbulb / BuildMandelbox put into theirs, in
// the same order (normals are the sink's work). Memory grows with the grid's square.
// Caption, Progress, Cancelled and Evaluations of Report are used as by the builds;
// the Mandelbox keeps the slices before an arithmetic failure as its build does.
void StreamMandelbulb(const TMandelbulbParams &Params, bool Reverse, const TSurfaceSink &Sink,
                      const TBuildReport &Report = {});
void StreamMandelbox(const TMandelboxParams &Params, bool Reverse, const TSurfaceSink &Sink,
                     const TBuildReport &Report = {});
