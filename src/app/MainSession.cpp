// The main window's start and end: the last session kept in a parameter file beside the
// settings (written at close, restored at the next start), and the question at close
// when a long build's mesh is in no file yet.
#include "FormulaPage.h"
#include "GLMesh.h"
#include "GLViewer.h"
#include "KestruneMain.h"
#include "ParamsJson.h"
#include "StreamIO.h"
#include "WindowParams.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTimer>
#include <filesystem>

namespace {
const QString RestoreKey = QStringLiteral("session/restore");
// Beside the parameters of a session: whether a fractal or mesh was on screen.
const QString SessionKey = QStringLiteral("session");
const QString ShownKey = QStringLiteral("fractalShown");
} // namespace

QString TForm1::LastSessionFile()
{
    return QFileInfo(Settings()->fileName()).absolutePath() + QStringLiteral("/LastSession.kestrune");
}

bool TForm1::RestoresSession() const
{
    return Settings()->value(RestoreKey, true).toBool();
}

void TForm1::BuildSessionMenu(QMenu *Options)
{
    Options->addSeparator();
    RestoreSession1 = Options->addAction(QStringLiteral("&Restore Last Session"));
    RestoreSession1->setCheckable(true);
    RestoreSession1->setChecked(RestoresSession());
    RestoreSession1->setStatusTip(
        QStringLiteral("At start, show the fractal and the view the program showed when it was last closed"));
    connect(RestoreSession1, &QAction::toggled, this, [](bool On) { Settings()->setValue(RestoreKey, On); });
}

void TForm1::StartSession(const QString &FileName)
{
    FKeepsSession = true;
    if (!FileName.isEmpty()) {
        OpenWhenReady(FileName);
        return;
    }
    if (!RestoresSession())
        return;
    FRestorePending = true;
    if (FCreated) {
        QTimer::singleShot(0, this, [this] { RestoreLastSession(); });
        return;
    }
    // The view makes its scene with its first paint; the session follows, after that
    // paint rather than inside it.
    GLViewer1->OnCreateWindow = [this, create = std::move(GLViewer1->OnCreateWindow)](TGLViewer *V) {
        if (create)
            create(V);
        QTimer::singleShot(0, this, [this] { RestoreLastSession(); });
    };
}

void TForm1::RestoreLastSession()
{
    if (!FRestorePending)
        return;
    FRestorePending = false;
    // A file, a build or a load the user started first wins.
    if (FBusy || !FStartParams || !FractalMesh)
        return;
    auto params = std::make_shared<TWindowParams>(*FStartParams);
    bool shown = false;
    try {
        const QJsonObject root = ReadParamsDocument(LastSessionFile().toStdString());
        ReadWindowParams(root, *params);
        const QJsonObject session = ReadSection(root, {}, SessionKey);
        ReadBool(session, SessionKey, ShownKey, shown);
    } catch (const std::exception &) {
        // A missing or damaged session is passed over: the window starts as it always
        // has, and the next close writes a sound one.
        return;
    }
    Guard([&] {
        ApplyWindowParams(*this, *params);
        ShowBuiltPage();
        if (!shown)
            return;
        // The new mesh comes with the default material: the session's goes on it then.
        FAfterBuild = [this, params] { ApplyFractalMaterial(*this, *params); };
        GenerateFormula(Model.Built);
    });
}

void TForm1::SaveLastSession()
{
    if (!FKeepsSession || !RestoresSession() || !FStartParams)
        return;
    QJsonObject root = WindowParamsJson(WindowParams(*this));
    root.insert(SessionKey, QJsonObject{{ShownKey, FractalMesh && FractalMesh->TriangleCount() > 0}});
    const std::string file = LastSessionFile().toStdString();
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    // The program names this file itself: only a file of its own is replaced, never
    // what a link, a pipe or a device in its place would lead the data to.
    std::error_code ec;
    const auto type = std::filesystem::symlink_status(file, ec).type();
    if (!ec && type != std::filesystem::file_type::regular && type != std::filesystem::file_type::not_found)
        throw std::runtime_error("The session was not kept: \"" + PrintableExcerpt(file, std::string::npos) +
                                 "\" is no regular file");
    SaveParamsDocument(file, root);
}

void TForm1::NoteFractalBuilt(std::int64_t Ms)
{
    FUnsavedBuildMs = Ms;
}

void TForm1::NoteMeshInFile()
{
    FUnsavedBuildMs = -1;
}

bool TForm1::UnsavedLongBuild() const
{
    // A preview or a file shown since has taken the build's place; a build running
    // now has emptied the mesh.
    return LongBuildMs >= 0 && FUnsavedBuildMs >= LongBuildMs && !FPreviewShown && !Building() &&
           FractalMesh && FractalMesh->TriangleCount() > 0;
}

bool TForm1::MayClose()
{
    if (!UnsavedLongBuild())
        return true;
    QMessageBox box(QMessageBox::Question, QStringLiteral("Kestrune"),
                    QStringLiteral("The fractal took %1 seconds to build and is in no file yet.")
                        .arg(double(FUnsavedBuildMs) / 1000.0, 0, 'f', 1),
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, this);
    box.setObjectName(QStringLiteral("UnsavedBuildQuestion"));
    box.setInformativeText(QStringLiteral("Export the mesh before closing?"));
    box.button(QMessageBox::Save)->setText(QStringLiteral("&Export Mesh..."));
    box.setDefaultButton(QMessageBox::Save);
    box.setEscapeButton(QMessageBox::Cancel);
    switch (box.exec()) {
    case QMessageBox::Save:
        // Closed once the mesh is in a file; a cancelled or failed export keeps the window.
        ExportMesh1Click();
        return !UnsavedLongBuild();
    case QMessageBox::Discard:
        return true;
    default:
        return false;
    }
}
