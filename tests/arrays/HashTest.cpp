#include "Hash.h"

#include <gtest/gtest.h>
#include <type_traits>

// The table owns its arrays: a copy would free them twice.
static_assert(!std::is_copy_constructible_v<TIntegerHashTable> &&
              !std::is_copy_assignable_v<TIntegerHashTable>);

namespace {
TEST(IntegerHash, NumbersKeysInOrderOfInsertion)
{
    TIntegerHashTable h;
    EXPECT_EQ(h.IndexOf(255), -1);
    EXPECT_EQ(h.Add(255), 0);
    EXPECT_EQ(h.IndexOf(255), 0);
    EXPECT_EQ(h.Add(0), 1);
    EXPECT_EQ(h.Count(), 2);
    h.Clear();
    EXPECT_EQ(h.Count(), 0);
    EXPECT_EQ(h.IndexOf(255), -1);
    EXPECT_EQ(h.IndexOf(0), -1);
}

TEST(IntegerHash, HashIsFnv1aFoldedToTheBuckets)
{
    TIntegerHashTable h;
    EXPECT_EQ(h.BucketCount(), 2048);
    // FNV-1a of the bytes 00 00 00 00 is 0x4B95F515; folded with 11 bits.
    const std::uint32_t f = 0x4B95F515u;
    EXPECT_EQ(h.HashKey(0), int((f ^ (f >> 11)) & 2047));
    for (int k : {-1, 1, 123456789, INT32_MIN}) {
        EXPECT_GE(h.HashKey(k), 0);
        EXPECT_LT(h.HashKey(k), 2048);
    }
    h.SetBits(2);
    EXPECT_EQ(h.Bits(), 4);
    EXPECT_EQ(h.BucketCount(), 16);
}

TEST(IntegerHash, KeysSharingABucketAreAllFound)
{
    TIntegerHashTable h;
    h.SetBits(4);
    // Find several keys that land in one bucket.
    std::vector<int> same;
    for (int k = 0; same.size() < 4; ++k)
        if (h.HashKey(k) == h.HashKey(0))
            same.push_back(k);
    for (int k : same)
        h.Add(k);
    for (std::size_t i = 0; i < same.size(); ++i)
        EXPECT_EQ(h.IndexOf(same[i]), int(i));
}
} // namespace
