// The main window's file, picture, movie and dialog commands.
#include "BitmapFile.h"
#include "ExportBudgetBox.h"
#include "FormulaTable.h"
#include "FractalDisplay.h"
#include "GLLightingDlg.h"
#include "GLMaterialsDlg.h"
#include "GLViewer.h"
#include "HelpWindow.h"
#include "ImageLib.h"
#include "KestruneAbout.h"
#include "KestruneMain.h"
#include "MeshFormats.h"
#include "MeshReduction.h"
#include "OffscreenPicture.h"
#include "PrintSizeRow.h"
#include "StreamIO.h"
#include "ViewFiles.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Marks a file command as running for its lifetime, also when it fails.
class TFileBusy {
  public:
    explicit TFileBusy(bool &Flag) : FFlag(Flag) { FFlag = true; }
    ~TFileBusy() { FFlag = false; }
    TFileBusy(const TFileBusy &) = delete;
    TFileBusy &operator=(const TFileBusy &) = delete;

  private:
    bool &FFlag;
};

// The extension the first pattern of a filter entry names ("TIFF-Format (*.tif
// *.tiff)" gives "tif"), or "" for "All Files (*)".
QString FilterExtension(const QString &Filter)
{
    const qsizetype star = Filter.indexOf(QStringLiteral("*."));
    if (star < 0)
        return {};
    qsizetype end = star + 2;
    while (end < Filter.size() && Filter[end] != ' ' && Filter[end] != ')')
        ++end;
    return Filter.mid(star + 2, end - star - 2).toLower();
}

// The file type chosen in the dialog decides the extension of a name typed without
// one (DefaultExt while the chosen type has no extension of its own); the dialog
// adds it before it asks whether to replace a file, so the question is about the
// file that will be written.
// Extra, when given, is a row of the program's own under the dialog's fields (the
// dialog is then the toolkit's own, which can hold it); the dialog owns it.
QString AskSaveName(QWidget *Owner, const QString &Title, const QString &Filter, const QString &DefaultExt,
                    const QString &FileName, const QString &Folder = QDir::currentPath(),
                    QWidget *Extra = nullptr)
{
    QFileDialog dialog(Owner, Title, Folder, Filter);
    if (Extra)
        AddBelowFileFields(dialog, Extra);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    const auto useFilter = [&dialog, DefaultExt](const QString &Chosen) {
        const QString ext = FilterExtension(Chosen);
        dialog.setDefaultSuffix(ext.isEmpty() ? DefaultExt : ext);
    };
    useFilter(dialog.selectedNameFilter());
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, useFilter);
    dialog.selectFile(FileName);
    const bool chosen = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
    if (Extra) // the caller's, read after the dialog is gone
        Extra->setParent(nullptr);
    return chosen ? dialog.selectedFiles().first() : QString();
}

// "Bitmap Files (*.bmp)", then PNG, then every other registered picture format:
// each format once, with all of its extensions ("TIFF-Format (*.tif *.tiff)").
QString PictureFilter()
{
    RegisterPictureClasses();
    QStringList names, patterns; // in the order the formats are first met
    for (const TPictureClass &c : PictureClasses()) {
        const QString name = QString::fromStdString(c.Description);
        const QString pattern = QStringLiteral("*.") + QString::fromStdString(c.Extension).toLower();
        const qsizetype at = names.indexOf(name);
        if (at < 0) {
            names << name;
            patterns << pattern;
        } else if (!patterns[at].split(' ').contains(pattern))
            patterns[at] += ' ' + pattern;
    }
    QStringList filters{QStringLiteral("Bitmap Files (*.bmp)")};
    QStringList rest;
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString entry = names[i] + QStringLiteral(" (") + patterns[i] + ')';
        if (patterns[i] == QStringLiteral("*.png"))
            filters << entry;
        else
            rest << entry;
    }
    filters << rest << QStringLiteral("All Files (*)");
    return filters.join(QStringLiteral(";;"));
}
// The mesh formats as the export dialog offers them; PLY first, the default.
QString MeshExportFilter()
{
    return QString::fromStdString(MeshFormatDialogFilters()) + QStringLiteral(";;All Files (*)");
}

