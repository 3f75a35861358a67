// The real main window on the test display, driven as a user would: buttons clicked
// with Qt Test, pictures of the view read back, files written and read on disk.
#include "Autobttn.h"
#include "CheckedGroup.h"
#include "Colorbar.h"
#include "Fxcombo.h"
#include "GLLightingDlg.h"
#include "GLMaterialsDlg.h"
#include "GLTexture.h"
#include "KestruneAbout.h"
#include "KestruneMain.h"
#include "StreamIO.h"
#include "TestKit.h"
#include "VectorSpin.h"
#include "ViewTestKit.h"
#include "WindowTestKit.h"
#include "intspin.h"
#include "subtimer.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <gtest/gtest.h>
#include <set>

namespace {
using viewkit::Blue;
using viewkit::Green;
using viewkit::Red;

// Shows a real window for each test and records what it reports: errors through the base class,
// status texts in Statuses. Its SetUp does not call the base one, because the status hook has to
// be in place before the window is shown. Generate and Load start a job as a user would and return
// when the window is idle again, so a test that wants to look at a running job has to start it
// itself.
class MainWindowTest : public TWindowTest {
  protected:
    void SetUp() override
    {
        CollectErrors();
        ShowWindow({1100, 700}, [this](TForm1 &W) {
            W.OnStatusText = [this](const QString &Text) {
                // Runs of the same text are kept once: "A", "A", "B" is stored as "A", "B".
                // OneThreadedStatuses drops repeats in the same way, which is what makes the two
                // lists comparable.
                if (Statuses.isEmpty() || Statuses.back() != Text)
                    Statuses << Text;
            };
        });
    }

    // Clicks a generate button and waits for the build to end.
    void Generate(QPushButton *Button)
    {
        // Cleared before the click, so that Statuses.front() is the first text of this build. Load
        // does not do this; a test that reads Statuses after a load clears it first.
        Statuses.clear();
        QTest::mouseClick(Button, Qt::LeftButton);
        // A failed ASSERT in a helper leaves only the helper, so the test body goes on after it.
        ASSERT_TRUE(Window->Building());
        WaitIdle(120000);
    }
    // Loads a scene file as "Load X-File" does (on the worker) and waits for the end.
    void Load(const QString &File)
    {
        // True means only that the load was started. A missing or damaged file gets this far too,
        // and its failure arrives later in Errors.
        ASSERT_TRUE(Window->LoadXFile(File));
        WaitIdle();
    }
    QImage Grab() { return Window->GLViewer1->GrabBitmap(); }
    // The button's own click: its page need not be the one shown.
    void ClickRadio(QButtonGroup *Group, int Id) { Group->button(Id)->click(); }

