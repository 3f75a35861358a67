// kestrune-mesh and parameter files: --params builds the mesh the window builds from
// the same file, options after it override the file, --save-params writes what its
// options describe, and a file that is no parameter file is refused.
#include "FractalSettings.h"
#include "GLViewer.h"
#include "KestruneMain.h"
#include "ParamsJson.h"
#include "ProcessKit.h"
#include "Realspin.h"
#include "TestKit.h"
#include "ViewTestKit.h"
#include "intspin.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <cfenv>
#include <fstream>
#include <gtest/gtest.h>

namespace {
testkit::TRun Mesher(const QStringList &Args)
{
    return testkit::RunProgram(QStringLiteral(KESTRUNE_MESH), Args);
}

// The count after "Triangles: " (or after the parts' "N triangles" when parts were
// kept), digits only; -1 when the output has none.
long long TrianglesOf(const testkit::TRun &R)
{
    // The greedy ".*" runs on to the last count before "triangles" on the line, so "Parts: 3, 1
    // kept, 1,234 triangles" gives "1,234". This pattern goes first, so the kept parts' count wins
    // over a "Triangles: " line in the same output.
    QRegularExpression parts(QStringLiteral("Parts: .* ([0-9,.' ]+) triangles"));
    QRegularExpression plain(QStringLiteral("Triangles: ([0-9,.' ]+)"));
    QRegularExpressionMatch m = parts.match(R.Out);
    if (!m.hasMatch())
        m = plain.match(R.Out);
    if (!m.hasMatch())
        return -1;
    QString digits = m.captured(1);
    // Grouping marks have to go first: toLongLong gives 0 for text such as "1,234", but 1234 for
    // "1234".
    digits.remove(QRegularExpression(QStringLiteral("[^0-9]")));
    return digits.toLongLong();
}

QString Temp(const char *Name)
{
    return QString::fromStdString(testkit::TempDir() + "/" + Name);
}
} // namespace

// The window saves a Mandelbox it built (closed, the largest part kept); the mesher
// builds as many triangles from the file alone.
TEST(ParamsCli, TheMesherBuildsTheWindowsMeshFromItsFile)
{
    // With the traps off, an invalid or inexact floating-point operation while the window builds
    // gives a NaN or a rounded value instead of ending the test with SIGFPE.
    fedisableexcept(FE_ALL_EXCEPT);
    viewkit::EnsureApp();
    QTemporaryDir settings; // the window's settings, away from the user's
    // Must come before the window is made: setPath has no effect on QSettings objects that already
    // exist.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    QStringList errors;
    // ErrorBox() hands out the handler itself, so it can be swapped. Messages are gathered in
    // errors while the window lives and must be none at the end; the old handler returns once the
    // window is gone.
    const auto oldBox = TForm1::ErrorBox();
    TForm1::ErrorBox() = [&errors](QWidget *, const QString &Text) { errors << Text; };
    long long windowCount = 0;
    const QString file = Temp("window.kestrune");
    {
        TForm1 window;
        window.resize(900, 600);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // The window needs a mesh object before the test goes on, as FractalMesh is dereferenced
        // for its count below.
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.FractalMesh != nullptr; }, 5000));
        window.BoxGridSpin->SetValue(24);
        window.ScaleSpin->SetValue(2.2);
        window.BoxIterSpin->SetValue(5);
        window.ClosedChk->setChecked(true);
        window.KeepCombo->setCurrentIndex(1);
        QTest::mouseClick(window.GenBoxBtn, Qt::LeftButton);
        // The click only starts the build. qWaitFor keeps the event loop turning until Building()
        // is false; a count read earlier could be that of the mesh before it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window.Building(); }, 120000));
        windowCount = window.FractalMesh->TriangleCount();
        ASSERT_TRUE(window.SaveParamsFile(file));
    }
    TForm1::ErrorBox() = oldBox;
    ASSERT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    // Keeps the comparison below from passing on two empty meshes, or on the -1 of an output
    // without a count.
    ASSERT_GT(windowCount, 100);

    const testkit::TRun r = Mesher({QStringLiteral("--params"), file});
    ASSERT_EQ(r.Code, 0) << r.Out.toStdString() << r.Err.toStdString();
    EXPECT_EQ(TrianglesOf(r), windowCount) << r.Out.toStdString();
}

