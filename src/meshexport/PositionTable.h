#pragma once
// Positions looked up by the bits of their three single-precision coordinates: the
// table a streamed file welds its slabs' vertices with, each position's number.
#include <array>
#include <cstddef>
#include <cstdint>
#include <unordered_map>

using TPositionKey = std::array<std::uint32_t, 3>;

struct TPositionKeyHash {
    std::size_t operator()(const TPositionKey &K) const
    {
        std::uint64_t h = 0xCBF29CE484222325ULL;
        for (std::uint32_t v : K) {
            h ^= v;
            h *= 0x100000001B3ULL;
            h ^= h >> 29;
        }
        return std::size_t(h * 0x9E3779B97F4A7C15ULL);
    }
};

// A position's number, by its key.
using TPositionTable = std::unordered_map<TPositionKey, std::uint32_t, TPositionKeyHash>;
