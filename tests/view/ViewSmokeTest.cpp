/*
 * Shows a view that asks for an impossible OpenGL version, then prints the reported error, the
 * context state and any grab failure, asserting nothing.
 */
#include "ViewTestKit.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace viewkit;

TEST(ViewSmoke, BadFormat)
{
    EnsureApp();
    QString seen;
    TGLViewer::ErrorReporter() = [&](QWidget *, const QString &T) { seen = T; };
    QSurfaceFormat f = TGLViewer::RequestedFormat();
    f.setVersion(9, 9);
    TGLViewer v(nullptr, f);
    v.resize(100, 100);
    v.show();
    QTest::qWaitForWindowExposed(&v);
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    printf("seen=%s usable=%d\n", qPrintable(seen), v.HasUsableContext());
    // Without a usable context the grab throws; catching it prints the reason instead of failing
    // the test.
    try { v.GrabBitmap(); } catch (const std::exception &e) { printf("grab: %s\n", e.what()); }
}
