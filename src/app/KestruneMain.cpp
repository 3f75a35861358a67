// The main window's construction: the constructor, the menus, the wiring of every
// control to its handler, and the guard every command runs in.
#include "KestruneMain.h"

#include "Autobttn.h"
#include "CheckedGroup.h"
#include "Colorbar.h"
#include "FormulaPage.h"
#include "Fxcombo.h"
#include "GLViewer.h"
#include "HelpWindow.h"
#include "Realspin.h"
#include "VectorSpin.h"
#include "WindowParams.h"
#include "intspin.h"
#include "subtimer.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

std::function<void(QWidget *Owner, const QString &Text)> &TForm1::ErrorBox()
{
    static std::function<void(QWidget *, const QString &)> box = [](QWidget *Owner, const QString &Text) {
        QMessageBox::critical(Owner, QStringLiteral("Error"), Text);
    };
    return box;
}

TForm1::TForm1(QWidget *Parent) : QMainWindow(Parent)
{
    setWindowTitle(QStringLiteral("3D Mandelbrot"));
    GLViewer1 = new TGLViewer;
    GLViewer1->setMinimumSize(320, 240);
    GLViewer1->setFocusPolicy(Qt::StrongFocus);
    FBuilder = std::make_unique<TBuildRunner>(this);
    BuildLayout();
    BuildMenus();
    WireHandlers();
    setAcceptDrops(true);
    resize(1180, 760);
    RestoreWindowPlace();

    // The fractal mesh is the view's first mesh, made with the view's context; the
    // window takes it over as soon as it exists.
    GLViewer1->OnCreateWindow = [this](TGLViewer *) { Guard([this] { FormCreate(); }); };
    if (!GLViewer1->Surface()) {
        // No OpenGL here: the scene gets its meshes anyway, so the commands work.
        GLViewer1->FFrame->FMeshes->AddMesh();
        GLViewer1->FFrame->FLines->AddLines();
        FormCreate();
    }
}

TForm1::~TForm1()
{
    FBuilder->Abandon();
    GLViewer1->OnChange = nullptr;
    GLViewer1->OnCreateWindow = nullptr;
}

void TForm1::BuildMenus()
{
    QMenu *file = menuBar()->addMenu(QStringLiteral("&File"));
    OpenMesh1 = file->addAction(QStringLiteral("Open &Mesh..."));
    LoadXFileMnu = file->addAction(QStringLiteral("&Load X-File..."));
    // Opening a mesh changes the scene as loading an X file does: both are enabled alike.
    connect(LoadXFileMnu, &QAction::enabledChanged, OpenMesh1, &QAction::setEnabled);
    SaveXFile1 = file->addAction(QStringLiteral("&Save X-File..."));
    ExportMesh1 = file->addAction(QStringLiteral("&Export Mesh..."));
    file->addSeparator();
    OpenParams1 = file->addAction(QStringLiteral("&Open Parameters..."));
    SaveParams1 = file->addAction(QStringLiteral("Save &Parameters..."));
    file->addSeparator();
    RecentMenu = file->addMenu(QStringLiteral("&Recent Files"));
    UpdateRecentMenu();
    file->addSeparator();
    SaveScreenAsBitmap1 = file->addAction(QStringLiteral("Save Screen As &Bitmap..."));
    SavePictureAtSize1 = file->addAction(QStringLiteral("Save Picture at Si&ze..."));
    file->addSeparator();
    Exit1 = file->addAction(QStringLiteral("&Exit"));

    QMenu *edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    Copy1 = edit->addAction(QStringLiteral("&Copy"));
    Generate1 = edit->addAction(QStringLiteral("&Generate"));
    ArmCapture1 = edit->addAction(QStringLiteral("&Arm Capture..."));

    QMenu *options = menuBar()->addMenu(QStringLiteral("&Options"));
    LightingMnu = options->addAction(QStringLiteral("&Lighting..."));
    Materials1 = options->addAction(QStringLiteral("&Materials..."));
    CaptureSettings1 = options->addAction(QStringLiteral("&Capture Settings..."));
    BuildThreadsMenu(options);
    BuildSessionMenu(options);

    QMenu *help = menuBar()->addMenu(QStringLiteral("&Help"));
    Contents1 = help->addAction(QStringLiteral("&Contents"));
    Contents1->setShortcut(Qt::Key_F1);
    Contents1->setShortcutContext(Qt::WindowShortcut);
    connect(Contents1, &QAction::triggered, this, [this] { Guard([this] { ShowHelp(this); }); });
    help->addSeparator();
    About1 = help->addAction(QStringLiteral("&About..."));

    // The keys every desktop program answers, shown beside the menu entries. Copy gives
    // way to a spin's own copy while a spin has the focus.
    const std::pair<QAction *, QKeySequence> keys[] = {
        {OpenMesh1, QKeySequence::Open},       {SaveXFile1, QKeySequence::Save},
        {ExportMesh1, QKeySequence("Ctrl+E")}, {Copy1, QKeySequence::Copy},
        {Exit1, QKeySequence::Quit},           {Generate1, QKeySequence(Qt::Key_F5)}};
    for (const auto &[action, key] : keys) {
        action->setShortcut(key);
        action->setShortcutContext(Qt::WindowShortcut);
    }
    UpdateCaptureButtons();
}

