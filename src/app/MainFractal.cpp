// The main window's fractal commands: start-up, the generate buttons and the build of
// the model's request, the range resets and locks, shading, the options row and the mirror finish.
#include "CheckedGroup.h"
#include "DepthPaint.h"
#include "FormulaPage.h"
#include "FractalDisplay.h"
#include "GLLines.h"
#include "GLTexture.h"
#include "GLViewer.h"
#include "KestruneMain.h"
#include "Realspin.h"
#include "VectorSpin.h"
#include "WindowParams.h"
#include "intspin.h"
#include "subtimer.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QOpenGLWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cstdint>

void TForm1::FormCreate()
{
    if (FCreated)
        return;
    FCreated = true;
    PageControl1->setCurrentIndex(0);
    GLViewer1->SetCullBackFaces(true);
    TGLFrame &frame = *GLViewer1->FFrame;
    FractalMesh = frame.FMeshes->Items(0);
    FractalMesh->SetName("Mandelbrot");
    GridMesh = frame.FMeshes->AddMesh();
    GridMesh->SetName("GridMesh");
    if (frame.FLines->Count() > 0) {
        GridLines = frame.FLines->Items(0);
        GridLines->SetName("GridLines");
    }
    FractalMesh->SetTwoSided(true);
    UpdateBandDisplay();
    SaveBaseColors();
    FStartParams = std::make_unique<TWindowParams>(WindowParams(*this));
    UpdatePreviewSaves(); // nothing to save yet
    PutShortcutsFirst();
    if (!FOpenAtStart.isEmpty()) {
        // After the paint that made the view's context, not inside it.
        QTimer::singleShot(0, this, [this, file = FOpenAtStart] { OpenAnyFile(file); });
        FOpenAtStart.clear();
    }
}

TGLMesh &TForm1::Fractal()
{
    if (!FractalMesh)
        throw std::runtime_error("The view has no scene to show the fractal in (no OpenGL context)");
    return *FractalMesh;
}

void TForm1::Repaint()
{
    if (QOpenGLWidget *s = GLViewer1->Surface())
        s->update();
    GLViewer1->update();
}

void TForm1::ShowStatus(const QString &Text)
{
    StatusDis->setText(Text);
    StatusDis->setToolTip(QString());
    if (OnStatusText)
        OnStatusText(Text);
}

void TForm1::ShowTriangles()
{
    // Number format: thousands separators, no decimals (12345 shows as 12,345).
    TrianglesDis->setText(FormatCount(Fractal().TriangleCount()));
    // The save commands are offered once there is something to save.
    UpdatePreviewSaves();
}

void TForm1::ApplyShading()
{
    Fractal();
    // Wire frames are lit by full ambient light.
    ApplyFractalShading(*GLViewer1, TShadeMode(std::clamp(ShadingButtons->checkedId(), 0, 2)));
}

TFractalLook TForm1::Look() const
{
    TFractalLook look;
    look.Shade = TShadeMode(std::clamp(ShadingButtons->checkedId(), 0, 2));
    look.TwoSided = TwoSidedChk->isChecked();
    look.CullBackFaces = BackCullChk->isChecked();
    look.Mirror = ReflectiveChk->Checked();
    look.MirrorLook = TMirrorLook(std::clamp(MirrorButtons->checkedId(), 0, 2));
    look.Highlight = HighlightChk->isChecked();
    return look;
}

bool TForm1::Building() const
{
    return FBuilder->Running();
}

void TForm1::SetBusy(bool Busy)
{
    const std::initializer_list<QWidget *> commands{GenMandelBtn, GenBoxBtn, FormulaPage1->GenerateBtn,
                                                    ApplyColorBtn};
    const bool starting = Busy && !FBusy, ending = !Busy && FBusy;
    if (starting && Building()) {
        // A build or a load replaces the fractal mesh: no preview may follow it.
        DropPreview();
        FSceneJob = true;
    }
    if (starting) {
        // A disabled button hands the keyboard focus on to the next control (a spin,
        // its text selected for the next key to overwrite): Cancel holds it while a
        // job runs, and it goes back when the work is done.
        FFocusBeforeBusy = QApplication::focusWidget();
        CancelBtn->setEnabled(Building());
        if (Building() &&
            std::find(commands.begin(), commands.end(), FFocusBeforeBusy.data()) != commands.end())
            CancelBtn->setFocus(Qt::OtherFocusReason);
    }
    FBusy = Busy;
    for (QWidget *w : commands)
        w->setEnabled(!Busy);
    for (QAction *a : {LoadXFileMnu, SaveXFile1, ExportMesh1, OpenParams1})
        a->setEnabled(!Busy);
    for (QAction *a : RecentMenu->actions())
        a->setEnabled(!Busy);
    if (starting)
        FParkedFocus = QApplication::focusWidget();
    if (ending && FSceneJob) {
        // The mesh shown is now what the job left (a build, a file, or nothing).
        FSceneJob = false;
        FPreviewShown = false;
    }
    if (ending) {
        // Unless the user put the focus somewhere meanwhile.
        QWidget *now = QApplication::focusWidget();
        if (FFocusBeforeBusy && FFocusBeforeBusy->isEnabled() && (!now || now == FParkedFocus.data()))
            FFocusBeforeBusy->setFocus(Qt::OtherFocusReason);
        FFocusBeforeBusy.clear();
        FParkedFocus.clear();
    }
    CancelBtn->setEnabled(Busy && Building());
    UpdatePreviewSaves();
}

