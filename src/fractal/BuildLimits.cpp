/*
 * Checks a user's box and base height before a build and words the first problem found; an empty
 * string means the values are accepted.
 */
#include "BuildLimits.h"

#include <cmath>
#include <cstdio>

std::string RangeProblem(const T3DVector &Min, const T3DVector &Max)
{
    const double least[3] = {Min.X, Min.Y, Min.Z}, greatest[3] = {Max.X, Max.Y, Max.Z};
    for (int axis = 0; axis < 3; ++axis)
        if (!(greatest[axis] > least[axis])) {
            const auto text = [](double V) {
                char s[32];
                std::snprintf(s, sizeof s, "%g", V);
                return std::string(s);
            };
            const std::string name(1, "XYZ"[axis]);
            return "the maximum " + name + " (" + text(greatest[axis]) + ") is not above the minimum " +
                   name + " (" + text(least[axis]) + ")";
        }
    return {};
}

std::string BaseHeightProblem(double Height, const T3DVector &Min, const T3DVector &Max)
{
    const auto text = [](double V) {
        char s[32];
        std::snprintf(s, sizeof s, "%g", V);
        return std::string(s);
    };
    // Comes first, as NaN would otherwise be reported as not below the top.
    if (!std::isfinite(Height))
        return "the base height (" + text(Height) + ") is not a number";
    if (Height < Min.Z)
        return "the base height (" + text(Height) + ") is below the bottom of the box (" + text(Min.Z) + ")";
    // The top itself is refused while the bottom is allowed: in a box from -1.2 to 1.2, -1.2
    // passes and 1.2 does not.
    if (!(Height < Max.Z))
        return "the base height (" + text(Height) + ") is not below the top of the box (" + text(Max.Z) + ")";
    return {};
}