    QStringList Statuses;
};

// Builds the mesh directly on the calling thread and returns the texts it reported, to compare
// with what the window showed. Captions and status messages go into one list in the order they
// arrive.
QStringList OneThreadedStatuses(const TMandelbulbParams &P, TGLMesh &Mesh)
{
    QStringList log;
    const auto add = [&](const std::string &S) {
        const QString q = QString::fromStdString(S);
        if (log.isEmpty() || log.back() != q)
            log << q;
    };
    TBuildReport r;
    r.Caption = add;
    // The number that comes with each message is dropped, so reports that differ only in it become
    // one entry.
    r.Status = [&](TGLMesh *, const std::string &Msg, int) { add(Msg); };
    BuildMandelbulb(Mesh, P, false, r);
    return log;
}

// Clearly green or clearly blue: never a shade of the red the builder gives.
bool IsGreenOrBlue(unsigned C)
{
    // The margin of 40 over red keeps out greys and whites: green 120 with red 70 counts, green
    // 120 with red 90 does not, and neither does pure white.
    return (Green(C) > 80 && Green(C) > Red(C) + 40) || (Blue(C) > 80 && Blue(C) > Red(C) + 40);
}
bool IsLit(unsigned C)
{
    // The top byte is masked off because it holds the alpha in a QImage pixel; an opaque black
    // background would otherwise count as lit.
    return (C & 0xFFFFFF) != 0;
}

TEST_F(MainWindowTest, StartsWithTheStartValues)
{
    EXPECT_EQ(Window->windowTitle(), QStringLiteral("3D Mandelbrot"));
    EXPECT_EQ(Window->FractalMesh->Name(), "Mandelbrot");
    EXPECT_EQ(Window->GridMesh->Name(), "GridMesh");
    ASSERT_NE(Window->GridLines, nullptr);
    EXPECT_EQ(Window->GridLines->Name(), "GridLines");
    EXPECT_TRUE(Window->FractalMesh->FTwoSided);
    EXPECT_EQ(Window->MandelGridSpin->Value(), 26);
    EXPECT_EQ(Window->BoxGridSpin->Value(), 50);
    EXPECT_EQ(Window->ColorBar->ColorCount(), dc32);
    EXPECT_EQ(Window->IncCombo->currentText(), QStringLiteral("1"));
    EXPECT_EQ(Window->ShadingButtons->checkedId(), 2);
    EXPECT_FALSE(Window->CaptureBtn->isEnabled());
    EXPECT_FALSE(Window->CancelBtn->isEnabled());
    // One more than the 32 colours: the bands are numbered from 1, so entry 32 has to exist and
    // entry 0 is not one of them.
    EXPECT_EQ(Window->BaseColors.size(), 33u);
    for (int page = 0; page < Window->PageControl1->count(); ++page) {
        Window->PageControl1->setCurrentIndex(page);
        viewkit::KeepShot(Window->grab().toImage(), "window-page" + std::to_string(page));
    }
}

TEST_F(MainWindowTest, GenerateMandelbulbGivesTheOneThreadedResult)
{
    Generate(Window->GenMandelBtn);
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
    EXPECT_EQ(Window->TrianglesDis->text(), QStringLiteral("5,824"));
    EXPECT_EQ(Window->StatusDis->text(), QStringLiteral("Done"));
    EXPECT_FALSE(Window->SubTimer1->text().isEmpty());
    EXPECT_FALSE(Window->SubTimer1->Running());

    // The same triangles in the same order, and the same status texts, as a build on
    // this thread.
    TGLMesh alone;
    // The default parameters have to match the window's start values, grid included. If one is
    // changed without the other, this comparison fails although both builds work.
    const QStringList expected = OneThreadedStatuses(TMandelbulbParams{}, alone);
    EXPECT_EQ(Statuses, expected);
    EXPECT_EQ(expected.front(), QStringLiteral("Building Mandelbulb"));
    EXPECT_TRUE(expected.contains(QStringLiteral("Sorting Vertices")));
    const TGLMesh &shown = *Window->FractalMesh;
    ASSERT_EQ(shown.TriangleCount(), alone.TriangleCount());
    // The coordinates are compared exactly, with no tolerance, so both the order of the triangles
    // and the arithmetic behind each corner have to be the same however the work is split.
    EXPECT_TRUE(std::equal(
        shown.FVertices->begin(), shown.FVertices->end(), alone.FVertices->begin(),
        [](const T3DVector &A, const T3DVector &B) { return A.X == B.X && A.Y == B.Y && A.Z == B.Z; }));

    // Auto-Color: every corner carries a colour of the bar.
    std::set<TColor> bar;
    // Starts at 1, the first band; a surface colour equal to entry 0 alone would be reported as
    // foreign to the bar.
    for (int i = 1; i < Window->ColorBar->Count(); ++i)
        bar.insert(Window->ColorBar->BandColor(i));
    for (const TColorTriple &c : *shown.FColors)
        for (TColor k : c.C)
            ASSERT_TRUE(bar.count(k)) << std::hex << k;
    // 255 is pure red in a TColor, the colour the builder gives, so this shows that the first
    // corner was repainted.
    EXPECT_NE(shown.FColors->At(0)->C[0], TColor(255));
}

TEST_F(MainWindowTest, AutoColorPaintsTheSurfaceInBands)
{
    ClickRadio(Window->ColorCountButtons, 0); // 12 colours: greens and blues among them
    EXPECT_EQ(Window->ColorBar->ColorCount(), dc12);
    Window->AutoColorChk->setChecked(false);
    Generate(Window->GenMandelBtn);
    const QImage plain = Grab();
    viewkit::KeepShot(plain, "window-bulb-plain");
    // Makes sure that there is a surface in the picture. An empty view would also have no green or
    // blue pixels and would pass the next check.
    EXPECT_GT(viewkit::CountPixels(plain, IsLit), 1000);
    EXPECT_EQ(viewkit::CountPixels(plain, IsGreenOrBlue), 0); // the builder's red

    Window->AutoColorChk->setChecked(true);
    Generate(Window->GenMandelBtn);
    const QImage banded = Grab();
    viewkit::KeepShot(banded, "window-bulb-autocolor");
    EXPECT_GT(viewkit::CountPixels(banded, IsGreenOrBlue), 500);
}

TEST_F(MainWindowTest, GenerateMandelboxAtTheStartValues)
{
    Generate(Window->GenBoxBtn);
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
    // Later tests in this file rely on this count, and on 5,824 for the Mandelbulb, to tell which
    // scene is shown. A change to the start values has to be carried through to them.
    EXPECT_EQ(Window->TrianglesDis->text(), QStringLiteral("80,152"));
    EXPECT_EQ(Statuses.front(), QStringLiteral("Building Mandelbox"));
    EXPECT_EQ(Window->StatusDis->text(), QStringLiteral("Done"));
    viewkit::KeepShot(Grab(), "window-box-autocolor");
}

TEST_F(MainWindowTest, ShadingSwitchRedrawsAndLightsWireFrames)
{
    Generate(Window->GenMandelBtn);
    const QImage smooth = Grab();
    // The button ids run 0 wire frame, 1 flat, and 2 for the mode set at start. Lighting of wire
    // frames has to go on with mode 0 and off again with mode 1.
    ClickRadio(Window->ShadingButtons, 0);
    EXPECT_EQ(Window->FractalMesh->ShadeMode(), smWire);
    EXPECT_TRUE(Window->GLViewer1->WireFrameLight());
    const QImage wire = Grab();
    EXPECT_NE(wire, smooth);
    ClickRadio(Window->ShadingButtons, 1);
    EXPECT_EQ(Window->FractalMesh->ShadeMode(), smFlat);
    EXPECT_FALSE(Window->GLViewer1->WireFrameLight());
    EXPECT_NE(Grab(), wire);
}

TEST_F(MainWindowTest, MirrorSurfaceOnAndOff)
{
    Generate(Window->GenMandelBtn);
    const QImage before = Grab();
    EXPECT_FALSE(Window->MirrorRadio->isEnabled()); // children only while checked
    QTest::mouseClick(Window->ReflectiveChk->CheckBox(), Qt::LeftButton);
    ASSERT_TRUE(Window->ReflectiveChk->Checked());
    EXPECT_TRUE(Window->MirrorRadio->isEnabled());
    // A reference, so the later checks read the present state of the same texture object after
    // each click.
    const TGLObjectTexture &tex = *Window->FractalMesh->FTexture;
    EXPECT_TRUE(tex.FEnabled);
    const QImage mirrored = Grab();
    viewkit::KeepShot(mirrored, "window-bulb-mirror");
    EXPECT_NE(mirrored, before);
    QTest::mouseClick(Window->ReflectiveChk->CheckBox(), Qt::LeftButton);
    EXPECT_FALSE(tex.FEnabled);
    // Pixel for pixel the first picture: switching the mirror off must leave no texture state
    // behind that changes how the surface is drawn.
    EXPECT_EQ(Grab(), before);
}

TEST_F(MainWindowTest, NavigationButtonsMoveTheFrame)
{
    Generate(Window->GenMandelBtn);
    const QImage before = Grab();
    Window->IncCombo->setCurrentText(QStringLiteral("45"));
    QTest::mouseClick(Window->YawLeftBtn, Qt::LeftButton);
    QTest::qWait(50);
    EXPECT_NE(Grab(), before);
    // Renders at once so that the angle and speed displays are up to date before they are read.
    Window->GLViewer1->Render(true);
    EXPECT_EQ(Window->YawDis->text(), QStringLiteral("45.0"));
    EXPECT_EQ(Window->PitchDis->text(), QStringLiteral("0.0"));
    EXPECT_FALSE(Window->FPSDis->text().isEmpty());

    Window->IncCombo->setCurrentText(QStringLiteral(".1"));
    TGLObject &frame = *Window->GLViewer1->FFrame;
    const double x = frame.FPosition.X, scale = frame.ScaleFactor();
    QTest::mouseClick(Window->PanLeftBtn, Qt::LeftButton);
    // The pan step is divided by the frame's scale: an increment of 0.1 at a scale of 0.5 moves
    // the frame by 0.2. The scale was read before the click, together with the old position.
    EXPECT_NEAR(frame.FPosition.X - x, 0.1 / scale, 1e-12);

    QTest::mouseClick(Window->ResetBtn, Qt::LeftButton);
    Window->GLViewer1->Render(true);
    EXPECT_EQ(Window->YawDis->text(), QStringLiteral("0.0"));
    EXPECT_EQ(Grab(), before);
}

TEST_F(MainWindowTest, XFileRoundTripThroughTheCommands)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("bulb.x");
    Generate(Window->GenMandelBtn);
    Window->SaveXFile(file);
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
    EXPECT_EQ(Window->StatusDis->text(), QStringLiteral("Saved 5,824 triangles to bulb.x (X)"));
    // The status line shows only the file's name, so the tool tip is where the full path can be
    // found.
    EXPECT_EQ(Window->StatusDis->toolTip(), QFileInfo(file).absoluteFilePath());
    ASSERT_TRUE(QFile::exists(file));

