#include "MandelboxLanes.h"

#include <cstdint>

namespace {
using TLanes = double __attribute__((vector_size(32)));
using TMask = std::int64_t __attribute__((vector_size(32)));
constexpr int Lanes = 4;

// The values of Chains groups of four corners (P[3 c + axis] the coordinates of group
// c). Each lane runs the iterations of MandelboxField: a lane that escapes gets 1.0 and
// its later results are ignored; the run ends when every lane has escaped or the
// iterations are done, and the lanes left get 0.0. The groups are independent chains of
// square roots and divisions, interleaved so that the vector unit works on one while
// another waits for its results.
template <int Chains>
__attribute__((always_inline)) inline void
CornerGroups(const TLanes *P, double *Out, const TFractalParams &Params, const TCancelCheck *Stop)
{
    const double factor = Params.MaxRadius * Params.MaxRadius / (Params.MinRadius * Params.MinRadius);
    const double escapeRadius = double(Params.Escape), squaredMaxRadius = Params.MaxRadius * Params.MaxRadius;
    // Every lane the same number (with its sign, even a zero's).
    const TLanes one = {1, 1, 1, 1}, two = {2, 2, 2, 2}, minusOne = {-1, -1, -1, -1},
                 minusTwo = {-2, -2, -2, -2};
    const TLanes minRadius = {Params.MinRadius, Params.MinRadius, Params.MinRadius, Params.MinRadius};
    const TLanes maxRadius = {Params.MaxRadius, Params.MaxRadius, Params.MaxRadius, Params.MaxRadius};
    const TLanes scale = {Params.Scale, Params.Scale, Params.Scale, Params.Scale};
    const TLanes escape = {escapeRadius, escapeRadius, escapeRadius, escapeRadius};
    const TLanes squaredMax = {squaredMaxRadius, squaredMaxRadius, squaredMaxRadius, squaredMaxRadius};
    const TLanes fold = {factor, factor, factor, factor};
    TLanes x[Chains], y[Chains], z[Chains], value[Chains];
    TMask live[Chains];
    for (int c = 0; c < Chains; ++c) {
        x[c] = y[c] = z[c] = value[c] = TLanes{0, 0, 0, 0};
        live[c] = TMask{-1, -1, -1, -1};
    }
    // Lane by lane, which the compiler makes one instruction of the vector unit; written
    // out where needed, since no function outside this one takes or gives lanes.
    for (int it = 0; it < Params.Iterations; ++it) {
        if (Stop && it % FieldStopInterval == FieldStopInterval - 1 && (*Stop)())
            throw EOperationCancelled();
        TMask any = {0, 0, 0, 0};
        for (int c = 0; c < Chains; ++c) {
            // The box fold, each axis on its own.
            x[c] = x[c] > one ? two - x[c] : (x[c] < minusOne ? minusTwo - x[c] : x[c]);
            y[c] = y[c] > one ? two - y[c] : (y[c] < minusOne ? minusTwo - y[c] : y[c]);
            z[c] = z[c] > one ? two - z[c] : (z[c] < minusOne ? minusTwo - z[c] : z[c]);
            // The sphere fold: a factor of 1 leaves a lane as it is, bit for bit.
            TLanes squared = x[c] * x[c] + y[c] * y[c] + z[c] * z[c], r;
            for (int l = 0; l < Lanes; ++l)
                r[l] = __builtin_sqrt(squared[l]);
            const TLanes f = r < minRadius ? fold : (r < maxRadius ? squaredMax / (r * r) : one);
            x[c] = x[c] * f;
            y[c] = y[c] * f;
            z[c] = z[c] * f;
            x[c] = x[c] * scale + P[3 * c];
            y[c] = y[c] * scale + P[3 * c + 1];
            z[c] = z[c] * scale + P[3 * c + 2];
            squared = x[c] * x[c] + y[c] * y[c] + z[c] * z[c];
            for (int l = 0; l < Lanes; ++l)
                r[l] = __builtin_sqrt(squared[l]);
            const TMask escaped = live[c] & ~(r <= escape);
            value[c] = escaped ? one : value[c];
            live[c] &= ~escaped;
            any |= live[c];
        }
        if (!(any[0] | any[1] | any[2] | any[3]))
            break;
    }
    for (int c = 0; c < Chains; ++c)
        for (int l = 0; l < Lanes; ++l)
            Out[Lanes * c + l] = value[c][l];
}

// The corners from Positions in groups of Chains * 4, then in groups of four; returns
// how many were done. AVX2 and AVX give the same 256-bit lanes (and no fused
// multiply-add: every product is rounded on its own, as in MandelboxField).
__attribute__((target_clones("avx2", "avx", "default"))) std::size_t Groups(const T3DVector *Positions,
                                                                            double *Values, std::size_t Count,
                                                                            const TFractalParams &P,
                                                                            const TCancelCheck *Stop)
{
    constexpr int Chains = 2;
    std::size_t i = 0;
    TLanes lanes[3 * Chains];
    for (; i + Chains * Lanes <= Count; i += Chains * Lanes) {
        for (int c = 0; c < Chains; ++c) {
            const T3DVector *p = Positions + i + std::size_t(Lanes * c);
            lanes[3 * c] = TLanes{p[0].X, p[1].X, p[2].X, p[3].X};
            lanes[3 * c + 1] = TLanes{p[0].Y, p[1].Y, p[2].Y, p[3].Y};
            lanes[3 * c + 2] = TLanes{p[0].Z, p[1].Z, p[2].Z, p[3].Z};
        }
        CornerGroups<Chains>(lanes, Values + i, P, Stop);
    }
    for (; i + Lanes <= Count; i += Lanes) {
        const T3DVector *p = Positions + i;
        lanes[0] = TLanes{p[0].X, p[1].X, p[2].X, p[3].X};
        lanes[1] = TLanes{p[0].Y, p[1].Y, p[2].Y, p[3].Y};
        lanes[2] = TLanes{p[0].Z, p[1].Z, p[2].Z, p[3].Z};
        CornerGroups<1>(lanes, Values + i, P, Stop);
    }
    return i;
}
} // namespace

void MandelboxFieldLanes(const T3DVector *Positions, double *Values, std::size_t Count,
                         const TFractalParams &P, const TCancelCheck *Stop)
{
    for (std::size_t i = Groups(Positions, Values, Count, P, Stop); i < Count; ++i)
        Values[i] = MandelboxField({Positions[i], 0}, P, Stop);
}
