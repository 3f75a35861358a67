#pragma once
// Runs one fractal build on a worker thread. The build fills a mesh of its own, so
// nothing the view draws is touched while it runs; its progress, status texts and
// caption reach the GUI thread as queued calls, in the order the build made them,
// and the finished mesh (or the failure) arrives last. Cancel is asked between
// slices; a cancelled build ends with EOperationCancelled and an empty mesh.
#include "KestruneMandel.h"

#include <QObject>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <thread>

class TBuildRunner {
  public:
    using TJob = std::function<void(TGLMesh &Mesh, const TBuildReport &Report)>;

    // The callbacks run on Receiver's thread (the GUI thread) through its event loop.
    explicit TBuildRunner(QObject *Receiver);
    // Cancels a running build and waits for its thread.
    ~TBuildRunner();
    TBuildRunner(const TBuildRunner &) = delete;
    TBuildRunner &operator=(const TBuildRunner &) = delete;

    std::function<void(int Percent)> OnProgress;
    std::function<void(const std::string &Msg, int Percent)> OnStatus;
    std::function<void(const std::string &Caption)> OnCaption;
    // The built mesh, or null with the failure (EOperationCancelled after a cancel).
    std::function<void(std::unique_ptr<TGLMesh> Mesh, std::exception_ptr Failure)> OnFinished;

    // Starts Job on a new thread; the previous one must have finished.
    void Start(TJob Job);
    // True from Start until OnFinished has been called.
    bool Running() const { return FRunning; }
    void Cancel() { FCancel = true; }
    // Cancels and waits for the thread; OnFinished is not called afterwards.
    void Abandon();

  private:
    template <class F> void Post(F &&Fn);

    QObject *FReceiver;
    std::thread FThread;
    std::atomic<bool> FCancel{false};
    bool FRunning = false;
    // Shared with queued calls so that calls arriving after Abandon are dropped.
    std::shared_ptr<std::atomic<bool>> FAlive = std::make_shared<std::atomic<bool>>(true);
};
