#include "MandelboxLanes.h"

#include <cstdint>
#include <stdexcept>

namespace {
// The lanes of a form and their masks; the code below takes them as type parameters (so
// that each lane count is one instantiation of the same code).
using TLanes4 = double __attribute__((vector_size(32)));
using TMask4 = std::int64_t __attribute__((vector_size(32)));
using TLanes8 = double __attribute__((vector_size(64)));
using TMask8 = std::int64_t __attribute__((vector_size(64)));

// Every lane the same number (with its sign, even a zero's).
template <typename TLanes> __attribute__((always_inline)) inline TLanes Same(double V)
{
    TLanes v;
    for (int l = 0; l < int(sizeof(TLanes) / sizeof(double)); ++l)
        v[l] = V;
    return v;
}

// The values of Chains groups of L corners, L the lanes of TLanes (P[3 c + axis] the
// coordinates of group c).
// Each lane runs the iterations of MandelboxField: a lane that escapes gets 1.0 and its
// later results are ignored; the run ends when every lane has escaped or the iterations
// are done, and the lanes left get 0.0. The groups are independent chains of square
// roots and divisions, interleaved so that the vector unit works on one while another
// waits for its results.
template <typename TLanes, typename TMask, int Chains>
__attribute__((always_inline)) inline void
CornerGroups(const TLanes *P, double *Out, const TFractalParams &Params, const TCancelCheck *Stop)
{
    constexpr int L = int(sizeof(TLanes) / sizeof(double));
    const double factor = Params.MaxRadius * Params.MaxRadius / (Params.MinRadius * Params.MinRadius);
    const TLanes one = Same<TLanes>(1), two = Same<TLanes>(2), minusOne = Same<TLanes>(-1),
                 minusTwo = Same<TLanes>(-2);
    const TLanes minRadius = Same<TLanes>(Params.MinRadius), maxRadius = Same<TLanes>(Params.MaxRadius);
    const TLanes scale = Same<TLanes>(Params.Scale), escape = Same<TLanes>(double(Params.Escape));
    const TLanes squaredMax = Same<TLanes>(Params.MaxRadius * Params.MaxRadius), fold = Same<TLanes>(factor);
    TLanes x[Chains], y[Chains], z[Chains], value[Chains];
    TMask live[Chains];
    for (int c = 0; c < Chains; ++c) {
        x[c] = y[c] = z[c] = value[c] = Same<TLanes>(0);
        live[c] = TMask{} - 1;
    }
    // Lane by lane, which the compiler makes one instruction of the vector unit; written
    // out where needed, since no function outside this one takes or gives lanes.
    for (int it = 0; it < Params.Iterations; ++it) {
        if (Stop && it % FieldStopInterval == FieldStopInterval - 1 && (*Stop)())
            throw EOperationCancelled();
        TMask any = {};
        for (int c = 0; c < Chains; ++c) {
            // The box fold, each axis on its own.
            x[c] = x[c] > one ? two - x[c] : (x[c] < minusOne ? minusTwo - x[c] : x[c]);
            y[c] = y[c] > one ? two - y[c] : (y[c] < minusOne ? minusTwo - y[c] : y[c]);
            z[c] = z[c] > one ? two - z[c] : (z[c] < minusOne ? minusTwo - z[c] : z[c]);
            // The sphere fold: a factor of 1 leaves a lane as it is, bit for bit.
            TLanes squared = x[c] * x[c] + y[c] * y[c] + z[c] * z[c], r;
            for (int l = 0; l < L; ++l)
                r[l] = __builtin_sqrt(squared[l]);
            const TLanes f = r < minRadius ? fold : (r < maxRadius ? squaredMax / (r * r) : one);
            x[c] = x[c] * f;
            y[c] = y[c] * f;
            z[c] = z[c] * f;
            x[c] = x[c] * scale + P[3 * c];
            y[c] = y[c] * scale + P[3 * c + 1];
            z[c] = z[c] * scale + P[3 * c + 2];
            squared = x[c] * x[c] + y[c] * y[c] + z[c] * z[c];
            for (int l = 0; l < L; ++l)
                r[l] = __builtin_sqrt(squared[l]);
            const TMask escaped = live[c] & ~(r <= escape);
            value[c] = escaped ? one : value[c];
            live[c] &= ~escaped;
            any |= live[c];
        }
        std::int64_t anyLive = 0;
        for (int l = 0; l < L; ++l)
            anyLive |= any[l];
        if (!anyLive)
            break;
    }
    for (int c = 0; c < Chains; ++c)
        for (int l = 0; l < L; ++l)
            Out[L * c + l] = value[c][l];
}

// The corners from Positions in groups of Chains * L, then in groups of L (the lanes of
// TLanes); returns how many were done.
template <typename TLanes, typename TMask>
__attribute__((always_inline)) inline std::size_t Groups(const T3DVector *Positions, double *Values,
                                                         std::size_t Count, const TFractalParams &P,
                                                         const TCancelCheck *Stop)
{
    constexpr int L = int(sizeof(TLanes) / sizeof(double));
    constexpr int Chains = 2;
    std::size_t i = 0;
    TLanes lanes[3 * Chains];
    // The coordinates of each group's corners axis by axis, then as lanes.
    const auto load = [Positions](std::size_t From, TLanes * To) __attribute__((always_inline))
    {
        double axes[3][L];
        for (int l = 0; l < L; ++l) {
            const T3DVector &p = Positions[From + std::size_t(l)];
            axes[0][l] = p.X;
            axes[1][l] = p.Y;
            axes[2][l] = p.Z;
        }
        __builtin_memcpy(To, axes, sizeof axes);
    };
    for (; i + Chains * L <= Count; i += Chains * L) {
        for (int c = 0; c < Chains; ++c)
            load(i + std::size_t(L * c), lanes + 3 * c);
        CornerGroups<TLanes, TMask, Chains>(lanes, Values + i, P, Stop);
    }
    for (; i + L <= Count; i += L) {
        load(i, lanes);
        CornerGroups<TLanes, TMask, 1>(lanes, Values + i, P, Stop);
    }
    return i;
}

// AVX2 and AVX give the same 256-bit lanes. No product is contracted into a fused
// multiply-add (the project builds with -ffp-contract=off), also where AVX-512 brings
// them: every product is rounded on its own, as in MandelboxField.
__attribute__((target_clones("avx2", "avx", "default"))) std::size_t
FourLanes(const T3DVector *Positions, double *Values, std::size_t Count, const TFractalParams &P,
          const TCancelCheck *Stop)
{
    return Groups<TLanes4, TMask4>(Positions, Values, Count, P, Stop);
}

__attribute__((target_clones("avx2", "avx", "default"))) std::size_t
EightLanes(const T3DVector *Positions, double *Values, std::size_t Count, const TFractalParams &P,
           const TCancelCheck *Stop)
{
    return Groups<TLanes8, TMask8>(Positions, Values, Count, P, Stop);
}

__attribute__((target("avx512f"))) std::size_t EightLanesAvx512(const T3DVector *Positions, double *Values,
                                                                std::size_t Count, const TFractalParams &P,
                                                                const TCancelCheck *Stop)
{
    return Groups<TLanes8, TMask8>(Positions, Values, Count, P, Stop);
}

bool HasAvx512()
{
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f") != 0;
    }();
    return has;
}
} // namespace

