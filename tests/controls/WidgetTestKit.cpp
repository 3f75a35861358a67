/*
 * Implements a window that tests can wait on until it is active, and a beep counter that takes
 * over the shared beep hook while it lives.
 */
#include "WidgetTestKit.h"

#include <QTest>
#include <gtest/gtest.h>

namespace testkit {

TestWindow::TestWindow() : FWindow(std::make_unique<QWidget>())
{
    FWindow->resize(400, 300);
}

TestWindow::~TestWindow() = default;

void TestWindow::Show()
{
    FWindow->show();
    FWindow->activateWindow();
    // A failed ASSERT returns from Show only; the calling test carries on.
    ASSERT_TRUE(QTest::qWaitForWindowActive(FWindow.get()));
}

BeepCounter::BeepCounter() : FOld(SpinBeepHook())
{
    // The hook captures this, so the destructor must put the old one back before the counter is
    // gone.
    SpinBeepHook() = [this] { ++Count; };
}

BeepCounter::~BeepCounter()
{
    SpinBeepHook() = FOld;
}

} // namespace testkit
