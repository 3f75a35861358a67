#pragma once
// Small helpers for the widget tests: a shown, active window to put controls in, and a
// beep counter in place of the system beep.
#include "SpinButtons.h"

#include <QWidget>
#include <memory>

namespace testkit {

// A top-level window, shown and active, so that focus changes really happen.
class TestWindow {
  public:
    TestWindow();
    ~TestWindow();
    QWidget *Window() const { return FWindow.get(); }
    // Shows the window and waits until it is active.
    void Show();

  private:
    std::unique_ptr<QWidget> FWindow;
};

// Counts the spin edits' beeps while it lives.
class BeepCounter {
  public:
    BeepCounter();
    ~BeepCounter();
    int Count = 0;

  private:
    std::function<void()> FOld;
};

} // namespace testkit
