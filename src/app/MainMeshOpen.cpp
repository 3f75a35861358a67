// The main window's meshes of other programs: File > Open Mesh..., the files given on
// the command line or chosen from the recent files, and files dropped onto the window.
#include "KestruneMain.h"
#include "MeshFormats.h"
#include "MeshImport.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

namespace {
// Every format the window opens, all of them first (the default), then one by one.
QString MeshOpenFilter()
{
    return QStringLiteral("All Meshes (%1);;%2;;All Files (*)")
        .arg(QString::fromStdString(MeshFormatPatterns()), QString::fromStdString(MeshFormatDialogFilters()));
}

// The mesh's name in the scene (and in an X file saved from it): the file's name
// without its extension, as letters, digits and underscores.
std::string MeshName(const std::string &FileName)
{
    std::string name = QFileInfo(QString::fromStdString(FileName)).completeBaseName().toStdString();
    for (char &c : name)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'))
            c = '_';
    if (name.empty() || (name[0] >= '0' && name[0] <= '9'))
        name.insert(0, "Mesh_");
    return name;
}

// A mesh file as a scene of one mesh, read and smoothed on the worker.
int ReadMeshScene(const std::string &FileName, TGLMeshList &Meshes, const TBuildReport &Report)
{
    TGLMesh &mesh = *Meshes.AddMesh();
    mesh.OnProgress = [&Report](TGLMesh *M, const std::string &Msg, int Percent) {
        if (Report.Status)
            Report.Status(M, Msg, Percent);
    };
    try {
        ReadMeshFile(FileName, mesh, Report.Progress, Report.Cancelled);
    } catch (...) {
        mesh.OnProgress = nullptr;
        throw;
    }
    mesh.OnProgress = nullptr;
    mesh.SetName(MeshName(FileName));
    return 1;
}

// The one local file a drag carries, or "" for anything else.
QString DraggedFile(const QMimeData *Data)
{
    if (!Data || !Data->hasUrls() || Data->urls().size() != 1 || !Data->urls().first().isLocalFile())
        return {};
    return Data->urls().first().toLocalFile();
}
} // namespace

void TForm1::OpenMesh1Click()
{
    QFileDialog dialog(this, QStringLiteral("Open Mesh"), LastFolder(QStringLiteral("meshes")),
                       MeshOpenFilter());
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString name = dialog.selectedFiles().first();
    if (ImportsMeshFile(name.toStdString()))
        OpenMeshFile(name);
    else
        LoadXFile(name);
}

bool TForm1::OpenMeshFile(const QString &FileName)
{
    return FileCommand([&] { DoOpenMesh(FileName); });
}

void TForm1::DoOpenMesh(const QString &FileName)
{
    StartLoad(FileName, QStringLiteral("meshes"), QStringLiteral("Opening Mesh"), ReadMeshScene);
}

bool TForm1::OpensFile(const QString &FileName)
{
    return MeshFormatOf(FileName.toStdString()).has_value() ||
           QFileInfo(FileName).suffix().compare(QStringLiteral("kestrune"), Qt::CaseInsensitive) == 0;
}

void TForm1::dragEnterEvent(QDragEnterEvent *Event)
{
    const QString file = DraggedFile(Event->mimeData());
    if (!FBusy && !file.isEmpty() && OpensFile(file) && QFileInfo(file).isFile())
        Event->acceptProposedAction();
    else
        Event->ignore();
}

void TForm1::dropEvent(QDropEvent *Event)
{
    const QString file = DraggedFile(Event->mimeData());
    if (FBusy || file.isEmpty() || !OpensFile(file)) {
        Event->ignore();
        return;
    }
    Event->acceptProposedAction();
    // The file opens after the drop has ended: an error box must not hold up the
    // program the file was dragged from.
    QTimer::singleShot(0, this, [this, file] { Guard([&] { OpenAnyFile(file); }); });
}