// A file command's failure as the error box shows it: the message, with the file's
// name in front unless the message quotes it already.
std::string NamingTheFile(const QString &FileName, const std::string &What)
{
    // A name is shown printably: control bytes in it would split or garble the message.
    const std::string raw = FileName.toStdString();
    const std::string name = PrintableExcerpt(raw, std::string::npos);
    std::string what = What;
    if (name != raw && !raw.empty())
        for (std::size_t at = what.find(raw); at != std::string::npos; at = what.find(raw, at + name.size()))
            what.replace(at, raw.size(), name);
    if (what.find(name) != std::string::npos)
        return what;
    return '"' + name + "\": " + what;
}
} // namespace

namespace {
// A file's name as the status panel shows it: without its folders, printable.
QString ShownName(const QString &FileName)
{
    return QString::fromStdString(PrintableExcerpt(QFileInfo(FileName).fileName().toStdString(), 200));
}

// The format a mesh file is written in, as messages name it.
QString FormatNameOf(const QString &FileName)
{
    return QString::fromStdString(
        MeshFormatName(MeshFormatOf(FileName.toStdString()).value_or(TMeshFormat::Ply)));
}
} // namespace

void TForm1::ShowSaved(const QString &Text, const QString &FileName)
{
    ShowStatus(Text);
    // The whole path where the panel has no room for it.
    StatusDis->setToolTip(QString::fromStdString(
        PrintableExcerpt(QFileInfo(FileName).absoluteFilePath().toStdString(), std::string::npos)));
}

QString TForm1::PictureSavedText(const QString &FileName, QSize Size)
{
    return QStringLiteral("Saved a %1 x %2 picture to %3 (%4)")
        .arg(Size.width())
        .arg(Size.height())
        .arg(ShownName(FileName), QString::fromStdString(PictureFormatName(FileName.toStdString())));
}

QString TForm1::SuggestedName(const QString &Extension) const
{
    // Else the formula built last, by the name the command line takes.
    const QString base = !FSaveName.isEmpty() ? FSaveName : QString::fromStdString(Model.Built);
    return base + '.' + Extension;
}

void TForm1::RefusePatternName(const QString &FileName)
{
    const QString name = QFileInfo(FileName).fileName();
    if (name.contains('*') || name.contains('?'))
        throw std::runtime_error(NamingTheFile(
            FileName, "A name with * or ? is a pattern, not a file name: type the file's name"));
}

QString TForm1::DocumentTitle(const QString &FileName)
{
    // The file's name without its folders, printable, then the program's.
    const QString name = QFileInfo(FileName).fileName();
    return QString::fromStdString(PrintableExcerpt(name.toStdString(), std::string::npos)) +
           QStringLiteral(" - Kestrune");
}

void TForm1::LoadProgress(int Percent)
{
    ProgressBar1->setValue(Percent);
    // Every window update recomposes the view: pending messages are handled often
    // enough to keep the window answering, not on every percent.
    if (!FLoadEvents.isValid() || FLoadEvents.elapsed() >= 40 || Percent >= 100) {
        QCoreApplication::processEvents();
        FLoadEvents.restart();
    }
}

bool TForm1::FileCommand(const std::function<void()> &Command)
{
    const bool done = Guard(Command);
    if (FCloseAfterFile && !FFileBusy) {
        FCloseAfterFile = false;
        QTimer::singleShot(0, this, &QWidget::close);
    }
    return done;
}

void TForm1::OpenWhenReady(const QString &FileName)
{
    if (FCreated)
        QTimer::singleShot(0, this, [this, FileName] { OpenAnyFile(FileName); });
    else
        FOpenAtStart = FileName;
}