    // A different scene is built in between, so that the 5,824 triangles found after the load can
    // only have come from the file.
    Generate(Window->GenBoxBtn);
    ASSERT_EQ(Window->FractalMesh->TriangleCount(), 80152);
    Statuses.clear();
    Load(file);
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
    EXPECT_EQ(Window->windowTitle(), QFileInfo(file).fileName() + QStringLiteral(" - Kestrune"));
    EXPECT_EQ(Window->FractalMesh->TriangleCount(), 5824);
    EXPECT_EQ(Window->TrianglesDis->text(), QStringLiteral("5,824"));
    EXPECT_EQ(Statuses.front(), QStringLiteral("Loading X-File"));
    EXPECT_EQ(Statuses.back(), QStringLiteral("Done"));
    EXPECT_TRUE(Window->GLViewer1->DrawingEnabled());
    EXPECT_GT(viewkit::CountPixels(Grab(), IsLit), 1000);
}

TEST_F(MainWindowTest, FailedFileCommandsLeaveTheSceneAndTheStatusLineAsTheyWere)
{
    QTemporaryDir dir;
    Generate(Window->GenMandelBtn);
    const QString good = dir.filePath("bulb.x");
    Window->SaveXFile(good);
    ASSERT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
    // A whole file cut short, a file that is not there, a save into no folder; each
    // twice, and a load after the failed ones.
    QFile whole(good);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray text = whole.readAll();
    const QString cut = dir.filePath("cut.x");
    QFile f(cut);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Two thirds of a valid file: it starts well and ends in the middle of the data, so the reader
    // fails only after it has taken in part of a scene.
    f.write(text.left(text.size() * 2 / 3));
    f.close();
    // The scene shown now has 80,152 triangles and the file 5,824, so any part of a failed load
    // that reached the window would be noticed.
    Generate(Window->GenBoxBtn);
    // Both snapshots follow a forced render, so that a readout still waiting for a paint does not
    // look like a change.
    Window->GLViewer1->Render(true);
    const TShown before = Shown();
    ASSERT_EQ(before.Count, 80152);
    struct Case {
        const char *Name;
        QString File;
        bool Save;
    } cases[] = {{"cut short", cut, false},
                 {"missing", dir.filePath("missing.x"), false},
                 {"no folder", dir.filePath("no/such/folder/out.x"), true},
                 {"control bytes in the name", dir.filePath("esc\x1b[31mred\rline\n.x"), false}};
    // The second round starts from the state that the first round's failures left, and must behave
    // the same.
    for (int round = 0; round < 2; ++round)
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.Name) + (round ? ", second time" : ""));
            Errors.clear();
            if (c.Save)
                EXPECT_FALSE(Window->SaveXFile(c.File));
            else
                Load(c.File);
            // Exactly one message for each failure, so nothing is reported twice on its way from
            // the worker to the window.
            ASSERT_EQ(Errors.size(), 1);
            // The message names the file, printably.
            const QString named =
                QString::fromStdString(PrintableExcerpt(c.File.toStdString(), std::string::npos));
            // The expected name goes through PrintableExcerpt as well, because the raw name with
            // its escape, return and newline bytes must not appear in the message.
            EXPECT_TRUE(Errors[0].contains(named)) << Errors[0].toStdString();
            // Everything below 0x20 is a control character, among them escape (0x1b), return
            // (0x0d) and newline (0x0a).
            EXPECT_FALSE(std::any_of(Errors[0].begin(), Errors[0].end(), [](QChar ch) {
                return ch.unicode() < 0x20;
            })) << Errors[0].toStdString();
            Window->GLViewer1->Render(true);
            EXPECT_TRUE(Shown() == before) << Window->StatusDis->text().toStdString() << " / "
                                           << Window->TrianglesDis->text().toStdString();
            EXPECT_TRUE(Window->GLViewer1->DrawingEnabled());
            EXPECT_TRUE(Window->GenMandelBtn->isEnabled());
            EXPECT_TRUE(Window->LoadXFileMnu->isEnabled());
        }
    viewkit::KeepShot(Window->grab().toImage(), "window-after-failed-commands");
    Errors.clear();
    Load(good);
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
    EXPECT_EQ(Window->FractalMesh->TriangleCount(), 5824);
    EXPECT_EQ(Window->TrianglesDis->text(), QStringLiteral("5,824"));
    EXPECT_EQ(Window->windowTitle(), TForm1::DocumentTitle(good));
    EXPECT_EQ(Window->StatusDis->text(), QStringLiteral("Done"));
}

