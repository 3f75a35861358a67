/*
 * Manages one malloc block of FCapacity items, of which the first FCount are in use, and moves
 * items as raw bytes. Add and Insert make room through Grow, which leads to Reserve and
 * SetCapacity. The block can move there and in Clear, so item addresses must not be kept across
 * such calls. Room is obtained before counts or items change, so a std::bad_alloc leaves the
 * contents as they were.
 */
#include "HugeArry.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <sys/sysinfo.h>

namespace {
// Memory the system can still give: free RAM and swap plus reclaimable cache.
std::uint64_t AvailableMemory()
{
    struct sysinfo si {};
    // Without an answer from the system, the constructor does not clip its first block.
    if (sysinfo(&si) != 0)
        return UINT64_MAX;
    return (std::uint64_t(si.freeram) + si.bufferram + si.freeswap) * si.mem_unit;
}
} // namespace

THugeArray::THugeArray(int InitialCapacity, int ItemSize)
    : FItemSize(ItemSize), FInitialCapacity(InitialCapacity), FCapacity(InitialCapacity)
{
    if (InitialCapacity <= 0 || ItemSize <= 0)
        throw EEmptyArrayAllocation();
    FByteSize = std::size_t(InitialCapacity) * std::size_t(ItemSize);
    const std::uint64_t avail = AvailableMemory();
    if (avail < FByteSize) {
        // With 1000 bytes available and 12-byte items, 83 items fit in 996 bytes; FInitialCapacity
        // still keeps the number asked for.
        const std::uint64_t fit = avail / std::uint64_t(FItemSize);
        if (fit == 0)
            throw std::bad_alloc();
        FCapacity = int(fit);
        FByteSize = std::size_t(FCapacity) * std::size_t(FItemSize);
    }
    FData = static_cast<std::uint8_t *>(std::malloc(FByteSize));
    if (!FData)
        throw std::bad_alloc();
}

THugeArray::~THugeArray()
{
    std::free(FData);
}

void THugeArray::SetCapacity(int N)
{
    if (N == 0)
        throw EEmptyArrayAllocation();
    if (N < 0)
        throw std::bad_alloc();
    const std::size_t bytes = std::size_t(N) * std::size_t(FItemSize);
    // A failed realloc leaves the old block valid, so FData is replaced only after the test.
    auto *p = static_cast<std::uint8_t *>(std::realloc(FData, bytes));
    if (!p)
        throw std::bad_alloc();
    FData = p;
    FByteSize = bytes;
    FCapacity = N;
    if (FCount > FCapacity)
        FCount = FCapacity;
}

void THugeArray::SetCount(int N)
{
    if (N < 0)
        N = 0;
    if (N > FCapacity)
        SetCapacity(N);
    // Slots past FCount may still hold bytes of removed items, so they are cleared even when the
    // block did not grow.
    if (N > FCount)
        std::memset(FData + std::size_t(FCount) * FItemSize, 0, std::size_t(N - FCount) * FItemSize);
    FCount = N;
}

void THugeArray::SetCountToFill(int N)
{
    if (N <= FCount) {
        SetCount(N);
        return;
    }
    if (N > FCapacity)
        SetCapacity(N);
    FCount = N;
}

void THugeArray::Reserve(int Extra)
{
    if (Extra <= 0 || Extra <= FCapacity - FCount)
        return;
    // Summed in 64 bits, since the int sum could overflow before the limit is tested.
    const std::int64_t need = std::int64_t(FCount) + Extra;
    if (need > INT32_MAX)
        throw std::bad_alloc();
    // The step Grow takes from the current count: by 4, 16, then a quarter.
    const std::int64_t step = FCount > 64 ? FCount / 4 : (FCount > 8 ? 16 : 4);
    // For a full array of 100 items the step is 25: one more item gives capacity 125, while Extra
    // = 50 gives 150.
    const std::int64_t grown = std::min<std::int64_t>(std::int64_t(FCount) + step, INT32_MAX);
    SetCapacity(int(std::max(need, grown)));
    FDelta = int(step);
}

void THugeArray::Grow()
{
    if (FCount < FCapacity)
        return;
    Reserve(1);
}

int THugeArray::Add(const void *Item)
{
    const int result = FCount;
    Grow();
    std::memcpy(FData + std::size_t(FCount) * FItemSize, Item, std::size_t(FItemSize));
    ++FCount;
    return result;
}

void THugeArray::Insert(const void *Item, int Index)
{
    if (Index < 0 || Index > FCount)
        return;
    Grow();
    std::uint8_t *at = FData + std::size_t(Index) * FItemSize;
    // The two ranges overlap, hence memmove. At Index == FCount nothing moves and the item is
    // simply appended.
    std::memmove(at + FItemSize, at, std::size_t(FCount - Index) * FItemSize);
    std::memcpy(at, Item, std::size_t(FItemSize));
    ++FCount;
}

void THugeArray::Delete(int Index)
{
    if (Index < 0 || Index >= FCount)
        return;
    std::uint8_t *at = FData + std::size_t(Index) * FItemSize;
    // With 5 items, deleting index 1 moves the 3 behind it down; deleting the last moves none.
    std::memmove(at, at + FItemSize, std::size_t(FCount - Index - 1) * FItemSize);
    --FCount;
}

void THugeArray::Exchange(int I, int J)
{
    std::uint8_t tmp[64];
    std::uint8_t *a = FData + std::size_t(I) * FItemSize, *b = FData + std::size_t(J) * FItemSize;
    // Items of up to 64 bytes are swapped through the buffer, larger ones byte by byte, so no size
    // needs an allocation.
    if (FItemSize <= int(sizeof tmp)) {
        std::memcpy(tmp, a, std::size_t(FItemSize));
        std::memcpy(a, b, std::size_t(FItemSize));
        std::memcpy(b, tmp, std::size_t(FItemSize));
    } else {
        for (int k = 0; k < FItemSize; ++k)
            std::swap(a[k], b[k]);
    }
}

void THugeArray::Clear()
{
    FCount = 0;
    // Shrinking cannot be refused in practice; if it is, the larger block stays.
    if (auto *p = static_cast<std::uint8_t *>(
            std::realloc(FData, std::size_t(FInitialCapacity) * std::size_t(FItemSize)))) {
        FData = p;
        FCapacity = FInitialCapacity;
        FByteSize = std::size_t(FInitialCapacity) * std::size_t(FItemSize);
    }
}

void THugeArray::Assign(const THugeArray &Source)
{
    if (&Source == this)
        return;
    if (Source.FItemSize != FItemSize)
        throw std::invalid_argument("Assign between arrays of different item sizes");
    // A block that is already large enough is kept, and growth comes before FCount changes, so a
    // failure loses nothing.
    if (Source.FCount > FCapacity)
        SetCapacity(Source.FCount);
    FCount = Source.FCount;
    if (FCount)
        std::memcpy(FData, Source.FData, std::size_t(FCount) * FItemSize);
}

void THugeArray::AppendItems(const THugeArray &Source)
{
    if (Source.FItemSize != FItemSize)
        throw std::invalid_argument("AppendItems between arrays of different item sizes");
    const int n = Source.FCount;
    if (n == 0)
        return;
    // Room first: when Source is this array, its block may move.
    Reserve(n);
    // Source.FData is read only now, so an array appended to itself copies from the moved block: 3
    // items become 6, the copy starting just past the originals.
    std::memcpy(FData + std::size_t(FCount) * FItemSize, Source.FData, std::size_t(n) * FItemSize);
    FCount += n;
}
