// The main window's file, picture, movie and dialog commands.
#include "BitmapFile.h"
#include "GLLightingDlg.h"
#include "GLMaterialsDlg.h"
#include "GLViewer.h"
#include "ImageLib.h"
#include "KestruneAbout.h"
#include "KestruneMain.h"
#include "ViewFiles.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QToolButton>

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
QString AskSaveName(QWidget *Owner, const QString &Title, const QString &Filter, const QString &DefaultExt,
                    const QString &FileName)
{
    QFileDialog dialog(Owner, Title, QDir::currentPath(), Filter);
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
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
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
} // namespace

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
        QTimer::singleShot(0, this, [this, FileName] { LoadXFile(FileName); });
    else
        FOpenAtStart = FileName;
}

void TForm1::LoadXFileMnuClick()
{
    QFileDialog dialog(this, QStringLiteral("Open X File"), QDir::currentPath(),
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

void TForm1::DoLoadXFile(const QString &FileName)
{
    if (FBusy)
        return;
    TGLMesh &fractal = Fractal();
    ApplyShading();
    setWindowTitle(FileName);
    ShowStatus(QStringLiteral("Loading X-File"));
    StatusDis->repaint();
    TFileBusy busy(FFileBusy);
    SetBusy(true);
    try {
        LoadFromXFile(
            *GLViewer1, FileName.toStdString(), [this](int P) { LoadProgress(P); }, false);
        fractal.OnProgress = [this](TGLMesh *, const std::string &Msg, int Percent) {
            ShowStatus(QString::fromStdString(Msg));
            LoadProgress(Percent);
        };
        fractal.CalcNormals();
        fractal.OnProgress = nullptr;
    } catch (...) {
        fractal.OnProgress = nullptr;
        SetBusy(false);
        Repaint();
        throw;
    }
    SetBusy(false);
    ShowTriangles();
    fractal.ClearHome();
    GLViewer1->FitAll();
    Repaint();
}

void TForm1::SaveXFile1Click()
{
    const QString name =
        AskSaveName(this, QStringLiteral("Save X File"), QStringLiteral("X Files (*.x);;All Files (*)"),
                    QStringLiteral("x"), QStringLiteral("*.x"));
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
    ShowStatus(QStringLiteral("Saving X-File"));
    StatusDis->repaint();
    TFileBusy busy(FFileBusy);
    SetBusy(true);
    try {
        SaveToXFile(*GLViewer1, FileName.toStdString(), [this](int P) { LoadProgress(P); });
    } catch (...) {
        SetBusy(false);
        throw;
    }
    SetBusy(false);
    ShowStatus(QStringLiteral("Done"));
}

void TForm1::SaveScreenAsBitmap1Click()
{
    const QString name = AskSaveName(this, QStringLiteral("Save Bitmap File"), PictureFilter(),
                                     QStringLiteral("bmp"), QStringLiteral("*.bmp"));
    if (!name.isEmpty())
        SaveScreenAs(name);
}

bool TForm1::SaveScreenAs(const QString &FileName)
{
    return Guard([&] { SavePictureFile(FileName.toStdString(), GLViewer1->GrabBitmap()); });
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
    const QString name = AskSaveName(this, QStringLiteral("Save AVI File"),
                                     QStringLiteral("AVI Files (*.AVI *.avi);;All Files (*)"),
                                     QStringLiteral("avi"), QStringLiteral("*.avi"));
    if (!name.isEmpty())
        ArmCaptureFile(name);
}

bool TForm1::ArmCaptureFile(const QString &FileName)
{
    return Guard([&] {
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
    ShowAboutDialog(this);
}