TEST_F(MainWindowTest, ALoadRunsOnTheWorkerAndCanBeCancelled)
{
    // A scene big enough to take a while to read and smooth.
    QTemporaryDir dir;
    const QString big = dir.filePath("big.x");
    Window->MandelGridSpin->SetValue(160);
    Generate(Window->GenMandelBtn);
    Window->SaveXFile(big);
    ASSERT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
    Window->MandelGridSpin->SetValue(26);
    // The small scene replaces the big one before the load, so that a cancelled load that still
    // changed the mesh would show in the triangle count.
    Generate(Window->GenMandelBtn);
    const TShown before = Shown();
    Statuses.clear();
    THeldJob hold(*Window, 1); // until Cancel is clicked, however fast the file is read
    ASSERT_TRUE(Window->LoadXFile(big));
    // The window answers while the file is read: the load is on the worker.
    ASSERT_TRUE(Window->Building());
    EXPECT_TRUE(Window->CancelBtn->isEnabled());
    EXPECT_FALSE(Window->GenMandelBtn->isEnabled());
    EXPECT_EQ(Window->StatusDis->text(), QStringLiteral("Loading X-File"));
    // The worker is now stopped at its first progress report, so the load is certain to be
    // unfinished for the checks and the click that follow.
    ASSERT_TRUE(hold.WaitHeld()) << "the load reported no progress";
    ASSERT_TRUE(Window->Building());
    viewkit::KeepShot(Window->grab().toImage(), "window-loading");
    // Cancel comes before Release: the worker then finds the request already made when it goes on.
    // The other way round, a fast load could finish first.
    QTest::mouseClick(Window->CancelBtn, Qt::LeftButton);
    hold.Release();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !Window->Building(); }, 2000));
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
    EXPECT_EQ(Window->StatusDis->text(), QStringLiteral("Cancelled"));
    EXPECT_EQ(Window->FractalMesh->TriangleCount(), before.Count); // the scene is untouched
    EXPECT_EQ(Window->TrianglesDis->text(), before.Triangles);
    EXPECT_EQ(Window->windowTitle(), before.Caption);
}

