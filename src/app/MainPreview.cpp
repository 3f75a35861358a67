// Preview while editing: with the check box on, each change of a fractal parameter on
// the page shown restarts a short pause; when the typing has paused, the fractal of
// that page is built at a coarse grid (the page's own grid when that is smaller) by
// the same build as Generate, on a worker of its own, and shown like a build. A change
// while a preview runs cancels it at once, and a preview whose values have changed is
// never shown, even when it was whole before it heard of the cancel; the newest values
// are built once the typing has paused and the cancelled preview has stopped. A Generate, a file load or a
// parameter file replaces any preview; a preview never replaces them. The view keeps its turns, pan and zoom
// (they belong to the scene frame); the fractal is fitted into the view as after every build.
#include "FractalDisplay.h"
#include "GLViewer.h"
#include "KestruneMain.h"
#include "Realspin.h"
#include "VectorSpin.h"
#include "intspin.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QOpenGLWidget>
#include <QProgressBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cmath>

namespace {
// The page index of each fractal in the page control.
int PageOf(TFractalSettings::TKind Kind)
{
    return Kind == TFractalSettings::fkMandelbox ? 1 : 0;
}

const QString SaveHint = QStringLiteral("The view shows a preview: Generate builds the full mesh to save");
} // namespace

QWidget *TForm1::BuildPreviewBox()
{
    PreviewChk = new QCheckBox(QStringLiteral("Preview while editing"));
    PreviewChk->setToolTip(
        QStringLiteral("Build the fractal of the page shown at a coarse grid (at most %1) "
                       "after each change of its parameters; Generate builds the full grid")
            .arg(MaxPreviewGrid));
    PreviewChk->setChecked(RememberedPreview());
    connect(PreviewChk, &QCheckBox::clicked, this, [this] { Guard([this] { PreviewChkClick(); }); });

    FPreviewer = std::make_unique<TBuildRunner>(this);
    FPreviewTimer = new QTimer(this);
    FPreviewTimer->setSingleShot(true);
    FPreviewTimer->setTimerType(Qt::PreciseTimer);
    FPreviewTimer->setInterval(PreviewPauseMs);
    connect(FPreviewTimer, &QTimer::timeout, this, [this] { Guard([this] { StartPreview(); }); });
    // The frame is on screen once the window has swapped its buffers.
    if (QOpenGLWidget *surface = GLViewer1->Surface())
        connect(surface, &QOpenGLWidget::frameSwapped, this, [this] { PreviewOnScreen(); });

    // Every control whose value a build of the page takes, typed, stepped or set by
    // the page's Reset; the locks too.
    const auto watch = [this](QLineEdit *Edit, TFractalSettings::TKind Kind) {
        connect(Edit, &QLineEdit::textChanged, this, [this, Kind] { PreviewParameterChanged(Kind); });
    };
    const auto watchVector = [&watch](TVectorSpin *Spin, TFractalSettings::TKind Kind) {
        for (int i = 0; i < 3; ++i)
            watch(Spin->Spin(i), Kind);
    };
    const auto watchLock = [this](QToolButton *Lock, TFractalSettings::TKind Kind) {
        connect(Lock, &QToolButton::toggled, this, [this, Kind] { PreviewParameterChanged(Kind); });
    };
    const auto bulb = TFractalSettings::fkMandelbulb, box = TFractalSettings::fkMandelbox;
    for (QLineEdit *e : std::initializer_list<QLineEdit *>{DegreeSpin, MandelIterSpin, MandelGridSpin})
        watch(e, bulb);
    for (QLineEdit *e :
         std::initializer_list<QLineEdit *>{BoxIterSpin, EscapeSpin, BoxGridSpin, FSpin, RSpin, ScaleSpin})
        watch(e, box);
    watchVector(MandelMaxSpin, bulb);
    watchVector(MandelMinSpin, bulb);
    watchVector(BoxMaxSpin, box);
    watchVector(BoxMinSpin, box);
    watchLock(MaxLockBtn, bulb);
    watchLock(MinLockBtn, bulb);
    watchLock(BoxMaxLockBtn, box);
    watchLock(BoxMinLockBtn, box);
    return PreviewChk;
}

int TForm1::PreviewGrid(TFractalSettings::TKind Kind)
{
    TIntegerSpin *grid = Kind == TFractalSettings::fkMandelbox ? BoxGridSpin : MandelGridSpin;
    const int limit = PreviewWorkMs > 0 ? FPreviewLimit[Kind] : MaxPreviewGrid;
    return int(std::clamp<std::int64_t>(grid->Value(), MinGridSize, limit));
}

void TForm1::PreviewOnScreen()
{
    if (FPreviewFrameGrid <= 0)
        return;
    const int grid = FPreviewFrameGrid;
    FPreviewFrameGrid = 0;
    const double took = FPreviewClock.nsecsElapsed() / 1e6;
    if (PreviewWorkMs <= 0 || !(took > 0))
        return;
    // The build grows with the grid's cube (the corners sampled), showing the surface
    // with its square (the triangles): the finest grid whose preview would have fitted.
    const double build = std::clamp(FPreviewBuildMs, 0.0, took), show = took - build;
    const auto fits = [&](int G) {
        const double r = double(G) / grid;
        return build * r * r * r + show * r * r <= PreviewWorkMs;
    };
    int best = MinPreviewGrid;
    while (best < MaxPreviewGrid && fits(best + 1))
        ++best;
    // Only a preview that was too slow, or one quick enough for a grid a good step
    // finer, moves the limit: the time of one build varies.
    int &limit = FPreviewLimit[FPreviewFrameKind];
    if (took > PreviewWorkMs)
        limit = std::min(limit, best);
    else if (grid >= limit && best * 20 >= grid * 23)
        limit = best;
}

