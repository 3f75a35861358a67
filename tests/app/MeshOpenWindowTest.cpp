// Meshes of other programs opened in the real window: from the command, the command
// line and a drop; each format shows its triangle count, a bad file changes nothing.
#include "GLViewer.h"
#include "KestruneMain.h"
#include "MeshFormats.h"
#include "TestKit.h"
#include "ViewTestKit.h"
#include "WindowTestKit.h"
#include "intspin.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>

namespace {
// A closed box of 6 N x N quads, 12 N^2 triangles, around (0, 0, 0); coloured by side.
void WriteBox(const std::string &File, int N)
{
    TGLMesh mesh;
    testkit::ForEachBoxQuad(N, [&](const T3DVector(&q)[4], int Axis, int Side) {
        mesh.AddQuad(q[0], q[1], q[2], q[3], TColor(0x2040C0 + Axis * 0x300030 + Side * 0x10));
    });
    mesh.CalcNormals();
    SaveMeshFile(File, mesh);
}

class MeshOpenWindowTest : public TWindowTest {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(FSettings.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, FSettings.path());
        TWindowTest::SetUp();
    }
    // Opens File as File > Open Mesh... does once a name is chosen, and waits for the end.
    void Open(const QString &File)
    {
        ASSERT_TRUE(Window->OpenMeshFile(File));
        WaitIdle();
    }
    // Sends a drag of Urls entering the window and, when it is taken, their drop.
    bool Drop(const QList<QUrl> &Urls)
    {
        QMimeData data;
        data.setUrls(Urls);
        const QPointF at(Window->width() / 2.0, Window->height() / 2.0);
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(Window.get(), &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(Window.get(), &drop);
        return drop.isAccepted();
    }

    QTemporaryDir FSettings;
    QString Dir = QString::fromStdString(testkit::TempDir());
};

// Each format with a box of its own size, so that no count is left over from the last.
TEST_F(MeshOpenWindowTest, EachFormatShowsItsTrianglesInTheWindow)
{
    const struct {
        const char *File;
        int N;
    } cases[] = {{"box.ply", 2}, {"box.stl", 3},  {"box.obj", 4},
                 {"box.glb", 5}, {"box.gltf", 6}, {"box.3mf", 7}};
    for (const auto &c : cases) {
        const QString file = Dir + '/' + c.File;
        WriteBox(file.toStdString(), c.N);
        Open(file);
        ASSERT_TRUE(Errors.isEmpty()) << c.File << ": " << Errors.join('\n').toStdString();
        const int triangles = 12 * c.N * c.N;
        EXPECT_EQ(Window->FractalMesh->TriangleCount(), triangles) << c.File;
        EXPECT_EQ(Window->TrianglesDis->text(), TForm1::FormatCount(triangles)) << c.File;
        EXPECT_EQ(Window->StatusDis->text(), QStringLiteral("Done")) << c.File;
        EXPECT_EQ(Window->windowTitle(), TForm1::DocumentTitle(file)) << c.File;
        EXPECT_EQ(Window->RecentFiles().value(0), file) << c.File;
        EXPECT_EQ(Window->LastFolder(QStringLiteral("meshes")), Dir) << c.File;
    }
    // The last one on screen: the box fills the view, its sides lit.
    Window->GLViewer1->Render(true);
    const QImage shot = Window->GLViewer1->GrabBitmap();
    viewkit::KeepShot(Window->grab().toImage(), "mesh-opened");
    const QRgb middle = shot.pixel(shot.width() / 2, shot.height() / 2);
    EXPECT_NE(middle & 0xFFFFFF, shot.pixel(2, 2) & 0xFFFFFF) << "nothing drawn in the middle of the view";
}

// A drop of one local file opens it; anything else is not taken.
TEST_F(MeshOpenWindowTest, ADropOpensOneFileOfAKnownKind)
{
    const QString ply = Dir + "/dropped.ply", text = Dir + "/notes.txt";
    WriteBox(ply.toStdString(), 3);
    std::ofstream(text.toStdString()) << "not a mesh";
    const TShown before = Shown();
    const struct {
        const char *Name;
        QList<QUrl> Urls;
    } refused[] = {{"two files", {QUrl::fromLocalFile(ply), QUrl::fromLocalFile(ply)}},
                   {"unknown extension", {QUrl::fromLocalFile(text)}},
                   {"not a local file", {QUrl(QStringLiteral("https://example.com/box.ply"))}},
                   {"missing file", {QUrl::fromLocalFile(Dir + "/missing.ply")}},
                   {"nothing", {}}};
    for (const auto &r : refused) {
        EXPECT_FALSE(Drop(r.Urls)) << r.Name;
        QTest::qWait(20);
        EXPECT_FALSE(Window->Building()) << r.Name;
        EXPECT_TRUE(Shown() == before) << r.Name;
    }
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(Drop({QUrl::fromLocalFile(ply)})) << round;
        ASSERT_TRUE(QTest::qWaitFor(
            [this] { return !Window->Building() && Window->TrianglesDis->text() == QStringLiteral("108"); },
            10000))
            << round;
        EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
        EXPECT_EQ(Window->windowTitle(), TForm1::DocumentTitle(ply));
        Generate(Window->GenMandelBtn); // the next round starts from the fractal
    }
}