void TForm1::WireHandlers()
{
    // Each control's handler runs inside Guard: a failure ends the command with an
    // error box and never leaves the slot.
    const auto on = [this](QAbstractButton *B, void (TForm1::*Handler)()) {
        connect(B, &QAbstractButton::clicked, this,
                [this, Handler] { Guard([this, Handler] { (this->*Handler)(); }); });
    };
    const auto onAction = [this](QAction *A, void (TForm1::*Handler)()) {
        connect(A, &QAction::triggered, this,
                [this, Handler] { Guard([this, Handler] { (this->*Handler)(); }); });
    };
    const auto onAuto = [this](TAutoButton *B, void (TForm1::*Handler)()) {
        // The auto-repeat button catches its own failures; the handler's go to the box.
        B->OnClick = [this, Handler](QObject *) { Guard([this, Handler] { (this->*Handler)(); }); };
    };

    onAuto(ZoomInBtn, &TForm1::ZoomInBtnClick);
    onAuto(ZoomOutBtn, &TForm1::ZoomOutBtnClick);
    onAuto(PanLeftBtn, &TForm1::PanLeftBtnClick);
    onAuto(PanRightBtn, &TForm1::PanRightBtnClick);
    onAuto(PanUpBtn, &TForm1::PanUpBtnClick);
    onAuto(PanDownBtn, &TForm1::PanDownBtnClick);
    onAuto(PitchUpBtn, &TForm1::PitchUpBtnClick);
    onAuto(PitchDownBtn, &TForm1::PitchDownBtnClick);
    onAuto(YawRightBtn, &TForm1::YawRightBtnClick);
    onAuto(YawLeftBtn, &TForm1::YawLeftBtnClick);
    onAuto(RollRightBtn, &TForm1::RollRightBtnClick);
    onAuto(RollLeftBtn, &TForm1::RollLeftBtnClick);
    on(ResetBtn, &TForm1::ResetBtnClick);
    on(AnimateBtn, &TForm1::AnimateBtnClick);
    on(CaptureBtn, &TForm1::CaptureBtnClick);
    connect(Timer1, &QTimer::timeout, this, [this] { Guard([this] { Timer1Timer(); }); });

    on(TwoSidedChk, &TForm1::TwoSidedChkClick);
    on(FrontBackChk, &TForm1::FrontBackChkClick);
    on(BackCullChk, &TForm1::BackCullChkClick);
    on(BackColorBtn, &TForm1::BackColorBtnClick);
    connect(ShadingButtons, &QButtonGroup::idClicked, this,
            [this](int) { Guard([this] { RadioGroup1Click(); }); });

    on(GenMandelBtn, &TForm1::GenMandelBtnClick);
    on(MandelResetBtn, &TForm1::MandelResetBtnClick);
    on(MaxLockBtn, &TForm1::MaxLockBtnClick);
    on(MinLockBtn, &TForm1::MinLockBtnClick);
    on(GenBoxBtn, &TForm1::GenBoxBtnClick);
    on(FormulaPage1->GenerateBtn, &TForm1::GenFormulaBtnClick);
    on(BoxRestBtn, &TForm1::BoxRestBtnClick);
    on(BoxMaxLockBtn, &TForm1::BoxMaxLockBtnClick);
    on(BoxMinLockBtn, &TForm1::BoxMinLockBtnClick);
    on(CancelBtn, &TForm1::CancelBuild);
    // The fractal pages and the Surface page edit the model from here on.
    LinkModel();

    on(ApplyColorBtn, &TForm1::ApplyColorBtnClick);
    connect(ColorCountButtons, &QButtonGroup::idClicked, this,
            [this](int) { Guard([this] { ColorRadioClick(); }); });
    on(DepthGradientBtn, &TForm1::DepthGradientBtnClick);
    on(HueBtn, &TForm1::HueBtnClick);
    on(GetDepthColorBtn, &TForm1::GetDepthColorClick);
    DepthBandSpin->OnChange = [this](QObject *) { Guard([this] { DepthBandSpinChange(); }); };
    HueSpin->OnChange = [this](QObject *) { Guard([this] { HueSpinChange(); }); };
    ColorBar->OnChangeSelect = [this](TColorBar *) { Guard([this] { ColorBarChangeSelect(); }); };

    ReflectiveChk->OnCheckClick = [this](QObject *) { Guard([this] { ReflectiveChkCheckClick(); }); };
    connect(MirrorButtons, &QButtonGroup::idClicked, this,
            [this](int) { Guard([this] { ReflectiveChkCheckClick(); }); });
    on(HighlightChk, &TForm1::ReflectiveChkCheckClick);

    onAction(OpenMesh1, &TForm1::OpenMesh1Click);
    onAction(LoadXFileMnu, &TForm1::LoadXFileMnuClick);
    onAction(SaveXFile1, &TForm1::SaveXFile1Click);
    onAction(ExportMesh1, &TForm1::ExportMesh1Click);
    onAction(OpenParams1, &TForm1::OpenParams1Click);
    onAction(SaveParams1, &TForm1::SaveParams1Click);
    onAction(SaveScreenAsBitmap1, &TForm1::SaveScreenAsBitmap1Click);
    onAction(SavePictureAtSize1, &TForm1::SavePictureAtSize1Click);
    onAction(Copy1, &TForm1::Copy1Click);
    onAction(ArmCapture1, &TForm1::ArmCapture1Click);
    onAction(CaptureSettings1, &TForm1::CaptureSettings1Click);
    onAction(LightingMnu, &TForm1::LightingMnuClick);
    onAction(Materials1, &TForm1::Materials1Click);
    onAction(About1, &TForm1::About1Click);
    connect(Exit1, &QAction::triggered, this, &QWidget::close);
    // F5 builds the fractal of the page shown; on the other pages, the one built last.
    connect(Generate1, &QAction::triggered, this, [this] {
        QWidget *page = PageControl1->currentWidget();
        QPushButton *button = PageControl1->currentIndex() == 0   ? GenMandelBtn
                              : PageControl1->currentIndex() == 1 ? GenBoxBtn
                              : page == FormulaPage1              ? FormulaPage1->GenerateBtn
                              : Model.Built == "mandelbulb"       ? GenMandelBtn
                              : Model.Built == "mandelbox"        ? GenBoxBtn
                                                                  : nullptr;
        if (button) {
            if (button->isEnabled())
                button->click();
        } else if (FormulaPage1->GenerateBtn->isEnabled())
            // The formula built last, even when the Formulas page has turned to another.
            Guard([this] { GenerateFormula(Model.Built); });
    });
    // Esc stops a running build wherever the focus is in the window.
    auto *cancel = new QAction(this);
    cancel->setShortcut(Qt::Key_Escape);
    cancel->setShortcutContext(Qt::WindowShortcut);
    addAction(cancel);
    connect(cancel, &QAction::triggered, this, [this] { CancelBuild(); });

    GLViewer1->OnChange = [this](TGLViewer *) { Guard([this] { GLViewer1Change(); }); };
    // Mouse events reach the view itself (its GL surface passes them through).
    GLViewer1->installEventFilter(this);
    GLViewer1->setMouseTracking(true);

    FBuilder->OnProgress = [this](int Percent) { ProgressBar1->setValue(Percent); };
    FBuilder->OnCaption = [this](const std::string &Caption) { ShowStatus(QString::fromStdString(Caption)); };
    FBuilder->OnStatus = [this](const std::string &Msg, int Percent) {
        ShowStatus(QString::fromStdString(Msg));
        ProgressBar1->setValue(Percent);
    };
}

