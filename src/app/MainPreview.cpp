// Preview while editing: with the check box on, each change of a fractal parameter on
// the page shown restarts a short pause; when the typing has paused, the formula of
// that page (the Formulas page's chosen one there) is built at a coarse grid (the
// model's own grid when that is smaller) from the model's request, as Generate builds
// it, on a worker of its own, and shown like a build. A change
// while a preview runs cancels it at once, and a preview whose values have changed is
// never shown, even when it was whole before it heard of the cancel; the newest values
// are built once the typing has paused and the cancelled preview has stopped. A Generate, a file load or a
// parameter file replaces any preview; a preview never replaces them. The view keeps its turns, pan and zoom
// (they belong to the scene frame); the fractal is fitted into the view as after every build.
#include "FormulaPage.h"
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

    // The values are watched through the model (ModelEdited); the locks change none,
    // yet a preview follows them as it follows a value.
    const auto watchLock = [this](QToolButton *Lock, const char *Formula) {
        connect(Lock, &QToolButton::toggled, this, [this, Formula] { PreviewParameterChanged(Formula); });
    };
    watchLock(MaxLockBtn, "mandelbulb");
    watchLock(MinLockBtn, "mandelbulb");
    watchLock(BoxMaxLockBtn, "mandelbox");
    watchLock(BoxMinLockBtn, "mandelbox");
    return PreviewChk;
}

int TForm1::PreviewGrid(const std::string &Formula)
{
    const int limit = PreviewWorkMs > 0 ? FPreviewLimit.try_emplace(Formula, FirstPreviewLimit).first->second
                                        : MaxPreviewGrid;
    return std::clamp(Model.State(Formula).Grid, MinGridSize, limit);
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
    int &limit = FPreviewLimit.try_emplace(FPreviewFrameFormula, FirstPreviewLimit).first->second;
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

void TForm1::PreviewParameterChanged(const std::string &Formula)
{
    // Only what the user changes on the page shown; a parameter file or a build sets
    // the controls of every page and builds on its own.
    if (!PreviewChk || !PreviewChk->isChecked() || FBusy)
        return;
    const QWidget *page = PageControl1->currentWidget();
    const bool shown = PageControl1->currentIndex() == 0   ? Formula == "mandelbulb"
                       : PageControl1->currentIndex() == 1 ? Formula == "mandelbox"
                       : page == FormulaPage1              ? Formula == Model.PageFormula
                                                           : false;
    if (!shown)
        return;
    FPreviewFormula = Formula;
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
    TBuildRequest request = Model.Request(FPreviewFormula, PreviewGrid(FPreviewFormula));
    const int grid = request.Grid;
    // The parts are kept after the build, as Generate keeps them.
    const TKeepParts keep = request.Keep;
    request.Keep = {};
    const TFractalBuild build = [request](TGLMesh &Mesh, const TBuildReport &Report) {
        BuildRequested(request, Mesh, Report);
    };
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
        [this, built, request, ticket, values](std::exception_ptr Failure) {
            if (ticket != FPreviewTicket)
                return; // a build, a load or the check box took over meanwhile
            Guard([&] { PreviewDone(*built, Failure, request, values); });
        });
}

void TForm1::PreviewDone(TGLMesh &Built, std::exception_ptr Failure, const TBuildRequest &Request,
                         std::uint64_t Values)
{
    const int Grid = Request.Grid;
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
        ShowBuiltFractal(*GLViewer1, std::move(Built), Look(),
                         VectorScale(VectorAdd(Request.Min, Request.Max), 0.5));
        Built.Clear();
    }
    FPreviewShown = true;
    FPreviewFrameGrid = Grid;
    FPreviewFrameFormula = Request.Formula;
    // A parameter file saved now names the formula the view shows.
    Model.Built = Request.Formula;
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
