// Parameter files in the real window: what is saved comes back whole in a fresh
// window (and builds the same triangles), and a file that is no parameter file
// changes nothing and says why.
#include "CheckedGroup.h"
#include "Colorbar.h"
#include "GLViewer.h"
#include "KestruneMain.h"
#include "ParamsJson.h"
#include "Realspin.h"
#include "TestKit.h"
#include "VectorSpin.h"
#include "ViewTestKit.h"
#include "WindowParams.h"
#include "WindowTestKit.h"
#include "intspin.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <cfenv>
#include <fstream>
#include <gtest/gtest.h>

namespace {
// Drives a real TForm1 through saving and opening parameter files and judges the result by two
// snapshots: the settings as JSON and the mesh as plain corner coordinates. The fixture moves the
// settings into a temporary folder and then makes a window; a test may drop that window and make
// another to show that a value came from the file. A build goes on after the call that started it
// has returned, so WaitBuilt must come before the mesh is compared. The table of changes lets one
// round trip check all its sections alike.
class ParamsWindowTest : public TWindowTest {
  protected:
    void SetUp() override
    {
        CollectErrors();
        // This must come before the window is made: QSettings uses a new path only for objects
        // constructed after the call.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, FSettings.path());
        Window = NewWindow();
    }

    // Static, so a test can have a second window beside the fixture's own. The checks are EXPECT
    // because ASSERT returns without a value and does not compile in a function that returns one.
    static std::unique_ptr<TForm1> NewWindow()
    {
        auto w = std::make_unique<TForm1>();
        w->resize(1000, 680);
        w->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        // FractalMesh can still be null once the window is exposed, and the tests dereference it
        // without asking.
        EXPECT_TRUE(QTest::qWaitFor([&w] { return w->FractalMesh != nullptr; }, 5000));
        return w;
    }
    // A timeout here ends only this helper, not the test that called it; the failure is recorded
    // and the test goes on.
    void WaitBuilt(TForm1 &W)
    {
        ASSERT_TRUE(QTest::qWaitFor([&W] { return !W.Building(); }, 120000));
        // Handles what is still queued when Building turns false, so the window is compared after
        // its last updates.
        QCoreApplication::processEvents();
    }
    // Two snapshots are compared by value, so the order in which the keys were put in does not
    // matter.
    static QJsonObject Json(TForm1 &W) { return WindowParamsJson(WindowParams(W)); }