bool TForm1::Guard(const std::function<void()> &Command)
{
    QString message;
    try {
        Command();
        return true;
    } catch (const std::bad_alloc &) {
        message = QStringLiteral("Out of memory");
    } catch (const std::exception &e) {
        message = QString::fromUtf8(e.what());
    } catch (...) {
        message = QStringLiteral("Unknown error");
    }
    if (ErrorBox())
        ErrorBox()(this, message);
    return false;
}

void TForm1::closeEvent(QCloseEvent *Event)
{
    if (FFileBusy) {
        // A scene file is being read or written; the window closes once it is done.
        FCloseAfterFile = true;
        Event->ignore();
        return;
    }
    if (!MayClose()) {
        Event->ignore();
        return;
    }
    FBuilder->Abandon();
    Timer1->stop();
    SaveWindowPlace();
    Guard([this] { SaveLastSession(); });
    if (FCapture.Close)
        Guard([this] { FCapture.Close(); });
    QMainWindow::closeEvent(Event);
}

void TForm1::keyPressEvent(QKeyEvent *Event)
{
    // Esc reaches here when no shortcut took it (the window not active, for example).
    if (Event->key() == Qt::Key_Escape && (Building() || PreviewRunning() || PreviewPending())) {
        CancelBuild();
        return;
    }
    QMainWindow::keyPressEvent(Event);
}
