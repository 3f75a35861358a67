/*
 * Chains entries by number: FBuckets holds the newest entry of each bucket, FNext the one added
 * before it, and -1 ends a chain. FKeys and FNext grow together, so one entry number serves both.
 * Rebuild empties the chains without linking stored keys again, so SetBits belongs before the
 * first Add.
 */
#include "Hash.h"

TCustomHashTable::TCustomHashTable(int Delta)
    : FBuckets(std::make_unique<THugeInteger>(5)), FNext(std::make_unique<THugeInteger>(Delta))
{
    // FBits is still 0 here, so the equality test lets this through and 1 << 11 = 2048 buckets are
    // built.
    SetBits(11);
}

TCustomHashTable::~TCustomHashTable() = default;

void TCustomHashTable::SetBits(int B)
{
    if (B == FBits)
        return;
    FBits = B >= 4 ? B : 4;
    if (FBits > 24)
        FBits = 24;
    FBucketCount = 1 << FBits;
    FMask = FBucketCount - 1;
    Rebuild();
}

void TCustomHashTable::Rebuild()
{
    FBuckets->SetCapacity(FBucketCount);
    FBuckets->SetCount(FBucketCount);
    ClearBuckets();
}

void TCustomHashTable::ClearBuckets()
{
    for (int i = 0; i < FBuckets->Count(); ++i)
        *FBuckets->At(i) = -1;
}

void TCustomHashTable::Clear()
{
    FNext->Clear();
    Rebuild();
}

TIntegerHashTable::TIntegerHashTable(int Delta)
    : TCustomHashTable(Delta), FKeys(std::make_unique<THugeInteger>(Delta))
{
}

int TIntegerHashTable::HashKey(std::int32_t Key) const
{
    std::uint32_t h = 2166136261u;
    const std::uint32_t k = std::uint32_t(Key);
    for (int i = 0; i < 4; ++i)
        h = (h ^ ((k >> (8 * i)) & 0xFF)) * 16777619u;
    return int((h ^ (h >> FBits)) & std::uint32_t(FMask));
}

int TIntegerHashTable::IndexOf(std::int32_t Key)
{
    const int b = HashKey(Key);
    int i = FBuckets->GetItem(b);
    while (i != -1 && FKeys->GetItem(i) != Key)
        i = FNext->GetItem(i);
    return i;
}

int TIntegerHashTable::Add(std::int32_t Key)
{
    const int b = HashKey(Key);
    const int idx = FKeys->Add(Key);
    // The old head becomes the successor: entries 0 and 1 sharing a bucket leave 1 in the bucket,
    // 0 in FNext[1] and -1 in FNext[0].
    FNext->Add(FBuckets->GetItem(b));
    FBuckets->SetItem(b, idx);
    return idx;
}

void TIntegerHashTable::Clear()
{
    FKeys->Clear();
    TCustomHashTable::Clear();
}
