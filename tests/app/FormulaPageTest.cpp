// The Formulas page on the real window: the table's list with its pictures, the chosen
// formula's parameters laid out from the table, Generate building exactly what the one
// build request builds, Cancel and the build after it, and the parameter file of a
// table formula opened in a new window.
#include "FormulaPage.h"
#include "FormulaTable.h"
#include "FractalSettings.h"
#include "HelpWindow.h"
#include "KestruneMain.h"
#include "Realspin.h"
#include "RequestBuild.h"
#include "TestKit.h"
#include "VectorSpin.h"
#include "ViewTestKit.h"
#include "WindowTestKit.h"
#include "intspin.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <cstring>
#include <gtest/gtest.h>

namespace {
// Drives the Formulas page through its own widgets: a test picks a row, changes the spins and
// presses Generate. It then rebuilds the model's request directly with BuildRequested and compares
// the two meshes, so the page and the request path have to agree exactly. The spins in ValueSpins
// depend on the formula chosen, so Choose comes before any of them is read or set. Page points
// into the fixture's Window and has to be fetched again whenever that window is replaced.
class FormulaPageTest : public TWindowTest {
  protected:
    void SetUp() override
    {
        // The pictures lie beside the help copied next to the program.
        HelpPageCandidates() = {QStringLiteral(KESTRUNE_SHIPPED_HELP "/index.html")};
        // The help path has to be in place before this call, because the window and its page
        // already exist when it returns.
        TWindowTest::SetUp();
        Page = Window->FormulaPage1;
        Window->PageControl1->setCurrentWidget(Page);
    }
    // Chooses the formula of that name as a user does, by its row of the list.
    void Choose(const std::string &Name)
    {
        const auto &table = FormulaTable();
        // The list has one row per table entry in table order, so the entry's index is also its
        // row. An unknown name ends at table.end() and fails here, but the assertion leaves only
        // this helper and the calling test runs on.
        const auto at = std::find(table.begin(), table.end(), FindFormula(Name));
        ASSERT_NE(at, table.end());
        Page->List->setCurrentRow(int(at - table.begin()));
        ASSERT_EQ(Page->Chosen().Name, Name);
    }
    double SpinValue(std::size_t I) const
    {
        if (auto *s = dynamic_cast<TIntegerSpin *>(Page->ValueSpins[I]))
            return double(s->Value());
        return dynamic_cast<TRealSpin *>(Page->ValueSpins[I])->Value();
    }
    TFormulaPage *Page = nullptr;
};

// The vertices of two meshes are the same bit for bit.
void ExpectSameVertices(const TGLMesh &A, const TGLMesh &B)
{
    // Both counts are asserted first, so the byte comparison below reads the same length from each
    // buffer.
    ASSERT_EQ(A.TriangleCount(), B.TriangleCount());
    ASSERT_EQ(A.FVertices->Count(), B.FVertices->Count());
    // Comparing bytes is stricter than comparing floats: 0 and -0 count as different, and no
    // rounding tolerance hides a build that took another path.
    EXPECT_EQ(std::memcmp(A.FVertices->Data(), B.FVertices->Data(),
                          sizeof(T3DVector) * std::size_t(A.FVertices->Count())),
              0);
}
} // namespace

TEST_F(FormulaPageTest, ListsEveryFormulaWithItsParametersFromTheTable)
{
    const auto &table = FormulaTable();
    ASSERT_EQ(Page->List->count(), int(table.size()));
    for (int row = 0; row < int(table.size()); ++row) {
        const TFormula &f = *table[std::size_t(row)];
        SCOPED_TRACE(f.Name);
        const QListWidgetItem *item = Page->List->item(row);
        EXPECT_EQ(item->data(Qt::UserRole).toString().toStdString(), f.Name);
        EXPECT_TRUE(item->text().startsWith(QString::fromStdString(f.Caption + "\n" + f.Description)));
        EXPECT_FALSE(item->icon().isNull()) << "no picture";

        Page->List->setCurrentRow(row);
        ASSERT_EQ(&Page->Chosen(), &f);
        ASSERT_EQ(int(Page->ValueSpins.size()), ParamNumbers(f));
        // Runs over the spins across all parameters while i restarts for each one. With a vector
        // followed by an integer, the vector takes spins 0 to 2 and the integer spin 3.
        std::size_t at = 0;
        for (const TFormulaParam &p : f.Params) {
            const double start[3] = {p.Start.X, p.Start.Y, p.Start.Z};
            for (int i = 0; i < (p.Type == ptVector ? 3 : 1); ++i, ++at) {
                TCustomSpin *spin = Page->ValueSpins[at];
                EXPECT_EQ(SpinValue(at), start[i]) << p.Name;
                EXPECT_TRUE(spin->toolTip().contains(QString::fromStdString(p.Help))) << p.Name;
                if (auto *s = dynamic_cast<TRealSpin *>(spin)) {
                    EXPECT_EQ(s->MinValue(), p.Min);
                    EXPECT_EQ(s->MaxValue(), p.Max);
                } else {
                    // A spin that is not real must be an integer one, and only a ptInt parameter
                    // may have it.
                    auto *n = dynamic_cast<TIntegerSpin *>(spin);
                    ASSERT_NE(n, nullptr) << p.Name;
                    EXPECT_EQ(p.Type, ptInt);
                    EXPECT_EQ(double(n->MinValue()), p.Min);
                    EXPECT_EQ(double(n->MaxValue()), p.Max);
                }
            }
        }
        EXPECT_EQ(Page->MinSpin->GetVector(), f.Min);
        EXPECT_EQ(Page->MaxSpin->GetVector(), f.Max);
        EXPECT_EQ(Page->GridSpin->Value(), f.Grid);
        // What the page reads is the formula at its start values.
        const TBuildRequest r = Page->Request();
        // An empty string means the request has no problem.
        EXPECT_EQ(RequestProblem(r), "");
        EXPECT_EQ(RequestValues(r).Numbers, StartValues(f).Numbers);
    }
    // New rows are shown once the events have run.
    Choose("juliabulb");
    QTest::qWait(100);
    // The page makes the window no taller than the other pages do.
    EXPECT_EQ(Window->height(), 700);
    viewkit::KeepShot(Window->grab().toImage(), "formulas-page-juliabulb");
    Choose("menger");
    QTest::qWait(100);
    viewkit::KeepShot(Window->grab().toImage(), "formulas-page-menger");
}

