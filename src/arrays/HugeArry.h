#pragma once
// Growable arrays of fixed-size items: the bulk containers of every geometry in the
// program (vertices, normals, colours, index lists). Items are stored back to back in
// one block; growth is by 4 or 16 for small arrays and by a quarter above 64 items.
#include "Vectors.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <vector>

// Raised for a zero-sized allocation (capacity or item size 0).
class EEmptyArrayAllocation : public std::runtime_error {
  public:
    EEmptyArrayAllocation() : std::runtime_error("Empty Array Allocation") {}
};

class THugeArray {
  public:
    // Throws EEmptyArrayAllocation when InitialCapacity * ItemSize is 0, std::bad_alloc
    // when the block cannot be had. The first block is clipped to the memory available.
    THugeArray(int InitialCapacity, int ItemSize);
    virtual ~THugeArray();
    THugeArray(const THugeArray &) = delete;
    THugeArray &operator=(const THugeArray &) = delete;

    int Count() const { return FCount; }
    int Capacity() const { return FCapacity; }
    int ItemSize() const { return FItemSize; }
    int Delta() const { return FDelta; }
    // The index is not checked; callers keep to 0..Count-1.
    const void *GetItemPtr(int Index) const { return FData + std::size_t(Index) * FItemSize; }
    void *GetItemPtr(int Index) { return FData + std::size_t(Index) * FItemSize; }
    const void *Data() const { return FData; }
    void *Data() { return FData; }

    // Reallocates for N items, keeping the existing bytes; the block stays as it was
    // when the allocation fails (std::bad_alloc). Blocks may exceed 2 GiB; counts stay
    // below 2^31 items.
    void SetCapacity(int N);
    // Makes room for Extra more items with the usual growth steps, so that the next
    // Extra additions cannot fail. Throws std::bad_alloc with nothing changed.
    void Reserve(int Extra);
    // Sets the number of items in use, growing the block when needed. New items are zero.
    void SetCount(int N);
    // SetCount for a caller that writes every new item before anything reads it: the
    // new items are not cleared first.
    void SetCountToFill(int N);
    void Grow();

    virtual int Add(const void *Item);
    // Index 0..Count inserts; anything else is ignored.
    virtual void Insert(const void *Item, int Index);
    // Index 0..Count-1 deletes; anything else is ignored.
    virtual void Delete(int Index);
    virtual void Exchange(int I, int J);
    virtual void Clear();
    // Both copy all or nothing (std::bad_alloc leaves this array as it was) and accept
    // the array itself as the source.
    void Assign(const THugeArray &Source);
    void AppendItems(const THugeArray &Source);
    // Classic in-place quicksort (not stable) by a comparison of item addresses that
    // returns <0, 0 or >0. It need not be a strict weak ordering: the scans always stop
    // at the pivot itself.
    template <class Cmp> void SortBy(Cmp &&Compare)
    {
        if (FCount > 0)
            QuickSort(0, FCount - 1, Compare);
    }

  protected:
    int FItemSize;
    std::size_t FByteSize = 0;
    std::uint8_t *FData = nullptr;
    int FDelta = 4;
    int FInitialCapacity;
    int FCapacity;
    int FCount = 0;

  private:
    template <class Cmp> void QuickSort(int L, int R, Cmp &Compare)
    {
        int I;
        do {
            I = L;
            int J = R;
            int P = (L + R) >> 1;
            do {
                while (Compare(GetItemPtr(I), GetItemPtr(P)) < 0)
                    ++I;
                while (Compare(GetItemPtr(J), GetItemPtr(P)) > 0)
                    --J;
                if (I <= J) {
                    if (I != J)
                        Exchange(I, J);
                    if (P == I)
                        P = J;
                    else if (P == J)
                        P = I;
                    ++I;
                    --J;
                }
            } while (I <= J);
            if (L < J)
                QuickSort(L, J, Compare);
            L = I;
        } while (I < R);
    }
};

// Typed access shared by the family; T is a plain value type.
template <typename T> class THugeTyped : public THugeArray {
  public:
    explicit THugeTyped(int InitialCapacity) : THugeArray(InitialCapacity, sizeof(T)) {}
    T GetItem(int Index) const { return *At(Index); }
    virtual void SetItem(int Index, const T &Value) { *At(Index) = Value; }
    int Add(const T &Value) { return THugeArray::Add(&Value); }
    virtual void Insert(const T &Value, int Index) { THugeArray::Insert(&Value, Index); }
    // A const array gives read-only items.
    const T *At(int Index) const { return static_cast<const T *>(GetItemPtr(Index)); }
    T *At(int Index) { return static_cast<T *>(GetItemPtr(Index)); }
    const T *begin() const { return static_cast<const T *>(Data()); }
    T *begin() { return static_cast<T *>(Data()); }
    const T *end() const { return begin() + Count(); }
    T *end() { return begin() + Count(); }
    using THugeArray::Add;
    using THugeArray::Insert;
};

class THugeInteger : public THugeTyped<std::int32_t> {
  public:
    explicit THugeInteger(int InitialCapacity) : THugeTyped(InitialCapacity) {}
};

class THugeByte : public THugeTyped<std::uint8_t> {
  public:
    explicit THugeByte(int InitialCapacity) : THugeTyped(InitialCapacity) {}
};

class THugeDouble : public THugeTyped<double> {
  public:
    explicit THugeDouble(int InitialCapacity) : THugeTyped(InitialCapacity) {}
};

class THuge3DVector : public THugeTyped<T3DVector> {
  public:
    explicit THuge3DVector(int InitialCapacity) : THugeTyped(InitialCapacity) {}
    void GetItem(int Index, T3DVector &V) const { V = *At(Index); }
    T3DVector GetItem(int Index) const { return *At(Index); }
    virtual int Add(const T3DVector &V) { return THugeArray::Add(&V); }
    using THugeArray::Add;
};

class THuge2DVector : public THugeTyped<T2DVector> {
  public:
    explicit THuge2DVector(int InitialCapacity) : THugeTyped(InitialCapacity) {}
};

struct THugePointItem {
    std::int32_t X = 0, Y = 0;
};
class THugePoint : public THugeTyped<THugePointItem> {
  public:
    explicit THugePoint(int InitialCapacity) : THugeTyped(InitialCapacity) {}
    int Add(int X, int Y) { return THugeTyped::Add(THugePointItem{X, Y}); }
    using THugeTyped::Add;
};