TEST_F(MainWindowTest, PicturesOfTheView)
{
    QTemporaryDir dir;
    Generate(Window->GenMandelBtn);
    const int w = Window->GLViewer1->Surface()->width(), h = Window->GLViewer1->Surface()->height();
    const QString bmp = dir.filePath("view.bmp");
    Window->SaveScreenAs(bmp);
    ASSERT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
    // A BMP file starts with a 14-byte file header and a 40-byte info header, 54 together. At 4
    // bytes a pixel the rows need no padding, so a view of 100 by 50 gives 54 + 20,000 = 20,054
    // bytes.
    EXPECT_EQ(QFile(bmp).size(), 54 + qint64(w) * h * 4);
    const QImage back(bmp);
    ASSERT_FALSE(back.isNull());
    EXPECT_EQ(back.size(), QSize(w, h));
    // The picture's top-left pixel is the view's.
    EXPECT_EQ(back.pixel(0, 0) & 0xFFFFFF, Grab().pixel(0, 0) & 0xFFFFFF);

    const QString png = dir.filePath("view.png");
    Window->SaveScreenAs(png);
    QFile p(png);
    ASSERT_TRUE(p.open(QIODevice::ReadOnly));
    // The first four bytes of the PNG signature, which show that the file's extension chose the
    // format. The length is given because the text is raw bytes.
    EXPECT_EQ(p.read(4), QByteArray("\x89PNG", 4));
}

TEST_F(MainWindowTest, CancelStopsTheBuildAndLeavesAnEmptyMesh)
{
    // The second pass starts from the empty mesh and the Cancelled status of the first, so it also
    // shows that a build can be started and stopped again after a cancel.
    for (const bool byEscape : {false, true}) {
        SCOPED_TRACE(byEscape ? "Esc" : "Cancel button");
        Window->MandelGridSpin->SetValue(400);
        Statuses.clear();
        THeldJob hold(*Window, 1); // until Cancel, however fast the build
        QTest::mouseClick(Window->GenMandelBtn, Qt::LeftButton);
        ASSERT_TRUE(Window->Building());
        EXPECT_FALSE(Window->GenMandelBtn->isEnabled());
        EXPECT_FALSE(Window->GenBoxBtn->isEnabled());
        EXPECT_FALSE(Window->LoadXFileMnu->isEnabled());
        EXPECT_FALSE(Window->ExportMesh1->isEnabled());
        ASSERT_TRUE(Window->CancelBtn->isEnabled());
        ASSERT_TRUE(hold.WaitHeld());
        // A build empties the mesh at its start, unlike a load, which keeps the old scene until
        // the new one is complete.
        EXPECT_EQ(Window->FractalMesh->TriangleCount(), 0); // nothing half-built is shown
        // The stopwatch runs on while the build does.
        const QString time = Window->SubTimer1->text();
        // The worker is held here, so the changing time shows that the stopwatch runs from the GUI
        // thread and not from progress reports.
        EXPECT_TRUE(QTest::qWaitFor([&] { return Window->SubTimer1->text() != time; }, 2000))
            << time.toStdString();
        EXPECT_TRUE(Window->Building());
        // The key is sent to a spin box and not to the button, so Esc has to work from another
        // control as well.
        if (byEscape)
            QTest::keyClick(Window->MandelGridSpin, Qt::Key_Escape);
        else
            QTest::mouseClick(Window->CancelBtn, Qt::LeftButton);
        // Released only after the cancel, so that the build cannot run on to its end first.
        hold.Release();
        ASSERT_TRUE(QTest::qWaitFor([this] { return !Window->Building(); }, 10000));
        EXPECT_EQ(Window->StatusDis->text(), QStringLiteral("Cancelled"));
        EXPECT_EQ(Window->FractalMesh->TriangleCount(), 0);
        EXPECT_TRUE(Errors.isEmpty());
        EXPECT_TRUE(Window->GenMandelBtn->isEnabled());
        EXPECT_FALSE(Window->CancelBtn->isEnabled());
    }
    // The window still answers.
    QTest::mouseClick(Window->MandelResetBtn, Qt::LeftButton);
    EXPECT_EQ(Window->MandelGridSpin->Value(), 25);
}

