#include "BuildRunner.h"

#include <QMetaObject>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// What one job shares with the runner: the cancel flag, where to post, whether the
// runner still listens, and whether the thread is done. The thread and every queued
// call hold it by shared_ptr and look at it before they touch the runner, so a job
// that was abandoned (or whose runner is gone) never reaches the runner or the window.
struct TBuildRunner::TShared {
    std::atomic<bool> Cancel{false};
    // Read and written on the receiver's thread only: the runner let go of this job.
    bool Abandoned = false;
    std::mutex Lock;
    std::condition_variable Finished;
    bool Done = false;
    QObject *Receiver = nullptr; // null once abandoned: nothing more is posted
    // Queues Fn on the receiver's thread unless the job was abandoned.
    void Post(std::function<void()> Fn)
    {
        std::lock_guard<std::mutex> hold(Lock);
        if (Receiver)
            QMetaObject::invokeMethod(Receiver, std::move(Fn), Qt::QueuedConnection);
    }
};

TBuildRunner::TBuildRunner(QObject *Receiver)
    : Launch([](std::function<void()> Body) { std::thread(std::move(Body)).detach(); }), FReceiver(Receiver)
{
}

TBuildRunner::~TBuildRunner()
{
    Abandon();
}

void TBuildRunner::Cancel()
{
    if (FShared)
        FShared->Cancel = true;
}

bool TBuildRunner::Start(TJob Job, TFinished Finished)
{
    if (FShared)
        return false;
    auto shared = std::make_shared<TShared>();
    shared->Receiver = FReceiver;
    FShared = shared;
    // Every queued call first checks that the runner still listens to this job.
    const auto deliver = [this, shared](std::function<void()> Fn) {
        shared->Post([this, shared, Fn = std::move(Fn)] {
            if (!shared->Abandoned && FShared == shared)
                Fn();
        });
    };
    // The last call: the runner is free again before Finished runs (it may start the
    // next job).
    const auto finish = [this, shared, Finished](std::exception_ptr Failure) {
        shared->Post([this, shared, Finished, Failure] {
            if (shared->Abandoned || FShared != shared)
                return;
            FShared.reset();
            if (Finished)
                Finished(Failure);
        });
    };
    std::function<void()> body = [this, shared, deliver, finish, Job = std::move(Job),
                                  onWorker = OnWorkerProgress] {
        std::exception_ptr failure;
        try {
            TBuildReport report;
            report.Progress = [this, deliver, onWorker](int Percent) {
                if (onWorker)
                    onWorker(Percent);
                deliver([this, Percent] {
                    if (OnProgress)
                        OnProgress(Percent);
                });
            };
            report.Status = [this, deliver](TGLMesh *, const std::string &Msg, int Percent) {
                deliver([this, Msg, Percent] {
                    if (OnStatus)
                        OnStatus(Msg, Percent);
                });
            };
            report.Caption = [this, deliver](const std::string &Caption) {
                deliver([this, Caption] {
                    if (OnCaption)
                        OnCaption(Caption);
                });
            };
            report.Cancelled = [shared] { return shared->Cancel.load(); };
            Job(report);
        } catch (...) {
            failure = std::current_exception();
        }
        finish(failure);
        std::lock_guard<std::mutex> hold(shared->Lock);
        shared->Done = true;
        shared->Finished.notify_all();
    };
    try {
        Launch(std::move(body));
    } catch (...) {
        // No thread: the job never runs, and Finished says why.
        {
            std::lock_guard<std::mutex> hold(shared->Lock);
            shared->Done = true;
        }
        finish(std::current_exception());
    }
    return true;
}

void TBuildRunner::Abandon(int WaitMs)
{
    if (!FShared)
        return;
    std::shared_ptr<TShared> shared = std::move(FShared);
    shared->Abandoned = true;
    shared->Cancel = true;
    std::unique_lock<std::mutex> hold(shared->Lock);
    shared->Receiver = nullptr;
    shared->Finished.wait_for(hold, std::chrono::milliseconds(WaitMs), [&] { return shared->Done; });
}
