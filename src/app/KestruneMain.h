#pragma once
// The program's main window, captioned "3D Mandelbrot": the view on the right, the
// fractal, colour and surface pages on the left, the tool row and the options row
// above, the status panel, stopwatch and progress bar below the pages and the status
// line at the bottom.
//
// Every command runs from a handler named after its control. A failure inside a
// command ends it and shows its message in an error box; nothing leaves a handler.
// The fractal builds and the scene file loads run on a worker thread (see
// TBuildRunner): while one runs, the commands that change the scene's meshes are
// disabled, Cancel (or Esc) stops it.
#include "BuildRunner.h"
#include "CaptureHooks.h"
#include "ColorBands.h"
#include "FractalDisplay.h"
#include "FractalModel.h"
#include "FractalSettings.h"
#include "GLMesh.h"
#include "MeshParts.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QButtonGroup;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTabWidget;
class TFormulaPage;
class QTimer;
class QToolButton;
class TAutoButton;
class TCheckedGroup;
class TColorBar;
class TFXCombo;
class TGLLines;
class TGLViewer;
class TIntegerSpin;
class TRealSpin;
class TSubTimer;
class TVectorSpin;
class QCheckBox;
class QComboBox;
class QFrame;
class QMenu;
class QSettings;
struct TWindowParams;

class TForm1 : public QMainWindow {
  public:
    explicit TForm1(QWidget *Parent = nullptr);
    ~TForm1() override;

    // --- Fractal commands ---
    void FormCreate();
    void GenMandelBtnClick();
    void GenBoxBtnClick();
    // Builds the Formulas page's formula with its values, box and grid and the Surface
    // page's options.
    void GenFormulaBtnClick();
    // Builds Formula as the model holds it (every Generate comes here): the request
    // checked first, the formula noted as built last.
    void GenerateFormula(const std::string &Formula);
    void MandelResetBtnClick();
    void BoxRestBtnClick();
    void MinLockBtnClick();
    void MaxLockBtnClick();
    void BoxMinLockBtnClick();
    void BoxMaxLockBtnClick();
    void RadioGroup1Click();
    void TwoSidedChkClick();
    void FrontBackChkClick();
    void BackCullChkClick();
    void BackColorBtnClick();
    void ReflectiveChkCheckClick();
    void ApplyShading();
    // The fractal's display settings as the controls show them.
    TFractalLook Look() const;
    // Throws the message naming what cannot be built in R (the range's axis, the flat
    // base's height, a value outside its range), ending with "nothing was built".
    static void CheckBuildable(const TBuildRequest &R);
    // Stops a running build; its mesh is thrown away and the status reads "Cancelled".
    // Without one, stops a preview (running or waiting); the surface shown stays.
    void CancelBuild();
    bool Building() const;

    // --- Depth colours ---
    void ApplyColorBtnClick();
    void ColorRadioClick();
    void DepthGradientBtnClick();
    void HueBtnClick();
    void DepthBandSpinChange();
    void GetDepthColorClick();
    void HueSpinChange();
    void ColorBarChangeSelect();
    void SaveBaseColors();
    void UpdateBandDisplay();

