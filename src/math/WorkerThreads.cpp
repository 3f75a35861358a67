/*
 * Holds the process-wide thread count in an atomic, with 0 meaning none chosen.
 */
#include "WorkerThreads.h"

#include "AllowedCpus.h"

#include <algorithm>
#include <atomic>

namespace {
std::atomic<int> Chosen{0};
} // namespace

int WorkerThreads()
{
    // Read once, since a concurrent reset between the test and the return could otherwise yield 0.
    const int chosen = Chosen.load();
    return chosen > 0 ? chosen : AllowedCpuCount();
}

void SetWorkerThreads(int Threads)
{
    Chosen = std::clamp(Threads, 0, MaxWorkerThreads);
}

int ChosenWorkerThreads()
{
    return Chosen.load();
}
