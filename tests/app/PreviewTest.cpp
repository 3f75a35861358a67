// Preview while editing, driven through the real window: keys typed into the fractal
// pages' spins and the Formulas page's, the view's mesh compared with the same fractal
// built directly. The window's settings live in a temporary folder of the test's own.
#include "FormulaPage.h"
#include "FormulaTable.h"
#include "GLMesh.h"
#include "GLViewer.h"
#include "KestruneMain.h"
#include "RequestBuild.h"
#include "TestKit.h"
#include "VectorSpin.h"
#include "ViewTestKit.h"
#include "WindowTestKit.h"
#include "intspin.h"

#include <QAction>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <vector>

namespace {
// Triangles of a fractal built without the window by Build from P.
template <class TParams>
std::size_t Triangles(const TParams &P,
                      void (*Build)(TGLMesh &, const TParams &, bool, const TBuildReport &, TBuildMethod))
{
    TGLMesh mesh;
    Build(mesh, P, false, TBuildReport{}, bmGrid);
    return std::size_t(mesh.TriangleCount());
}

// Triangles of the start Mandelbulb with Degree (the other values at the start values).
std::size_t BulbTriangles(int Degree, int Grid, int Iterations = 2)
{
    TMandelbulbParams p;
    p.Degree = Degree;
    p.Iterations = Iterations;
    p.Grid = Grid;
    return Triangles(p, BuildMandelbulb);
}

// Triangles of the start Mandelbox with Scale.
std::size_t BoxTriangles(double Scale, int Grid, int Iterations = 4)
{
    TMandelboxParams p;
    p.Iterations = Iterations;
    p.Scale = Scale;
    p.Grid = Grid;
    return Triangles(p, BuildMandelbox);
}

// Holds the window's next preview on its worker once its mesh is built, until
// released: the test acts while that preview surely runs, however fast it was built.
class THeldPreview {
  public:
    explicit THeldPreview(TForm1 &Window) : FState(std::make_shared<TState>())
    {
        Window.OnPreviewBuilt = [s = FState](const TBuildReport &Report) {
            std::unique_lock<std::mutex> lock(s->Lock);
            if (s->Used)
                return;
            s->Used = s->Held = true;
            s->Cancelled = Report.Cancelled;
            s->Wake.wait(lock, [&] { return s->Released; });
            s->Held = false;
        };
    }
    bool Held() const
    {
        std::lock_guard<std::mutex> lock(FState->Lock);
        return FState->Held;
    }
    // Whether the held preview has been asked to stop.
    bool Cancelled() const
    {
        std::lock_guard<std::mutex> lock(FState->Lock);
        return FState->Held && FState->Cancelled && FState->Cancelled();
    }
    void Release()
    {
        std::lock_guard<std::mutex> lock(FState->Lock);
        FState->Released = true;
        FState->Wake.notify_all();
    }

  private:
    struct TState {
        std::mutex Lock;
        std::condition_variable Wake;
        bool Used = false, Held = false, Released = false;
        TCancelCheck Cancelled;
    };
    std::shared_ptr<TState> FState;
};

class PreviewTest : public TWindowTest {
  protected:
    void SetUp() override
    {
        CollectErrors();
        ASSERT_TRUE(FSettings.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, FSettings.path());
        ShowWindow({1100, 700}, [this](TForm1 &W) { Watch(W); });
    }
    void TearDown() override
    {
        if (Hold)
            Hold->Release(); // before the window lets go of its worker
        TWindowTest::TearDown();
    }

    // Holds the next preview (see THeldPreview) and waits until it is.
    void HoldNextPreview() { Hold = std::make_unique<THeldPreview>(*Window); }
    bool WaitHeld() const
    {
        return QTest::qWaitFor([&] { return Hold->Held(); }, 60000);
    }

    void Watch(TForm1 &W)
    {
        // The grids do not depend on how fast this machine is (see below for that).
        W.PreviewWorkMs = 0;
        W.OnStatusText = [this](const QString &Text) {
            Statuses << Text;
            if (Text.startsWith(QStringLiteral("Preview (grid")) && Text.endsWith(QStringLiteral("...")))
                ++Started;
        };
        W.OnPreviewShown = [this] { ++Shown; };
    }