    QTemporaryDir FSettings; // the window's settings, away from the user's
};

// Nine doubles for each triangle, in mesh order. The tests compare them with ==, so the same
// triangles in another order, or a corner off by the last bit, count as a difference.
std::vector<std::array<double, 9>> Triangles(const TGLMesh &Mesh)
{
    std::vector<std::array<double, 9>> all;
    for (int t = 0; t < Mesh.TriangleCount(); ++t) {
        T3DTriangle tri;
        Mesh.GetTriangle(t, tri);
        all.push_back(
            {tri[0].X, tri[0].Y, tri[0].Z, tri[1].X, tri[1].Y, tri[1].Z, tri[2].X, tri[2].Y, tri[2].Z});
    }
    return all;
}

// Every setting a parameter file keeps, changed away from its start value in the
// window (the key is the section of the file it shows up in).
struct TChange {
    // Also tells the round trip when to apply the change: "material" and "view" wait until the
    // build is done.
    const char *Section;
    // Gets the window at the call and captures nothing, so the table outlives any one window.
    std::function<void(TForm1 &W)> Apply;
};

const std::vector<TChange> &Changes()
{
    static const std::vector<TChange> changes{
        {"mandelbulb",
         [](TForm1 &W) {
             W.DegreeSpin->SetValue(6);
             W.MandelIterSpin->SetValue(3);
             W.MandelGridSpin->SetValue(18);
             W.MinLockBtn->click(); // X, Y and Z one by one
             // Three different numbers, so that swapped axes would show.
             W.MandelMinSpin->SetVector({-1.3, -1.1, -1.25});
         }},
        {"mandelbox",
         [](TForm1 &W) {
             W.BoxIterSpin->SetValue(5);
             W.EscapeSpin->SetValue(6);
             W.FSpin->SetValue(1.1);
             W.RSpin->SetValue(0.4);
             W.ScaleSpin->SetValue(2.2);
             W.BoxGridSpin->SetValue(22);
             W.BoxMaxLockBtn->click();
             W.BoxMaxSpin->SetVector({3, 2.5, 2});
         }},
        {"surface",
         [](TForm1 &W) {
             W.ReverseChk->setChecked(true);
             W.ClosedChk->setChecked(true);
             W.KeepCombo->setCurrentIndex(2);
             W.KeepSpin->SetValue(40);
         }},
        {"colorBar",
         [](TForm1 &W) {
             W.ColorCountButtons->button(2)->click(); // 24 colours
             // Three different bytes: with red and blue exchanged it would read 0x563412 and fail
             // the comparison.
             W.ColorBar->SetBandColor(3, 0x123456);
             W.SaveBaseColors();
             W.ColorBar->Bands().Band(5).Bottom += 700;
             W.HueSpin->SetValue(40);
             W.AutoColorChk->setChecked(false);
         }},
        {"display",
         [](TForm1 &W) {
             W.ShadingButtons->button(1)->click();
             W.TwoSidedChk->click();
             W.FrontBackChk->click();
             W.BackCullChk->click();
             W.MirrorButtons->button(2)->click();
             W.HighlightChk->setChecked(true);
             W.ReflectiveChk->SetChecked(true);
             W.GLViewer1->SetScreenColor(0x204060);
         }},
        {"lighting",
         [](TForm1 &W) {
             // A reference into the viewer's own lights, so the lines below change light 2 itself
             // and not a copy.
             TGLLightSource &l = W.GLViewer1->FLights->Sources(2);
             l.FEnabled = true;
             l.FLightType = ltSpot;
             l.FDiffuseColor = {0.25f, 0.5f, 0.75f, 1};
             l.FSpotCutoff = 30;
             l.FLinearAttenuation = 0.5f;
             W.GLViewer1->FLights->Sources(0).FLightPosition = {1, 2, 3, 1};
             W.GLViewer1->FAmbient = {0.3f, 0.3f, 0.3f, 1};
         }},
        {"material",
         [](TForm1 &W) {
             // These fields belong to the present mesh and not to a control, which is why a mesh
             // must exist first.
             W.FractalMesh->FShininess = 60;
             W.FractalMesh->FEmission = {0.1f, 0.2f, 0.3f, 1};
             W.FractalMesh->FTransparent = true;
             W.FractalMesh->FTransparency = 25;
         }},
        {"view",
         [](TForm1 &W) {
             W.RotateBy(20, 35, 5);
             W.PanBy(30, -12, 0);
             W.GLViewer1->FFrame->SetUniformScale(1.5);
         }},
    };
    return changes;
}

// Every setting changed, built, saved; a fresh window opens the file: every setting
// is back, the fractal the file names is built again with the same triangles.
TEST_F(ParamsWindowTest, RoundTripRestoresEverySettingAndTheTriangles)
{
    // Serves twice: to prove that each change took effect, and that the second window begins
    // without them.
    const QJsonObject start = Json(*Window);
    // These sections go in before the build because the box is computed from the settings found
    // when its button is clicked.
    for (const TChange &c : Changes())
        if (std::string(c.Section) != "material" && std::string(c.Section) != "view")
            c.Apply(*Window);
    QTest::mouseClick(Window->GenBoxBtn, Qt::LeftButton);
    WaitBuilt(*Window);
    // Material and view follow the build, so nothing it does to the mesh or the framing can
    // overwrite them before the snapshot.
    for (const TChange &c : Changes())
        if (std::string(c.Section) == "material" || std::string(c.Section) == "view")
            c.Apply(*Window);
    const QJsonObject changed = Json(*Window);
    // A change without effect would let its section pass the round trip untested, so each one must
    // differ from the start.
    for (const TChange &c : Changes())
        EXPECT_NE(changed.value(c.Section), start.value(c.Section)) << c.Section << " did not change";
    const auto built = Triangles(*Window->FractalMesh);
    // Two empty meshes would compare equal, so a real one is required before it serves as the
    // measure.
    ASSERT_GT(built.size(), 100u);

    const QString file = QString::fromStdString(testkit::TempDir() + "/all.kestrune");
    ASSERT_TRUE(Window->SaveParamsFile(file));
    ASSERT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
    Window.reset();

    Window = NewWindow();
    // The first window's values did not reach this one through the settings, so what matches after
    // opening comes from the file.
    EXPECT_EQ(Json(*Window), start);
    ASSERT_TRUE(Window->OpenParamsFile(file));
    // Opening returns while the build named by the file is still running.
    ASSERT_TRUE(Window->Building());
    WaitBuilt(*Window);
    ASSERT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
    const QJsonObject opened = Json(*Window);
    for (const TChange &c : Changes())
        EXPECT_EQ(opened.value(c.Section), changed.value(c.Section))
            << c.Section << ":\n"
            << QJsonDocument(opened.value(c.Section).toObject()).toJson().toStdString();
    // The loop above names the section that failed; this also covers keys outside the listed
    // sections.
    EXPECT_EQ(opened, changed);
    // The controls themselves, not only what the window reports of them.
    EXPECT_EQ(Window->PageControl1->currentIndex(), 1); // the Mandelbox page
    EXPECT_EQ(Window->BoxGridSpin->Value(), 22);
    EXPECT_EQ(Window->MandelMinSpin->GetVector(), T3DVector({-1.3, -1.1, -1.25}));
    EXPECT_EQ(Window->BoxMaxSpin->GetVector(), T3DVector({3, 2.5, 2}));
    EXPECT_EQ(Window->HueSpin->Value(), 40);
    EXPECT_EQ(Window->ColorBar->Count(), 24);
    EXPECT_EQ(Window->ShadingButtons->checkedId(), 1);
    EXPECT_TRUE(Window->ReflectiveChk->Checked());
    EXPECT_EQ(Window->FractalMesh->FShininess, 60);
    EXPECT_EQ(Window->GLViewer1->ScreenColor(), 0x204060u);
    EXPECT_EQ(Triangles(*Window->FractalMesh), built);
    EXPECT_EQ(Window->TrianglesDis->text(), TForm1::FormatCount(double(built.size())));
    viewkit::KeepShot(Window->GLViewer1->GrabBitmap(), "params-opened");

    // Opened a second time over itself: the same again.
    ASSERT_TRUE(Window->OpenParamsFile(file));
    WaitBuilt(*Window);
    // A value added to the present one instead of replacing it would show here: a scale of 1.5
    // applied again would be 2.25.
    EXPECT_EQ(Json(*Window), changed);
    EXPECT_EQ(Triangles(*Window->FractalMesh), built);
}

// A file written by hand with a few keys: the rest keeps the start values; a grid
// too large is taken as the grid spin would take it.
TEST_F(ParamsWindowTest, MissingKeysKeepStartValuesAndValuesAreClamped)
{
    Window->DegreeSpin->SetValue(3); // not a start value: the file's missing key resets it
    // Taken from another window, because the degree of the fixture's window is already 3.
    const QJsonObject start = [] {
        auto w = NewWindow();
        return Json(*w);
    }();
    const std::string path = testkit::TempDir() + "/few.kestrune";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before it is opened below. The key "extra" belongs to no setting and must be passed over
    // without an error.
    std::ofstream(path) << R"({"format": "kestrune-parameters", "version": 1, "fractal": "mandelbulb",
        "mandelbulb": {"grid": 3000, "iterations": 1}, "display": {"shading": "wire"}, "extra": [1, 2]})";
    // Neither the value in the file nor the one expected, so the result can come only from
    // opening.
    Window->MandelGridSpin->SetValue(12);
    ASSERT_TRUE(Window->OpenParamsFile(QString::fromStdString(path)));
    // Only the settings matter here, and a build at the largest grid would be long.
    Window->CancelBuild();
    WaitBuilt(*Window);
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
    EXPECT_EQ(Window->MandelGridSpin->Value(), MaxGridSize);
    EXPECT_EQ(Window->MandelIterSpin->Value(), 1);
    EXPECT_EQ(Window->DegreeSpin->Value(), 8);
    EXPECT_EQ(Window->ShadingButtons->checkedId(), 0);
    // The file sets keys in mandelbulb and display, and view is left out of the comparison as
    // well. Whatever remains, such as lighting and the colour bar, must equal the untouched
    // window.
    QJsonObject now = Json(*Window), expected = start;
    for (const char *key : {"mandelbulb", "display", "view"}) {
        now.remove(key);
        expected.remove(key);
    }
    EXPECT_EQ(now, expected);
}

