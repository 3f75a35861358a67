#include "ViewTestKit.h"

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>

namespace viewkit {
void EnsureApp()
{
    if (QApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "kestrune-view-test";
    static char *argv[] = {name, nullptr};
    new QApplication(argc, argv);
    // The program's settings (recent files, the window's place) go to a folder of
    // the test run's own, never to the user's.
    static QTemporaryDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
}

std::unique_ptr<TGLViewer> MakeView(int W, int H, bool ShowDefault)
{
    EnsureApp();
    auto v = std::make_unique<TGLViewer>();
    v->setFixedSize(W, H);
    v->SetShowDefaultScene(ShowDefault);
    v->show();
    if (!QTest::qWaitForWindowExposed(v.get()))
        return v;
    // The context is made with the first show; let the queued checks run.
    QCoreApplication::processEvents();
    return v;
}

unsigned Rgb(const QImage &Img, int X, int Y)
{
    return Img.pixel(X, Y) & 0xFFFFFF;
}
int Red(unsigned C)
{
    return int(C >> 16 & 0xFF);
}
int Green(unsigned C)
{
    return int(C >> 8 & 0xFF);
}
int Blue(unsigned C)
{
    return int(C & 0xFF);
}
bool IsRed(unsigned C)
{
    return Red(C) > 100 && Red(C) > Green(C) + 60 && Red(C) > Blue(C) + 60;
}
bool IsBlue(unsigned C)
{
    return Blue(C) > 100 && Blue(C) > Red(C) + 60 && Blue(C) > Green(C) + 60;
}

int CountPixels(const QImage &Img, bool (*Pred)(unsigned C))
{
    int n = 0;
    for (int y = 0; y < Img.height(); ++y)
        for (int x = 0; x < Img.width(); ++x)
            n += Pred(Rgb(Img, x, y)) ? 1 : 0;
    return n;
}

void KeepShot(const QImage &Img, const std::string &Name)
{
    if (const char *dir = std::getenv("KESTRUNE_SHOTS"))
        Img.save(QString::fromStdString(std::string(dir) + "/" + Name + ".png"));
}
} // namespace viewkit
