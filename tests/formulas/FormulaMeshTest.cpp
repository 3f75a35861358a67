// Every formula of the table meshes at its start values through the grid method:
// a surface at grid 64 in its box, closed when built closed; the same triangles the
// second time; a cancelled build leaves nothing, and the next build is whole.
#include "FormulaMesh.h"
#include "ClosedMeshCheck.h"
#include "FormulaTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace {
using testkit::CheckClosed;

// Holds nothing of its own; it ties the TEST_P cases to a pointer to one table entry, so a formula
// added to the table is tested without a change here.
class FormulaMesh : public testing::TestWithParam<const TFormula *> {};

// Equal means the same corners, bit for bit and in the same order. Normals are not compared.
bool SameTriangles(const TGLMesh &A, const TGLMesh &B)
{
    if (A.TriangleCount() != B.TriangleCount())
        return false;
    for (int t = 0; t < A.TriangleCount(); ++t) {
        T3DTriangle a, b;
        A.GetTriangle(t, a);
        B.GetTriangle(t, b);
        // T3DTriangle is an array and a is a local one, so sizeof covers all of the triangle; for
        // an array passed as a parameter it would be a pointer's size.
        if (std::memcmp(a, b, sizeof a) != 0)
            return false;
    }
    return true;
}

TEST_P(FormulaMesh, StartValuesGiveASurfaceClosedWhenBuiltClosed)
{
    const TFormula &f = *GetParam();
    TFormulaGrid grid = FormulaStartGrid(f);
    grid.Grid = 64;
    TGLMesh open;
    BuildFormulaMesh(open, f, StartValues(f), grid);
    EXPECT_GT(open.TriangleCount(), 1000);
    grid.Closed = true;
    TGLMesh closed, again;
    std::string caption;
    TBuildReport report;
    // Captures caption by reference, so the string has to live until the build has returned.
    report.Caption = [&](const std::string &C) { caption = C; };
    BuildFormulaMesh(closed, f, StartValues(f), grid, report);
    EXPECT_EQ(caption, "Building " + f.Caption);
    const testkit::TClosedCheck check = CheckClosed(closed);
    EXPECT_TRUE(check.Closed()) << check.UnpairedEdges << " unpaired, " << check.RepeatedEdges << " repeated";
    // The sign depends on which way the triangles turn, so a closed surface that is inside out
    // passes the check above and fails here.
    EXPECT_GT(check.SignedVolume, 0) << "facing inward";
    // Run without the report, so the comparison also shows that being watched does not change the
    // triangles.
    BuildFormulaMesh(again, f, StartValues(f), grid);
    EXPECT_TRUE(SameTriangles(closed, again));
}

TEST_P(FormulaMesh, RefinedClosedBuildStaysClosed)
{
    const TFormula &f = *GetParam();
    TFormulaGrid grid = FormulaStartGrid(f);
    grid.Grid = 32;
    grid.Closed = true;
    // Triangles that share an edge must get the same refined corners; if one side came out
    // differently the edge would lose its partner and the mesh would no longer be closed.
    grid.Refine = 6;
    TGLMesh mesh;
    BuildFormulaMesh(mesh, f, StartValues(f), grid);
    EXPECT_TRUE(CheckClosed(mesh).Closed());
}

INSTANTIATE_TEST_SUITE_P(Table, FormulaMesh, testing::ValuesIn(FormulaTable()),
                         [](const testing::TestParamInfo<const TFormula *> &I) {
                             std::string name;
                             // GoogleTest takes only letters, digits and underscores in these
                             // names, so mandelbox-julia becomes mandelbox_julia.
                             for (char c : I.param->Name)
                                 name += c == '-' ? '_' : c;
                             return name;
                         });

TEST(FormulaBuild, ACancelledBuildLeavesNothingAndTheNextIsWhole)
{
    const TFormula &f = *FindFormula("quaternion-julia");
    TFormulaGrid grid = FormulaStartGrid(f);
    grid.Grid = 48;
    TGLMesh whole;
    std::vector<int> percents;
    std::vector<std::string> stages;
    TBuildReport watched;
    watched.Progress = [&](int P) { percents.push_back(P); };
    watched.Status = [&](TGLMesh *, const std::string &Text, int) { stages.push_back(Text); };
    BuildFormulaMesh(whole, f, StartValues(f), grid, watched);
    // The sampling's progress slice by slice, then the normals' stages.
    ASSERT_EQ(percents.size(), 48u);
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    EXPECT_EQ(percents.front(), 0);
    // The reports count the slices from 0 to 47 out of 48: the last is 97.9 percent, shown as 98,
    // so 100 is not reached.
    EXPECT_EQ(percents.back(), 98);
    EXPECT_FALSE(stages.empty());
    // Stopped at several moments: the sampling's start, within it, and in the normals.
    for (int after : {0, 3, 40, 200}) {
        SCOPED_TRACE(after);
        int asked = 0;
        TGLMesh mesh;
        TBuildReport report;
        // Answers no for the first after questions and yes from then on: with 3, the fourth
        // question cancels. The build must therefore ask more than 200 times for the last case to
        // throw.
        report.Cancelled = [&] { return asked++ >= after; };
        EXPECT_THROW(BuildFormulaMesh(mesh, f, StartValues(f), grid, report), EOperationCancelled);
        EXPECT_EQ(mesh.TriangleCount(), 0);
        // Uses the mesh of the cancelled build again, so anything left behind in it would show in
        // the comparison.
        BuildFormulaMesh(mesh, f, StartValues(f), grid);
        EXPECT_TRUE(SameTriangles(mesh, whole));
    }
}

TEST(FormulaBuild, ARequestThatCannotBeBuiltIsRefusedBeforeBuilding)
{
    const TFormula &f = *FindFormula("menger");
    TFormulaValues bad = StartValues(f);
    // The first number of menger is its iterations, as the expected message shows.
    bad.Numbers[0] = 2.5;
    TFormulaGrid flat = FormulaStartGrid(f);
    flat.Max.Y = flat.Min.Y;
    TFormulaGrid coarse = FormulaStartGrid(f);
    // One below the smallest grid allowed, which gives the 3 in the message.
    coarse.Grid = MinGridSize - 1;
    struct {
        const char *Name;
        TFormulaValues Values;
        TFormulaGrid Grid;
        const char *Message;
    } cases[] = {
        {"values", bad, FormulaStartGrid(f), "iterations is 2.5, not a whole number"},
        {"box", StartValues(f), flat, "the maximum Y (-1.1) is not above the minimum Y (-1.1)"},
        {"grid", StartValues(f), coarse, "the grid (3) is not within 4 to 1000"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TGLMesh mesh;
        bool progressed = false;
        // Caught by hand instead of with EXPECT_THROW because the text is compared in full. An
        // exception of another type is not caught here and fails the test.
        try {
            TBuildReport report;
            report.Progress = [&](int) { progressed = true; };
            BuildFormulaMesh(mesh, f, c.Values, c.Grid, report);
            ADD_FAILURE() << "built";
        } catch (const std::invalid_argument &e) {
            EXPECT_STREQ(e.what(), c.Message);
        }
        // No progress report may come before the refusal, which shows that the checks run ahead of
        // the sampling.
        EXPECT_FALSE(progressed);
        EXPECT_EQ(mesh.TriangleCount(), 0);
    }
}
} // namespace
