#pragma once
// The Mandelbox field for many corners at once: eight corners go through the folds side
// by side in two interleaved groups of four lanes (AVX2 or AVX, chosen at run time,
// else SSE2 halves), with the very operations of MandelboxField in the same order, so
// every value is the one MandelboxField gives, bit for bit.
#include "FractalFields.h"

#include <cstddef>

// Values[i] = MandelboxField({Positions[i]}, P, Stop) for i below Count; Stop is asked
// as MandelboxField asks it (every FieldStopInterval iterations of a corner) and a yes
// throws EOperationCancelled.
void MandelboxFieldLanes(const T3DVector *Positions, double *Values, std::size_t Count,
                         const TFractalParams &P, const TCancelCheck *Stop = nullptr);