bool TForm1::PreviewRunning() const
{
    return FPreviewer && FPreviewer->Running();
}

bool TForm1::PreviewPending() const
{
    return FPreviewTimer && FPreviewTimer->isActive();
}

void TForm1::PreviewChkClick()
{
    RememberPreview(PreviewChk->isChecked());
    if (!PreviewChk->isChecked()) {
        FPreviewTimer->stop();
        if (CancelPreview())
            ShowStatus(QStringLiteral("Preview cancelled"));
    }
}

void TForm1::PreviewParameterChanged(TFractalSettings::TKind Kind)
{
    // Only what the user changes on the page shown; a parameter file or a build sets
    // the controls of both pages and builds on its own.
    if (!PreviewChk || !PreviewChk->isChecked() || FBusy || PageControl1->currentIndex() != PageOf(Kind))
        return;
    FPreviewKind = Kind;
    ++FPreviewValues;
    if (FPreviewer->Running())
        FPreviewer->Cancel(); // its values are gone
    FPreviewTimer->start();
}

void TForm1::StartPreview()
{
    if (!PreviewChk->isChecked() || FBusy || !isVisible() || !FractalMesh)
        return;
    if (FPreviewer->Running()) {
        // The newest values are built as soon as the running preview has stopped.
        FPreviewAgain = true;
        FPreviewer->Cancel();
        return;
    }
    FPreviewAgain = false;
    FPreviewClock.start();
    const TFractalSettings::TKind kind = FPreviewKind;
    const int grid = PreviewGrid(kind);
    const TFractalBuild build = FractalBuild(kind, grid);
    const TKeepParts keep = KeepPartsOption();
    const std::uint64_t ticket = FPreviewTicket, values = FPreviewValues;
    std::shared_ptr<TGLMesh> built;
    {
        built = std::make_shared<TGLMesh>();
    }
    ShowStatus(QStringLiteral("Preview (grid %1)...").arg(grid));
    FPreviewer->Start(
        [built, keep, build, hook = OnPreviewBuilt](const TBuildReport &Report) {
            TPartsResult parts;
            BuildAndKeepParts(build, *built, keep, parts, Report);
            if (hook)
                hook(Report);
        },
        [this, built, kind, grid, ticket, values](std::exception_ptr Failure) {
            if (ticket != FPreviewTicket)
                return; // a build, a load or the check box took over meanwhile
            Guard([&] { PreviewDone(*built, Failure, kind, grid, values); });
        });
}

void TForm1::PreviewDone(TGLMesh &Built, std::exception_ptr Failure, TFractalSettings::TKind Kind, int Grid,
                         std::uint64_t Values)
{
    if (FPreviewAgain) {
        // Its values are no longer those of the page, and the pause is over.
        StartPreview();
        return;
    }
    if (FBusy || Values != FPreviewValues)
        return; // stale: the pause timer runs for the newest values

    if (Failure) {
        // The mesh shown stays. Values that cannot be built (a box with its minimum
        // above its maximum, say) are said on the status line: an error box in the
        // middle of typing would take the keyboard away.
        try {
            std::rethrow_exception(Failure);
        } catch (const EOperationCancelled &) {
            ShowStatus(QStringLiteral("Preview cancelled"));
        } catch (const std::bad_alloc &) {
            ShowStatus(QStringLiteral("Preview: out of memory"));
        } catch (const std::exception &e) {
            ShowStatus(QStringLiteral("Preview: ") + QString::fromUtf8(e.what()));
        }
        return;
    }
    FPreviewBuildMs = FPreviewClock.nsecsElapsed() / 1e6;
    Fractal();
    {
        // As after a build: the triangles taken over, fitted into the view with the
        // controls' shading, sides and mirror.
        ShowBuiltFractal(*GLViewer1, std::move(Built), Look(), BoxCentre(Kind));
        Built.Clear();
    }
    FPreviewShown = true;
    FPreviewFrameGrid = Grid;
    FPreviewFrameKind = Kind;
    // A parameter file saved now names the fractal the view shows.
    LastBuilt = Kind;
    UpdatePreviewSaves();
    ShowTriangles();
    if (AutoColorChk->isChecked())
        Guard([this] { ApplyColorBtnClick(); }); // colours by depth need memory of their own
    ShowStatus(QStringLiteral("Preview (grid %1): %2 triangles")
                   .arg(Grid)
                   .arg(FormatCount(Fractal().TriangleCount())));
    if (OnPreviewShown)
        OnPreviewShown();
}

bool TForm1::CancelPreview()
{
    ++FPreviewTicket;
    FPreviewAgain = false;
    if (!FPreviewer || !FPreviewer->Running())
        return false;
    FPreviewer->Cancel();
    return true;
}

void TForm1::DropPreview()
{
    if (FPreviewTimer)
        FPreviewTimer->stop();
    CancelPreview();
}

void TForm1::UpdatePreviewSaves()
{
    for (QAction *a : {SaveXFile1, ExportMesh1}) {
        a->setEnabled(!FBusy && !FPreviewShown && NothingToSave(a).isEmpty());
        a->setStatusTip(FPreviewShown ? SaveHint : QString());
        a->setToolTip(FPreviewShown ? SaveHint : QString()); // empty: the entry's text
    }
}