    // --- Navigation, animation and status line ---
    void ZoomInBtnClick() { PanBy(0, 0, 1); }
    void ZoomOutBtnClick() { PanBy(0, 0, -1); }
    void PanLeftBtnClick() { PanBy(1, 0, 0); }
    void PanRightBtnClick() { PanBy(-1, 0, 0); }
    void PanUpBtnClick() { PanBy(0, -1, 0); }
    void PanDownBtnClick() { PanBy(0, 1, 0); }
    void PitchUpBtnClick() { RotateBy(-NavigationStep(), 0, 0); }
    void PitchDownBtnClick() { RotateBy(NavigationStep(), 0, 0); }
    void YawRightBtnClick() { RotateBy(0, -NavigationStep(), 0); }
    void YawLeftBtnClick() { RotateBy(0, NavigationStep(), 0); }
    void RollRightBtnClick() { RotateBy(0, 0, -NavigationStep()); }
    void RollLeftBtnClick() { RotateBy(0, 0, NavigationStep()); }
    void ResetBtnClick();
    void AnimateBtnClick();
    void Timer1Timer();
    void GLViewer1Change();
    double NavigationStep() const;
    void PanBy(double DX, double DY, double DZ);
    // The mouse wheel: Notches of 120 eighths of a degree, positive away from the user.
    void ZoomByWheel(double Notches);
    // Scales the fractal with the view's narrower side when the view changes size.
    void KeepInFrame(const QSize &Old, const QSize &New);
    // The window's shortcuts (but Copy) run whichever field has the focus.
    void PutShortcutsFirst();
    // Keys the view answers (arrows turn, Home resets); false for others.
    bool ViewKey(int Key);
    void RotateBy(double DPitch, double DYaw, double DRoll);
    void UpdateStatus();
    // A count as the status line shows it: no decimals, thousands grouped.
    static QString FormatCount(double V);

    // --- Files, pictures and movies ---
    // The menu handlers ask for a file name; the *File entry points below do the
    // work for a given name (what the handlers call once a name is chosen).
    void LoadXFileMnuClick();
    void SaveXFile1Click();
    void ExportMesh1Click();
    void SaveScreenAsBitmap1Click();
    void Copy1Click();
    void ArmCapture1Click();
    void CaptureSettings1Click();
    void CaptureBtnClick();
    // Each is a whole command: a failure is shown in the error box (naming the file)
    // and leaves the scene, the status line and the caption as they were; false then.
    // A load reads and smooths on the worker, with progress and Cancel, like a build:
    // LoadXFile returns once it has started, and the scene changes when it is done.
    bool LoadXFile(const QString &FileName);
    bool SaveXFile(const QString &FileName);
    // The fractal mesh in the format FileName's extension names (PLY, STL, OBJ, glTF,
    // X); the status line says how many triangles were written and left out.
    bool ExportMeshFile(const QString &FileName);
    // The printed size Export Mesh gives a file (the longest side in millimetres; 0
    // for the positions as built), as its dialog's "Printed size" last left it
    // (remembered in the user's settings).
    static double PrintSizeMm();
    // BMP for a name ending in .bmp or with no registered picture extension, else
    // the registered format of the extension.
    bool SaveScreenAs(const QString &FileName);
    // What the status panel says after a picture is saved: "Saved a 640 x 480 picture
    // to view.png (PNG)".
    static QString PictureSavedText(const QString &FileName, QSize Size);
    bool ArmCaptureFile(const QString &FileName);
    void LoadProgress(int Percent);
    // The window's title for a scene or parameter file: "NAME - Kestrune".
    static QString DocumentTitle(const QString &FileName);
    // Opens FileName once the view has made its scene (at start the view's context
    // comes with the first paint), as a recent file opens (see OpenAnyFile).
    void OpenWhenReady(const QString &FileName);

    // The movie capture attaches here; until it does, its commands stay disabled.
    void SetCaptureHooks(TCaptureHooks Hooks);
    const TCaptureHooks &CaptureHooks() const { return FCapture; }

    // --- Pictures at a chosen size ---
    // File > "Save Picture at Size...": asks for the size (the view's at first), then
    // for the file as "Save Screen As Bitmap" does, then saves the picture.
    void SavePictureAtSize1Click();
    // A whole command like SaveScreenAs: the view drawn off screen at Size (each side
    // 16 to 8192 pixels, framed as the view shows it) and saved in the format of the
    // name's extension. A size the OpenGL cannot draw is refused and writes no file.
    // The bar shows the drawing and the writing; Cancel (or Esc) stops either within a
    // band of rows, writes nothing and says "Cancelled" (false then).
    bool SavePictureAtSize(const QString &FileName, QSize Size);
    // The view's size in device pixels: what "Save Screen As Bitmap" writes.
    QSize ViewPictureSize() const;
    // The picture file name the save commands ask for (empty when cancelled).
    QString AskPictureName();
    QAction *SavePictureAtSize1 = nullptr;

