// What the window remembers between runs: its size, the folders last used and the
// recent files, read back by a new window object; with no settings it starts as it
// always has. The settings live in a temporary folder of the test's own.
#include "AllowedCpus.h"
#include "GLViewer.h"
#include "KestruneMain.h"
#include "TestKit.h"
#include "ViewTestKit.h"
#include "WindowTestKit.h"
#include "WorkerThreads.h"
#include "intspin.h"

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <cfenv>
#include <gtest/gtest.h>

namespace {
class WindowMemoryTest : public TWindowTest {
  protected:
    void SetUp() override
    {
        CollectErrors();
        ASSERT_TRUE(FSettings.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, FSettings.path());
    }

    static std::unique_ptr<TForm1> Shown()
    {
        auto w = std::make_unique<TForm1>();
        w->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        EXPECT_TRUE(QTest::qWaitFor([&w] { return w->FractalMesh != nullptr; }, 5000));
        return w;
    }
    static QStringList MenuTexts(TForm1 &W)
    {
        QStringList texts;
        for (QAction *a : W.RecentMenu->actions())
            texts << a->text();
        return texts;
    }

    // The entry of Options > Threads checked, and the entry for Threads.
    static QAction *CheckedThreads(TForm1 &W)
    {
        for (QAction *a : W.ThreadsMenu->actions())
            if (a->isChecked())
                return a;
        return nullptr;
    }
    static QAction *ThreadsEntry(TForm1 &W, int Threads)
    {
        for (QAction *a : W.ThreadsMenu->actions())
            if (!a->isSeparator() && a->data().toInt() == Threads)
                return a;
        return nullptr;
    }

    QTemporaryDir FSettings;
};

TEST_F(WindowMemoryTest, WithoutSettingsTheWindowStartsAsItAlwaysHas)
{
    auto w = Shown();
    EXPECT_EQ(w->size(), QSize(1180, 760));
    EXPECT_TRUE(w->RecentFiles().isEmpty());
    EXPECT_TRUE(MenuTexts(*w).isEmpty());
    EXPECT_FALSE(w->RecentMenu->isEnabled());
    EXPECT_EQ(w->LastFolder(QStringLiteral("scenes")), QDir::currentPath());
}

// Files saved and opened in one window object are listed, newest first, in the next;
// its size and the folders come back too; a recent parameter file opens from the menu.
TEST_F(WindowMemoryTest, RecentFilesFoldersAndSizeSurviveARestart)
{
    const QString dir = QString::fromStdString(testkit::TempDir());
    const QString params = dir + "/a.kestrune", scene = dir + "/b.x", mesh = dir + "/c.ply";
    QSize size;
    {
        auto w = Shown();
        w->resize(1000, 700);
        ASSERT_TRUE(QTest::qWaitFor([&w] { return w->size() == QSize(1000, 700); }, 2000));
        size = w->size();
        w->MandelGridSpin->SetValue(12);
        QTest::mouseClick(w->GenMandelBtn, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&w] { return !w->Building(); }, 60000));
        ASSERT_TRUE(w->SaveParamsFile(params));
        ASSERT_TRUE(w->SaveXFile(scene));
        ASSERT_TRUE(w->ExportMeshFile(mesh));
        ASSERT_TRUE(w->SaveParamsFile(params)); // again: moves to the front, listed once
        EXPECT_EQ(MenuTexts(*w), QStringList({"&1 a.kestrune", "&2 c.ply", "&3 b.x"}));
        w->close();
    }
    ASSERT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();

    auto w = Shown();
    EXPECT_EQ(w->size(), size);
    EXPECT_EQ(w->RecentFiles(), QStringList({params, mesh, scene}));
    EXPECT_EQ(MenuTexts(*w), QStringList({"&1 a.kestrune", "&2 c.ply", "&3 b.x"}));
    EXPECT_TRUE(w->RecentMenu->isEnabled());
    w->RecentMenu->popup(w->mapToGlobal(QPoint(20, 40)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w->RecentMenu));
    viewkit::KeepShot(w->RecentMenu->grab().toImage(), "recent-files");
    w->RecentMenu->hide();
    for (const char *kind : {"parameters", "scenes", "meshes"})
        EXPECT_EQ(w->LastFolder(QString::fromLatin1(kind)), dir) << kind;
    EXPECT_EQ(w->LastFolder(QStringLiteral("pictures")), QDir::currentPath());

    // The recent parameter file opens from the menu and builds its fractal.
    w->MandelGridSpin->SetValue(30);
    w->RecentMenu->actions().at(0)->trigger();
    EXPECT_EQ(w->MandelGridSpin->Value(), 12);
    ASSERT_TRUE(QTest::qWaitFor([&w] { return !w->Building(); }, 60000));
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
    EXPECT_GT(w->FractalMesh->TriangleCount(), 0);
}

