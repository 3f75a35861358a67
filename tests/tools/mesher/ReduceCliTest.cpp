// kestrune-mesh --triangles and --tolerance: bad values refused with one line (exit
// 2); a built, streamed or loaded mesh reduced within the budget into any format,
// the second reduction of a reduced file leaving it as it is.
#include "MeshImport.h"
#include "MesherOptions.h"
#include "MesherRun.h"
#include "PlyReader.h"
#include "TestKit.h"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>

namespace {
// Reads the first "Label: N" in the output, so "Written: 12,345" gives 12345, and -1 means there
// is no such line. Label becomes part of a regular expression, so it must hold no characters
// special to one.
long long Count(const std::string &Out, const std::string &Label)
{
    std::smatch m;
    if (!std::regex_search(Out, m, std::regex(Label + ": ([0-9,]+)")))
        return -1;
    std::string digits = m[1];
    digits.erase(std::remove(digits.begin(), digits.end(), ','), digits.end());
    return std::stoll(digits);
}

TEST(ReduceOptions, BadValuesAreRefusedWithOneLine)
{
    // Mentions is a part of the expected message, so several rows can share one wording. The rows
    // cover malformed values, a reduction without an output file, and options that a loaded mesh
    // or the chosen format cannot take. "1e6" is refused although it names a whole number: the
    // count has to be written in digits.
    struct Case {
        std::vector<std::string> Args;
        const char *Mentions;
    } cases[] = {
        {{"mandelbox", "--triangles", "0", "--output", "a.ply"},
         "is not a number of triangles (a whole number, 1 or more)"},
        {{"mandelbox", "--triangles", "-5", "--output", "a.ply"}, "is not a number of triangles"},
        {{"mandelbox", "--triangles", "1e6", "--output", "a.ply"}, "is not a number of triangles"},
        {{"mandelbox", "--triangles", "", "--output", "a.ply"}, "is not a number of triangles"},
        {{"mandelbox", "--triangles"}, "needs a value"},
        {{"mandelbox", "--triangles", "1000"}, "--triangles reduces the saved mesh: give an --output file"},
        {{"mandelbox", "--tolerance", "0", "--output", "a.ply"}, "is not a tolerance above 0"},
        {{"mandelbox", "--tolerance", "-1", "--output", "a.ply"}, "is not a tolerance above 0"},
        {{"mandelbox", "--tolerance", "mm", "--output", "a.ply"}, "is not a tolerance above 0"},
        {{"mandelbox", "--tolerance", "nan", "--output", "a.ply"}, "is not a tolerance above 0"},
        {{"mandelbox", "--tolerance", "0.5"}, "--tolerance reduces the saved mesh"},
        {{"mandelbox", "--tolerance", "0.1mm", "--output", "a.ply"}, "needs a printed size"},
        {{"--load", "a.ply", "--triangles", "0", "--output", "b.ply"}, "is not a number of triangles"},
        {{"--load", "a.ply", "--triangles", "10"}, "change the saved mesh: give an --output file"},
        {{"--load", "a.ply", "--grid", "10", "--output", "b.ply"}, "--load takes one file name"},
        {{"--load", "a.ply", "--output"}, "--load takes one file name"},
        {{"--load", "a.ply", "--tolerance", "0.5", "--output", "b.ply"}, "a loaded mesh has no grid"},
        {{"--load", "a.ply", "--tolerance", "0.5mm", "--output", "b.ply"}, "a loaded mesh has no grid"},
        {{"--load", "a.ply", "--size-mm", "80", "--output", "b.x"}, "an X file keeps the scene's own units"},
        {{"mandelbox", "--tolerance", "0.1mm", "--size-mm", "80", "--output", "a.ply"},
         "needs the whole mesh's size"},
    };
    // The parser is called directly, so each row costs no process. An exception of another type is
    // not caught here and fails the test as well.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Mentions);
        try {
            ParseMesherOptions(c.Args);
            ADD_FAILURE() << "accepted";
        } catch (const EUsageError &e) {
            const std::string msg = e.what();
            EXPECT_NE(msg.find(c.Mentions), std::string::npos) << msg;
            // The message itself has no line break; the run below shows the program putting its
            // name in front and the newline after it.
            EXPECT_EQ(msg.find('\n'), std::string::npos);
        }
    }
    // One real run ties the exception to what a user gets: status 2 and exactly this text, with
    // stdout and stderr together, so nothing else may be printed.
    const TMesherRun run = RunMesher("mandelbox --triangles 0 --output a.ply");
    EXPECT_EQ(run.Status, 2);
    EXPECT_EQ(run.Out,
              "kestrune-mesh: --triangles: \"0\" is not a number of triangles (a whole number, 1 or more)\n");
}