    // --- Parameter files ---
    void OpenParams1Click();
    void SaveParams1Click();
    // Whole commands like the file commands above. Opening reads the whole file
    // first (a file that is no parameter file changes nothing), then sets every
    // control, the lights, the material and the view, and builds the fractal the
    // file names; the material goes on the new mesh when the build is done.
    bool OpenParamsFile(const QString &FileName);
    bool SaveParamsFile(const QString &FileName);
    // What the window builds: every formula's values as the pages edit them, the
    // surface options and the formula built last (the Mandelbulb before any). The
    // widgets show it (ShowModel) and write every change into it.
    TFractalModel Model;
    // Every control that edits the model shows it again (after a parameter file or a
    // session wrote it); the Formulas page turns to the model's PageFormula.
    void ShowModel();
    // Turns to the page of the formula built last (the Formulas page for a formula
    // other than the two).
    void ShowBuiltPage();
    // The fractal shown was built keeping some of its parts (a 3MF gets them as objects).
    bool BuiltPartsKept = false;

    // --- Remembered between runs ---
    // The user's settings of the program (tests point them elsewhere).
    static std::unique_ptr<QSettings> Settings();
    static constexpr int MaxRecentFiles = 8;
    // The files last opened or saved, newest first, as File > Recent Files lists them.
    QStringList RecentFiles() const;
    // The folder a file dialog for Kind ("scenes", "meshes", "pictures",
    // "parameters") starts in: where such a file was last opened or saved, else the
    // current folder.
    QString LastFolder(const QString &Kind) const;
    void RememberFolder(const QString &FileName, const QString &Kind);
    // FileName first in the recent files (at most MaxRecentFiles), its folder kept.
    void RememberFile(const QString &FileName, const QString &Kind);
    // The name a save dialog starts from: the file last opened or saved in this run
    // with Extension in place of its own, else the fractal's ("mandelbox.ply").
    QString SuggestedName(const QString &Extension) const;
    // Throws for a name that is a pattern (its file name holds * or ?), before any
    // file is touched: every save command refuses one.
    static void RefusePatternName(const QString &FileName);
    void UpdateRecentMenu();
    QMenu *RecentMenu = nullptr;

    // --- Worker threads: Options > Threads ---
    // "Automatic" (0: one per CPU the program may use) or a number, for builds, loads
    // and previews; remembered in the settings and taken by the next build.
    QMenu *ThreadsMenu = nullptr;
    // The worker of builds and loads (tests hold its jobs through OnWorkerProgress).
    TBuildRunner &Builder() { return *FBuilder; }
    void SetThreads(int Threads);
    // The number remembered; 0 when none is, or what is stored is no such number.
    static int RememberedThreads();

    // --- Dialogs ---
    void LightingMnuClick();
    void Materials1Click();
    void About1Click();

    // Shows a failure the way the toolkit's standard handler would: an error box
    // with the message. Tests replace it to collect the messages instead.
    static std::function<void(QWidget *Owner, const QString &Text)> &ErrorBox();

    // --- The window's parts (named as on the form) ---
    TGLViewer *GLViewer1 = nullptr;
    TGLMesh *FractalMesh = nullptr;
    TGLMesh *GridMesh = nullptr;
    TGLLines *GridLines = nullptr;

    TAutoButton *ZoomInBtn, *ZoomOutBtn, *PanLeftBtn, *PanRightBtn, *PanUpBtn, *PanDownBtn;
    TAutoButton *PitchUpBtn, *PitchDownBtn, *YawRightBtn, *YawLeftBtn, *RollRightBtn, *RollLeftBtn;
    TFXCombo *IncCombo;
    QPushButton *ResetBtn;
    QToolButton *AnimateBtn, *CaptureBtn;
    QTimer *Timer1;

