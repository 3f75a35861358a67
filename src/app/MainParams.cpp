// The main window's parameter files: File > Open Parameters... and Save Parameters...
#include "FormulaPage.h"
#include "GLViewer.h"
#include "KestruneMain.h"
#include "MeshImport.h"
#include "ParamsJson.h"
#include "WindowParams.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QTabWidget>

namespace {
// The second filter lets a file with another ending be picked; SaveParams1Click and
// OpenParams1Click pass the name on without looking at its suffix.
const QString ParamsFilter = QStringLiteral("Kestrune Parameters (*.kestrune);;All Files (*)");
const QString ParamsExtension = QStringLiteral("kestrune");
} // namespace

void TForm1::OpenParams1Click()
{
    QFileDialog dialog(this, QStringLiteral("Open Parameters"), LastFolder(QStringLiteral("parameters")),
                       ParamsFilter);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // first() needs a list that is not empty, so an accepted dialog without a file counts as
    // cancelled.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    OpenParamsFile(dialog.selectedFiles().first());
}

void TForm1::SaveParams1Click()
{
    QFileDialog dialog(this, QStringLiteral("Save Parameters"), LastFolder(QStringLiteral("parameters")),
                       ParamsFilter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // A name typed without an ending gets this one, by which OpenAnyFile later knows the file as
    // parameters.
    dialog.setDefaultSuffix(ParamsExtension);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    dialog.selectFile(SuggestedName(ParamsExtension));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    SaveParamsFile(dialog.selectedFiles().first());
}

bool TForm1::OpenParamsFile(const QString &FileName)
{
    return FileCommand([&] { DoOpenParams(FileName); });
}

void TForm1::DoOpenParams(const QString &FileName)
{
    // Tested before anything is read or changed, so a refused open leaves the window and its title
    // as they were.
    if (FBusy)
        throw std::runtime_error(
            "A build or a file operation is running: open the parameters when it is done");
    Fractal();
    const std::string name = FileName.toStdString();
    // Everything is read and checked before the window changes.
    const QJsonObject root = ReadParamsDocument(name);
    // The file is read into a copy, so a failed read has not touched the window. The copy is
    // shared because FAfterBuild still needs it once this method has returned.
    auto params = std::make_shared<TWindowParams>(FStartParams ? *FStartParams : WindowParams(*this));
    try {
        ReadWindowParams(root, *params);
    } catch (const EParamsError &E) {
        RefuseParamsFile(name, E);
    }
    ApplyWindowParams(*this, *params);
    setWindowTitle(DocumentTitle(FileName));
    RememberFile(FileName, QStringLiteral("parameters"));
    // The new mesh comes with the default material: the file's goes on it then.
    FAfterBuild = [this, params] { ApplyFractalMaterial(*this, *params); };
    // The page of the formula built shows, and the formula is built again.
    ShowBuiltPage();
    // Comes last: FAfterBuild must be in place before the build can end.
    GenerateFormula(Model.Built);
}

// The first two tabs are known by index, as in PreviewParameterChanged; every other formula shares
// the Formulas page. Model.Built may also come from a preview, since PreviewDone sets it.
void TForm1::ShowBuiltPage()
{
    if (Model.Built == "mandelbulb")
        PageControl1->setCurrentIndex(0);
    else if (Model.Built == "mandelbox")
        PageControl1->setCurrentIndex(1);
    else
        PageControl1->setCurrentWidget(FormulaPage1);
}

bool TForm1::SaveParamsFile(const QString &FileName)
{
    return FileCommand([&] {
        RefusePatternName(FileName);
        // Written before the title and the remembered file change, so a save that throws leaves
        // both alone.
        SaveParamsDocument(FileName.toStdString(), WindowParamsJson(WindowParams(*this)));
        ShowStatus(QStringLiteral("Parameters saved"));
        setWindowTitle(DocumentTitle(FileName));
        RememberFile(FileName, QStringLiteral("parameters"));
    });
}

void TForm1::OpenAnyFile(const QString &FileName)
{
    // Only the part after the last dot counts, in either case: "a.v2.KESTRUNE" opens as
    // parameters, "a.kestrune.x" does not. Names that neither test claims go to LoadXFile.
    if (QFileInfo(FileName).suffix().compare(ParamsExtension, Qt::CaseInsensitive) == 0)
        OpenParamsFile(FileName);
    else if (ImportsMeshFile(FileName.toStdString()))
        OpenMeshFile(FileName);
    else
        LoadXFile(FileName);
}
