#pragma once
// The vertex normals of a mesh's corners, one per corner as everyone reads them. They
// are kept either one per corner or as a list of distinct normals with each corner's
// entry in it: a smooth surface has about half as many points as triangles, and the
// corners at a point mostly share their normal, so the list with its entries takes a
// third of the memory of a normal per corner.
#include "HugeArry.h"

#include <cstdint>
#include <memory>

class TCornerNormals {
  public:
    explicit TCornerNormals(int InitialCapacity) : FNormals(std::make_unique<THuge3DVector>(InitialCapacity))
    {
    }

    int Count() const { return FEntries ? FEntries->Count() : FNormals->Count(); }
    // The normal of corner I (0..Count-1, not checked).
    const T3DVector *At(int I) const { return FNormals->At(FEntries ? *FEntries->At(I) : I); }
    T3DVector GetItem(int I) const { return *At(I); }
    void GetItem(int I, T3DVector &V) const { V = *At(I); }

    // The distinct normals and each corner's entry in them; Entries is null when the
    // normals are kept one per corner (then Normals holds them in corner order).
    const THuge3DVector &Normals() const { return *FNormals; }
    const std::int32_t *Entries() const { return FEntries ? FEntries->begin() : nullptr; }

    // The normals one per corner, to be changed there: a list with entries is spread
    // out first (std::bad_alloc leaves it as it was).
    THuge3DVector &PerCorner();
    // Takes Normals and Entries (one per corner, each below Normals' count; not checked)
    // as the corners' normals; without Entries, Normals holds one per corner.
    void SetShared(std::unique_ptr<THuge3DVector> Normals, std::unique_ptr<THugeInteger> Entries);
    // The entries, to be moved or cut when corners are (their normals stay); null when
    // the normals are kept one per corner.
    THugeInteger *EditEntries() { return FEntries.get(); }
    // All or nothing (std::bad_alloc leaves this as it was).
    void Assign(const TCornerNormals &Source);
    void Clear();

  private:
    std::unique_ptr<THuge3DVector> FNormals;
    std::unique_ptr<THugeInteger> FEntries;
};