void TForm1::StartBuild(std::function<void(TGLMesh &Mesh, const TBuildReport &Report)> Build,
                        const T3DVector &Centre, const TKeepParts &Keep)
{
    if (FBusy)
        return;
    // A full build replaces any preview, running or waiting for the pause to end.
    DropPreview();
    ApplyShading();
    SubTimer1->Reset();
    SubTimer1->Start();
    // The stopwatch shows its time only when told: it is told often while the build runs.
    if (!FStopwatchTick) {
        FStopwatchTick = new QTimer(this);
        FStopwatchTick->setInterval(100);
        connect(FStopwatchTick, &QTimer::timeout, SubTimer1, [this] { SubTimer1->Display(); });
    }
    SubTimer1->Display();
    FStopwatchTick->start();
    std::shared_ptr<TGLMesh> built;
    {
        Fractal().Clear();
        // The build fills a mesh of its own; the window takes its arrays over when it
        // is done.
        built = std::make_shared<TGLMesh>();
    }
    // The old count would be stale: nothing shows until the build is done.
    TrianglesDis->clear();
    Repaint();
    ProgressBar1->setValue(0);
    // The parts are kept on the worker too, before the view takes the mesh.
    const TKeepParts keep = Keep;
    auto parts = std::make_shared<TPartsResult>();
    FBuilder->Start(
        [built, keep, parts, Build = std::move(Build)](const TBuildReport &Report) {
            BuildAndKeepParts(Build, *built, keep, *parts, Report);
        },
        [this, built, parts, keep, Centre](std::exception_ptr Failure) {
            Guard([&] {
                BuiltPartsKept = !Failure && !keep.KeepsAll();
                BuildDone(*built, Failure, Centre, keep.KeepsAll() ? nullptr : parts.get());
            });
        });
    SetBusy(true);
}

void TForm1::BuildAndKeepParts(const TFractalBuild &Build, TGLMesh &Built, const TKeepParts &Keep,
                               TPartsResult &Parts, const TBuildReport &Report)
{
    Build(Built, Report);
    Built.OnProgress = nullptr;
    if (!Keep.KeepsAll()) {
        if (Report.Status)
            Report.Status(&Built, "Finding Parts", 0);
        Parts = KeepParts(Built, Keep, Report.Cancelled);
        if (Report.Status)
            Report.Status(&Built, "Done", 100);
    }
}

void TForm1::BuildDone(TGLMesh &Built, std::exception_ptr Failure, const T3DVector &Centre,
                       const TPartsResult *Parts)
{
    SetBusy(false);
    FStopwatchTick->stop();
    // Only for the build it was meant for.
    const std::function<void()> after = std::move(FAfterBuild);
    FAfterBuild = nullptr;
    if (Failure) {
        // The fractal mesh was cleared when the build started.
        ShowTriangles();
        SubTimer1->Stop();
        try {
            std::rethrow_exception(Failure);
        } catch (const EOperationCancelled &) {
            // The mesh stays empty; the stopwatch stops without showing a time.
            ProgressBar1->setValue(0);
            ShowStatus(QStringLiteral("Cancelled"));
            Repaint();
            return;
        }
        // Any other failure: the error box, and the steps after the build do not run.
    }
    Fractal();
    {
        // The built triangles go to the view's fractal mesh (their arrays are taken
        // over, not copied), fitted into the view about the middle of the range built,
        // with the shading, sides and mirror the window's controls show.
        ShowBuiltFractal(*GLViewer1, std::move(Built), Look(), Centre);
        Built.Clear();
    }
    ShowTriangles();
    SubTimer1->Stop();
    SubTimer1->Display();
    NoteFractalBuilt(SubTimer1->ElapsedMicroseconds() / 1000);
    if (after)
        after();
    if (AutoColorChk->isChecked())
        Guard([this] { ApplyColorBtnClick(); }); // colours by depth need memory of their own
    if (Parts)
        ShowStatus(QStringLiteral("Parts: ") + QString::fromStdString(DescribeParts(*Parts)));
}