void TForm1::LoadXFileMnuClick()
{
    QFileDialog dialog(this, QStringLiteral("Open X File"), LastFolder(QStringLiteral("scenes")),
                       QStringLiteral("X Files (*.x);;All Files (*)"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(QStringLiteral("x"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    LoadXFile(dialog.selectedFiles().first());
}

bool TForm1::LoadXFile(const QString &FileName)
{
    return FileCommand([&] { DoLoadXFile(FileName); });
}

struct TForm1::TLoadState {
    QString FileName;
    QString Kind;       // of file, for the recent files and folders
    TGLMeshList Meshes; // what the worker read
    // The status line before the load, put back when it fails.
    QString Status;
    int Progress = 0;
};

void TForm1::DoLoadXFile(const QString &FileName)
{
    StartLoad(FileName, QStringLiteral("scenes"), QStringLiteral("Loading X-File"), ReadSceneFile);
}

void TForm1::StartLoad(const QString &FileName, const QString &Kind, const QString &Status, TSceneReader Read)
{
    if (FBusy)
        return;
    Fractal();
    auto load = std::make_shared<TLoadState>();
    load->FileName = FileName;
    load->Kind = Kind;
    load->Status = StatusDis->text();
    load->Progress = ProgressBar1->value();
    ShowStatus(Status);
    ProgressBar1->setValue(0);
    // The file is read and smoothed on the worker into meshes of the load's own; the
    // scene changes only when the whole file was read.
    FBuilder->Start(
        [load, name = FileName.toStdString(), Read = std::move(Read)](const TBuildReport &Report) {
            const int count = Read(name, load->Meshes, Report);
            // Only meshes the file held are taken over.
            while (load->Meshes.Count() > count)
                load->Meshes.Delete(load->Meshes.Count() - 1);
        },
        [this, load](std::exception_ptr Failure) { Guard([&] { LoadDone(*load, Failure); }); });
    SetBusy(true);
}

void TForm1::LoadDone(TLoadState &Load, std::exception_ptr Failure)
{
    SetBusy(false);
    if (Failure) {
        ProgressBar1->setValue(Load.Progress);
        try {
            std::rethrow_exception(Failure);
        } catch (const EOperationCancelled &) {
            // Nothing was read: the bar goes back to empty, as after a cancelled build.
            ProgressBar1->setValue(0);
            ShowStatus(QStringLiteral("Cancelled"));
            return;
        } catch (const std::bad_alloc &) {
            ShowStatus(Load.Status);
            throw std::runtime_error(NamingTheFile(Load.FileName, "Out of memory"));
        } catch (const std::exception &e) {
            ShowStatus(Load.Status);
            throw std::runtime_error(NamingTheFile(Load.FileName, e.what()));
        }
    }
    ApplyShading();
    {
        // The scene is centred in the view and turns about its own middle, as a mesh
        // viewer shows it.
        TakeSceneMeshes(*GLViewer1, Load.Meshes, Load.Meshes.Count());
        Fractal().ClearHome();
        FitScene(*GLViewer1);
    }
    setWindowTitle(DocumentTitle(Load.FileName));
    ShowTriangles();
    ShowStatus(QStringLiteral("Done"));
    ProgressBar1->setValue(100);
    Repaint();
    RememberFile(Load.FileName, Load.Kind);
}

QString TForm1::NothingToSave(const QAction *Command) const
{
    if (Command == ExportMesh1) {
        if (!FractalMesh || FractalMesh->TriangleCount() == 0)
            return QStringLiteral("There is no mesh to export: generate a fractal or open a mesh first");
        return {};
    }
    const TGLMeshList &meshes = *GLViewer1->FFrame->FMeshes;
    for (int i = 0; i < meshes.Count(); ++i)
        if (meshes.Items(i)->TriangleCount() > 0)
            return {};
    return QStringLiteral("There is no mesh to save: generate a fractal or open a mesh first");
}

void TForm1::SaveXFile1Click()
{
    if (const QString why = NothingToSave(SaveXFile1); !why.isEmpty())
        throw std::runtime_error(why.toStdString());
    const QString name = AskSaveName(
        this, QStringLiteral("Save X File"), QStringLiteral("X Files (*.x);;All Files (*)"),
        QStringLiteral("x"), SuggestedName(QStringLiteral("x")), LastFolder(QStringLiteral("scenes")));
    if (!name.isEmpty())
        SaveXFile(name);
}

bool TForm1::SaveXFile(const QString &FileName)
{
    return FileCommand([&] { DoSaveXFile(FileName); });
}

void TForm1::DoSaveXFile(const QString &FileName)
{
    if (FBusy)
        return;
    RefusePatternName(FileName);
    if (const QString why = NothingToSave(SaveXFile1); !why.isEmpty())
        throw std::runtime_error(why.toStdString());
    const QString status = StatusDis->text();
    const int progress = ProgressBar1->value();
    ShowStatus(QStringLiteral("Saving X-File"));
    StatusDis->repaint();
    TFileBusy busy(FFileBusy);
    SetBusy(true);
    try {
        SaveToXFile(*GLViewer1, FileName.toStdString(), [this](int P) { LoadProgress(P); });
    } catch (const std::bad_alloc &) {
        SetBusy(false);
        ShowStatus(status);
        ProgressBar1->setValue(progress);
        throw std::runtime_error(NamingTheFile(FileName, "Out of memory"));
    } catch (const std::exception &e) {
        SetBusy(false);
        ShowStatus(status);
        ProgressBar1->setValue(progress);
        throw std::runtime_error(NamingTheFile(FileName, e.what()));
    } catch (...) {
        SetBusy(false);
        ShowStatus(status);
        ProgressBar1->setValue(progress);
        throw;
    }
    SetBusy(false);
    long long triangles = 0;
    const TGLMeshList &meshes = *GLViewer1->FFrame->FMeshes;
    for (int i = 0; i < meshes.Count(); ++i)
        triangles += meshes.Items(i)->TriangleCount();
    ShowSaved(QStringLiteral("Saved ") + FormatCount(double(triangles)) + QStringLiteral(" triangles to ") +
                  ShownName(FileName) + QStringLiteral(" (X)"),
              FileName);
    setWindowTitle(DocumentTitle(FileName));
    RememberFile(FileName, QStringLiteral("scenes"));
}

double TForm1::PrintSizeMm()
{
    return RememberedPrintSizeMm();
}

// The export's triangle budget as last chosen: off at first, a million triangles.
const QString ReduceKey = QStringLiteral("export/reduce"),
              ReduceTrianglesKey = QStringLiteral("export/triangles");

void TForm1::ExportMesh1Click()
{
    if (const QString why = NothingToSave(ExportMesh1); !why.isEmpty())
        throw std::runtime_error(why.toStdString());
    // Below the file fields: the printed size (kept as it is changed) and the budget.
    const auto extra = std::make_unique<QWidget>();
    auto *rows = new QVBoxLayout(extra.get());
    rows->setContentsMargins(0, 0, 0, 0);
    rows->addWidget(new TPrintSizeRow);
    auto *budget = new TExportBudgetBox;
    rows->addWidget(budget);
    budget->SetBudget(Settings()->value(ReduceKey, false).toBool(),
                      std::max(1, Settings()->value(ReduceTrianglesKey, 1000000).toInt()));
    const QString name =
        AskSaveName(this, QStringLiteral("Export Mesh"), MeshExportFilter(), QStringLiteral("ply"),
                    SuggestedName(QStringLiteral("ply")), LastFolder(QStringLiteral("meshes")), extra.get());
    if (name.isEmpty())
        return;
    Settings()->setValue(ReduceKey, budget->On());
    Settings()->setValue(ReduceTrianglesKey, budget->Triangles());
    ExportMeshFile(name);
}

bool TForm1::ExportMeshFile(const QString &FileName)
{
    return FileCommand([&] { DoExportMesh(FileName); });
}

void TForm1::DoExportMesh(const QString &FileName)
{
    if (FBusy)
        return;
    RefusePatternName(FileName);
    if (const QString why = NothingToSave(ExportMesh1); !why.isEmpty())
        throw std::runtime_error(why.toStdString());
    const QString status = StatusDis->text();
    const int progress = ProgressBar1->value();
    const auto restore = [&] {
        SetBusy(false);
        ShowStatus(status);
        ProgressBar1->setValue(progress);
    };
    ShowStatus(QStringLiteral("Exporting Mesh"));
    StatusDis->repaint();
    TFileBusy busy(FFileBusy);
    SetBusy(true);
    TMeshSaveResult saved;
    // Reducing to the budget fills the first half of the bar; Cancel (or Esc) stops it.
    TMeshReduction reduction;
    if (Settings()->value(ReduceKey, false).toBool())
        reduction.MaxTriangles = std::max(1, Settings()->value(ReduceTrianglesKey, 1000000).toInt());
    std::int64_t reducedFrom = 0;
    try {
        std::unique_ptr<TGLMesh> reduced;
        if (ReductionChanges(Fractal().TriangleCount(), reduction)) {
            ShowStatus(QStringLiteral("Reducing to ") + FormatCount(double(reduction.MaxTriangles)) +
                       QStringLiteral(" triangles"));
            FPictureRunning = true; // Cancel stops this save as it stops a picture's
            FPictureCancelled = false;
            CancelBtn->setEnabled(true);
            try {
                reduced = ReducedMesh(
                    Fractal(), reduction, [this](int P) { LoadProgress(P / 2); },
                    [this] { return FPictureCancelled; });
            } catch (...) {
                FPictureRunning = false;
                CancelBtn->setEnabled(false);
                throw;
            }
            FPictureRunning = false;
            CancelBtn->setEnabled(false);
            reducedFrom = Fractal().TriangleCount();
            ShowStatus(QStringLiteral("Exporting Mesh"));
        }
        const auto save = [this, reduced = reduced != nullptr](int P) {
            LoadProgress(reduced ? 50 + P / 2 : P);
        };
        TMeshTarget target = MeshTargetOf(FileName.toStdString());
        if (target.Format != TMeshFormat::X)
            target.SizeMm = PrintSizeMm(); // an X file is a scene, saved as built
        TMeshSaveExtras extras;
        // A built fractal is named for its kind; an opened mesh keeps its own name.
        if (Fractal().Name() == "Mandelbrot") {
            const TFormula *built = FindFormula(Model.Built);
            extras.Name = built ? built->Caption : "Mandelbulb";
            extras.PartsAsObjects = BuiltPartsKept;
        }
        if (target.Format == TMeshFormat::ThreeMf)
            extras.Thumbnail = ViewThumbnailPng();
        saved = SaveMeshFile(target, reduced ? *reduced : Fractal(), extras, save);
    } catch (const EOperationCancelled &) {
        restore();
        ShowStatus(QStringLiteral("Cancelled"));
        return;
    } catch (const std::bad_alloc &) {
        restore();
        throw std::runtime_error(NamingTheFile(FileName, "Out of memory"));
    } catch (const std::exception &e) {
        restore();
        throw std::runtime_error(NamingTheFile(FileName, e.what()));
    } catch (...) {
        restore();
        throw;
    }
    SetBusy(false);
    // "Exported 50,680 triangles to box.ply (PLY), left out 29,472".
    QString text = QStringLiteral("Exported ") + FormatCount(double(saved.Triangles)) +
                   QStringLiteral(" triangles to ") + ShownName(FileName) + QStringLiteral(" (") +
                   FormatNameOf(FileName) + ')';
    if (const double mm = PrintSizeMm(); mm > 0 && MeshFormatOf(FileName.toStdString()) != TMeshFormat::X)
        text += QStringLiteral(" at ") + QString::number(mm, 'g', 10) + QStringLiteral(" mm");
    if (reducedFrom > 0)
        text += QStringLiteral(", reduced from ") + FormatCount(double(reducedFrom));
    if (saved.LeftOut > 0)
        text += QStringLiteral(", left out ") + FormatCount(double(saved.LeftOut));
    ShowSaved(text, FileName);
    RememberFile(FileName, QStringLiteral("meshes"));
}

std::string TForm1::ViewThumbnailPng()
{
    try {
        const QImage picture = RenderViewPicture(*GLViewer1, 256, 256);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        return picture.save(&buffer, "PNG") ? png.toStdString() : std::string();
    } catch (const std::exception &) {
        return {}; // the view cannot draw off screen: the file goes without a thumbnail
    }
}

QString TForm1::AskPictureName()
{
    return AskSaveName(this, QStringLiteral("Save Bitmap File"), PictureFilter(), QStringLiteral("bmp"),
                       SuggestedName(QStringLiteral("bmp")), LastFolder(QStringLiteral("pictures")));
}

void TForm1::SaveScreenAsBitmap1Click()
{
    const QString name = AskPictureName();
    if (!name.isEmpty())
        SaveScreenAs(name);
}

bool TForm1::SaveScreenAs(const QString &FileName)
{
    return Guard([&] {
        RefusePatternName(FileName);
        const QImage picture = GLViewer1->GrabBitmap();
        SavePictureFile(FileName.toStdString(), picture);
        RememberFolder(FileName, QStringLiteral("pictures"));
        ShowSaved(PictureSavedText(FileName, picture.size()), FileName);
    });
}

void TForm1::Copy1Click()
{
    GLViewer1->CopyToClipboard();
}

void TForm1::SetCaptureHooks(TCaptureHooks Hooks)
{
    FCapture = std::move(Hooks);
    FCaptureArmed = false;
    UpdateCaptureButtons();
}

void TForm1::UpdateCaptureButtons()
{
    ArmCapture1->setEnabled(bool(FCapture.Arm));
    CaptureSettings1->setEnabled(bool(FCapture.Settings));
    CaptureBtn->setEnabled(FCaptureArmed && FCapture.Start);
}

void TForm1::ArmCapture1Click()
{
    const QString name =
        AskSaveName(this, QStringLiteral("Save AVI File"),
                    QStringLiteral("AVI Files (*.AVI *.avi);;MP4 Files (*.mp4 *.MP4);;All Files (*)"),
                    QStringLiteral("avi"), SuggestedName(QStringLiteral("avi")));
    if (!name.isEmpty())
        ArmCaptureFile(name);
}

bool TForm1::ArmCaptureFile(const QString &FileName)
{
    return Guard([&] {
        RefusePatternName(FileName);
        if (!FCapture.Arm)
            return;
        FCapture.Arm(FileName);
        FCaptureArmed = true;
        UpdateCaptureButtons();
    });
}

void TForm1::CaptureBtnClick()
{
    if (CaptureBtn->isChecked()) {
        if (FCapture.Start) {
            try {
                FCapture.Start();
            } catch (...) {
                CaptureBtn->setChecked(false);
                throw;
            }
        }
        return;
    }
    FCaptureArmed = false;
    UpdateCaptureButtons();
    if (FCapture.Stop)
        FCapture.Stop();
}

void TForm1::CaptureSettings1Click()
{
    if (FCapture.Settings)
        FCapture.Settings();
}

void TForm1::LightingMnuClick()
{
    ShowLightingDialog(*GLViewer1);
}

void TForm1::Materials1Click()
{
    ShowMaterialsDialog(*GLViewer1);
}

void TForm1::About1Click()
{
    ShowAboutDialog(this, [this] { Guard([this] { ShowHelp(this); }); });
}
