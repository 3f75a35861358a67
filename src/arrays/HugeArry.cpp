#include "HugeArry.h"

#include <cstdlib>
#include <new>
#include <sys/sysinfo.h>

namespace {
// Memory the system can still give: free RAM and swap plus reclaimable cache.
std::uint64_t AvailableMemory()
{
    struct sysinfo si {};
    if (sysinfo(&si) != 0)
        return UINT64_MAX;
    return (std::uint64_t(si.freeram) + si.bufferram + si.freeswap) * si.mem_unit;
}
} // namespace

THugeArray::THugeArray(int InitialCapacity, int ItemSize)
    : FItemSize(ItemSize), FInitialCapacity(InitialCapacity), FCapacity(InitialCapacity)
{
    const std::int64_t bytes = std::int64_t(InitialCapacity) * ItemSize;
    if (bytes <= 0)
        throw EEmptyArrayAllocation();
    if (bytes > INT32_MAX)
        throw std::bad_alloc();
    FByteSize = int(bytes);
    const std::uint64_t avail = AvailableMemory();
    if (avail < std::uint64_t(FByteSize)) {
        FByteSize = int(avail);
        FCapacity = FByteSize / FItemSize;
        if (FCapacity == 0)
            throw std::bad_alloc();
        FByteSize = FCapacity * FItemSize;
    }
    FData = static_cast<std::uint8_t *>(std::malloc(std::size_t(FByteSize)));
    if (!FData)
        throw std::bad_alloc();
}

THugeArray::~THugeArray()
{
    std::free(FData);
}

void *THugeArray::GetObject(int Index) const
{
    return Index >= 0 && Index < int(FObjects.size()) ? FObjects[std::size_t(Index)] : nullptr;
}

void THugeArray::SetCapacity(int N)
{
    if (N == 0)
        throw EEmptyArrayAllocation();
    const std::int64_t bytes = std::int64_t(N) * FItemSize;
    // Counts and sizes are 32-bit: a block beyond that cannot be addressed.
    if (N < 0 || bytes > INT32_MAX)
        throw std::bad_alloc();
    auto *p = static_cast<std::uint8_t *>(std::realloc(FData, std::size_t(bytes)));
    if (!p)
        throw std::bad_alloc();
    FData = p;
    FByteSize = int(bytes);
    FCapacity = FByteSize / FItemSize;
    if (FCount > FCapacity)
        FCount = FCapacity;
    if (int(FObjects.size()) > FCount)
        FObjects.resize(std::size_t(FCount));
}

void THugeArray::SetCount(int N)
{
    if (N < 0)
        N = 0;
    if (N > FCapacity)
        SetCapacity(N);
    if (N > FCount)
        std::memset(FData + std::size_t(FCount) * FItemSize, 0, std::size_t(N - FCount) * FItemSize);
    FCount = N;
    if (!FObjects.empty())
        FObjects.resize(std::size_t(N), nullptr);
}

void THugeArray::Grow()
{
    if (FCount < FCapacity)
        return;
    FCapacity = FCount;
    int step;
    if (FCount > 64)
        step = FCount / 4;
    else if (FCount > 8)
        step = 16;
    else
        step = 4;
    FDelta = step;
    SetCapacity(FCount + step);
}

void THugeArray::PutObject(int Index, void *Obj)
{
    if (FObjects.empty() && Obj == nullptr)
        return;
    if (FObjects.size() < std::size_t(FCount))
        FObjects.resize(std::size_t(FCount), nullptr);
    FObjects[std::size_t(Index)] = Obj;
}

int THugeArray::Add(const void *Item)
{
    return AddObject(Item, nullptr);
}

int THugeArray::AddObject(const void *Item, void *Obj)
{
    const int result = FCount;
    Grow();
    std::memcpy(FData + std::size_t(FCount) * FItemSize, Item, std::size_t(FItemSize));
    ++FCount;
    PutObject(result, Obj);
    return result;
}

void THugeArray::Insert(const void *Item, int Index)
{
    if (Index < 0 || Index > FCount)
        return;
    Grow();
    std::uint8_t *at = FData + std::size_t(Index) * FItemSize;
    std::memmove(at + FItemSize, at, std::size_t(FCount - Index) * FItemSize);
    std::memcpy(at, Item, std::size_t(FItemSize));
    ++FCount;
    if (!FObjects.empty())
        FObjects.insert(FObjects.begin() + Index, nullptr);
}

void THugeArray::Delete(int Index)
{
    if (Index < 0 || Index >= FCount)
        return;
    std::uint8_t *at = FData + std::size_t(Index) * FItemSize;
    std::memmove(at, at + FItemSize, std::size_t(FCount - Index - 1) * FItemSize);
    --FCount;
    if (Index < int(FObjects.size()))
        FObjects.erase(FObjects.begin() + Index);
}

void THugeArray::Exchange(int I, int J)
{
    std::uint8_t tmp[64];
    std::uint8_t *a = FData + std::size_t(I) * FItemSize, *b = FData + std::size_t(J) * FItemSize;
    if (FItemSize <= int(sizeof tmp)) {
        std::memcpy(tmp, a, std::size_t(FItemSize));
        std::memcpy(a, b, std::size_t(FItemSize));
        std::memcpy(b, tmp, std::size_t(FItemSize));
    } else {
        for (int k = 0; k < FItemSize; ++k)
            std::swap(a[k], b[k]);
    }
    if (!FObjects.empty())
        std::swap(FObjects[std::size_t(I)], FObjects[std::size_t(J)]);
}

void THugeArray::Clear()
{
    FCount = 0;
    FObjects.clear();
    FObjects.shrink_to_fit();
    SetCapacity(FInitialCapacity);
}

void THugeArray::Assign(const THugeArray &Source)
{
    Clear();
    if (Source.FItemSize != FItemSize)
        throw std::invalid_argument("Assign between arrays of different item sizes");
    FCount = Source.FCount;
    Grow();
    if (FCount)
        std::memcpy(FData, Source.FData, std::size_t(FCount) * FItemSize);
    FObjects = Source.FObjects;
}

void THugeArray::AppendItems(const THugeArray &Source)
{
    for (int i = 0; i < Source.FCount; ++i)
        Add(Source.GetItemPtr(i));
}

void THugeArray::Sort(const THugeCompare &Compare)
{
    SortBy(Compare);
}

void THuge2DVector::MoveItem(int From, int To)
{
    if (From < 0 || From >= FCount)
        return;
    const T2DVector v = GetItem(From);
    Delete(From);
    Insert(v, To);
}
