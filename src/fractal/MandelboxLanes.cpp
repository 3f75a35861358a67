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
    // Every lane the same number (with its sign, even a zero's).
    const auto Splat = [](double X) { return TLanes{X, X, X, X}; };
    const TLanes one = Splat(1), two = Splat(2), minusOne = Splat(-1), minusTwo = Splat(-2);
    const TLanes minRadius = Splat(P.MinRadius), maxRadius = Splat(P.MaxRadius), scale = Splat(P.Scale);
    const TLanes escape = Splat(double(P.Escape)), squaredMax = Splat(P.MaxRadius * P.MaxRadius);
    const TLanes fold = Splat(factor);
    TLanes x = Splat(0), y = Splat(0), z = Splat(0);
    TMask live = {-1, -1, -1, -1};
    TLanes value = Splat(0);
    const auto length = [](const TLanes &A, const TLanes &B, const TLanes &C) {
        const TLanes squared = A * A + B * B + C * C;
        TLanes r;
        for (int l = 0; l < Lanes; ++l)
            r[l] = __builtin_sqrt(squared[l]);
        return r;
    };
    for (int it = 0; it < P.Iterations; ++it) {
        if (Stop && it % FieldStopInterval == FieldStopInterval - 1 && (*Stop)())
            throw EOperationCancelled();
        // The box fold, each axis on its own.
        x = x > one ? two - x : (x < minusOne ? minusTwo - x : x);
        y = y > one ? two - y : (y < minusOne ? minusTwo - y : y);
        z = z > one ? two - z : (z < minusOne ? minusTwo - z : z);
        // The sphere fold: a factor of 1 leaves a lane as it is, bit for bit.
        const TLanes r = length(x, y, z);
        const TLanes f = r < minRadius ? fold : (r < maxRadius ? squaredMax / (r * r) : one);
        x = x * f;
        y = y * f;
        z = z * f;
        x = x * scale + PX;
        y = y * scale + PY;
        z = z * scale + PZ;
        const TMask escaped = live & ~(length(x, y, z) <= escape);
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