    // Clicks the check box on its box (the control is as wide as the page).
    void ClickPreviewChk()
    {
        QTest::mouseClick(Window->PreviewChk, Qt::LeftButton, {},
                          QPoint(6, Window->PreviewChk->height() / 2));
    }

    // Turns the preview on as a user would.
    void PreviewOn()
    {
        if (!Window->PreviewChk->isChecked())
            ClickPreviewChk();
        ASSERT_TRUE(Window->PreviewChk->isChecked());
    }

    // Replaces the text of Edit with Text, typed key by key.
    static void Type(QLineEdit *Edit, const QString &Text)
    {
        Edit->setFocus();
        Edit->selectAll();
        QTest::keyClicks(Edit, Text);
    }

    void ShowPage(int Index)
    {
        QTabBar *tabs = Window->PageControl1->tabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(Index).center());
        ASSERT_EQ(Window->PageControl1->currentIndex(), Index);
    }

    bool WaitShown(int Count, int Ms = 60000)
    {
        return QTest::qWaitFor([&] { return Shown >= Count && !Window->PreviewRunning(); }, Ms);
    }

    std::size_t ViewTriangles() const { return std::size_t(Window->FractalMesh->TriangleCount()); }

    QTemporaryDir FSettings;
    QStringList Statuses;
    int Started = 0, Shown = 0;
    std::unique_ptr<THeldPreview> Hold;
};

// Keys typed into a spin start no build until the typing pauses; then the page's
// fractal is built at its grid (the start grids are below the preview's limit), shown
// with its count, and marked as a preview that the save commands refuse.
TEST_F(PreviewTest, TypingStartsAPreviewOnlyAfterThePause)
{
    PreviewOn();
    const QString before = Window->TrianglesDis->text();
    QElapsedTimer sinceKey;
    Type(Window->DegreeSpin, QStringLiteral("5"));
    sinceKey.start();
    EXPECT_TRUE(Window->PreviewPending());
    EXPECT_FALSE(Window->PreviewRunning());
    ASSERT_TRUE(QTest::qWaitFor([&] { return Started > 0; }, 5000));
    EXPECT_GE(sinceKey.elapsed(), TForm1::PreviewPauseMs - 5);
    EXPECT_EQ(Statuses.back(), QStringLiteral("Preview (grid 26)..."));
    EXPECT_EQ(Window->TrianglesDis->text(), before); // the old mesh shows until the new one is whole
    ASSERT_TRUE(WaitShown(1));

    const std::size_t expected = BulbTriangles(5, 26);
    EXPECT_EQ(ViewTriangles(), expected);
    EXPECT_EQ(Window->TrianglesDis->text(), TForm1::FormatCount(double(expected)));
    EXPECT_EQ(Window->StatusDis->text(),
              QStringLiteral("Preview (grid 26): %1 triangles").arg(TForm1::FormatCount(double(expected))));
    EXPECT_TRUE(Window->PreviewShown());
    EXPECT_FALSE(Window->SaveXFile1->isEnabled());
    EXPECT_FALSE(Window->ExportMesh1->isEnabled());
    EXPECT_EQ(Window->Model.Built, "mandelbulb");

    // The Mandelbox page: a vector spin, then a real spin; a preview for each pause.
    ShowPage(1);
    Type(Window->ScaleSpin, QStringLiteral("2.5"));
    ASSERT_TRUE(WaitShown(2));
    EXPECT_EQ(ViewTriangles(), BoxTriangles(2.5, 50));
    EXPECT_EQ(Window->Model.Built, "mandelbox");
    EXPECT_EQ(Started, 2);
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
}

