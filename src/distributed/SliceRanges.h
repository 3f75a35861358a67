#pragma once
// The grid's slices shared out among the ranks of a job: contiguous ranges in rank
// order, by count (their lengths differing by one at most) or by an estimate of each
// slice's cost.
#include <vector>

struct TSliceRange {
    int First = 0, End = 0; // slices First up to (not including) End
    int Count() const { return End - First; }
};

// Rank's range of Slices among Ranks (Ranks at most Slices, every range one slice at least).
TSliceRange RankSlices(int Slices, int Ranks, int Rank);

// Rank's range when slice i costs Costs[i] (Ranks at most the slices): the ranges' costs
// as even as whole slices allow, every range one slice at least.
TSliceRange CostSlices(const std::vector<double> &Costs, int Ranks, int Rank);
