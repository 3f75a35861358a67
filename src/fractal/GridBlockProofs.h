#pragma once
// The proven values of the grid's blocks of corners (see TGridSurfaceParams::BoxValue),
// for one slab of GridProofBlock planes at a time: whichever worker first needs a block
// asks for its proof, and the other rows and planes of the slab take it from here. Two
// workers that ask for one block at once find the same value; the entries are atomic,
// so either write stands.
#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>

class TGridBlockProofs {
  public:
    // N + 1 corners along each axis; Block corners a block along each.
    TGridBlockProofs(int N, int Block)
        : FBlock(Block), FPerAxis(std::size_t(N / Block) + 1),
          FEntries(std::make_unique<std::atomic<std::int64_t>[]>(FPerAxis * FPerAxis))
    {
        for (std::size_t e = 0; e < FPerAxis * FPerAxis; ++e)
            FEntries[e].store(-1, std::memory_order_relaxed); // of no slab
    }

    // The value of the block of corner (I, J, K): 0.0, 1.0, or NaN when unproven. Prove(I0,
    // J0, K0) gives it for the block whose first corner that is, when this slab has not
    // asked yet.
    template <typename TProve> double Value(int I, int J, int K, const TProve &Prove)
    {
        const std::int64_t slab = I / FBlock;
        std::atomic<std::int64_t> &entry =
            FEntries[std::size_t(J / FBlock) * FPerAxis + std::size_t(K / FBlock)];
        std::int64_t e = entry.load(std::memory_order_relaxed);
        if (e < 0 || e >> 2 != slab) {
            const double v = Prove(int(slab) * FBlock, J / FBlock * FBlock, K / FBlock * FBlock);
            e = slab << 2 | (v == 0 ? 0 : (v == 1 ? 1 : 2));
            entry.store(e, std::memory_order_relaxed);
        }
        const int state = int(e & 3);
        return state == 0 ? 0.0 : (state == 1 ? 1.0 : NAN);
    }

  private:
    const int FBlock;
    const std::size_t FPerAxis;
    std::unique_ptr<std::atomic<std::int64_t>[]> FEntries;
};
