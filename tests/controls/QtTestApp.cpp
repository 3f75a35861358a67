/*
 * Creates the QApplication on first use and registers a test environment whose set-up calls for it
 * before the first test runs.
 */
#include "QtTestApp.h"

#include <gtest/gtest.h>

namespace testkit {
QApplication &TestApp()
{
    // Static because QApplication keeps a reference to argc and uses argv for as long as it lives.
    static int argc = 1;
    static char name[] = "kestrune-tests";
    static char *argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

namespace {
class AppEnvironment : public ::testing::Environment {
  public:
    void SetUp() override { TestApp(); }
};
const auto *const Registered = ::testing::AddGlobalTestEnvironment(new AppEnvironment);
} // namespace
} // namespace testkit