TEST_F(FormulaPageTest, GenerateBuildsWhatTheRequestBuilds)
{
    QStringList statuses;
    Window->OnStatusText = [&statuses](const QString &Text) {
        // Repeats in a row are dropped, so the list holds the changes of text, from the first one
        // after the click to the last.
        if (statuses.isEmpty() || statuses.back() != Text)
            statuses << Text;
    };
    // A continuous field and an inside/outside one, each with a value changed.
    for (const std::string name : {"juliabulb", "menger"}) {
        statuses.clear();
        SCOPED_TRACE(name);
        Choose(name);
        if (auto *s = dynamic_cast<TIntegerSpin *>(Page->ValueSpins[0]))
            s->SetValue(s->Value() + 1 <= s->MaxValue() ? s->Value() + 1 : s->Value() - 1);
        else
            dynamic_cast<TRealSpin *>(Page->ValueSpins[0])->SetValue(SpinValue(0) * 0.9);
        Page->GridSpin->SetValue(40);
        Generate(Page->GenerateBtn);
        ASSERT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
        EXPECT_EQ(Window->Model.Built, name);
        ASSERT_FALSE(statuses.isEmpty());
        EXPECT_EQ(statuses.front(),
                  QStringLiteral("Building ") + QString::fromStdString(Page->Chosen().Caption));
        EXPECT_EQ(statuses.back(), QStringLiteral("Done"));
        EXPECT_EQ(Window->StatusDis->text(), QStringLiteral("Done"));
        // Taken from the window's model rather than from the page, so this also shows that the
        // changed grid reached the model.
        const TBuildRequest r = Window->Model.Request(Window->Model.PageFormula);
        EXPECT_EQ(r.Grid, 40);
        TGLMesh built;
        BuildRequested(r, built);
        ASSERT_GT(built.TriangleCount(), 0);
        ExpectSameVertices(*Window->FractalMesh, built);
        EXPECT_TRUE(Window->SaveXFile1->isEnabled());
        viewkit::KeepShot(Window->grab().toImage(), "formulas-built-" + name);
    }
    // The callback holds a reference to the local list, while the window outlives this function,
    // so it is removed before the list goes.
    Window->OnStatusText = nullptr;
}

TEST_F(FormulaPageTest, ABoxThatCannotBeBuiltIsRefusedAndChangesNothing)
{
    Choose("menger");
    Page->GridSpin->SetValue(20);
    Generate(Page->GenerateBtn);
    ASSERT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
    const TShown before = Shown();
    ASSERT_GT(before.Count, 0);
    // Only Y is wrong: -1.5 lies below menger's minimum of -1.1, while X and Z keep a valid
    // maximum.
    Page->MaxSpin->SetVector({1.1, -1.5, 1.1});
    QTest::mouseClick(Page->GenerateBtn, Qt::LeftButton);
    // Checked straight after the click: the refusal comes before any build is under way.
    EXPECT_FALSE(Window->Building());
    ASSERT_EQ(Errors.size(), 1);
    EXPECT_TRUE(Errors[0].contains(QStringLiteral("Range: the maximum Y (-1.5) is not above the minimum Y "
                                                  "(-1.1); nothing was built")))
        << Errors[0].toStdString();
    EXPECT_TRUE(Shown() == before);
    // Once the box is sound, it builds.
    Errors.clear();
    Page->MaxSpin->SetVector(Page->Chosen().Max);
    Generate(Page->GenerateBtn);
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
    // The box and the grid of 20 are those of the first build, so the triangle count must match
    // too.
    EXPECT_EQ(Window->FractalMesh->TriangleCount(), before.Count);
}

