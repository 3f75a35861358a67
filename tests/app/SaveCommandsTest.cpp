// The save commands in the real window: every dialog starts from a real name (the
// fractal's, then the last one used), a pattern typed as the name is refused, the mesh
// saves are offered only with a mesh to save, and a range that holds no cube is
// refused naming the axis before anything is built.
#include "GLViewer.h"
#include "KestruneMain.h"
#include "VectorSpin.h"
#include "ViewTestKit.h"
#include "WindowTestKit.h"
#include "intspin.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>

namespace {
class SaveCommandsTest : public TWindowTest {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(FSettings.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, FSettings.path());
        TWindowTest::SetUp();
    }
    // Runs Command, which shows a save dialog; the dialog is pointed at Dir, its name
    // field read into Offered, replaced by Typed unless that is empty, and accepted
    // with Enter as a user would.
    void AnswerSave(const std::function<void()> &Command, QString &Offered, const QString &Typed = {})
    {
        bool answered = false;
        std::function<void()> answer = [&] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!dialog) {
                QTimer::singleShot(20, Window.get(), answer);
                return;
            }
            dialog->setDirectory(Dir.path());
            auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(edit, nullptr);
            Offered = edit->text();
            if (!Typed.isEmpty()) {
                edit->selectAll();
                QTest::keyClicks(edit, Typed);
            }
            QTest::keyClick(edit, Qt::Key_Return);
            answered = true;
        };
        QTimer::singleShot(20, Window.get(), answer);
        Command();
        ASSERT_TRUE(answered);
    }

    QTemporaryDir FSettings, Dir;
};

TEST_F(SaveCommandsTest, EveryDialogStartsFromARealNameAndRefusesPatterns)
{
    Generate(Window->GenBoxBtn);
    ASSERT_TRUE(Dir.isValid());
    const struct {
        const char *Command;
        std::function<void()> Run;
        const char *Offered; // at first: the fractal's name
    } commands[] = {
        {"Export Mesh", [this] { Window->ExportMesh1Click(); }, "mandelbox.ply"},
        {"Save X-File", [this] { Window->SaveXFile1Click(); }, "mandelbox.x"},
        {"Save Screen As Bitmap", [this] { Window->SaveScreenAsBitmap1Click(); }, "mandelbox.bmp"},
        {"Save Parameters", [this] { Window->SaveParams1Click(); }, "mandelbox.kestrune"},
        {"Arm Capture", [this] { Window->ArmCapture1Click(); }, "mandelbox.avi"},
    };
    for (const auto &c : commands) {
        SCOPED_TRACE(c.Command);
        // A pattern typed as the name: refused with a message, nothing written.
        for (const char *pattern : {"*.ply", "shot?.png"}) {
            Errors.clear();
            QString offered;
            AnswerSave(c.Run, offered, QString::fromLatin1(pattern));
            EXPECT_EQ(offered, QString::fromLatin1(c.Offered));
            ASSERT_EQ(Errors.size(), 1) << pattern;
            EXPECT_TRUE(Errors[0].contains(QStringLiteral("pattern"))) << Errors[0].toStdString();
            EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files), QStringList()) << pattern;
            EXPECT_NE(Window->windowTitle(), TForm1::DocumentTitle(QString::fromLatin1(pattern)));
            EXPECT_TRUE(Window->RecentFiles().filter(QStringLiteral("*")).isEmpty());
        }
    }
    // Enter on the name offered writes that file; the next dialog offers its name.
    Errors.clear();
    QString offered;
    AnswerSave([this] { Window->ExportMesh1Click(); }, offered);
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
    EXPECT_TRUE(QFile::exists(Dir.filePath(QStringLiteral("mandelbox.ply"))));
    AnswerSave([this] { Window->SaveParams1Click(); }, offered, QStringLiteral("found"));
    EXPECT_EQ(offered, QStringLiteral("mandelbox.kestrune"));
    EXPECT_EQ(Window->windowTitle(), QStringLiteral("found.kestrune - Kestrune"));
    AnswerSave([this] { Window->SaveXFile1Click(); }, offered);
    EXPECT_EQ(offered, QStringLiteral("found.x"));
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
    EXPECT_TRUE(QFile::exists(Dir.filePath(QStringLiteral("found.x"))));
    // A Mandelbulb is offered under its own name in a new window.
    ShowWindow();
    Generate(Window->GenMandelBtn);
    AnswerSave([this] { Window->ExportMesh1Click(); }, offered);
    EXPECT_EQ(offered, QStringLiteral("mandelbulb.ply"));
}

