#pragma once
// The Mandelbox field for many corners at once: corners go through the folds side by
// side in two interleaved groups of lanes, with the very operations of MandelboxField in
// the same order (no fused multiply-add), so every value is the one MandelboxField
// gives, bit for bit. The lane code is written once over the lane count: eight lanes
// where the processor has AVX-512, else four (AVX2 or AVX, else SSE2 halves), chosen at
// run time.
#include "FractalFields.h"

#include <cstddef>

// Values[i] = MandelboxField({Positions[i]}, P, Stop) for i below Count; Stop is asked
// as MandelboxField asks it (every FieldStopInterval iterations of a corner) and a yes
// throws EOperationCancelled.
void MandelboxFieldLanes(const T3DVector *Positions, double *Values, std::size_t Count,
                         const TFractalParams &P, const TCancelCheck *Stop = nullptr);

// The forms of the lane code. Widest is what MandelboxFieldLanes takes; the others name
// one form, so that each can be held against the one-by-one field where it runs.
enum class TBoxLanes {
    Widest,
    Four,        // 4 lanes, built for AVX2, AVX or SSE2, whichever the processor has
    Eight,       // the 8-lane code built for the same units (two or four registers a lane group)
    EightAvx512, // the 8-lane code built for AVX-512 (one register a lane group)
};
// Whether this processor runs Form (EightAvx512 needs AVX-512F); Widest always.
bool BoxLanesRun(TBoxLanes Form);
// The lanes the widest form takes here: 8 with AVX-512F, else 4.
int WidestBoxLanes();
// MandelboxFieldLanes through Form; a form this processor does not run throws
// std::invalid_argument.
void MandelboxFieldLanesAs(TBoxLanes Form, const T3DVector *Positions, double *Values, std::size_t Count,
                           const TFractalParams &P, const TCancelCheck *Stop = nullptr);