TEST_F(FormulaPageTest, CancelLeavesCancelledAndTheNextBuildWorks)
{
    Choose("quaternion-julia");
    Page->GridSpin->SetValue(400);
    {
        THeldJob hold(*Window, 1); // until Cancel, however fast the build
        QTest::mouseClick(Page->GenerateBtn, Qt::LeftButton);
        ASSERT_TRUE(Window->Building());
        EXPECT_FALSE(Page->GenerateBtn->isEnabled());
        // Escape is sent only once the job is known to be held, so the cancel meets a build in
        // progress.
        ASSERT_TRUE(hold.WaitHeld());
        // The key goes to a spin on the page, not to the window, so cancelling has to work while
        // an input has the focus.
        QTest::keyClick(Page->GridSpin, Qt::Key_Escape);
        // Released only after Escape; the other way round the build could finish before it was
        // cancelled.
        hold.Release();
        ASSERT_TRUE(QTest::qWaitFor([this] { return !Window->Building(); }, 10000));
    }
    EXPECT_EQ(Window->StatusDis->text(), QStringLiteral("Cancelled"));
    EXPECT_EQ(Window->FractalMesh->TriangleCount(), 0);
    EXPECT_TRUE(Page->GenerateBtn->isEnabled());

    Page->GridSpin->SetValue(30);
    Generate(Page->GenerateBtn);
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
    EXPECT_EQ(Window->StatusDis->text(), QStringLiteral("Done"));
    TGLMesh built;
    BuildRequested(Window->Model.Request(Window->Model.PageFormula), built);
    ExpectSameVertices(*Window->FractalMesh, built);
}

TEST_F(FormulaPageTest, AParameterFileKeepsTheFormulaAndOpensOnItsPage)
{
    Choose("quaternion-julia");
    const int c = ParamOffset(Page->Chosen(), "julia-c");
    ASSERT_GE(c, 0);
    // The offset is that of the parameter's first number, so one more is its second: offset 3
    // would give spin 4.
    dynamic_cast<TRealSpin *>(Page->ValueSpins[std::size_t(c) + 1])->SetValue(0.25);
    // Three different values, so axes swapped in saving or reading would show.
    Page->MinSpin->SetVector({-1.5, -1.25, -1});
    Page->GridSpin->SetValue(32);
    Generate(Page->GenerateBtn);
    ASSERT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
    // Kept before another formula is chosen below, as the reference for the file and for both
    // openings.
    const TBuildRequest saved = Window->Model.Request(Window->Model.PageFormula);
    const int triangles = Window->FractalMesh->TriangleCount();
    ASSERT_GT(triangles, 0);
    const QString file = QString::fromStdString(testkit::TempDir() + "/quaternion.kestrune");
    // Another formula chosen but not built: the file keeps the one built.
    Choose("menger");
    ASSERT_TRUE(Window->SaveParamsFile(file));
    const TFractalSettings settings = ReadFractalSettingsFile(file.toStdString());
    EXPECT_EQ(settings.Built, "quaternion-julia");
    EXPECT_EQ(RequestValues(settings.FormulaRequest).Numbers, RequestValues(saved).Numbers);

    // A new window opens it on the Formulas page, with the same values, built again;
    // a second opening does the same.
    Window.reset();
    ShowWindow();
    // The old pointer died with the first window.
    Page = Window->FormulaPage1;
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        // Leaves the page before each opening; otherwise the second pass would find it still
        // current from the first.
        Window->PageControl1->setCurrentIndex(0);
        ASSERT_TRUE(Window->OpenParamsFile(file));
        // Opening also starts a build, so the mesh and the errors are checked only when it has
        // ended.
        WaitIdle();
        ASSERT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
        EXPECT_EQ(Window->PageControl1->currentWidget(), Page);
        EXPECT_EQ(Page->Chosen().Name, "quaternion-julia");
        const TBuildRequest opened = Window->Model.Request(Window->Model.PageFormula);
        EXPECT_EQ(RequestValues(opened).Numbers, RequestValues(saved).Numbers);
        EXPECT_EQ(opened.Min, saved.Min);
        EXPECT_EQ(opened.Max, saved.Max);
        EXPECT_EQ(opened.Grid, 32);
        EXPECT_EQ(Window->Model.Built, "quaternion-julia");
        EXPECT_EQ(Window->FractalMesh->TriangleCount(), triangles);
    }

    // A Mandelbox built afterwards is what the next save keeps.
    Window->BoxGridSpin->SetValue(20);
    // This build comes from another page's button, and the save below overwrites the same file, so
    // nothing of the table formula may remain as the one built.
    Generate(Window->GenBoxBtn);
    ASSERT_TRUE(Window->SaveParamsFile(file));
    const TFractalSettings box = ReadFractalSettingsFile(file.toStdString());
    EXPECT_EQ(box.Built, "mandelbox");
}