// With nothing built (at start, after a cancelled build) there is nothing to save: the
// commands are not offered and refuse when reached another way, leaving a file whole.
TEST_F(SaveCommandsTest, MeshSavesAreOfferedOnlyWithAMeshToSave)
{
    const QString old = Dir.filePath(QStringLiteral("good.ply"));
    {
        QFile f(old);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("a good mesh");
    }
    const auto expectNothingToSave = [&](const char *When) {
        SCOPED_TRACE(When);
        EXPECT_EQ(Window->FractalMesh->TriangleCount(), 0);
        EXPECT_FALSE(Window->ExportMesh1->isEnabled());
        EXPECT_FALSE(Window->SaveXFile1->isEnabled());
        const TShown before = Shown();
        for (int round = 0; round < 2; ++round) {
            Errors.clear();
            EXPECT_FALSE(Window->ExportMeshFile(old));
            EXPECT_FALSE(Window->SaveXFile(Dir.filePath(QStringLiteral("empty.x"))));
            ASSERT_EQ(Errors.size(), 2);
            EXPECT_TRUE(Errors[0].contains(QStringLiteral("no mesh to export"))) << Errors[0].toStdString();
            EXPECT_TRUE(Errors[1].contains(QStringLiteral("no mesh to save"))) << Errors[1].toStdString();
            EXPECT_TRUE(Shown() == before);
        }
        QFile f(old);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), QByteArray("a good mesh"));
        EXPECT_FALSE(QFile::exists(Dir.filePath(QStringLiteral("empty.x"))));
    };
    expectNothingToSave("at start");
    Generate(Window->GenMandelBtn);
    EXPECT_TRUE(Window->ExportMesh1->isEnabled());
    EXPECT_TRUE(Window->SaveXFile1->isEnabled());
    // A build cancelled leaves nothing to save.
    Window->MandelGridSpin->SetValue(400);
    QTest::mouseClick(Window->GenMandelBtn, Qt::LeftButton);
    ASSERT_TRUE(Window->Building());
    EXPECT_FALSE(Window->ExportMesh1->isEnabled());
    QTest::mouseClick(Window->CancelBtn, Qt::LeftButton);
    WaitIdle();
    ASSERT_EQ(Window->StatusDis->text(), QStringLiteral("Cancelled"));
    expectNothingToSave("after a cancelled build");
}

// A maximum not above its minimum holds no cube: Generate says which axis, builds
// nothing and leaves the surface shown; the range put right builds again.
TEST_F(SaveCommandsTest, ARangeWithoutCubesIsRefusedNamingTheAxis)
{
    Generate(Window->GenMandelBtn);
    QTest::mouseClick(Window->MaxLockBtn, Qt::LeftButton);
    QTest::mouseClick(Window->BoxMinLockBtn, Qt::LeftButton);
    const TShown before = Shown();
    const struct {
        const char *Name;
        QPushButton *Button;
        std::function<void()> Set;
        const char *Says;
    } cases[] = {{"Mandelbulb, maximum Y below its minimum", Window->GenMandelBtn,
                  [this] {
                      Window->MandelMaxSpin->SetVector({1.2, -1.5, 1.2});
                  },
                  "Range: the maximum Y (-1.5) is not above the minimum Y (-1.2); nothing was built"},
                 {"Mandelbox, minimum Z at its maximum", Window->GenBoxBtn,
                  [this] {
                      Window->BoxMinSpin->SetVector({-3, -3, 3});
                  },
                  "Range: the maximum Z (3) is not above the minimum Z (3); nothing was built"}};
    for (const auto &c : cases)
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(std::string(c.Name) + (round ? ", second time" : ""));
            c.Set();
            Errors.clear();
            QTest::mouseClick(c.Button, Qt::LeftButton);
            EXPECT_FALSE(Window->Building());
            ASSERT_EQ(Errors.size(), 1);
            EXPECT_EQ(Errors[0], QString::fromLatin1(c.Says));
            EXPECT_TRUE(Shown() == before) << Window->StatusDis->text().toStdString();
            EXPECT_TRUE(c.Button->isEnabled());
        }
    Errors.clear();
    Window->MandelMaxSpin->SetVector({1.2, 1.2, 1.2});
    Generate(Window->GenMandelBtn);
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
    EXPECT_EQ(Window->StatusDis->text(), QStringLiteral("Done"));
    EXPECT_EQ(Window->FractalMesh->TriangleCount(), before.Count);
}
} // namespace
