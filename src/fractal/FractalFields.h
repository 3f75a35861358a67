#pragma once
// The two fractal fields the program began with, the Mandelbulb and the Mandelbox, and
// what the grid knows of the Mandelbulb's without evaluating it.
#include "Progress.h"
#include "Vectors.h"

#include <cstddef>
#include <cstdint>
#include <functional>

// One corner of a grid cube: where it is and (filled by the extractor) its value.
struct TCubeCorner {
    T3DVector Position;
    double Value = 0;
};

// A field reads only the corner's position (and whatever it was made with: a build's
// field holds its own copy of the fractal's parameters); below 1.0 is inside. It is
// called from several threads at once.
using TFieldFunction = std::function<double(const TCubeCorner &Corner)>;

struct TFractalParams {
    std::int32_t Power = 8;
    std::int32_t Iterations = 2;
    double MaxRadius = 1.0;
    double MinRadius = 0.5;
    double Scale = -1.7;
    std::int32_t Escape = 16;
};
// A field asks Stop (when given) every FieldStopInterval iterations of one corner and
// throws EOperationCancelled on a yes: with a huge iteration count a single corner
// takes minutes. The values are the same with or without it.
constexpr int FieldStopInterval = 1 << 16;

// The length of the point after P.Power-th power iterations (bail-out at |Z|^2 > 2).
double MandelbulbField(const TCubeCorner &Corner, const TFractalParams &P,
                       const TCancelCheck *Stop = nullptr);
// Values[i] = MandelbulbField({Positions[i]}, P, Stop), bit for bit, for i below Count;
// corners that follow one another with the same X and Y (a row of the grid) share the
// work of their first step that depends on X and Y alone.
void MandelbulbFieldRow(const T3DVector *Positions, double *Values, std::size_t Count,
                        const TFractalParams &P, const TCancelCheck *Stop = nullptr);
// Squared distances from the origin, FromSquared to ToSquared, where the Mandelbulb
// field of this degree is at least 1.0 whatever the iterations: there r^n - r >= T,
// where T >= 1 and T^(n-1) >= 2, so the first step takes z at least T from the origin,
// and from there each step, taking |z| to at least |z|^n - |z| = |z| (|z|^(n-1) - 1),
// keeps it there until the iteration stops; r^n stays far from overflow. False when
// no such band exists (degrees below 2).
bool MandelbulbOutsideBand(int Degree, double &FromSquared, double &ToSquared);
// The squared distance from the origin within which the Mandelbulb field of this
// degree and iteration count stays below 1.0: a step takes |z| to at most
// |z| + |z|^n, and from there that bound stays below 1 for every iteration. 0 for
// degrees below 2. Large iteration counts take a bound in closed form (the sequence
// stays below the solution of r' = r^n), so any count takes the same short time.
double MandelbulbInsideSquared(int Degree, int Iterations);
// 1.0 when the orbit of the point escapes past P.Escape (or turns NaN), else 0.0.
double MandelboxField(const TCubeCorner &Corner, const TFractalParams &P, const TCancelCheck *Stop = nullptr);
void BoxFold(T3DVector &V);
void SphereFold(T3DVector &V, double Factor, const TFractalParams &P);