// The tolerance in grid steps is the smallest step of the box times X; in
// millimetres, X over the printed size's scale.
TEST(ReduceOptions, ToleranceUnits)
{
    // With the lower corner at -1.5 the box is 4.5 high in Z, so a step is 4.5 / 60 = 0.075,
    // against 6 / 60 = 0.1 in X and Y. Half the smallest step gives 0.0375.
    TMesherOptions o = ParseMesherOptions(
        {"mandelbox", "--grid", "60", "--min", "-3,-3,-1.5", "--tolerance", "0.5", "--output", "a.ply"});
    EXPECT_NEAR(MesherReduction(o).Tolerance, 0.5 * 4.5 / 60, 1e-12); // the Z step is the smallest
    // 0 means that no budget was given, so the tolerance alone limits the reduction.
    EXPECT_EQ(MesherReduction(o).MaxTriangles, 0);
    // The fields are set by hand because the parser refuses a tolerance in millimetres for a built
    // Mandelbox, with or without --size-mm.
    o.Tolerance = 0.2;
    o.ToleranceInMillimetres = true;
    // 0.2 mm at 10 mm to the unit is 0.2 / 10 = 0.02 units. Without the scale there is nothing to
    // divide by, so the call below throws.
    EXPECT_NEAR(MesherReduction(o, 10.0).Tolerance, 0.02, 1e-12); // 10 mm to the unit
    EXPECT_THROW(MesherReduction(o), EUsageError);
}