// A change while a preview is being built cancels it at once, not after the pause:
// that preview is never shown, even when its mesh was whole before it heard of the
// cancel; only the newest values are shown, once.
TEST_F(PreviewTest, AChangeWhileOneRunsCancelsItAndTheLastValuesWin)
{
    PreviewOn();
    HoldNextPreview();
    Type(Window->DegreeSpin, QStringLiteral("6"));
    ASSERT_TRUE(WaitHeld()); // the Mandelbulb of power 6 is built, not yet shown
    EXPECT_TRUE(Window->PreviewRunning());
    EXPECT_FALSE(Hold->Cancelled());
    Type(Window->DegreeSpin, QStringLiteral("3"));
    EXPECT_TRUE(Hold->Cancelled());
    Hold->Release();
    ASSERT_TRUE(WaitShown(1));
    QTest::qWait(3 * TForm1::PreviewPauseMs); // nothing else is on its way
    EXPECT_EQ(Shown, 1);
    EXPECT_EQ(Started, 2);
    EXPECT_FALSE(Window->PreviewRunning());
    const std::size_t expected = BulbTriangles(3, 26);
    EXPECT_EQ(ViewTriangles(), expected);
    EXPECT_EQ(Window->StatusDis->text(),
              QStringLiteral("Preview (grid 26): %1 triangles").arg(TForm1::FormatCount(double(expected))));
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
}

// Esc stops a preview, waiting or being built, and the surface shown stays.
TEST_F(PreviewTest, EscStopsAPreviewAndKeepsTheSurface)
{
    Window->MandelGridSpin->SetValue(12);
    Generate(Window->GenMandelBtn);
    const std::size_t shown = ViewTriangles();
    ASSERT_GT(shown, 0u);
    PreviewOn();
    for (const bool running : {false, true}) {
        if (running)
            HoldNextPreview();
        Type(Window->DegreeSpin, running ? QStringLiteral("6") : QStringLiteral("5"));
        if (running) {
            ASSERT_TRUE(WaitHeld());
        }
        QTest::keyClick(Window->DegreeSpin, Qt::Key_Escape);
        EXPECT_FALSE(Window->PreviewPending());
        if (running) {
            EXPECT_TRUE(Hold->Cancelled());
            Hold->Release();
        }
        QTest::qWait(3 * TForm1::PreviewPauseMs);
        EXPECT_FALSE(Window->PreviewRunning());
        EXPECT_EQ(Started, running ? 1 : 0);
        EXPECT_EQ(Shown, 0);
        EXPECT_EQ(ViewTriangles(), shown);
    }
    EXPECT_EQ(Window->StatusDis->text(), QStringLiteral("Preview cancelled"));
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
}

// With the box off (as at first start) typing builds nothing.
TEST_F(PreviewTest, OffTypingBuildsNothing)
{
    ASSERT_FALSE(Window->PreviewChk->isChecked());
    const QString triangles = Window->TrianglesDis->text(), status = Window->StatusDis->text();
    Type(Window->DegreeSpin, QStringLiteral("4"));
    EXPECT_FALSE(Window->PreviewPending());
    QTest::qWait(3 * TForm1::PreviewPauseMs);
    EXPECT_FALSE(Window->PreviewRunning());
    EXPECT_EQ(Started + Shown, 0);
    EXPECT_EQ(Window->TrianglesDis->text(), triangles);
    EXPECT_EQ(Window->StatusDis->text(), status);

    // Turned off again after a preview: the next keys build nothing either.
    PreviewOn();
    Type(Window->DegreeSpin, QStringLiteral("5"));
    ASSERT_TRUE(WaitShown(1));
    ClickPreviewChk();
    Type(Window->DegreeSpin, QStringLiteral("7"));
    QTest::qWait(3 * TForm1::PreviewPauseMs);
    EXPECT_EQ(Started, 1);
    EXPECT_EQ(ViewTriangles(), BulbTriangles(5, 26));
}