// The names of this process's threads, as the system knows them, but for the idle
// threads Qt's global pool keeps for a while after some job of Qt's own.
QStringList ThreadNames()
{
    // Linux keeps one folder for each thread under /proc/self/task, with the thread's name in its
    // comm file. A thread that ends between the listing and the opening is simply left out.
    QStringList names;
    for (const QString &t :
         QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(QStringLiteral("/proc/self/task/") + t + QStringLiteral("/comm"));
        if (comm.open(QIODevice::ReadOnly)) {
            const QString name = QString::fromUtf8(comm.readAll().trimmed());
            // The name has 15 characters, just the longest that Linux keeps for a thread, so it
            // appears here uncut.
            if (name != QStringLiteral("Thread (pooled)"))
                names << name;
        }
    }
    return names;
}

int ThreadCount()
{
    return int(ThreadNames().size());
}

TEST_F(MainWindowTest, ClosingDuringABuildStopsIt)
{
    // Counted with the window already open, so that threads belonging to the window or the
    // graphics driver are part of the baseline.
    const int threads = ThreadCount();
    const QStringList before = ThreadNames();
    Window->MandelGridSpin->SetValue(1000);
    QTest::mouseClick(Window->GenMandelBtn, Qt::LeftButton);
    ASSERT_TRUE(Window->Building());
    // Waits for real progress, so that the close interrupts a build that is under way and not one
    // that is still starting.
    ASSERT_TRUE(QTest::qWaitFor([this] { return Window->ProgressBar1->value() > 0; }, 60000));
    ASSERT_GT(ThreadCount(), threads); // the build and its pool
    EXPECT_TRUE(Window->close());
    EXPECT_FALSE(Window->isVisible());
    // Checked straight after close(), without processing events: the window must not count as
    // building once it has closed.
    EXPECT_FALSE(Window->Building());
    Window.reset();
    QCoreApplication::processEvents();
    // The build noticed the cancel and its threads are gone, long before a grid-1000
    // build would have ended (the bound leaves room for a machine busy with other tests).
    EXPECT_TRUE(QTest::qWaitFor([&] { return ThreadCount() <= threads; }, 5000))
        << "before: " << before.join(' ').toStdString()
        << "\nafter: " << ThreadNames().join(' ').toStdString();
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
}

TEST_F(MainWindowTest, WhileABuildRunsNoStaleCountAndTheFocusStaysOnTheButton)
{
    // Qt gives a widget the keyboard focus only in the active window, so the focus checks below
    // would mean nothing without this.
    Window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Window.get()));
    Generate(Window->GenMandelBtn);
    ASSERT_EQ(Window->TrianglesDis->text(), QStringLiteral("5,824"));
    for (QPushButton *button : {Window->GenMandelBtn, Window->GenBoxBtn}) {
        SCOPED_TRACE(button->text().toStdString());
        // The button must be on the page shown, because a widget on a hidden page cannot hold the
        // focus.
        Window->PageControl1->setCurrentIndex(button == Window->GenMandelBtn ? 0 : 1);
        button->setFocus();
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_TRUE(Window->Building());
        EXPECT_EQ(Window->TrianglesDis->text(), QString());
        // No spin holds the focus meanwhile, so no key overwrites a parameter.
        EXPECT_FALSE(qobject_cast<QAbstractSpinBox *>(QApplication::focusWidget()));
        EXPECT_FALSE(qobject_cast<QLineEdit *>(QApplication::focusWidget()));
        viewkit::KeepShot(Window->grab().toImage(),
                          "window-building-" + std::to_string(button == Window->GenBoxBtn));
        ASSERT_TRUE(QTest::qWaitFor([this] { return !Window->Building(); }, 120000));
        // Lets the window finish handling the end of the build before the focus is read.
        QCoreApplication::processEvents();
        EXPECT_EQ(QApplication::focusWidget(), button);
        viewkit::KeepShot(Window->grab().toImage(),
                          "window-built-" + std::to_string(button == Window->GenBoxBtn));
        EXPECT_NE(Window->TrianglesDis->text(), QString());
    }
    // A save keeps the window busy too, on the GUI thread: the focus stays put.
    QTemporaryDir dir;
    Window->SaveXFile(dir.filePath("box.x"));
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
    EXPECT_EQ(QApplication::focusWidget(), Window->GenBoxBtn);
}