TEST_F(WindowMemoryTest, AtMostEightRecentFilesNewestFirst)
{
    auto w = Shown();
    for (int i = 0; i < 11; ++i)
        w->RememberFile(QStringLiteral("/tmp/f%1.x").arg(i), QStringLiteral("scenes"));
    w->RememberFile(QStringLiteral("/tmp/f5.x"), QStringLiteral("scenes"));
    const QStringList files = w->RecentFiles();
    ASSERT_EQ(files.size(), TForm1::MaxRecentFiles);
    EXPECT_EQ(files.front(), QStringLiteral("/tmp/f5.x"));
    EXPECT_EQ(files.count(QStringLiteral("/tmp/f5.x")), 1);
    EXPECT_EQ(files.at(1), QStringLiteral("/tmp/f10.x"));
    EXPECT_FALSE(files.contains(QStringLiteral("/tmp/f2.x")));
    EXPECT_EQ(w->RecentMenu->actions().size(), TForm1::MaxRecentFiles);
}
} // namespace

namespace {
// Options > Threads: Automatic at first; a number chosen is what the next build's pools
// run and comes back in the next window; Automatic goes back to the CPUs allowed. A
// number remembered that no entry offers gets one; a stored value that is no such
// number is Automatic.
TEST_F(WindowMemoryTest, TheThreadsChosenSurviveARestart)
{
    {
        auto w = Shown();
        QAction *automatic = CheckedThreads(*w);
        ASSERT_NE(automatic, nullptr);
        EXPECT_EQ(automatic->text(), QStringLiteral("&Automatic (%1)").arg(AllowedCpuCount()));
        EXPECT_EQ(WorkerThreads(), AllowedCpuCount());
        ASSERT_NE(ThreadsEntry(*w, 1), nullptr);
        ThreadsEntry(*w, 1)->trigger();
        EXPECT_EQ(CheckedThreads(*w), ThreadsEntry(*w, 1));
        EXPECT_EQ(WorkerThreads(), 1);
        w->MandelGridSpin->SetValue(30);
        QTest::mouseClick(w->GenMandelBtn, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&w] { return !w->Building(); }, 60000));
        EXPECT_GT(w->FractalMesh->TriangleCount(), 0);
    }
    SetWorkerThreads(0); // as the program starts
    {
        auto w = Shown();
        EXPECT_EQ(WorkerThreads(), 1);
        EXPECT_EQ(CheckedThreads(*w), ThreadsEntry(*w, 1));
        ThreadsEntry(*w, 0)->trigger();
        EXPECT_EQ(WorkerThreads(), AllowedCpuCount());
        EXPECT_EQ(TForm1::Settings()->value("performance/threads").toInt(), 0);
    }
    const struct {
        QVariant Stored;
        int Threads;
    } stored[] = {{37, 37}, {QStringLiteral("lots"), 0}, {-4, 0}, {MaxWorkerThreads + 1, 0}};
    for (const auto &c : stored) {
        SCOPED_TRACE(c.Stored.toString().toStdString());
        TForm1::Settings()->setValue("performance/threads", c.Stored);
        auto w = Shown();
        ASSERT_NE(ThreadsEntry(*w, c.Threads), nullptr);
        EXPECT_EQ(CheckedThreads(*w), ThreadsEntry(*w, c.Threads));
        EXPECT_EQ(ChosenWorkerThreads(), c.Threads);
    }
    SetWorkerThreads(0);
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
}
} // namespace
