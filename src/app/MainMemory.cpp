// What the main window remembers between runs, in the user's settings: its size and
// place, the folder each kind of file was last opened from or saved to, the files
// last opened or saved (scene files, meshes and parameter files), which the File
// menu lists, and whether the fractal pages preview while editing. With no settings yet, the window starts as
// it always has.
#include "KestruneMain.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QSettings>

namespace {
const QString RecentKey = QStringLiteral("recentFiles");
const QString GeometryKey = QStringLiteral("window/geometry");
const QString PreviewKey = QStringLiteral("fractal/previewWhileEditing");

QString FolderKey(const QString &Kind)
{
    return QStringLiteral("folders/") + Kind;
}
} // namespace

std::unique_ptr<QSettings> TForm1::Settings()
{
    return std::make_unique<QSettings>(QStringLiteral("Kestrune"), QStringLiteral("Kestrune"));
}

QStringList TForm1::RecentFiles() const
{
    QStringList files = Settings()->value(RecentKey).toStringList();
    files.removeAll(QString());
    while (files.size() > MaxRecentFiles)
        files.removeLast();
    return files;
}

QString TForm1::LastFolder(const QString &Kind) const
{
    const QString folder = Settings()->value(FolderKey(Kind)).toString();
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QDir::currentPath();
}

void TForm1::RememberFolder(const QString &FileName, const QString &Kind)
{
    Settings()->setValue(FolderKey(Kind), QFileInfo(FileName).absolutePath());
    FSaveName = QFileInfo(FileName).completeBaseName();
}

void TForm1::RememberFile(const QString &FileName, const QString &Kind)
{
    // A scene or mesh file remembered was just read into the view or written from it.
    if (Kind != QStringLiteral("parameters"))
        NoteMeshInFile();
    RememberFolder(FileName, Kind);
    const QString path = QFileInfo(FileName).absoluteFilePath();
    QStringList files = RecentFiles();
    files.removeAll(path);
    files.prepend(path);
    while (files.size() > MaxRecentFiles)
        files.removeLast();
    Settings()->setValue(RecentKey, files);
    UpdateRecentMenu();
}

void TForm1::UpdateRecentMenu()
{
    RecentMenu->clear();
    const QStringList files = RecentFiles();
    for (qsizetype i = 0; i < files.size(); ++i) {
        // "&1 name.x", the whole path as the tip; an & in a name shows as itself.
        QString caption = QFileInfo(files[i]).fileName();
        caption.replace('&', QStringLiteral("&&"));
        QAction *a = RecentMenu->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(caption));
        a->setToolTip(files[i]);
        a->setStatusTip(files[i]);
        a->setEnabled(!FBusy);
        connect(a, &QAction::triggered, this, [this, file = files[i]] { Guard([&] { OpenAnyFile(file); }); });
    }
    RecentMenu->setEnabled(!files.isEmpty());
}

void TForm1::RestoreWindowPlace()
{
    const QByteArray geometry = Settings()->value(GeometryKey).toByteArray();
    if (!geometry.isEmpty())
        restoreGeometry(geometry);
}

void TForm1::SaveWindowPlace()
{
    Settings()->setValue(GeometryKey, saveGeometry());
}

bool TForm1::RememberedPreview() const
{
    return Settings()->value(PreviewKey, false).toBool();
}

void TForm1::RememberPreview(bool On)
{
    Settings()->setValue(PreviewKey, On);
}