TEST_F(MainWindowTest, ResetWorksInTheViewsContextWhateverIsCurrent)
{
    // Another context, current when the button is pressed, with a modelview of its own.
    Generate(Window->GenMandelBtn);
    Window->GLViewer1->Render(true);
    // The matrix as the last paint left it. No navigation has happened since, so a reset has to
    // arrive at the same values.
    const T4DMatrix painted = Window->GLViewer1->FFrame->FObjectMatrix;
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext other;
    ASSERT_TRUE(other.create());
    ASSERT_TRUE(other.makeCurrent(&surface));
    using TTranslate = void (*)(double, double, double);
    // The function is looked up by name in the other context, which has to be current both for the
    // lookup and for the call.
    auto translate = reinterpret_cast<TTranslate>(other.getProcAddress("glTranslated"));
    ASSERT_NE(translate, nullptr);
    // Gives the other context a modelview that is easy to tell apart. A reset that worked in
    // whichever context is current would carry 100, 200, -3000 into the frame's matrix.
    translate(100, 200, -3000);
    Window->ResetBtn->click(); // handled at once: no paint in between
    // The frame's matrix is the view's, as the next paint computes it, and the other
    // context is current again.
    EXPECT_EQ(QOpenGLContext::currentContext(), &other);
    const T4DMatrix afterReset = Window->GLViewer1->FFrame->FObjectMatrix;
    // Copied first and released here, so that a failed comparison does not leave the other context
    // current for the render below.
    other.doneCurrent();
    EXPECT_EQ(afterReset, painted);
    Window->GLViewer1->Render(true);
    EXPECT_EQ(Window->GLViewer1->FFrame->FObjectMatrix, painted);
}

// The status line's speed after a generate, for the start grid and a finer one:
// triangles per second is the triangle count times the frames per second shown.
TEST_F(MainWindowTest, StatusLineShowsTheSpeedOfTheLastFrame)
{
    for (const int grid : {26, 128}) {
        SCOPED_TRACE(grid);
        Window->MandelGridSpin->SetValue(grid);
        Generate(Window->GenMandelBtn);
        for (int i = 0; i < 3; ++i)
            Window->GLViewer1->Render(true);
        const double tps = QString(Window->TPSDis->text()).remove(',').toDouble();
        const double fps = QString(Window->FPSDis->text()).remove(',').toDouble();
        const double triangles = Window->FractalMesh->TriangleCount();
        ASSERT_GT(fps, 0);
        // The tolerance covers the rounding of the displayed rate. With 5,824 triangles at 60.4
        // frames shown as 60, the product is 349,440 against a true 351,770; the gap of 2,330 is
        // within 5,824 * 0.5 + 1 = 2,913.
        EXPECT_NEAR(tps, triangles * fps, triangles * 0.5 + 1);
        std::printf("grid %d: %s triangles, TPS %s, FPS %s\n", grid, qPrintable(Window->TrianglesDis->text()),
                    qPrintable(Window->TPSDis->text()), qPrintable(Window->FPSDis->text()));
        viewkit::KeepShot(Window->grab().toImage(), "window-bulb-grid" + std::to_string(grid));
    }
}

TEST_F(MainWindowTest, LightingDialogEditsTheViewLive)
{
    Generate(Window->GenMandelBtn);
    const QImage before = Grab();
    ASSERT_TRUE(Window->LightingMnu->isEnabled());
    Window->LightingMnu->trigger();
    TLightingDlg *dlg = LightingDlg();
    ASSERT_NE(dlg, nullptr);
    EXPECT_TRUE(dlg->isVisible());
    Window->LightingMnu->trigger(); // the one dialog, shown again
    EXPECT_EQ(LightingDlg(), dlg);
    // Light 0 loses its red: the surface's red falls.
    dlg->DiffRedSpin->SetValue(0);
    // Lets any repaint queued by the change run before the view is grabbed.
    QCoreApplication::processEvents();
    const QImage after = Grab();
    viewkit::KeepShot(after, "window-bulb-no-red-light");
    EXPECT_NE(after, before);
    const auto redSum = [](const QImage &Img) {
        long long n = 0;
        for (int y = 0; y < Img.height(); ++y)
            for (int x = 0; x < Img.width(); ++x)
                n += Red(Img.pixel(x, y) & 0xFFFFFF);
        return n;
    };
    // A sum over the whole picture, because a picture that merely differs would not show that it
    // was the red that fell.
    EXPECT_LT(redSum(after), redSum(before));
    // The main window still takes input with the dialog open.
    QTest::mouseClick(Window->MandelResetBtn, Qt::LeftButton);
    EXPECT_EQ(Window->MandelGridSpin->Value(), 25);

    Window->Materials1->trigger();
    ASSERT_NE(MaterialsDlg(), nullptr);
    EXPECT_TRUE(MaterialsDlg()->isVisible());
    viewkit::KeepShot(dlg->grab().toImage(), "dialog-lighting");
    viewkit::KeepShot(MaterialsDlg()->grab().toImage(), "dialog-materials");
    // Queued before the about box is opened, because the trigger does not return until the box
    // closes. The timer then runs in the dialog's event loop, takes the picture and accepts it.
    QTimer::singleShot(300, [] {
        if (AboutDlg()) {
            viewkit::KeepShot(AboutDlg()->grab().toImage(), "dialog-about");
            AboutDlg()->accept();
        }
    });
    Window->About1->trigger();
    EXPECT_NE(AboutDlg(), nullptr);
}

