#include "LaunchEnvironment.h"
#include "SliceRanges.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {
TLaunch LaunchWith(const std::map<std::string, std::string> &Vars)
{
    return LaunchOf([&](const char *Name) -> const char * {
        const auto v = Vars.find(Name);
        return v == Vars.end() ? nullptr : v->second.c_str();
    });
}
} // namespace

TEST(Launch, TheLaunchersEnvironmentTellsRankAndRanks)
{
    struct TCase {
        std::map<std::string, std::string> Vars;
        bool Launched;
        int Rank, Ranks;
    };
    const TCase cases[] = {
        {{}, false, 0, 1},
        {{{"HOME", "/root"}, {"SLURM_NTASKS", "4"}}, false, 0, 1}, // a batch job's shell, no rank of its own
        {{{"OMPI_COMM_WORLD_RANK", "3"}, {"OMPI_COMM_WORLD_SIZE", "8"}}, true, 3, 8},
        {{{"PMIX_RANK", "2"}}, true, 2, 0}, // a PMIx launcher that does not say the size
        {{{"PMI_RANK", "1"}, {"PMI_SIZE", "2"}}, true, 1, 2},
        {{{"OMPI_COMM_WORLD_RANK", "x1"}, {"OMPI_COMM_WORLD_SIZE", "-4"}}, true, 0, 0},
        {{{"OMPI_COMM_WORLD_RANK", "0"}, {"OMPI_COMM_WORLD_SIZE", "99999999999999999999"}}, true, 0, 0},
    };
    for (const TCase &c : cases) {
        const TLaunch l = LaunchWith(c.Vars);
        EXPECT_EQ(l.Launched, c.Launched);
        EXPECT_EQ(l.Rank, c.Rank);
        EXPECT_EQ(l.Ranks, c.Ranks);
    }
}

TEST(SliceRanges, RanksShareTheSlicesInOrderWithinOneOfEachOther)
{
    for (const auto &[slices, ranks] :
         {std::pair{1002, 1}, {1002, 4}, {28, 3}, {12, 12}, {4002, 14}, {7, 5}}) {
        int next = 0, fewest = slices, most = 0;
        for (int r = 0; r < ranks; ++r) {
            const TSliceRange range = RankSlices(slices, ranks, r);
            EXPECT_EQ(range.First, next) << slices << " slices, rank " << r << " of " << ranks;
            next = range.End;
            fewest = std::min(fewest, range.Count());
            most = std::max(most, range.Count());
        }
        EXPECT_EQ(next, slices);
        EXPECT_GE(fewest, 1);
        EXPECT_LE(most - fewest, 1);
    }
    // Grid 32,000 with its caps on many ranks: no overflow in the sharing.
    EXPECT_EQ(RankSlices(32002, 4096, 4095).End, 32002);
}

TEST(SliceRanges, CostsShareTheSlicesByWhatTheyCost)
{
    struct TCase {
        std::vector<double> Costs;
        int Ranks;
        std::vector<int> Firsts; // every rank's first slice
    };
    const TCase cases[] = {
        {{1, 1, 1, 1, 1, 1, 1, 1}, 4, {0, 2, 4, 6}},
        {{1, 1, 1, 1, 9, 9, 1, 1, 1, 1}, 2, {0, 5}}, // the dear middle split
        {{0, 0, 0, 0, 0, 0, 0, 12}, 3, {0, 6, 7}},   // one dear slice at the end: a slice each still
        {{30, 1, 1, 1, 1, 1}, 3, {0, 1, 2}},         // and at the start
        {{1, 1, 1}, 3, {0, 1, 2}},                   // as many ranks as slices
        {{0, 0, 0, 0}, 2, {0, 1}},                   // nothing to go by
    };
    for (const TCase &c : cases) {
        int next = 0;
        for (int r = 0; r < c.Ranks; ++r) {
            const TSliceRange range = CostSlices(c.Costs, c.Ranks, r);
            EXPECT_EQ(range.First, next) << "rank " << r << " of " << c.Ranks;
            EXPECT_EQ(range.First, c.Firsts[std::size_t(r)]) << "rank " << r << " of " << c.Ranks;
            EXPECT_GE(range.Count(), 1);
            next = range.End;
        }
        EXPECT_EQ(next, int(c.Costs.size()));
    }
}
