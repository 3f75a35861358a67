#pragma once
// The surface jobs of the two fractals the program began with: their fields, what the
// grid knows of them and their rows forms, as their builders and streams run them.
#include "FractalBuilders.h"

// Stop: what the fields ask within a long evaluation (see TSharedBuildReport), or null.
TSurfaceJob MandelbulbJob(const TMandelbulbParams &P, bool Reverse, const TCancelCheck *Stop);
TSurfaceJob MandelboxJob(const TMandelboxParams &P, bool Reverse, const TCancelCheck *Stop);
