#include "BuildRunner.h"

#include <QMetaObject>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

// What the worker thread shares with the window: the cancel flag, where to post, and
// whether the thread is done. The thread holds it by shared_ptr, so an abandoned
// build never touches the runner or the window.
struct TBuildRunner::TShared {
    std::atomic<bool> Cancel{false};
    std::mutex Lock;
    std::condition_variable Finished;
    bool Done = false;
    QObject *Receiver = nullptr; // null once abandoned
    // Queues Fn on the receiver's thread unless the build was abandoned.
    void Post(std::function<void()> Fn)
    {
        std::lock_guard<std::mutex> hold(Lock);
        if (Receiver)
            QMetaObject::invokeMethod(Receiver, std::move(Fn), Qt::QueuedConnection);
    }
};

TBuildRunner::TBuildRunner(QObject *Receiver) : FReceiver(Receiver) {}

TBuildRunner::~TBuildRunner()
{
    Abandon();
}

void TBuildRunner::Cancel()
{
    if (FShared)
        FShared->Cancel = true;
}

void TBuildRunner::Start(TJob Job)
{
    if (FRunning)
        return;
    FRunning = true;
    FShared = std::make_shared<TShared>();
    FShared->Receiver = FReceiver;
    std::shared_ptr<TShared> shared = FShared;
    // The posted calls check that they belong to the current build before they run.
    const auto mine = [this, shared] { return FShared == shared; };
    std::thread([this, shared, mine, Job = std::move(Job)] {
        std::unique_ptr<TGLMesh> mesh;
        std::exception_ptr failure;
        try {
            mesh = std::make_unique<TGLMesh>();
            TBuildReport report;
            report.Progress = [this, shared, mine](int Percent) {
                shared->Post([this, mine, Percent] {
                    if (mine() && OnProgress)
                        OnProgress(Percent);
                });
            };
            report.Status = [this, shared, mine](TGLMesh *, const std::string &Msg, int Percent) {
                shared->Post([this, mine, Msg, Percent] {
                    if (mine() && OnStatus)
                        OnStatus(Msg, Percent);
                });
            };
            report.Caption = [this, shared, mine](const std::string &Caption) {
                shared->Post([this, mine, Caption] {
                    if (mine() && OnCaption)
                        OnCaption(Caption);
                });
            };
            report.Cancelled = [shared] { return shared->Cancel.load(); };
            Job(*mesh, report);
            mesh->OnProgress = nullptr;
        } catch (...) {
            failure = std::current_exception();
            mesh.reset();
        }
        auto result = std::make_shared<std::unique_ptr<TGLMesh>>(std::move(mesh));
        shared->Post([this, mine, result, failure] {
            if (!mine())
                return;
            FRunning = false;
            if (OnFinished)
                OnFinished(std::move(*result), failure);
        });
        std::lock_guard<std::mutex> hold(shared->Lock);
        shared->Done = true;
        shared->Finished.notify_all();
    }).detach();
}

void TBuildRunner::Abandon(int WaitMs)
{
    FRunning = false;
    if (!FShared)
        return;
    std::shared_ptr<TShared> shared = std::move(FShared);
    shared->Cancel = true;
    std::unique_lock<std::mutex> hold(shared->Lock);
    shared->Receiver = nullptr;
    shared->Finished.wait_for(hold, std::chrono::milliseconds(WaitMs), [&] { return shared->Done; });
}
