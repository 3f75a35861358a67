#pragma once
// Maps 32-bit keys to dense entry numbers 0, 1, 2... in order of first insertion:
// a chained hash over three integer arrays, no allocation per key. 2048 buckets that
// never grow: meant for the few hundred distinct colours of a mesh.
#include "HugeArry.h"

#include <memory>

class TCustomHashTable {
  public:
    explicit TCustomHashTable(int Delta);
    virtual ~TCustomHashTable();
    // The table owns its arrays: it is neither copied nor moved.
    TCustomHashTable(const TCustomHashTable &) = delete;
    TCustomHashTable &operator=(const TCustomHashTable &) = delete;
    void SetBits(int B);
    int Bits() const { return FBits; }
    int BucketCount() const { return FBucketCount; }
    virtual void Clear();

  protected:
    std::unique_ptr<THugeInteger> FBuckets;
    std::unique_ptr<THugeInteger> FNext;
    int FBits = 0;
    int FBucketCount = 0;
    int FMask = 0;

    void Rebuild();
    void ClearBuckets();
};

class TIntegerHashTable : public TCustomHashTable {
  public:
    explicit TIntegerHashTable(int Delta = 256);

    // 32-bit FNV-1a of the key's bytes, folded to the bucket count.
    int HashKey(std::int32_t Key) const;
    // The entry number of Key, or -1.
    int IndexOf(std::int32_t Key);
    // No duplicate check: callers use IndexOf first. Returns the new entry number.
    int Add(std::int32_t Key);
    int Count() const { return FKeys->Count(); }
    std::int32_t Keys(int I) const { return FKeys->GetItem(I); }
    void Clear() override;

  private:
    std::unique_ptr<THugeInteger> FKeys;
};
