// The main window's fractal commands: start-up, the two generate buttons and their
// builds, the range resets and locks, shading, the options row and the mirror finish.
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
#include <limits>

namespace {
// A spin's 64-bit value as the 32-bit number a build takes, held to that range.
std::int32_t ToInt32(std::int64_t V)
{
    return std::int32_t(std::clamp<std::int64_t>(V, std::numeric_limits<std::int32_t>::min(),
                                                 std::numeric_limits<std::int32_t>::max()));
}
} // namespace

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
                        const T3DVector &Centre)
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
    const TKeepParts keep = KeepPartsOption();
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

TKeepParts TForm1::KeepPartsOption() const
{
    TKeepParts keep;
    keep.Largest = KeepCombo->currentIndex() == 1;
    if (KeepCombo->currentIndex() == 2)
        keep.MinTriangles = int(std::clamp<std::int64_t>(KeepSpin->Value(), 0, INT32_MAX));
    return keep;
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

T3DVector TForm1::BoxCentre(TFractalSettings::TKind Kind) const
{
    const bool box = Kind == TFractalSettings::fkMandelbox;
    const T3DVector least = (box ? BoxMinSpin : MandelMinSpin)->GetVector();
    const T3DVector greatest = (box ? BoxMaxSpin : MandelMaxSpin)->GetVector();
    return VectorScale(VectorAdd(least, greatest), 0.5);
}

TForm1::TFractalBuild TForm1::FractalBuild(TFractalSettings::TKind Kind, int MaxGrid)
{
    const bool reverse = ReverseChk->isChecked();
    const std::int32_t refine = RefineChk->isChecked() ? ToInt32(RefineSpin->Value()) : 0;
    const bool base = BaseChk->isChecked(), lowest = BaseLowestChk->isChecked();
    const double height = BaseHeightSpin->Value();
    const auto grid = [MaxGrid](std::int64_t Grid) {
        const std::int32_t g = ToInt32(Grid);
        return MaxGrid > 0 ? std::min(g, std::int32_t(MaxGrid)) : g;
    };
    // The build keeps its own copy of the parameters.
    if (Kind == TFractalSettings::fkMandelbox) {
        TMandelboxParams p;
        p.Iterations = ToInt32(BoxIterSpin->Value());
        p.Min = BoxMinSpin->GetVector();
        p.Max = BoxMaxSpin->GetVector();
        p.Grid = grid(BoxGridSpin->Value());
        p.Escape = ToInt32(EscapeSpin->Value());
        p.MaxRadius = FSpin->Value();
        p.MinRadius = RSpin->Value();
        p.Scale = ScaleSpin->Value();
        p.Closed = ClosedChk->isChecked();
        p.Refine = refine;
        p.Base = base;
        p.BaseAtLowestTenth = lowest;
        p.BaseHeight = height;
        return [p, reverse](TGLMesh &Mesh, const TBuildReport &Report) {
            BuildMandelbox(Mesh, p, reverse, Report);
        };
    }
    TMandelbulbParams p;
    p.Degree = ToInt32(DegreeSpin->Value());
    p.Iterations = ToInt32(MandelIterSpin->Value());
    p.Min = MandelMinSpin->GetVector();
    p.Max = MandelMaxSpin->GetVector();
    p.Grid = grid(MandelGridSpin->Value());
    p.Closed = ClosedChk->isChecked();
    p.Refine = refine;
    p.Base = base;
    p.BaseAtLowestTenth = lowest;
    p.BaseHeight = height;
    return [p, reverse](TGLMesh &Mesh, const TBuildReport &Report) {
        BuildMandelbulb(Mesh, p, reverse, Report);
    };
}

void TForm1::CheckRange(TFractalSettings::TKind Kind) const
{
    const bool box = Kind == TFractalSettings::fkMandelbox;
    const std::string problem = RangeProblem((box ? BoxMinSpin : MandelMinSpin)->GetVector(),
                                             (box ? BoxMaxSpin : MandelMaxSpin)->GetVector());
    if (!problem.empty())
        throw std::runtime_error("Range: " + problem + "; nothing was built");
    if (BaseChk->isChecked() && !BaseLowestChk->isChecked()) {
        const std::string base =
            BaseHeightProblem(BaseHeightSpin->Value(), (box ? BoxMinSpin : MandelMinSpin)->GetVector(),
                              (box ? BoxMaxSpin : MandelMaxSpin)->GetVector());
        if (!base.empty())
            throw std::runtime_error("Flat base: " + base + "; nothing was built");
    }
}

void TForm1::GenMandelBtnClick()
{
    if (FBusy)
        return;
    CheckRange(TFractalSettings::fkMandelbulb);
    LastBuilt = TFractalSettings::fkMandelbulb;
    LastBuiltFormula.clear();
    StartBuild(FractalBuild(TFractalSettings::fkMandelbulb), BoxCentre(TFractalSettings::fkMandelbulb));
}

void TForm1::GenBoxBtnClick()
{
    if (FBusy)
        return;
    CheckRange(TFractalSettings::fkMandelbox);
    LastBuilt = TFractalSettings::fkMandelbox;
    LastBuiltFormula.clear();
    StartBuild(FractalBuild(TFractalSettings::fkMandelbox), BoxCentre(TFractalSettings::fkMandelbox));
}

TBuildRequest TForm1::FormulaPageRequest(int MaxGrid) const
{
    TBuildRequest r = FormulaPage1->Request();
    if (MaxGrid > 0)
        r.Grid = std::min(r.Grid, MaxGrid);
    r.Reverse = ReverseChk->isChecked();
    r.Closed = ClosedChk->isChecked();
    r.Keep = KeepPartsOption();
    r.RefineSteps = RefineChk->isChecked() ? ToInt32(RefineSpin->Value()) : 0;
    r.Base = BaseChk->isChecked();
    r.BaseAtLowestTenth = BaseLowestChk->isChecked();
    r.BaseHeight = BaseHeightSpin->Value();
    return r;
}

void TForm1::GenFormulaBtnClick()
{
    if (FBusy)
        return;
    TBuildRequest request = FormulaPageRequest();
    // Worded as the other pages word them.
    if (const std::string problem = RangeProblem(request.Min, request.Max); !problem.empty())
        throw std::runtime_error("Range: " + problem + "; nothing was built");
    if (request.Base && !request.BaseAtLowestTenth)
        if (const std::string problem = BaseHeightProblem(request.BaseHeight, request.Min, request.Max);
            !problem.empty())
            throw std::runtime_error("Flat base: " + problem + "; nothing was built");
    if (const std::string problem = RequestProblem(request); !problem.empty())
        throw std::runtime_error(problem + "; nothing was built");
    LastBuiltFormula = request.Formula;
    LastFormulaRequest = request;
    const T3DVector centre = VectorScale(VectorAdd(request.Min, request.Max), 0.5);
    // The parts are kept after the build, on the worker, as for the other pages.
    request.Keep = {};
    StartBuild(
        [request](TGLMesh &Mesh, const TBuildReport &Report) { BuildRequested(request, Mesh, Report); },
        centre);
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
