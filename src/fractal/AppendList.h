#pragma once
// A list of plain items (trivially copyable) that grows by doubling and appends without
// a check per item: room for a group of items is made once (Room), then each is added
// (Add). The marching makes room for a cube's triangles at most, then adds them.
#include <cstddef>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <utility>

template <typename T> class TAppendList {
    static_assert(std::is_trivially_copyable_v<T>);

  public:
    TAppendList() = default;
    TAppendList(TAppendList &&From) noexcept
        : FItems(std::exchange(From.FItems, nullptr)), FCount(std::exchange(From.FCount, 0)),
          FCapacity(std::exchange(From.FCapacity, 0))
    {
    }
    TAppendList &operator=(TAppendList &&From) noexcept
    {
        std::swap(FItems, From.FItems);
        std::swap(FCount, From.FCount);
        std::swap(FCapacity, From.FCapacity);
        return *this;
    }
    TAppendList(const TAppendList &) = delete;
    TAppendList &operator=(const TAppendList &) = delete;
    ~TAppendList() { std::free(FItems); }

    std::size_t size() const { return FCount; }
    bool empty() const { return FCount == 0; }
    T *data() { return FItems; }
    const T *data() const { return FItems; }
    const T *begin() const { return FItems; }
    const T *end() const { return FItems + FCount; }
    const T &operator[](std::size_t I) const { return FItems[I]; }
    void clear() { FCount = 0; }

    // Room for Extra more items (std::bad_alloc when the memory has none).
    void Room(std::size_t Extra)
    {
        if (Extra > FCapacity - FCount)
            Grow(FCount + Extra);
    }
    // One item, into the room made before.
    void Add(const T &Item) { FItems[FCount++] = Item; }

  private:
    void Grow(std::size_t Need)
    {
        std::size_t capacity = FCapacity < 64 ? 64 : FCapacity;
        while (capacity < Need)
            capacity *= 2;
        if (capacity > SIZE_MAX / sizeof(T))
            throw std::bad_alloc();
        void *items = std::realloc(FItems, capacity * sizeof(T));
        if (!items)
            throw std::bad_alloc();
        FItems = static_cast<T *>(items);
        FCapacity = capacity;
    }

    T *FItems = nullptr;
    std::size_t FCount = 0, FCapacity = 0;
};
