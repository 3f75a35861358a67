/*
 * Runs a job on the caller as worker 0 and on the pool's threads as 1 and up. Run publishes the
 * job under FLock and raises FGeneration; each Loop sees the new number, works unlocked, then
 * counts FBusy down until Run wakes. Calls to Run must not overlap or nest on one pool, since they
 * share these fields.
 */
#include "WorkerPool.h"

#include "WorkerThreads.h"

#include <system_error>

TWorkerPool::TWorkerPool(int Threads)
{
    if (Threads <= 0)
        Threads = WorkerThreads();
    for (int w = 1; w < Threads; ++w) {
        try {
            FThreads.emplace_back([this, w] { Loop(w); });
        } catch (const std::system_error &) {
            break;
        }
    }
}

TWorkerPool::~TWorkerPool()
{
    {
        std::lock_guard<std::mutex> lock(FLock);
        FQuit = true;
    }
    FStart.notify_all();
    for (std::thread &t : FThreads)
        t.join();
}

void TWorkerPool::Loop(int Worker)
{
    unsigned seen = 0;
    for (;;) {
        const std::function<void(int)> *job;
        {
            std::unique_lock<std::mutex> lock(FLock);
            // A thread that starts late still finds a generation it has not seen, so it cannot
            // miss the job.
            FStart.wait(lock, [&] { return FQuit || FGeneration != seen; });
            if (FQuit)
                return;
            seen = FGeneration;
            job = FJob;
        }
        std::exception_ptr error;
        try {
            (*job)(Worker);
        } catch (...) {
            error = std::current_exception();
        }
        std::lock_guard<std::mutex> lock(FLock);
        if (error && !FError)
            FError = error;
        if (--FBusy == 0)
            FDone.notify_one();
    }
}

void TWorkerPool::Run(const std::function<void(int Worker)> &Job)
{
    {
        std::lock_guard<std::mutex> lock(FLock);
        FJob = &Job;
        FBusy = int(FThreads.size());
        FError = nullptr;
        ++FGeneration;
    }
    FStart.notify_all();
    std::exception_ptr error;
    try {
        Job(0);
    } catch (...) {
        // Held back until the workers finish, because they still use Job through a pointer. The
        // caller's own exception takes precedence over a worker's.
        error = std::current_exception();
    }
    std::unique_lock<std::mutex> lock(FLock);
    FDone.wait(lock, [&] { return FBusy == 0; });
    if (!error)
        error = FError;
    FJob = nullptr;
    if (error)
        std::rethrow_exception(error);
}