void TForm1::CancelBuild()
{
    if (FPictureRunning) {
        FPictureCancelled = true;
        return;
    }
    if (Building()) {
        FBuilder->Cancel();
        return;
    }
    // A preview being built or waiting for the pause to end; the surface shown stays.
    const bool previewing = PreviewRunning();
    DropPreview();
    if (previewing)
        ShowStatus(QStringLiteral("Preview cancelled"));
}

void TForm1::CheckBuildable(const TBuildRequest &R)
{
    // The range and the base worded as the pages word them, then anything else.
    if (const std::string problem = RangeProblem(R.Min, R.Max); !problem.empty())
        throw std::runtime_error("Range: " + problem + "; nothing was built");
    if (R.Base && !R.BaseAtLowestTenth)
        if (const std::string problem = BaseHeightProblem(R.BaseHeight, R.Min, R.Max); !problem.empty())
            throw std::runtime_error("Flat base: " + problem + "; nothing was built");
    if (const std::string problem = RequestProblem(R); !problem.empty())
        throw std::runtime_error(problem + "; nothing was built");
}

void TForm1::GenerateFormula(const std::string &Formula)
{
    if (FBusy)
        return;
    TBuildRequest request = Model.Request(Formula);
    CheckBuildable(request);
    Model.Built = Formula;
    const T3DVector centre = VectorScale(VectorAdd(request.Min, request.Max), 0.5);
    // The parts are kept after the build, on the worker, before the view takes the mesh.
    const TKeepParts keep = request.Keep;
    request.Keep = {};
    StartBuild(
        [request](TGLMesh &Mesh, const TBuildReport &Report) { BuildRequested(request, Mesh, Report); },
        centre, keep);
}

void TForm1::GenMandelBtnClick()
{
    GenerateFormula("mandelbulb");
}

void TForm1::GenBoxBtnClick()
{
    GenerateFormula("mandelbox");
}

void TForm1::GenFormulaBtnClick()
{
    GenerateFormula(Model.PageFormula);
}

void TForm1::MandelResetBtnClick()
{
    MandelMaxSpin->SetVector({1.2, 1.2, 1.2});
    MandelMinSpin->SetVector({-1.2, -1.2, -1.2});
    MandelGridSpin->SetValue(25);
}

void TForm1::BoxRestBtnClick()
{
    BoxMaxSpin->SetVector({3, 3, 3});
    BoxMinSpin->SetVector({-3, -3, -3});
    BoxGridSpin->SetValue(50);
}

void TForm1::MinLockBtnClick()
{
    MandelMinSpin->SetSyncValues(!MinLockBtn->isChecked());
}
void TForm1::MaxLockBtnClick()
{
    MandelMaxSpin->SetSyncValues(!MaxLockBtn->isChecked());
}
void TForm1::BoxMinLockBtnClick()
{
    BoxMinSpin->SetSyncValues(!BoxMinLockBtn->isChecked());
}
void TForm1::BoxMaxLockBtnClick()
{
    BoxMaxSpin->SetSyncValues(!BoxMaxLockBtn->isChecked());
}

void TForm1::RadioGroup1Click()
{
    ApplyShading();
    Repaint();
}

void TForm1::TwoSidedChkClick()
{
    Fractal().SetTwoSided(TwoSidedChk->isChecked());
    Repaint();
}

void TForm1::FrontBackChkClick()
{
    Fractal().SetFrontBackColors(FrontBackChk->isChecked());
    Repaint();
}

void TForm1::BackCullChkClick()
{
    GLViewer1->SetCullBackFaces(BackCullChk->isChecked());
}

void TForm1::BackColorBtnClick()
{
    std::uint8_t r, g, b;
    const TColor old = ColorToRGB(GLViewer1->ScreenColor());
    r = std::uint8_t(old), g = std::uint8_t(old >> 8), b = std::uint8_t(old >> 16);
    const QColor chosen = QColorDialog::getColor(QColor(r, g, b), this, QStringLiteral("Background Color"));
    if (!chosen.isValid())
        return;
    GLViewer1->SetScreenColor(TColor(chosen.red()) | TColor(chosen.green()) << 8 |
                              TColor(chosen.blue()) << 16);
    Repaint();
}

void TForm1::ReflectiveChkCheckClick()
{
    Fractal();
    const TFractalLook look = Look();
    ApplyFractalMirror(*GLViewer1, look.Mirror, look.MirrorLook, look.Highlight);
}