TEST_F(MainWindowTest, ResetsAndLocks)
{
    Window->MandelMaxSpin->SetVector({2, 2, 2});
    Window->DegreeSpin->SetValue(5);
    QTest::mouseClick(Window->MandelResetBtn, Qt::LeftButton);
    EXPECT_EQ(Window->MandelMaxSpin->GetVector().X, 1.2);
    EXPECT_EQ(Window->MandelGridSpin->Value(), 25); // not the start value 26
    EXPECT_EQ(Window->DegreeSpin->Value(), 5);      // untouched
    // The three values start linked; the lock button toggles this, so one click has to unlink
    // them.
    EXPECT_TRUE(Window->MandelMaxSpin->SyncValues());
    QTest::mouseClick(Window->MaxLockBtn, Qt::LeftButton);
    EXPECT_FALSE(Window->MandelMaxSpin->SyncValues());
    Window->BoxGridSpin->SetValue(80);
    QTest::mouseClick(Window->BoxRestBtn, Qt::LeftButton);
    EXPECT_EQ(Window->BoxGridSpin->Value(), 50);
    EXPECT_EQ(Window->BoxMinSpin->GetVector().Z, -3);
}

TEST_F(MainWindowTest, HueOffsetWorksOnTheBaseColours)
{
    TColorBar &bar = *Window->ColorBar;
    bar.SetBandColor(16, 0x0000FF);
    // Makes the bar's present colours the base for the hue offset. Without it the offset would
    // start from the colour band 16 had before the line above.
    Window->SaveBaseColors();
    Window->HueSpin->SetValue(120);
    // Red is the low byte of a TColor, so 0x0000FF is red, and turning its hue by 120 degrees
    // gives green, 0x00FF00.
    EXPECT_EQ(bar.BandColor(16), 0x00FF00u);
    Window->HueSpin->SetValue(0);
    // The offset is applied to the saved base and not to the colours shown, so going back to 0
    // restores the exact colour instead of adding a second turn.
    EXPECT_EQ(bar.BandColor(16), 0x0000FFu);
    Window->DepthBandSpin->SetValue(16);
    EXPECT_EQ(bar.Selected(), 16);
    EXPECT_EQ(Window->DepthBandSpin->Value(), 16);
    ClickRadio(Window->ColorCountButtons, 0); // 12 bands: the selection moves onto the last
    EXPECT_EQ(bar.Selected(), 12);
    Window->DepthBandSpin->SetValue(20); // past the last band: ignored
    EXPECT_EQ(bar.Selected(), 12);
    EXPECT_EQ(Window->HueSpin->Value(), 0); // a new colour count is the new base
}
} // namespace

namespace {
using MainWindowStart = TWindowStartTest;

// kestrune FILE.x: the file is asked for before the window is shown, and loaded once
// the view has made its scene.
TEST_F(MainWindowStart, OpensAFileGivenBeforeTheViewExists)
{
    const QString file = QString::fromStdString(testkit::DataPath("xfiles/cube.x"));
    Start(file);
    // The title changes when the load is through, which makes it the sign to wait for before the
    // other displays are read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Window->windowTitle() == TForm1::DocumentTitle(file); }, 10000));
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
    EXPECT_EQ(Window->StatusDis->text(), QStringLiteral("Done"));
    EXPECT_GT(Window->FractalMesh->TriangleCount(), 0);
    // QString::number writes no thousands separators, so this comparison holds only for a file
    // with fewer than 1,000 triangles.
    EXPECT_EQ(Window->TrianglesDis->text(), QString::number(Window->FractalMesh->TriangleCount()));
}

// kestrune MISSING.x: the message names the file, and the window starts as usual.
TEST_F(MainWindowStart, AMissingFileGivenAtStartLeavesTheStartScene)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath("not-there.x");
    QString status, triangles;
    ShowWindow({1100, 700}, [&](TForm1 &W) {
        // Read before the file is asked for, so these are the texts of an untouched window, to be
        // compared after the failure.
        status = W.StatusDis->text();
        triangles = W.TrianglesDis->text();
        W.OpenWhenReady(missing);
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Errors.isEmpty(); }, 10000));
    ASSERT_EQ(Errors.size(), 1);
    EXPECT_TRUE(Errors[0].contains(missing)) << Errors[0].toStdString();
    EXPECT_EQ(Window->windowTitle(), QStringLiteral("3D Mandelbrot"));
    EXPECT_EQ(Window->StatusDis->text(), status);
    EXPECT_EQ(Window->TrianglesDis->text(), triangles);
    EXPECT_TRUE(Window->GenMandelBtn->isEnabled());
}
} // namespace
