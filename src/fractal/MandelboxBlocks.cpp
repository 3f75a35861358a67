#include "MandelboxBlocks.h"

#include <algorithm>
#include <cmath>

namespace {
// The values one coordinate of the orbit may take.
struct TBounds {
    double Lo, Hi;
};

TBounds Hull(const TBounds &A, const TBounds &B)
{
    return {std::min(A.Lo, B.Lo), std::max(A.Hi, B.Hi)};
}

// X * Y for every X within A and Y within B: a rounded product is monotone in each factor
// of a given sign, so its extremes are among the products of the ends.
TBounds Times(const TBounds &A, const TBounds &B)
{
    const double p[4] = {A.Lo * B.Lo, A.Lo * B.Hi, A.Hi * B.Lo, A.Hi * B.Hi};
    return {std::min({p[0], p[1], p[2], p[3]}), std::max({p[0], p[1], p[2], p[3]})};
}

// X * X: from the smallest size within A to the largest.
TBounds Squared(const TBounds &A)
{
    const double small = A.Lo > 0 ? A.Lo : (A.Hi < 0 ? -A.Hi : 0);
    const double large = std::max(-A.Lo, A.Hi);
    return {small * small, large * large};
}

// BoxFold of one coordinate: the parts above 1, from -1 to 1 and below -1, each folded.
TBounds Folded(const TBounds &A)
{
    bool any = false;
    TBounds out{0, 0};
    const auto add = [&](const TBounds &B) {
        out = any ? Hull(out, B) : B;
        any = true;
    };
    if (A.Hi > 1)
        add({2 - A.Hi, 2 - std::max(A.Lo, 1.0)});
    if (A.Lo <= 1 && A.Hi >= -1)
        add({std::max(A.Lo, -1.0), std::min(A.Hi, 1.0)});
    if (A.Lo < -1)
        add({-2 - std::min(A.Hi, -1.0), -2 - A.Lo});
    return out;
}

// The length of the point: the square root of the sum of the squares, added as
// VectorLength adds them.
TBounds Length(const TBounds *V)
{
    const TBounds x = Squared(V[0]), y = Squared(V[1]), z = Squared(V[2]);
    return {std::sqrt(x.Lo + y.Lo + z.Lo), std::sqrt(x.Hi + y.Hi + z.Hi)};
}

bool Finite(const TBounds *V)
{
    for (int a = 0; a < 3; ++a)
        if (!std::isfinite(V[a].Lo) || !std::isfinite(V[a].Hi))
            return false;
    return true;
}
} // namespace

double MandelboxBoxValue(const T3DVector &Lo, const T3DVector &Hi, const TFractalParams &P,
                         const TCancelCheck *Stop)
{
    const double factor = P.MaxRadius * P.MaxRadius / (P.MinRadius * P.MinRadius);
    const double escape = double(P.Escape), squaredMax = P.MaxRadius * P.MaxRadius;
    const TBounds corner[3] = {{Lo.X, Hi.X}, {Lo.Y, Hi.Y}, {Lo.Z, Hi.Z}};
    if (!Finite(corner))
        return NAN;
    TBounds z[3] = {{0, 0}, {0, 0}, {0, 0}};
    // Whether some point may have escaped before: then only a proof that every point
    // escapes by the end holds.
    bool mayHaveEscaped = false;
    for (int it = 0; it < P.Iterations; ++it) {
        if (Stop && it % FieldStopInterval == FieldStopInterval - 1 && (*Stop)())
            throw EOperationCancelled();
        for (TBounds &v : z)
            v = Folded(v);
        // The sphere fold's factor, from every branch the lengths reach.
        const TBounds r = Length(z);
        bool any = false;
        TBounds f{1, 1};
        const auto add = [&](const TBounds &B) {
            f = any ? Hull(f, B) : B;
            any = true;
        };
        if (r.Lo < P.MinRadius) {
            if (!std::isfinite(factor))
                return NAN;
            add({factor, factor});
        }
        if (r.Hi >= P.MinRadius && r.Lo < P.MaxRadius && P.MinRadius < P.MaxRadius) {
            // MaxRadius^2 / (r * r) falls as r grows.
            const double from = std::max(r.Lo, P.MinRadius), to = std::min(r.Hi, P.MaxRadius);
            add({squaredMax / (to * to), squaredMax / (from * from)});
        }
        if (r.Hi >= std::max(P.MinRadius, P.MaxRadius))
            add({1, 1});
        for (int a = 0; a < 3; ++a) {
            z[a] = Times(z[a], f);
            z[a] = Times(z[a], {P.Scale, P.Scale});
            z[a] = {z[a].Lo + corner[a].Lo, z[a].Hi + corner[a].Hi};
        }
        if (!Finite(z) || !std::isfinite(f.Lo) || !std::isfinite(f.Hi))
            return NAN;
        const TBounds length = Length(z);
        if (length.Lo > escape)
            return 1.0; // every point not escaped before escapes here
        if (!(length.Hi <= escape))
            mayHaveEscaped = true;
    }
    return mayHaveEscaped ? NAN : 0.0;
}