// Generate builds the page's full grid: after a preview, and while one runs (which it
// cancels, so that nothing replaces the full mesh). The save commands come back.
TEST_F(PreviewTest, GenerateBuildsTheFullGridAndNoPreviewReplacesIt)
{
    ShowPage(1);
    Window->BoxGridSpin->SetValue(80);
    PreviewOn();
    Type(Window->ScaleSpin, QStringLiteral("2.2"));
    ASSERT_TRUE(WaitShown(1));
    EXPECT_EQ(ViewTriangles(), BoxTriangles(2.2, TForm1::MaxPreviewGrid));
    EXPECT_EQ(Window->StatusDis->text().left(19), QStringLiteral("Preview (grid 64): "));

    Generate(Window->GenBoxBtn);
    const std::size_t full = BoxTriangles(2.2, 80);
    EXPECT_EQ(ViewTriangles(), full);
    EXPECT_FALSE(Window->PreviewShown());
    EXPECT_TRUE(Window->SaveXFile1->isEnabled());
    EXPECT_TRUE(Window->ExportMesh1->isEnabled());

    // Typing, then Generate at once: the pause never ends in a preview.
    Type(Window->ScaleSpin, QStringLiteral("2.3"));
    Generate(Window->GenBoxBtn);
    QTest::qWait(3 * TForm1::PreviewPauseMs);
    // Typing, then Generate while the preview is running (held whole on its worker).
    Window->BoxIterSpin->SetValue(40);
    HoldNextPreview();
    Type(Window->ScaleSpin, QStringLiteral("2.4"));
    ASSERT_TRUE(WaitHeld());
    Generate(Window->GenBoxBtn);
    Hold->Release();
    QTest::qWait(3 * TForm1::PreviewPauseMs);
    EXPECT_EQ(Shown, 1);
    EXPECT_EQ(ViewTriangles(), BoxTriangles(2.4, 80, 40));
    EXPECT_FALSE(Window->PreviewShown());

    // A scene file loaded while a preview is running stays in the view.
    HoldNextPreview();
    Type(Window->ScaleSpin, QStringLiteral("2.6"));
    ASSERT_TRUE(WaitHeld());
    ASSERT_TRUE(Window->LoadXFile(QString::fromStdString(testkit::DataPath("xfiles/cube.x"))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Window->Building(); }, 60000));
    const std::size_t cube = ViewTriangles();
    Hold->Release();
    QTest::qWait(3 * TForm1::PreviewPauseMs);
    EXPECT_EQ(Shown, 1);
    EXPECT_EQ(ViewTriangles(), cube);
    EXPECT_LT(cube, 100u);

    // And the preview works again afterwards.
    Type(Window->ScaleSpin, QStringLiteral("2.5"));
    ASSERT_TRUE(WaitShown(2));
    EXPECT_EQ(ViewTriangles(), BoxTriangles(2.5, TForm1::MaxPreviewGrid, 40));
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
}

// A fractal whose previews take too long is previewed at a coarser grid, never below
// the least preview grid; once quick again, at the largest grid again.
TEST_F(PreviewTest, ASlowFractalIsPreviewedCoarser)
{
    Window->MandelGridSpin->SetValue(40);
    Window->PreviewWorkMs = 1; // every preview too slow
    PreviewOn();
    const auto previewGrid = [&] {
        return Window->StatusDis->text().section(')', 0, 0).section(' ', -1).toInt();
    };
    std::vector<int> grids;
    for (const QString degree : {"5", "6", "7", "8"}) {
        Type(Window->DegreeSpin, degree);
        ASSERT_TRUE(WaitShown(int(grids.size()) + 1));
        grids.push_back(previewGrid());
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return Window->PreviewGrid("mandelbulb") < grids.back() ||
                       grids.back() == TForm1::MinPreviewGrid;
            },
            5000));
    }
    EXPECT_EQ(grids.front(), 40);
    EXPECT_EQ(grids.back(), TForm1::MinPreviewGrid);
    EXPECT_TRUE(std::is_sorted(grids.rbegin(), grids.rend()));
    EXPECT_EQ(ViewTriangles(), BulbTriangles(8, TForm1::MinPreviewGrid));
    // The other fractal keeps its own grid (the Mandelbox, untimed yet, starts at 40).
    EXPECT_EQ(Window->PreviewGrid("mandelbox"), 40);

    Window->PreviewWorkMs = 1000000; // every preview quick
    Type(Window->DegreeSpin, QStringLiteral("5"));
    ASSERT_TRUE(WaitShown(int(grids.size()) + 1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Window->PreviewGrid("mandelbulb") == 40; }, 5000));
    Window->MandelGridSpin->SetValue(100);
    EXPECT_EQ(Window->PreviewGrid("mandelbulb"), TForm1::MaxPreviewGrid);
}

