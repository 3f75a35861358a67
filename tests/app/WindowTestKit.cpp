/*
 * Drives the real main window for tests: it redirects error boxes into a list, makes and shows the
 * window, clicks its buttons and polls until builds end. Error collection has to come before the
 * window is made, since it also sets up the application. A job can be parked on its worker through
 * a progress hook, whose mutex-guarded state the test and the worker share.
 */
#include "WindowTestKit.h"

#include "GLViewer.h"
#include "ViewTestKit.h"

#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <cfenv>
#include <condition_variable>
#include <mutex>

void TWindowTest::SetUp()
{
    CollectErrors();
    ShowWindow();
}

void TWindowTest::TearDown()
{
    Window.reset();
    // gtest calls TearDown even when SetUp failed, so FOldBox may still be empty here; restoring
    // it then would wipe out the real error box.
    if (FCollecting)
        TForm1::ErrorBox() = FOldBox;
}

void TWindowTest::CollectErrors()
{
    fedisableexcept(FE_ALL_EXCEPT);
    viewkit::EnsureApp();
    FOldBox = TForm1::ErrorBox();
    FCollecting = true;
    TForm1::ErrorBox() = [this](QWidget *, const QString &Text) { Errors << Text; };
}

void TWindowTest::ShowWindow(QSize Size, const std::function<void(TForm1 &)> &BeforeShow)
{
    Window = std::make_unique<TForm1>();
    // However long a test's build takes on the machine, closing never waits on the
    // question about an unsaved build; the tests of that question ask for it.
    Window->LongBuildMs = -1;
    // Runs after LongBuildMs is set, so a test can override that value before the window is shown.
    if (BeforeShow)
        BeforeShow(*Window);
    Window->resize(Size);
    Window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
    ASSERT_TRUE(QTest::qWaitFor([this] { return Window->FractalMesh != nullptr; }, 5000));
    ASSERT_TRUE(Window->GLViewer1->HasUsableContext());
}

void TWindowTest::Generate(QPushButton *Button)
{
    QTest::mouseClick(Button, Qt::LeftButton);
    WaitIdle(120000);
}

void TWindowTest::WaitIdle(int TimeoutMs)
{
    ASSERT_TRUE(QTest::qWaitFor([this] { return !Window->Building(); }, TimeoutMs));
    QCoreApplication::processEvents();
}

TWindowTest::TShown TWindowTest::Shown()
{
    Window->GLViewer1->Render(true);
    return {Window->StatusDis->text(), Window->TrianglesDis->text(), Window->windowTitle(),
            Window->FractalMesh->TriangleCount(), Window->GLViewer1->GrabBitmap()};
}

void TWindowStartTest::SetUp()
{
    ASSERT_TRUE(FSettings.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, FSettings.path());
    CollectErrors();
}

void TWindowStartTest::Start(const QString &File)
{
    ShowWindow({1100, 700}, [&](TForm1 &W) { W.OpenWhenReady(File); });
}

struct THeldJob::TState {
    std::mutex Lock;
    std::condition_variable Wake;
    int At = 0;
    bool Used = false, Held = false, Released = false;
};

THeldJob::THeldJob(TForm1 &Window, int Percent) : FState(std::make_shared<TState>())
{
    FState->At = Percent;
    // The runner takes the hook when the job starts; later jobs pass straight through.
    Window.Builder().OnWorkerProgress = [s = FState](int P) {
        // With Percent 50, reports of 10 and 49 pass and the first of 50 or more blocks. The wait
        // gives up the lock, so WaitHeld and Release can take it meanwhile.
        std::unique_lock<std::mutex> lock(s->Lock);
        if (s->Used || P < s->At)
            return;
        s->Used = s->Held = true;
        s->Wake.wait(lock, [&] { return s->Released; });
    };
}

bool THeldJob::WaitHeld(int Ms)
{
    return QTest::qWaitFor(
        [this] {
            std::lock_guard<std::mutex> lock(FState->Lock);
            return FState->Held;
        },
        Ms);
}

void THeldJob::Release()
{
    // A release that comes before the hold still counts: the wait finds Released already true and
    // does not block.
    std::lock_guard<std::mutex> lock(FState->Lock);
    FState->Released = true;
    FState->Wake.notify_all();
}
