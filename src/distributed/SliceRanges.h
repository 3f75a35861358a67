#pragma once
// The grid's slices shared out among the ranks of a job: contiguous ranges in rank
// order, their lengths differing by one at most.
struct TSliceRange {
    int First = 0, End = 0; // slices First up to (not including) End
    int Count() const { return End - First; }
};

// Rank's range of Slices among Ranks (Ranks at most Slices, every range one slice at least).
TSliceRange RankSlices(int Slices, int Ranks, int Rank);