// Each hostile file is refused with one message that says why, and the window keeps
// every setting, its mesh and its status as they were; it opens a good file after.
TEST_F(ParamsWindowTest, FilesThatAreNoParameterFilesChangeNothing)
{
    QTest::mouseClick(Window->GenMandelBtn, Qt::LeftButton);
    WaitBuilt(*Window);
    // Set after the build and away from its start value of 1.0, so a refused file that reset the
    // missing keys would be noticed.
    Window->FSpin->SetValue(1.3);
    const QJsonObject before = Json(*Window);
    const auto triangles = Triangles(*Window->FractalMesh);
    const QString status = Window->StatusDis->text();
    // Ends after a comma, so a case adds one more key and the closing brace. Its valid grid of 10
    // stands before the bad value: a reader that applied keys as it went would already have
    // changed the window.
    const std::string head = R"({"format": "kestrune-parameters", "version": 1, "mandelbox": {"grid": 10}, )";
    struct TCase {
        const char *Name;
        // The case that is cut short drops the last 12 characters of the head, from the g of
        // "grid" on, so the text ends inside an open string.
        std::string Text;
        // A fragment the message must contain, not its whole text.
        const char *Reason;
    } cases[] = {
        {"not JSON", "solid mandel\nfacet normal 0 0 1\n",
         "(it begins \"solid mandel\\nfacet norma\"): illegal value"},
        {"wrong type late in the file", head + R"("lighting": {"lights": [{"enabled": "yes"}]}})",
         "lighting.lights[0].enabled: not true or false"},
        {"huge number", head + R"("view": {"scale": 1e200}})", "view.scale: the number is too large"},
        {"NaN", head + R"("material": {"shininess": NaN}})", "illegal"},
        {"cut short", head.substr(0, head.size() - 12), "at byte"},
        {"future version", R"({"format": "kestrune-parameters", "version": 7})",
         "newer Kestrune (format version 7"},
        {"bad colour", head + R"("colorBar": {"bands": [{"color": "red"}]}})", "colorBar.bands[0].color"},
    };
    const std::string path = testkit::TempDir() + "/bad.kestrune";
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        Errors.clear();
        // Truncating replaces the case before; binary keeps the line ends as written.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.Text;
        EXPECT_FALSE(Window->OpenParamsFile(QString::fromStdString(path)));
        EXPECT_FALSE(Window->Building());
        // ASSERT, because the next lines read Errors[0].
        ASSERT_EQ(Errors.size(), 1);
        EXPECT_TRUE(Errors[0].contains(QString::fromStdString(c.Reason))) << Errors[0].toStdString();
        EXPECT_TRUE(Errors[0].contains(QStringLiteral("bad.kestrune"))) << Errors[0].toStdString();
        EXPECT_EQ(Json(*Window), before);
        EXPECT_EQ(Triangles(*Window->FractalMesh), triangles);
        EXPECT_EQ(Window->StatusDis->text(), status);
    }
    Errors.clear();
    std::ofstream(path, std::ios::trunc) << head + R"("fractal": "mandelbox"})";
    ASSERT_TRUE(Window->OpenParamsFile(QString::fromStdString(path)));
    WaitBuilt(*Window);
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
    EXPECT_EQ(Window->BoxGridSpin->Value(), 10);
    EXPECT_EQ(Window->FSpin->Value(), 1.0); // back at its start value
    // The mesh built at the top of the test was the Mandelbulb, so this value shows that the good
    // file took over.
    EXPECT_EQ(Window->Model.Built, "mandelbox");
}
// "kestrune FILE.kestrune": a parameter file named before the window is shown opens
// once the view is ready, as an X file does.
TEST_F(ParamsWindowTest, AParameterFileGivenAtStartOpens)
{
    Window->BoxGridSpin->SetValue(16);
    // Set by hand in place of a build, so that the file saved next names the box.
    Window->Model.Built = "mandelbox";
    const QString file = QString::fromStdString(testkit::TempDir() + "/start.kestrune");
    ASSERT_TRUE(Window->SaveParamsFile(file));
    Window.reset();

    // Not NewWindow, which would show the window and wait for its view before the file could be
    // handed over.
    Window = std::make_unique<TForm1>();
    Window->OpenWhenReady(file);
    Window->show();
    // Waits for the build to begin. WaitBuilt alone would return at once, since a window that has
    // not yet started one is not building either.
    ASSERT_TRUE(QTest::qWaitFor([this] { return Window->Building(); }, 10000));
    WaitBuilt(*Window);
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
    EXPECT_EQ(Window->BoxGridSpin->Value(), 16);
    EXPECT_GT(Window->FractalMesh->TriangleCount(), 0);
}
} // namespace
