// How soon a preview shows while editing: the real window with "Preview while editing"
// on, keys typed into a fractal page's spin, and the time from the last key to the
// first frame on screen after the view took the preview's mesh over, for the start
// Mandelbulb and the start Mandelbox. Each run first types another value and lets
// its preview show, then types the start value back and measures that one. The
// figure splits into the pause in typing, the build (from its start to the view
// taking the mesh over) and the paint. Needs a display (run it under xvfb-run). The
// window's settings go to a temporary folder.
// It runs twice side by side: each preview at the largest grid, then with the grid
// the window holds each fractal's previews to.
//   preview_bench [RUNS]   (default 9)
#include "GLViewer.h"
#include "KestruneMain.h"
#include "Realspin.h"
#include "intspin.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QOpenGLWidget>
#include <QSettings>
#include <QStringList>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cfenv>
#include <cstdio>
#include <vector>

namespace {
struct TRun {
    double Total = 0, Pause = 0, Build = 0, Paint = 0, Draw = 0; // milliseconds
};

struct TProbe {
    QElapsedTimer Clock;
    qint64 LastKey = -1, Started = -1, Shown = -1, Painted = -1;
    double Draw = 0; // the view's drawing of that frame, milliseconds
    void Reset() { LastKey = Started = Shown = Painted = -1; }
};

double Median(std::vector<double> V)
{
    std::sort(V.begin(), V.end());
    return V.empty() ? 0 : V[V.size() / 2];
}

// Types Text into Edit over its whole text; the probe's clock notes the last key.
void Type(QLineEdit *Edit, const QString &Text, TProbe &Probe)
{
    Edit->setFocus();
    Edit->selectAll();
    QTest::keyClicks(Edit, Text.left(Text.size() - 1));
    Probe.Reset();
    Probe.LastKey = Probe.Clock.nsecsElapsed();
    QTest::keyClick(Edit, Text.back().toLatin1());
}

bool WaitPainted(TProbe &Probe)
{
    return QTest::qWaitFor([&] { return Probe.Painted >= 0; }, 60000);
}

void Report(const char *Name, const std::vector<TRun> &Runs)
{
    std::vector<double> total, pause, build, paint, draw;
    for (const TRun &r : Runs) {
        draw.push_back(r.Draw);
        total.push_back(r.Total);
        pause.push_back(r.Pause);
        build.push_back(r.Build);
        paint.push_back(r.Paint);
    }
    std::printf("  %-11s last key to preview on screen: median %6.1f ms, max %6.1f ms  "
                "(median pause %5.1f, build %5.1f, paint %5.1f ms of which the view drew %4.1f; %zu runs)\n",
                Name, Median(total), *std::max_element(total.begin(), total.end()), Median(pause),
                Median(build), Median(paint), Median(draw), Runs.size());
}
} // namespace

int main(int argc, char **argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    fedisableexcept(FE_ALL_EXCEPT);
    QApplication app(argc, argv);
    QTemporaryDir settings;
    if (!settings.isValid())
        return std::fprintf(stderr, "preview_bench: no temporary folder\n"), 1;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    TForm1::ErrorBox() = [](QWidget *, const QString &Text) {
        std::fprintf(stderr, "preview_bench: %s\n", qPrintable(Text));
    };

    TForm1 window;
    window.resize(1180, 760);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window) ||
        !QTest::qWaitFor([&] { return window.FractalMesh && window.GLViewer1->HasUsableContext(); }, 10000))
        return std::fprintf(stderr, "preview_bench: no view\n"), 1;

    TProbe probe;
    probe.Clock.start();
    window.OnStatusText = [&](const QString &Text) {
        if (Text.startsWith(QStringLiteral("Preview (grid")) && Text.endsWith(QStringLiteral("...")))
            probe.Started = probe.Clock.nsecsElapsed();
    };
    window.OnPreviewShown = [&] { probe.Shown = probe.Clock.nsecsElapsed(); };
    // On screen: the window has swapped the buffers of the view's first paint after
    // the preview was taken over.
    QObject::connect(window.GLViewer1->Surface(), &QOpenGLWidget::frameSwapped, &window, [&] {
        if (probe.Shown >= 0 && probe.Painted < 0) {
            probe.Painted = probe.Clock.nsecsElapsed();
            probe.Draw = window.GLViewer1->FrameTime() * 1000;
        }
    });
    window.PreviewChk->click();

    struct TCase {
        const char *Name;
        int Page;
        QLineEdit *Spin;
        QString Other, Start;
    };
    const TCase cases[] = {{"Mandelbulb", 0, window.DegreeSpin, "7", window.DegreeSpin->text()},
                           {"Mandelbox", 1, window.ScaleSpin, "2.5", window.ScaleSpin->text()}};
    // Side by side: every preview at the largest grid, then the grid held to what fits
    // the window's time for a preview.
    for (const int work : {0, window.PreviewWorkMs}) {
        window.PreviewWorkMs = work;
        std::printf(work ? "The grid held to a preview time of %d ms:\n" : "Always the largest grid:\n",
                    work);
        for (const TCase &c : cases) {
            window.PageControl1->setCurrentIndex(c.Page);
            std::vector<TRun> measured;
            double cold = 0;
            QStringList grids;
            for (int i = 0; i < runs; ++i) {
                Type(c.Spin, c.Other, probe);
                if (!WaitPainted(probe))
                    return std::fprintf(stderr, "preview_bench: no preview of %s\n", c.Name), 1;
                if (i == 0)
                    cold = (probe.Painted - probe.LastKey) / 1e6; // the fractal's first preview
                Type(c.Spin, c.Start, probe);
                if (!WaitPainted(probe))
                    return std::fprintf(stderr, "preview_bench: no preview of %s\n", c.Name), 1;
                measured.push_back(
                    {(probe.Painted - probe.LastKey) / 1e6, (probe.Started - probe.LastKey) / 1e6,
                     (probe.Shown - probe.Started) / 1e6, (probe.Painted - probe.Shown) / 1e6, probe.Draw});
                grids << window.StatusDis->text().section(')', 0, 0).section(' ', -1);
            }
            std::printf("  %s: %s triangles at the last preview; grids %s; the first preview "
                        "%.1f ms\n",
                        c.Name, qPrintable(window.TrianglesDis->text()), qPrintable(grids.join(' ')), cold);
            Report(c.Name, measured);
        }
    }
    return 0;
}