// The window while the user types, for a person to look at (and for the help).
TEST_F(PreviewTest, PictureWhileTyping)
{
    if (!std::getenv("KESTRUNE_SHOTS"))
        GTEST_SKIP() << "KESTRUNE_SHOTS names no folder";
    Window->resize(1000, 640);
    Generate(Window->GenMandelBtn);
    PreviewOn();
    Type(Window->DegreeSpin, QStringLiteral("5"));
    ASSERT_TRUE(WaitShown(1));
    Type(Window->MandelIterSpin, QStringLiteral("3"));
    ASSERT_TRUE(WaitShown(2));
    QTest::qWait(300);
    viewkit::KeepShot(Window->grab().toImage(), "preview-typing");
}

// The Formulas page previews the formula it shows, from the model's request at the
// preview's grid, as the two fractal pages do: a change while one runs cancels it and
// the newest values are shown once; another formula chosen is previewed too.
TEST_F(PreviewTest, TheFormulasPagePreviewsTheFormulaItShows)
{
    TFormulaPage &page = *Window->FormulaPage1;
    ShowPage(Window->PageControl1->indexOf(&page));
    const auto row = [](const char *Name) {
        const auto &table = FormulaTable();
        return int(std::find(table.begin(), table.end(), FindFormula(Name)) - table.begin());
    };
    page.List->setCurrentRow(row("juliabulb"));
    PreviewOn();
    const int c = ParamOffset(JuliabulbFormula(), "julia-c");
    ASSERT_GE(c, 0);
    QLineEdit *y = page.ValueSpins[std::size_t(c) + 1];
    HoldNextPreview();
    Type(y, QStringLiteral("0.3"));
    ASSERT_TRUE(WaitHeld());
    Type(y, QStringLiteral("0.25"));
    EXPECT_TRUE(Hold->Cancelled());
    Hold->Release();
    ASSERT_TRUE(WaitShown(1));
    QTest::qWait(3 * TForm1::PreviewPauseMs); // nothing else is on its way
    EXPECT_EQ(Shown, 1);
    const auto expect = [&](const char *Name) {
        const TBuildRequest r = Window->Model.Request(Name, TForm1::MaxPreviewGrid);
        TGLMesh built;
        BuildRequested(r, built);
        EXPECT_GT(built.TriangleCount(), 0);
        EXPECT_EQ(ViewTriangles(), std::size_t(built.TriangleCount()));
        EXPECT_EQ(Window->StatusDis->text(), QStringLiteral("Preview (grid %1): %2 triangles")
                                                 .arg(TForm1::MaxPreviewGrid)
                                                 .arg(TForm1::FormatCount(double(built.TriangleCount()))));
        EXPECT_EQ(Window->Model.Built, Name);
        EXPECT_TRUE(Window->PreviewShown());
    };
    expect("juliabulb");
    page.List->setCurrentRow(row("menger"));
    ASSERT_TRUE(WaitShown(2));
    expect("menger");
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
}

// The box is off at first start and keeps its state between runs, in the user's
// settings only: a parameter file does not carry it.
TEST_F(PreviewTest, TheCheckBoxIsRemembered)
{
    EXPECT_FALSE(Window->PreviewChk->isChecked());
    PreviewOn();
    const QString params = QString::fromStdString(testkit::TempDir()) + "/preview.kestrune";
    ASSERT_TRUE(Window->SaveParamsFile(params));
    QFile file(params);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains("review"));

    for (const bool on : {true, false}) {
        Window.reset();
        ShowWindow({1100, 700}, [this](TForm1 &W) { Watch(W); });
        EXPECT_EQ(Window->PreviewChk->isChecked(), on);
        ClickPreviewChk();
    }
}
} // namespace