// Built in memory, streamed, or loaded: within the budget, in any format; a budget
// above the count writes the full mesh; reducing the reduced file again changes nothing.
TEST(ReduceCommand, EveryWayIsWithinTheBudget)
{
    const std::string dir = testkit::TempDir();
    // The reference for the whole test: its count sets the budget, and its file is later loaded,
    // converted and compared byte for byte.
    const TMesherRun full =
        RunMesher("mandelbox --grid 60 --closed --in-memory --output " + dir + "/full.ply");
    ASSERT_EQ(full.Status, 0) << full.Out;
    const long long built = Count(full.Out, "Written");
    // Half the full count, rounded down, so a real reduction is needed: 1001 triangles would give
    // a budget of 500.
    const long long budget = built / 2;
    const std::string n = std::to_string(budget);
    // The first command builds in memory, the next two are streamed for want of --in-memory, and
    // the last starts from the saved file. The formats vary too, so the budget is checked apart
    // from any one writer.
    for (const std::string &args :
         {"mandelbox --grid 60 --closed --in-memory --triangles " + n + " --output " + dir + "/memory.ply",
          "mandelbox --grid 60 --closed --triangles " + n + " --output " + dir + "/streamed.obj",
          "mandelbox --grid 60 --closed --triangles " + n + " --output " + dir + "/streamed.stl",
          "--load " + dir + "/full.ply --triangles " + n + " --output " + dir + "/loaded.ply"}) {
        SCOPED_TRACE(args);
        const TMesherRun r = RunMesher(args);
        ASSERT_EQ(r.Status, 0) << r.Out;
        EXPECT_LE(Count(r.Out, "Reduced"), budget) << r.Out;
        // A missing "Reduced" line counts as -1 and would pass the budget check alone; it fails
        // here when "Written" has a count. The two being equal also shows that the writer saved
        // just what the reduction left.
        EXPECT_EQ(Count(r.Out, "Written"), Count(r.Out, "Reduced")) << r.Out;
    }
    // loaded.ply is within the budget already, so this run must skip the reduction. What it writes
    // is compared with the count that a plain --load prints.
    const TMesherRun again =
        RunMesher("--load " + dir + "/loaded.ply --triangles " + n + " --output " + dir + "/again.ply");
    ASSERT_EQ(again.Status, 0) << again.Out;
    EXPECT_EQ(again.Out.find("Reduced"), std::string::npos) << again.Out;
    EXPECT_EQ(Count(again.Out, "Written"),
              Count(RunMesher("--load " + dir + "/loaded.ply").Out, "Triangles"));
    // A conversion with every option at once: sized, reduced, within a tolerance in
    // millimetres of the printed size, into another format.
    const TMesherRun converted = RunMesher("--load " + dir + "/full.ply --size-mm 80 --triangles " + n +
                                           " --tolerance 0.05mm --output " + dir + "/converted.3mf");
    ASSERT_EQ(converted.Status, 0) << converted.Out;
    EXPECT_LE(Count(converted.Out, "Reduced"), budget) << converted.Out;
    TGLMesh read;
    // Reading the file back checks the 3MF itself and not just what the program printed about it.
    ReadMeshFile(dir + "/converted.3mf", read);
    EXPECT_EQ(read.TriangleCount(), Count(converted.Out, "Written"));
    // The bounds start from the first corner, not from zero, which would stretch them to the
    // origin. The vertices lie three to a triangle, hence 3 * TriangleCount() corners.
    T3DVector lo = read.FVertices->GetItem(0), hi = lo;
    for (int c = 0; c < 3 * read.TriangleCount(); ++c) {
        const T3DVector &v = *read.FVertices->At(c);
        lo = {std::min(lo.X, v.X), std::min(lo.Y, v.Y), std::min(lo.Z, v.Z)};
        hi = {std::max(hi.X, v.X), std::max(hi.Y, v.Y), std::max(hi.Z, v.Z)};
    }
    // --size-mm 80 sets the longest side, whichever axis that is, and the lowest point must lie at
    // Z = 0. The size has a looser limit than the floor because the reduction may move the
    // outermost corners a little.
    EXPECT_NEAR(std::max({hi.X - lo.X, hi.Y - lo.Y, hi.Z - lo.Z}), 80, 1e-3);
    EXPECT_NEAR(lo.Z, 0, 1e-6);
    // One more than the full count is the nearest budget that asks for no reduction, so the file
    // must have the very bytes of full.ply.
    const TMesherRun above = RunMesher("mandelbox --grid 60 --closed --in-memory --triangles " +
                                       std::to_string(built + 1) + " --output " + dir + "/above.ply");
    EXPECT_EQ(above.Out.find("Reduced"), std::string::npos) << above.Out;
    EXPECT_TRUE(testkit::ReadFile(dir + "/above.ply") == testkit::ReadFile(dir + "/full.ply"));
    // a budget no closed surface reaches: one line, exit 1, no file
    const TMesherRun tiny =
        RunMesher("mandelbox --grid 30 --closed --triangles 3 --output " + dir + "/tiny.ply");
    // The options are valid and the work fails, hence 1 and not 2. A closed surface needs at least
    // four triangles, as a tetrahedron has, so 3 is out of reach at any grid.
    EXPECT_EQ(tiny.Status, 1);
    EXPECT_NE(tiny.Out.find("kestrune-mesh: Cannot reduce the mesh to 3 triangles"), std::string::npos)
        << tiny.Out;
    EXPECT_TRUE(testkit::ReadFile(dir + "/tiny.ply").empty());
}
} // namespace
