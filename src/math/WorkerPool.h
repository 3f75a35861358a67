#pragma once
// A fixed set of threads that run one job together and wait for the next: the build's
// slices reuse the same threads instead of starting new ones per step.
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class TWorkerPool {
  public:
    // Threads 0 means WorkerThreads(): the user's choice, else one per CPU the process
    // may use. When the system refuses a thread the pool works with those it has (at
    // least the caller's own).
    explicit TWorkerPool(int Threads = 0);
    ~TWorkerPool();
    TWorkerPool(const TWorkerPool &) = delete;
    TWorkerPool &operator=(const TWorkerPool &) = delete;

    // How many run a job, the caller included.
    int Size() const { return int(FThreads.size()) + 1; }
    // Every worker and the caller run Job(worker number) once; returns when all are
    // done. The first exception a worker raised is raised here.
    void Run(const std::function<void(int Worker)> &Job);

  private:
    std::vector<std::thread> FThreads;
    std::mutex FLock;
    std::condition_variable FStart, FDone;
    const std::function<void(int)> *FJob = nullptr;
    unsigned FGeneration = 0;
    int FBusy = 0;
    bool FQuit = false;
    std::exception_ptr FError;
    void Loop(int Worker);
};
