#include "SliceRanges.h"

#include <cstdint>

TSliceRange RankSlices(int Slices, int Ranks, int Rank)
{
    const auto at = [&](int R) { return int(std::int64_t(Slices) * R / Ranks); };
    return {at(Rank), at(Rank + 1)};
}

TSliceRange CostSlices(const std::vector<double> &Costs, int Ranks, int Rank)
{
    const int slices = int(Costs.size());
    double total = 0;
    for (const double c : Costs)
        total += c;
    // Rank R starts at the first slice whose costs before it reach R / Ranks of the whole,
    // kept at one slice past the rank before and leaving one for each rank after it.
    const auto start = [&](int R) {
        if (R == 0)
            return 0;
        if (R == Ranks)
            return slices;
        int at = 0;
        double before = 0;
        const double goal = total * R / Ranks;
        while (at < slices && before + Costs[std::size_t(at)] / 2 < goal)
            before += Costs[std::size_t(at++)];
        return at;
    };
    int first = 0;
    for (int r = 0; r <= Rank; ++r) {
        const int low = r == 0 ? 0 : first + 1, high = slices - (Ranks - r);
        const int at = start(r);
        first = at < low ? low : (at > high ? high : at);
    }
    int end = slices;
    if (Rank + 1 < Ranks) {
        const int low = first + 1, high = slices - (Ranks - Rank - 1);
        const int at = start(Rank + 1);
        end = at < low ? low : (at > high ? high : at);
    }
    return {first, end};
}