// A malformed or missing file is refused with its message, twice, and the scene, the
// status line, the count and the caption stay; a good file opens afterwards.
TEST_F(MeshOpenWindowTest, ABadFileLeavesTheSceneAsItWas)
{
    Window->MandelGridSpin->SetValue(24);
    Generate(Window->GenMandelBtn);
    const QString good = Dir + "/good.stl";
    WriteBox(good.toStdString(), 2);
    const struct {
        const char *File;
        std::string Bytes; // none: the file is not there
    } cases[] = {
        {"garbage.ply", "\x01\x02 not a mesh"},
        {"empty.stl", ""},
        {"nan.obj", "v 0 0 0\nv nan 0 0\nv 0 1 0\nf 1 2 3\n"},
        {"huge.ply", "ply\nformat ascii 1.0\nelement vertex 900000000\nproperty float x\nend_header\n"},
        {"missing.glb", {}}};
    for (const auto &c : cases)
        if (std::string(c.File) != "missing.glb")
            std::ofstream((Dir + '/' + c.File).toStdString(), std::ios::binary) << c.Bytes;
    const TShown before = Shown();
    const QStringList recent = Window->RecentFiles();
    for (int round = 0; round < 2; ++round)
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.File) + (round ? ", second time" : ""));
            Errors.clear();
            Open(Dir + '/' + c.File);
            ASSERT_EQ(Errors.size(), 1);
            EXPECT_TRUE(Errors[0].contains(c.File)) << Errors[0].toStdString();
            EXPECT_TRUE(Shown() == before) << Window->StatusDis->text().toStdString() << " / "
                                           << Window->TrianglesDis->text().toStdString();
            EXPECT_EQ(Window->RecentFiles(), recent);
            EXPECT_TRUE(Window->OpenMesh1->isEnabled());
            EXPECT_TRUE(Window->GenMandelBtn->isEnabled());
        }
    Errors.clear();
    Open(good);
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
    EXPECT_EQ(Window->TrianglesDis->text(), QStringLiteral("48"));
    EXPECT_EQ(Window->windowTitle(), TForm1::DocumentTitle(good));
}

// A large file is read on the worker: the window answers, Cancel stops it while the
// file is read and while its triangles are copied (the smoothing is too short to hit
// here; the reader's test stops it too), and the scene stays; Open Mesh is disabled
// while it runs, as Load X-File is.
TEST_F(MeshOpenWindowTest, AnOpenRunsOnTheWorkerAndCanBeCancelled)
{
    const QString big = Dir + "/big.ply";
    Window->MandelGridSpin->SetValue(200);
    Generate(Window->GenMandelBtn);
    ASSERT_TRUE(Window->ExportMeshFile(big));
    const int bigCount = Window->FractalMesh->TriangleCount();
    Window->MandelGridSpin->SetValue(20);
    // The open is held on its worker at its first progress report of at least the
    // stage's percentage until Cancel has been clicked, however fast this machine reads.
    const struct {
        const char *Stage;
        int At;
    } stages[] = {{"reading", 1}, {"late in the reading", 60}, {"copying", 71}};
    for (const auto &stage : stages) {
        SCOPED_TRACE(stage.Stage);
        Generate(Window->GenMandelBtn);
        const TShown before = Shown();
        THeldJob hold(*Window, stage.At);
        ASSERT_TRUE(Window->OpenMeshFile(big));
        ASSERT_TRUE(Window->Building());
        EXPECT_FALSE(Window->OpenMesh1->isEnabled());
        EXPECT_FALSE(Window->LoadXFileMnu->isEnabled());
        EXPECT_EQ(Window->StatusDis->text(), QStringLiteral("Opening Mesh"));
        ASSERT_TRUE(hold.WaitHeld()) << "the open never reported " << stage.At << "%";
        QTest::mouseClick(Window->CancelBtn, Qt::LeftButton);
        hold.Release();
        QElapsedTimer took;
        took.start();
        ASSERT_TRUE(QTest::qWaitFor([this] { return !Window->Building(); }, 5000));
        std::printf("%s: stopped %lld ms after the worker went on\n", stage.Stage, took.elapsed());
        EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
        EXPECT_TRUE(Window->OpenMesh1->isEnabled());
        EXPECT_EQ(Window->StatusDis->text(), QStringLiteral("Cancelled"));
        EXPECT_EQ(Window->ProgressBar1->value(), 0); // not the last build's 100 %
        EXPECT_EQ(Window->FractalMesh->TriangleCount(), before.Count);
        EXPECT_EQ(Window->TrianglesDis->text(), before.Triangles);
        EXPECT_EQ(Window->windowTitle(), before.Caption);
    }
    // And an open left alone is whole.
    ASSERT_TRUE(Window->OpenMeshFile(big));
    ASSERT_TRUE(QTest::qWaitFor([this] { return !Window->Building(); }, 60000));
    EXPECT_EQ(Window->StatusDis->text(), QStringLiteral("Done"));
    EXPECT_EQ(Window->FractalMesh->TriangleCount(), bigCount);
}

using MeshOpenStart = TWindowStartTest;

// kestrune FILE.ply: asked for before the window is shown, opened once the view has
// made its scene.
TEST_F(MeshOpenStart, OpensAMeshGivenOnTheCommandLine)
{
    const QString file = QString::fromStdString(testkit::TempDir()) + "/start.glb";
    WriteBox(file.toStdString(), 4);
    Start(file);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Window->windowTitle() == TForm1::DocumentTitle(file); }, 10000));
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
    EXPECT_EQ(Window->StatusDis->text(), QStringLiteral("Done"));
    EXPECT_EQ(Window->TrianglesDis->text(), QStringLiteral("192"));
}
} // namespace
