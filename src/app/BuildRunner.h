#pragma once
// Runs one long job (a fractal build, a scene file load) on a worker thread. The job
// fills data of its own, so nothing the view draws is touched while it runs; its
// progress, status texts and caption reach the receiver's thread (the GUI thread) as
// queued calls, in the order the job made them, and Finished arrives last. Cancel is
// asked through the report's cancel check; a cancelled job ends with
// EOperationCancelled.
#include "FractalStreams.h"

#include <QObject>
#include <exception>
#include <functional>
#include <memory>

class TBuildRunner {
  public:
    using TJob = std::function<void(const TBuildReport &Report)>;
    // Called with null when the job ended normally, else with what it threw.
    using TFinished = std::function<void(std::exception_ptr Failure)>;
    // Runs Body on a thread of its own; throws when no thread can be started.
    using TLauncher = std::function<void(std::function<void()> Body)>;

    // The callbacks run on Receiver's thread through its event loop. Receiver must
    // outlive the runner.
    explicit TBuildRunner(QObject *Receiver);
    // Abandons a running job.
    ~TBuildRunner();
    TBuildRunner(const TBuildRunner &) = delete;
    TBuildRunner &operator=(const TBuildRunner &) = delete;

    std::function<void(int Percent)> OnProgress;
    std::function<void(const std::string &Msg, int Percent)> OnStatus;
    std::function<void(const std::string &Caption)> OnCaption;
    // Called on the job's thread with each progress report before it is posted (tests
    // hold a job there); taken when the job starts.
    std::function<void(int Percent)> OnWorkerProgress;

    // Starts Job on a new thread and returns true; false (and nothing happens) while
    // a job runs. Finished always follows as a queued call, also when the thread
    // could not be started (with that failure).
    bool Start(TJob Job, TFinished Finished);
    // True from Start until just before Finished is called.
    bool Running() const { return bool(FShared); }
    void Cancel();
    // Cancels; nothing of the job reaches the callbacks afterwards, and Running() is
    // false at once. Waits up to WaitMs for the thread; a job still inside one long
    // step after that is left to end on its own, holding nothing of the runner.
    void Abandon(int WaitMs = 3000);

    // How threads are started (a detached std::thread); tests replace it.
    TLauncher Launch;

  private:
    struct TShared;
    std::shared_ptr<TShared> FShared; // of the running job
    QObject *FReceiver;
};
