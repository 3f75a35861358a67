/*
 * Puts an OpenGL view on the screen for code that has no window of its own, and returns from the
 * constructor only once the view is exposed and its context has passed the check.
 */
#include "ShownView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QWindow>
#include <cmath>
#include <stdexcept>

void EnsureApplication()
{
    static int argc = 1;
    static char name[] = "kestrune-mesh";
    static char *argv[] = {name, nullptr};
    if (!QApplication::instance())
        new QApplication(argc, argv);
}

namespace {
// The application must exist before the first widget.
std::function<void(QWidget *, const QString &)> Collector(QString &Failure)
{
    EnsureApplication();
    return [&Failure](QWidget *, const QString &Text) { Failure = Text; };
}
} // namespace

// Members are built in declaration order: FFailure exists before Collector captures it by
// reference, and Collector makes the application before FView is built.
TShownView::TShownView(int Width, int Height) : FCollect(Collector(FFailure))
{
    const double ratio = FView.devicePixelRatioF();
    // At ratio 2 a width of 801 gives 400.5, so 401; the 1e-9 stops rounding noise above a whole
    // number from adding one.
    FView.setFixedSize(int(std::ceil(Width / ratio - 1e-9)), int(std::ceil(Height / ratio - 1e-9)));
    FView.show();
    const auto exposed = [this] { return FView.windowHandle() && FView.windowHandle()->isExposed(); };
    QElapsedTimer waited;
    waited.start();
    while (!exposed() && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (!exposed())
        throw std::runtime_error("the view could not be shown");
    QCoreApplication::processEvents();
    if (!FView.HasUsableContext())
        throw std::runtime_error(FFailure.isEmpty() ? std::string("no OpenGL context")
                                                    : FFailure.toStdString());
}
