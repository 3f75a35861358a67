#pragma once
// One QApplication for a whole test program, created before the first test and kept
// until exit. Widget tests need the display that ctest provides through Xvfb.
#include <QApplication>

namespace testkit {
QApplication &TestApp();
} // namespace testkit
