#include "MandelboxLanes.h"

#include <cstdint>

namespace {
using TLanes = double __attribute__((vector_size(32)));
using TMask = std::int64_t __attribute__((vector_size(32)));
constexpr int Lanes = 4;

// Four corners' values. Each lane runs the iterations of MandelboxField: a lane that
// escapes gets 1.0 and its later results are ignored; the run ends when every lane has
// escaped or the iterations are done, and the lanes left get 0.0.
__attribute__((target_clones("avx", "default"))) void FourCorners(const TLanes &PX, const TLanes &PY,
                                                                  const TLanes &PZ, double *Out,
                                                                  const TFractalParams &P,
                                                                  const TCancelCheck *Stop)
{
    const double factor = P.MaxRadius * P.MaxRadius / (P.MinRadius * P.MinRadius);
    const double escapeRadius = double(P.Escape), squaredMaxRadius = P.MaxRadius * P.MaxRadius;
    // Every lane the same number (with its sign, even a zero's).
    const TLanes one = {1, 1, 1, 1}, two = {2, 2, 2, 2}, minusOne = {-1, -1, -1, -1},
                 minusTwo = {-2, -2, -2, -2};
    const TLanes minRadius = {P.MinRadius, P.MinRadius, P.MinRadius, P.MinRadius};
    const TLanes maxRadius = {P.MaxRadius, P.MaxRadius, P.MaxRadius, P.MaxRadius};
    const TLanes scale = {P.Scale, P.Scale, P.Scale, P.Scale};
    const TLanes escape = {escapeRadius, escapeRadius, escapeRadius, escapeRadius};
    const TLanes squaredMax = {squaredMaxRadius, squaredMaxRadius, squaredMaxRadius, squaredMaxRadius};
    const TLanes fold = {factor, factor, factor, factor};
    TLanes x = {0, 0, 0, 0}, y = x, z = x;
    TMask live = {-1, -1, -1, -1};
    TLanes value = x;
    // Lane by lane, which the compiler makes one instruction of the vector unit; written
    // out where needed, since no function outside this one takes or gives lanes.
    TLanes squared, r;
    for (int it = 0; it < P.Iterations; ++it) {
        if (Stop && it % FieldStopInterval == FieldStopInterval - 1 && (*Stop)())
            throw EOperationCancelled();
        // The box fold, each axis on its own.
        x = x > one ? two - x : (x < minusOne ? minusTwo - x : x);
        y = y > one ? two - y : (y < minusOne ? minusTwo - y : y);
        z = z > one ? two - z : (z < minusOne ? minusTwo - z : z);
        // The sphere fold: a factor of 1 leaves a lane as it is, bit for bit.
        squared = x * x + y * y + z * z;
        for (int l = 0; l < Lanes; ++l)
            r[l] = __builtin_sqrt(squared[l]);
        const TLanes f = r < minRadius ? fold : (r < maxRadius ? squaredMax / (r * r) : one);
        x = x * f;
        y = y * f;
        z = z * f;
        x = x * scale + PX;
        y = y * scale + PY;
        z = z * scale + PZ;
        squared = x * x + y * y + z * z;
        for (int l = 0; l < Lanes; ++l)
            r[l] = __builtin_sqrt(squared[l]);
        const TMask escaped = live & ~(r <= escape);
        value = escaped ? one : value;
        live &= ~escaped;
        if (!(live[0] | live[1] | live[2] | live[3]))
            break;
    }
    for (int l = 0; l < Lanes; ++l)
        Out[l] = value[l];
}
} // namespace

void MandelboxFieldLanes(const T3DVector *Positions, double *Values, std::size_t Count,
                         const TFractalParams &P, const TCancelCheck *Stop)
{
    std::size_t i = 0;
    for (; i + Lanes <= Count; i += Lanes) {
        const T3DVector *p = Positions + i;
        FourCorners(TLanes{p[0].X, p[1].X, p[2].X, p[3].X}, TLanes{p[0].Y, p[1].Y, p[2].Y, p[3].Y},
                    TLanes{p[0].Z, p[1].Z, p[2].Z, p[3].Z}, Values + i, P, Stop);
    }
    for (; i < Count; ++i)
        Values[i] = MandelboxField({Positions[i], 0}, P, Stop);
}
