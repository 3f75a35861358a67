/*
 * Finds the cut height by two searches over planes of constant z, upwards to the first plane with
 * an inside corner, then downwards to the last. TPlaneScan answers for one plane at a time: its
 * workers draw row numbers from a shared counter, and the first inside corner found ends the plane
 * for all of them. The stop flag outlives a single plane, and the exception for it is thrown only
 * after the workers have finished.
 */
#include "BaseHeight.h"

#include "WorkerPool.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace {
// The planes of a scan: one at a time, every row of it shared out among the workers.
class TPlaneScan {
  public:
    // Keeps references to all three arguments, so they must outlive the scan. GridSize must not be
    // 0, as the step divides by it.
    TPlaneScan(const TGridSurfaceParams &P, const TFieldFunction &Field, const TCancelCheck &Cancelled)
        : FParams(P), FField(Field), FCancelled(Cancelled), FPool(P.Threads),
          FStep(VectorDivideBy(VectorSubtract(P.Max, P.Min), double(P.GridSize)))
    {
    }

    // The corner at grid indices A, B, C, placed as the grid run places it.
    T3DVector Position(int A, int B, int C) const
    {
        return VectorAdd(VectorMultiply(FStep, {double(A), double(B), double(C)}), FParams.Min);
    }

    // True when plane K along z holds an inside corner.
    bool HoldsInside(int K)
    {
        std::atomic<int> nextRow{0};
        std::atomic<bool> found{false};
        const int n = FParams.GridSize;
        FPool.Run([&](int) {
            std::vector<T3DVector> gathered;
            std::vector<double> values;
            // A row is drawn only after both flags are checked. Rows run from 0 to n inclusive,
            // since n cubes have n + 1 corners along an axis.
            for (int j; !found.load(std::memory_order_relaxed) && !Stopping() &&
                        (j = nextRow.fetch_add(1, std::memory_order_relaxed)) <= n;) {
                gathered.clear();
                for (int i = 0; i <= n; ++i) {
                    const T3DVector p = Position(i, j, K);
                    const double d = VectorDot(p, p);
                    if (d >= FParams.OutsideFromSquared && d <= FParams.OutsideToSquared)
                        continue; // outside by proof
                    if (d < FParams.InsideSquared) {
                        found = true; // inside by proof
                        return;
                    }
                    gathered.push_back(p);
                }
                values.resize(gathered.size());
                // Only the corners left undecided are evaluated. A row with none falls through to
                // a loop that does nothing.
                if (FParams.Rows && !gathered.empty())
                    FParams.Rows(gathered.data(), values.data(), gathered.size());
                else
                    for (std::size_t g = 0; g < gathered.size(); ++g) {
                        TCubeCorner corner;
                        corner.Position = gathered[g];
                        values[g] = FField(corner);
                    }
                // Written as a negation so that NaN counts as inside, which v < 1.0 would miss.
                for (const double v : values)
                    if (!(v >= 1.0)) {
                        found = true;
                        return;
                    }
            }
        });
        // A stopped scan may have skipped rows, so its "nothing found" must not be taken for an
        // empty plane.
        if (FStop.load())
            throw EOperationCancelled();
        return found.load();
    }

  private:
    bool Stopping()
    {
        // try_lock lets one worker at a time ask the callback while the others carry on without
        // waiting.
        if (FCancelled && !FStop.load(std::memory_order_relaxed) && FAsking.try_lock()) {
            const bool stop = FCancelled();
            FAsking.unlock();
            if (stop)
                FStop = true;
        }
        return FStop.load(std::memory_order_relaxed);
    }

    const TGridSurfaceParams &FParams;
    const TFieldFunction &FField;
    const TCancelCheck &FCancelled;
    TWorkerPool FPool;
    T3DVector FStep;
    std::atomic<bool> FStop{false};
    std::mutex FAsking;
};
} // namespace

double LowestTenthHeight(const TGridSurfaceParams &P, const TFieldFunction &Field,
                         const TProgressProc &Progress, const TCancelCheck &Cancelled)
{
    TPlaneScan scan(P, Field, Cancelled);
    const int n = P.GridSize;
    int scanned = 0;
    const auto report = [&] {
        // At most n + 1 reports are made, because the two searches never count the same plane
        // twice.
        if (Progress)
            Progress(StepPercent(++scanned, n + 1));
    };
    int lo = 0;
    while (lo <= n && !scan.HoldsInside(lo)) {
        report();
        ++lo;
    }
    // Half a step below plane K: a cut there leaves every inside corner above it.
    const auto below = [&](int K) {
        return scan.Position(0, 0, K).Z - (scan.Position(0, 0, 1).Z - scan.Position(0, 0, 0).Z) / 2;
    };
    if (lo > n)
        return below(0); // nothing inside: nothing to cut
    report();
    int hi = n;
    // Stops at lo without scanning it again, as that plane is already known to hold an inside
    // corner.
    while (hi > lo && !scan.HoldsInside(hi)) {
        report();
        --hi;
    }
    if (hi == lo)
        return below(lo);
    const double zLo = scan.Position(0, 0, lo).Z, zHi = scan.Position(0, 0, hi).Z;
    // With inside corners from z = -1 to z = 1 the cut lies at -1 + 2 / 10 = -0.8.
    return zLo + (zHi - zLo) / 10;
}
