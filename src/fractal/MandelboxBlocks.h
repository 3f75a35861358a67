#pragma once
// What the Mandelbox field is over a whole box of corners, proven without evaluating
// them: the orbit of every point of the box is followed at once as a box of its own
// (interval bounds on each coordinate), each bound made by the very operations the field
// makes, rounded as it rounds them. Correctly rounded operations keep their order, so
// every corner's computed orbit lies within the computed bounds, and a proof holds for
// the values MandelboxField gives, not only for exact arithmetic.
#include "FractalFields.h"

// 1.0 when MandelboxField gives 1.0 (escaped) at every point whose coordinates lie
// within Lo..Hi (each Lo at most its Hi), 0.0 when it gives 0.0 at every such point,
// NaN when the bounds prove neither. Stop is asked as the field asks it.
double MandelboxBoxValue(const T3DVector &Lo, const T3DVector &Hi, const TFractalParams &P,
                         const TCancelCheck *Stop = nullptr);