TEST(ParamsCli, OptionsAfterTheFileOverrideIt)
{
    const QString file = Temp("box.kestrune");
    // No --output is given, so this run writes the parameters and builds nothing; that is why
    // TrianglesOf finds no count and gives -1.
    const testkit::TRun saved = Mesher({"mandelbox", "--grid", "20", "--scale", "2.3", "--max", "3,3,1",
                                        "--reverse", "--save-params", file});
    ASSERT_EQ(saved.Code, 0) << saved.Err.toStdString();
    EXPECT_TRUE(saved.Out.contains(QStringLiteral("Parameters: "))) << saved.Out.toStdString();
    EXPECT_EQ(TrianglesOf(saved), -1) << "nothing but the file was asked for: " << saved.Out.toStdString();

    const TFractalSettings s = ReadFractalSettingsFile(file.toStdString());
    EXPECT_EQ(s.Built, "mandelbox");
    EXPECT_EQ(s.Box.Grid, 20);
    // Compared exactly: 2.3 must come back from the file's text as the same double, or the file
    // would describe a slightly different mesh.
    EXPECT_EQ(s.Box.Scale, 2.3);
    EXPECT_EQ(s.Box.Max, T3DVector({3, 3, 1}));
    EXPECT_TRUE(s.Reverse);
    EXPECT_EQ(s.Bulb.Grid, TMandelbulbParams().Grid); // the rest at the start values
    EXPECT_EQ(s.Box.Iterations, TMandelboxParams().Iterations);

    // This command leaves out --reverse although the file has it. Only the counts are compared,
    // and turning the triangles round does not change how many there are.
    const long long direct =
        TrianglesOf(Mesher({"mandelbox", "--grid", "20", "--scale", "2.3", "--max", "3,3,1"}));
    const long long fromFile = TrianglesOf(Mesher({"--params", file}));
    EXPECT_GT(direct, 0);
    EXPECT_EQ(fromFile, direct);
    // Grid 14 replaces the file's 20 and --closed is added, while scale 2.3 and the corner 3,3,1
    // still come from the file. The result must match a run with all of these spelled out.
    const long long overridden = TrianglesOf(Mesher({"--params", file, "--grid", "14", "--closed"}));
    EXPECT_EQ(overridden, TrianglesOf(Mesher({"mandelbox", "--grid", "14", "--scale", "2.3", "--max", "3,3,1",
                                              "--closed"})));
    // Shows that the two settings give different counts; otherwise the equality above would also
    // hold if the overrides were ignored.
    EXPECT_NE(overridden, direct);
}

// The base goes into the file (its height, or the lowest tenth) and comes back: the
// file builds the bytes the options build; a file without the keys has no base.
TEST(ParamsCli, TheBaseGoesIntoTheFileAndBack)
{
    // A --base without a number is followed by another option in each command below, which must
    // not be taken as its height, whereas "-0.4" must be, despite its leading dash. The bare form
    // stores the height 0 and sets BaseAtLowestTenth.
    const struct {
        const char *Name;
        QStringList Base;
        bool Lowest;
        double Height;
    } cases[] = {{"at a height", {"--base", "-0.4"}, false, -0.4},
                 {"at the lowest tenth", {"--base"}, true, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString file = Temp("based.kestrune"), direct = Temp("direct.stl"), fromFile = Temp("file.stl");
        // The shared start of two commands, one saving the parameters and one building directly,
        // so both describe the same mesh.
        const QStringList build = QStringList{"mandelbulb", "--grid", "30", "--closed"} + c.Base;
        ASSERT_EQ(Mesher(build + QStringList{"--save-params", file}).Code, 0);
        const TFractalSettings s = ReadFractalSettingsFile(file.toStdString());
        EXPECT_TRUE(s.Base);
        EXPECT_EQ(s.BaseAtLowestTenth, c.Lowest);
        EXPECT_EQ(s.BaseHeight, c.Height);
        ASSERT_EQ(Mesher(build + QStringList{"--output", direct}).Code, 0);
        ASSERT_EQ(Mesher({"--params", file, "--output", fromFile}).Code, 0);
        // Whole files are compared because a base at the wrong height could still give the same
        // number of triangles.
        EXPECT_EQ(testkit::ReadFile(direct.toStdString()), testkit::ReadFile(fromFile.toStdString()));
    }
    const QString old = Temp("old.kestrune");
    // The unnamed stream is closed at the end of this statement, so the text is on disk before it
    // is read back.
    std::ofstream(old.toStdString()) << R"({"format": "kestrune-parameters", "version": 1,
        "fractal": "mandelbulb", "surface": {"closed": true}})";
    const TFractalSettings s = ReadFractalSettingsFile(old.toStdString());
    EXPECT_FALSE(s.Base);
    EXPECT_TRUE(s.Closed);
}

TEST(ParamsCli, AFileThatIsNoParameterFileIsRefused)
{
    const QString bad = Temp("bad.kestrune");
    // The JSON is well formed and has the right format and version, so the refusal can come only
    // from the grid's type. The message must give the path to that value, mandelbox.grid.
    std::ofstream(bad.toStdString())
        << R"({"format": "kestrune-parameters", "version": 1, "mandelbox": {"grid": "x"}})";
    const testkit::TRun r = Mesher({"--params", bad});
    EXPECT_EQ(r.Code, 2);
    EXPECT_TRUE(r.Err.contains(
        QStringLiteral("bad.kestrune\" is not a parameter file: mandelbox.grid: not a whole number")))
        << r.Err.toStdString();
    EXPECT_EQ(r.Err.count('\n'), 1) << r.Err.toStdString();
    // Here --params is the last argument, so there is no file name to take.
    const testkit::TRun none = Mesher({"--params"});
    EXPECT_EQ(none.Code, 2);
    EXPECT_TRUE(none.Err.contains(QStringLiteral("--params needs a parameter file")))
        << none.Err.toStdString();
    const testkit::TRun unwritable =
        Mesher({"mandelbulb", "--save-params", "/nonexistent-folder/a.kestrune"});
    // Status 1 is for valid options whose work fails, here a folder that does not exist; the two
    // refusals above end with 2.
    EXPECT_EQ(unwritable.Code, 1);
    EXPECT_TRUE(unwritable.Err.contains(QStringLiteral("Cannot create file")))
        << unwritable.Err.toStdString();
}