bool BoxLanesRun(TBoxLanes Form)
{
    return Form != TBoxLanes::EightAvx512 || HasAvx512();
}

int WidestBoxLanes()
{
    return HasAvx512() ? 8 : 4;
}

void MandelboxFieldLanesAs(TBoxLanes Form, const T3DVector *Positions, double *Values, std::size_t Count,
                           const TFractalParams &P, const TCancelCheck *Stop)
{
    if (!BoxLanesRun(Form))
        throw std::invalid_argument("this processor has no AVX-512F");
    if (Form == TBoxLanes::Widest)
        Form = HasAvx512() ? TBoxLanes::EightAvx512 : TBoxLanes::Four;
    std::size_t i = 0;
    if (Form == TBoxLanes::EightAvx512)
        i = EightLanesAvx512(Positions, Values, Count, P, Stop);
    // The tail of an eight-lane form in groups of four, then one by one.
    if (Form == TBoxLanes::Eight)
        i = EightLanes(Positions, Values, Count, P, Stop);
    i += FourLanes(Positions + i, Values + i, Count - i, P, Stop);
    for (; i < Count; ++i)
        Values[i] = MandelboxField({Positions[i], 0}, P, Stop);
}

void MandelboxFieldLanes(const T3DVector *Positions, double *Values, std::size_t Count,
                         const TFractalParams &P, const TCancelCheck *Stop)
{
    MandelboxFieldLanesAs(TBoxLanes::Widest, Positions, Values, Count, P, Stop);
}
