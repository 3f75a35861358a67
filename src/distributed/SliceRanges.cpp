#include "SliceRanges.h"

#include <cstdint>

TSliceRange RankSlices(int Slices, int Ranks, int Rank)
{
    const auto at = [&](int R) { return int(std::int64_t(Slices) * R / Ranks); };
    return {at(Rank), at(Rank + 1)};
}
