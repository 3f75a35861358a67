#include "BuildRunner.h"

#include <QMetaObject>

TBuildRunner::TBuildRunner(QObject *Receiver) : FReceiver(Receiver) {}

TBuildRunner::~TBuildRunner()
{
    Abandon();
}

template <class F> void TBuildRunner::Post(F &&Fn)
{
    std::shared_ptr<std::atomic<bool>> alive = FAlive;
    QMetaObject::invokeMethod(
        FReceiver,
        [alive, Fn = std::forward<F>(Fn)]() mutable {
            if (*alive)
                Fn();
        },
        Qt::QueuedConnection);
}

void TBuildRunner::Start(TJob Job)
{
    if (FThread.joinable())
        FThread.join();
    FCancel = false;
    FRunning = true;
    *FAlive = false;
    FAlive = std::make_shared<std::atomic<bool>>(true);
    FThread = std::thread([this, Job = std::move(Job)] {
        auto mesh = std::make_shared<std::unique_ptr<TGLMesh>>();
        std::exception_ptr failure;
        try {
            *mesh = std::make_unique<TGLMesh>();
            TBuildReport report;
            report.Progress = [this](int Percent) {
                Post([this, Percent] {
                    if (OnProgress)
                        OnProgress(Percent);
                });
            };
            report.Status = [this](TGLMesh *, const std::string &Msg, int Percent) {
                Post([this, Msg, Percent] {
                    if (OnStatus)
                        OnStatus(Msg, Percent);
                });
            };
            report.Caption = [this](const std::string &Caption) {
                Post([this, Caption] {
                    if (OnCaption)
                        OnCaption(Caption);
                });
            };
            report.Cancelled = [this] { return FCancel.load(); };
            Job(**mesh, report);
            (*mesh)->OnProgress = nullptr;
        } catch (...) {
            failure = std::current_exception();
            mesh->reset();
        }
        Post([this, mesh, failure] {
            if (FThread.joinable())
                FThread.join();
            FRunning = false;
            if (OnFinished)
                OnFinished(std::move(*mesh), failure);
        });
    });
}

void TBuildRunner::Abandon()
{
    FCancel = true;
    *FAlive = false;
    if (FThread.joinable())
        FThread.join();
    FRunning = false;
}