    QCheckBox *TwoSidedChk, *FrontBackChk, *BackCullChk, *ReverseChk, *AutoColorChk;
    QPushButton *BackColorBtn;
    QGroupBox *RadioGroup1;
    QButtonGroup *ShadingButtons;

    QTabWidget *PageControl1;
    // The Formulas page (the last page).
    TFormulaPage *FormulaPage1 = nullptr;
    QPushButton *GenMandelBtn, *MandelResetBtn;
    TIntegerSpin *DegreeSpin, *MandelIterSpin, *MandelGridSpin;
    TVectorSpin *MandelMaxSpin, *MandelMinSpin;
    QToolButton *MaxLockBtn, *MinLockBtn;
    QPushButton *GenBoxBtn, *BoxRestBtn;
    TIntegerSpin *BoxIterSpin, *EscapeSpin, *BoxGridSpin;
    TRealSpin *FSpin, *RSpin, *ScaleSpin;
    TVectorSpin *BoxMaxSpin, *BoxMinSpin;
    QToolButton *BoxMaxLockBtn, *BoxMinLockBtn;

    TColorBar *ColorBar;
    QPushButton *ApplyColorBtn, *DepthGradientBtn, *HueBtn, *GetDepthColorBtn;
    QGroupBox *ColorRadio;
    QButtonGroup *ColorCountButtons;
    TIntegerSpin *DepthBandSpin, *HueSpin;
    QFrame *DisDepthColor;

    TCheckedGroup *ReflectiveChk;
    QGroupBox *MirrorRadio;
    QButtonGroup *MirrorButtons;
    QCheckBox *HighlightChk;
    // Printing, applied at the next Generate: the surface capped at the box, and the
    // parts kept (all, the largest, or those of at least KeepSpin triangles).
    QCheckBox *ClosedChk;
    QComboBox *KeepCombo;
    TIntegerSpin *KeepSpin;
    // Vertices searched on their edges in RefineSpin steps, applied at the next
    // Generate (and by the preview); both remembered in the user's settings.
    QCheckBox *RefineChk;
    TIntegerSpin *RefineSpin;
    // A flat base, applied at the next Generate: the object cut at BaseHeightSpin along
    // z, or at its lowest tenth while BaseLowestChk is on, and the cut capped flat; all
    // three remembered in the user's settings.
    QCheckBox *BaseChk, *BaseLowestChk;
    TRealSpin *BaseHeightSpin;

    TSubTimer *SubTimer1;
    QLabel *StatusDis;
    QProgressBar *ProgressBar1;
    QPushButton *CancelBtn;
    QLabel *TrianglesDis, *DisPosX, *DisPosY, *DisPosZ, *YawDis, *PitchDis, *RollDis, *TPSDis, *FPSDis;

    QAction *LoadXFileMnu, *SaveXFile1, *ExportMesh1, *SaveScreenAsBitmap1, *Exit1;
    QAction *OpenParams1, *SaveParams1;
    QAction *Copy1, *Generate1, *ArmCapture1;
    QAction *LightingMnu, *Materials1, *CaptureSettings1;
    QAction *Contents1, *About1;

    // Fires with every text the status panel shows, in order.
    std::function<void(const QString &Text)> OnStatusText;

    // The band colours before the hue offset.
    TDepthArray BaseColors;

