#pragma once
// What every test of the real main window starts from: no floating-point traps, the
// application, the window's error boxes collected in Errors instead of shown, and the
// window shown on the test display with its view's OpenGL context ready.
#include "KestruneMain.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

class QPushButton;

class TWindowTest : public ::testing::Test {
  protected:
    // CollectErrors, then ShowWindow at the usual size.
    void SetUp() override;
    void TearDown() override;

    // Traps off, the application made, error boxes go to Errors until TearDown.
    void CollectErrors();
    // Makes Window (never asking about an unsaved build at close), lets BeforeShow set
    // it up, shows it at Size and waits until it has its fractal mesh and a usable view.
    void ShowWindow(QSize Size = {1100, 700}, const std::function<void(TForm1 &)> &BeforeShow = {});
    // Clicks Button and waits for the build it starts to end.
    void Generate(QPushButton *Button);
    // Waits for the build or file operation running to end.
    void WaitIdle(int TimeoutMs = 60000);

    // What a failed command must leave as it was: the status line, Tris, the caption,
    // the fractal mesh's triangles and the view's picture (drawn afresh).
    struct TShown {
        QString Status, Triangles, Caption;
        int Count = 0;
        QImage Picture;
        bool operator==(const TShown &O) const = default;
    };
    TShown Shown();

    std::unique_ptr<TForm1> Window;
    QStringList Errors;

  private:
    std::function<void(QWidget *, const QString &)> FOldBox;
    bool FCollecting = false;
};

// The window as `kestrune FILE` makes it: error boxes collected and the settings in a
// folder of the test's own from the start, the window made by the test through Start.
class TWindowStartTest : public TWindowTest {
  protected:
    void SetUp() override;
    // Makes the window with File asked for before it is shown, and shows it.
    void Start(const QString &File);

  private:
    QTemporaryDir FSettings;
};

// Holds the window's next build or load on its worker at its first progress report of
// at least Percent, until released (at the latest when this object goes): the test acts
// while the job surely runs, however fast this machine is.
class THeldJob {
  public:
    THeldJob(TForm1 &Window, int Percent);
    ~THeldJob() { Release(); }
    THeldJob(const THeldJob &) = delete;
    THeldJob &operator=(const THeldJob &) = delete;
    // Waits until the job is held there; false when it never got so far.
    bool WaitHeld(int Ms = 60000);
    void Release();

  private:
    struct TState;
    std::shared_ptr<TState> FState;
};
