#pragma once
// Runs one fractal build on a worker thread. The build fills a mesh of its own, so
// nothing the view draws is touched while it runs; its progress, status texts and
// caption reach the GUI thread as queued calls, in the order the build made them,
// and the finished mesh (or the failure) arrives last. Cancel is asked between
// slices; a cancelled build ends with EOperationCancelled and an empty mesh.
#include "KestruneMandel.h"

#include <QObject>
#include <exception>
#include <functional>
#include <memory>
#include <thread>

class TBuildRunner {
  public:
    using TJob = std::function<void(TGLMesh &Mesh, const TBuildReport &Report)>;

    // The callbacks run on Receiver's thread (the GUI thread) through its event loop.
    explicit TBuildRunner(QObject *Receiver);
    // Abandons a running build.
    ~TBuildRunner();
    TBuildRunner(const TBuildRunner &) = delete;
    TBuildRunner &operator=(const TBuildRunner &) = delete;

    std::function<void(int Percent)> OnProgress;
    std::function<void(const std::string &Msg, int Percent)> OnStatus;
    std::function<void(const std::string &Caption)> OnCaption;
    // The built mesh, or null with the failure (EOperationCancelled after a cancel).
    std::function<void(std::unique_ptr<TGLMesh> Mesh, std::exception_ptr Failure)> OnFinished;

    // Starts Job on a new thread; does nothing while a build runs.
    void Start(TJob Job);
    // True from Start until OnFinished has been called.
    bool Running() const { return FRunning; }
    void Cancel();
    // Cancels; nothing of the build reaches the callbacks afterwards. Waits up to
    // WaitMs for the thread; a build still inside one long slice after that (a huge
    // iteration count) is left to end on its own, holding nothing of the window.
    void Abandon(int WaitMs = 3000);

  private:
    struct TShared;
    std::shared_ptr<TShared> FShared;
    QObject *FReceiver;
    bool FRunning = false;
};