  protected:
    void closeEvent(QCloseEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;
    void keyPressEvent(QKeyEvent *Event) override;

  private:
    void BuildLayout();
    QWidget *BuildToolRow();
    QWidget *BuildOptionsRow();
    QWidget *BuildMandelPage();
    QWidget *BuildBoxPage();
    QWidget *BuildColorsPage();
    QWidget *BuildSurfacePage();
    QWidget *BuildStatusLine();
    void BuildMenus();
    void WireHandlers();

    // Runs Command; a failure ends it and shows its message. Returns false then.
    bool Guard(const std::function<void()> &Command);
    // Runs Build on the worker into a mesh of its own and keeps the parts Keep asks
    // for; BuildDone shows it, turning about Centre.
    void StartBuild(std::function<void(TGLMesh &Mesh, const TBuildReport &Report)> Build,
                    const T3DVector &Centre, const TKeepParts &Keep);
    // Parts: what keeping the parts left, or null when every part was kept.
    void BuildDone(TGLMesh &Built, std::exception_ptr Failure, const T3DVector &Centre,
                   const TPartsResult *Parts = nullptr);
    // Disables the commands that change the scene's meshes while a build or a file
    // operation runs.
    void SetBusy(bool Busy);
    void ShowStatus(const QString &Text);
    // Text in the status panel, FileName's whole path as its hint.
    void ShowSaved(const QString &Text, const QString &FileName);
    void ShowTriangles();
    // The fractal mesh, or an error when the view made no scene (no OpenGL).
    TGLMesh &Fractal();
    void Repaint();
    void UpdateCaptureButtons();
    void DoLoadXFile(const QString &FileName);
    // What a load read on the worker goes into the scene; a failed or cancelled load
    // puts the status line back as it was before the load.
    struct TLoadState;
    void LoadDone(TLoadState &Load, std::exception_ptr Failure);
    void DoSaveXFile(const QString &FileName);
    // Why the save command (SaveXFile1 or ExportMesh1) has nothing to write (no mesh
    // of the scene, or no fractal mesh, holds a triangle), else "".
    QString NothingToSave(const QAction *Command) const;
    void DoExportMesh(const QString &FileName);
    // A 256 x 256 PNG of the view as it shows the scene, drawn off screen, for a 3MF's
    // thumbnail; empty when the view cannot draw one.
    std::string ViewThumbnailPng();
    void DoOpenParams(const QString &FileName);
    void RestoreWindowPlace();
    void SaveWindowPlace();
    // Opens a file given at start, dropped or from the recent list: a parameter file
    // or a mesh of another program by its extension, else a scene file.
    void OpenAnyFile(const QString &FileName);
    // Runs a file command; a close asked for meanwhile happens afterwards.
    bool FileCommand(const std::function<void()> &Command);

    std::unique_ptr<TBuildRunner> FBuilder;
    bool FBusy = false;
    QPointer<QWidget> FFocusBeforeBusy; // where the keyboard focus was when the work began
    QPointer<QWidget> FParkedFocus;     // and where it went when the commands were disabled
    bool FFileBusy = false;
    bool FCloseAfterFile = false; // closing was asked for during a file command
    bool FCreated = false;
    QString FOpenAtStart;
    QString FSaveName;                // of the file last opened or saved, without its extension
    QTimer *FStopwatchTick = nullptr; // shows the stopwatch's time while a build runs
    bool FPictureRunning = false;     // Save Picture at Size is drawing or writing
    bool FPictureCancelled = false;   // and was asked to stop
    TCaptureHooks FCapture;
    bool FCaptureArmed = false;
    // The window as it started: what a parameter file's missing keys keep.
    std::unique_ptr<TWindowParams> FStartParams;
    // Runs once when the next build succeeds (the material of a file opened).
    std::function<void()> FAfterBuild;
    QElapsedTimer FLoadEvents; // since pending messages were last handled in a file command

    // --- Preview while editing ---
  public:
    // When checked, a change of a fractal parameter on the page shown builds that
    // fractal again at the preview grid once the typing pauses for PreviewPauseMs,
    // cancelling a preview still running; Generate builds the full grid as before.
    // Off at first start; its state is remembered between runs.
    QCheckBox *PreviewChk = nullptr;
    static constexpr int PreviewPauseMs = 150;
    static constexpr int MaxPreviewGrid = 64;
    // The coarsest grid a slow fractal's preview goes down to.
    static constexpr int MinPreviewGrid = 24;
    // The time a preview may take from its start to its first frame on screen. A
    // fractal whose preview took longer is previewed at a coarser grid next time, one
    // that would have fitted (a surface's cost grows with the grid's cube at most),
    // and at a finer one again when it is quick. 0: always the largest grid.
    int PreviewWorkMs = 65;
    // The grid a preview of Formula is built at: the model's grid, at most
    // MaxPreviewGrid and the grid the formula's last previews allowed.
    int PreviewGrid(const std::string &Formula);
    // A preview is being built (on its own worker, beside nothing else).
    bool PreviewRunning() const;
    // A preview is waiting for the pause in typing to end.
    bool PreviewPending() const;
    // The view's fractal is a preview: Save X-File and Export Mesh stay disabled until
    // a full build (or a file) replaces it, so a preview is never saved as the real mesh.
    bool PreviewShown() const { return FPreviewShown; }
    // Fires when a preview's mesh has been taken over by the view (before its paint).
    std::function<void()> OnPreviewShown;
    // Runs on the preview's worker once its mesh is built, before the window hears of
    // it (tests hold a preview there); taken when the preview starts.
    std::function<void(const TBuildReport &Report)> OnPreviewBuilt;
    // Whether the check box was on when the program last ran.
    bool RememberedPreview() const;
    void RememberPreview(bool On);

  private:
    using TFractalBuild = std::function<void(TGLMesh &Mesh, const TBuildReport &Report)>;
    // The worker's part of every fractal build: Build, then the parts Keep asks for.
    static void BuildAndKeepParts(const TFractalBuild &Build, TGLMesh &Built, const TKeepParts &Keep,
                                  TPartsResult &Parts, const TBuildReport &Report);
    // Makes the check box and wires every fractal parameter to the pause timer.
    QWidget *BuildPreviewBox();
    // Adds Options > Threads and takes the number remembered.
    void BuildThreadsMenu(QMenu *Options);
    // A value of Formula changed: previewed when the page shown edits that formula.
    void PreviewParameterChanged(const std::string &Formula);
    void PreviewChkClick();
    void StartPreview();
    void PreviewDone(TGLMesh &Built, std::exception_ptr Failure, const TBuildRequest &Request,
                     std::uint64_t Values);
    // Stops a running preview (true when one ran); it shows nothing and no other follows.
    bool CancelPreview();
    // CancelPreview and the pause timer stopped: a build or a load takes over.
    void DropPreview();
    void UpdatePreviewSaves();
    // After a preview's first frame: the grid the next preview of its fractal may use.
    void PreviewOnScreen();

    std::unique_ptr<TBuildRunner> FPreviewer;
    QTimer *FPreviewTimer = nullptr;
    std::string FPreviewFormula = "mandelbulb";
    bool FPreviewAgain = false;       // the values changed while a preview ran: build once more
    bool FPreviewShown = false;       // the fractal mesh holds a preview
    bool FSceneJob = false;           // the busy work is a build or a load on the worker
    std::uint64_t FPreviewTicket = 0; // a preview started under an older ticket shows nothing
    std::uint64_t FPreviewValues = 0; // counts the changes of the values previews are built from
    // By formula. Before its first preview is timed, every formula but the Mandelbulb
    // starts lower: the Mandelbox's start surface has some fourteen times the start
    // Mandelbulb's triangles, and most of the others are slower still.
    std::map<std::string, int> FPreviewLimit{{"mandelbulb", MaxPreviewGrid}};
    static constexpr int FirstPreviewLimit = 40;
    QElapsedTimer FPreviewClock; // since the preview shown last was started
    double FPreviewBuildMs = 0;  // from its start until it was built
    int FPreviewFrameGrid = 0;   // that preview's grid until its first frame is on screen
    std::string FPreviewFrameFormula = "mandelbulb";

    // --- The model and the controls that edit it (MainModel.cpp) ---
    // One link per control: how it writes its value into the model and how it shows
    // the model's value, and the formula it edits ("" for the Surface page's).
    struct TModelLink {
        QWidget *Control = nullptr;
        std::string Formula;
        std::function<void()> Take, Show;
    };
    // Links the two fractal pages, the Surface page and the Formulas page to the model
    // and takes what they show into it.
    void LinkModel();
    // After Link's control wrote the model: the other controls of its formula show it.
    void ModelEdited(const TModelLink &Link);
    // The Formulas page wrote the model, or turned to another formula.
    void FormulaPageEdited();
    void FormulaPageChosen(const std::string &Formula);
    std::vector<TModelLink> FModelLinks;
    bool FShowingModel = false; // the controls show the model: nothing is taken back

    // --- The last session and the question at close (MainSession.cpp) ---
  public:
    // The start as the program makes it, once the window is shown: opens FileName when
    // one is given (it wins over the last session); else, with Options > Restore Last
    // Session checked, the last session's parameter file: its fractal, look, lights,
    // material and view, the fractal built again when one was on screen. A missing or
    // damaged file is passed over without a word. From then on closing the window
    // keeps the session in that file (through the atomic save) while restoring is on.
    void StartSession(const QString &FileName);
    // The last session's parameter file: LastSession.kestrune beside the settings file.
    static QString LastSessionFile();
    // Options > Restore Last Session: checked at first start, remembered.
    QAction *RestoreSession1 = nullptr;
    bool RestoresSession() const;
    // A build that took at least this long (ms) and whose mesh no file holds yet (not
    // exported, not saved as an X file) is asked about at close: Save (Export Mesh...),
    // Discard or Cancel. Negative: never asked.
    int LongBuildMs = 3000;
    // The fractal shown is such a build.
    bool UnsavedLongBuild() const;

  private:
    void BuildSessionMenu(QMenu *Options);
    void RestoreLastSession();
    void SaveLastSession();
    // The question at close; false when the user keeps the window open.
    bool MayClose();
    // A build was shown after Ms milliseconds; a scene or mesh file was read or written.
    void NoteFractalBuilt(std::int64_t Ms);
    void NoteMeshInFile();
    bool FKeepsSession = false;
    bool FRestorePending = false;
    std::int64_t FUnsavedBuildMs = -1; // the build shown, while no file holds it

    // --- Meshes of other programs: opened from the menu, the command line or a drop ---
  public:
    // File > Open Mesh... (Ctrl+O): an X file or any mesh format the reader opens.
    void OpenMesh1Click();
    // A whole command like LoadXFile: a PLY, STL, OBJ, glTF/GLB or 3MF file is read
    // and smoothed on the worker, with progress and Cancel, and takes the fractal
    // mesh's place once it is whole; the title names it, the recent files list it.
    bool OpenMeshFile(const QString &FileName);
    // True for the files OpenAnyFile opens by their extension: X files, the mesh
    // formats and parameter files.
    static bool OpensFile(const QString &FileName);
    QAction *OpenMesh1 = nullptr;

  protected:
    // One local file of a known extension may be dropped onto the window; it opens
    // as from the recent files, once the drop is over.
    void dragEnterEvent(QDragEnterEvent *Event) override;
    void dropEvent(QDropEvent *Event) override;

  private:
    // Reads a file on the worker into meshes of the load's own; returns how many of
    // them the file held.
    using TSceneReader =
        std::function<int(const std::string &FileName, TGLMeshList &Meshes, const TBuildReport &Report)>;
    // The load of a scene or mesh file on the worker: the status line shows Status
    // meanwhile; LoadDone takes it over and remembers it as a file of Kind.
    void StartLoad(const QString &FileName, const QString &Kind, const QString &Status, TSceneReader Read);
    void DoOpenMesh(const QString &FileName);
};
