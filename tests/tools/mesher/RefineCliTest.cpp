// kestrune-mesh --refine [STEPS]: the option and its steps, through a parameter file
// and back, and refused steps; end to end, a refined streamed file is the in-memory one
// and leaves no triangle out.
#include "FractalSettings.h"
#include "MesherOptions.h"
#include "MesherRun.h"
#include "TestKit.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace {
TMesherRun Mesher(const std::string &Args)
{
    return RunMesher(Args);
}
} // namespace

TEST(RefineOption, StepsAreOptionalAndGoThroughParameterFiles)
{
    // In a request, 0 steps means no refinement. The settings keep a separate Refine flag beside
    // the steps, so there the number can outlast the switch.
    const TMesherOptions plain = ParseMesherOptions({"mandelbox"});
    EXPECT_EQ(plain.Request.RefineSteps, 0);
    // The second row checks that "--grid" is not taken for the steps when --refine has none. The
    // last writes 40 as a number, which ties the accepted limit to MaxRefineSteps.
    struct TCase {
        const char *Name;
        std::vector<std::string> Args;
        int Steps;
    } cases[] = {
        {"alone", {"mandelbox", "--refine"}, DefaultRefineSteps},
        {"alone before an option", {"mandelbulb", "--refine", "--grid", "12"}, DefaultRefineSteps},
        {"with steps", {"mandelbulb", "--refine", "3"}, 3},
        {"largest steps", {"mandelbox", "--grid", "12", "--refine", "40"}, MaxRefineSteps},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        const TMesherOptions o = ParseMesherOptions(c.Args);
        EXPECT_EQ(o.Request.RefineSteps, c.Steps);
        const TFractalSettings s = MesherFractalSettings(o);
        EXPECT_TRUE(s.Refine);
        EXPECT_EQ(s.RefineSteps, c.Steps);
    }

    // Written by --save-params, read by --params: on with its steps; --refine alone after
    // a file keeps the file's steps.
    const std::string file = testkit::TempDir() + "/refined.kestrune";
    SaveFractalSettingsFile(file, MesherFractalSettings(ParseMesherOptions({"mandelbox", "--refine", "5"})));
    const TMesherOptions read = ParseMesherOptions({"--params", file});
    EXPECT_EQ(read.Request.Formula, "mandelbox");
    EXPECT_EQ(read.Request.RefineSteps, 5);
    // Switched off, the file still holds 5 steps. The request then gets 0, yet --refine alone
    // brings back 5, not DefaultRefineSteps, and settings made again from the request's options
    // keep the 5 too.
    TFractalSettings off = ReadFractalSettingsFile(file);
    off.Refine = false;
    SaveFractalSettingsFile(file, off);
    EXPECT_EQ(ParseMesherOptions({"--params", file}).Request.RefineSteps, 0);
    EXPECT_EQ(ParseMesherOptions({"--params", file, "--refine"}).Request.RefineSteps, 5);
    EXPECT_EQ(MesherFractalSettings(ParseMesherOptions({"--params", file})).RefineSteps, 5);
}

TEST(RefineOption, BadStepsAreRefusedWithOneLine)
{
    // 0 and 41 lie just outside the range. "-3" must be read as a number out of range and not as
    // another option, and "2.5" is refused, not rounded.
    struct TCase {
        const char *Args, *Message;
    } cases[] = {
        {"mandelbox --refine 0", "--refine: the steps must be between 1 and 40, not 0"},
        {"mandelbox --refine 41", "--refine: the steps must be between 1 and 40, not 41"},
        {"mandelbulb --refine -3", "--refine: the steps must be between 1 and 40, not -3"},
        {"mandelbulb --refine many", "--refine: \"many\" is not a whole number"},
        {"mandelbulb --refine 2.5", "--refine: \"2.5\" is not a whole number"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Args);
        const TMesherRun r = Mesher(c.Args);
        EXPECT_EQ(r.Status, 2);
        EXPECT_NE(r.Out.find(c.Message), std::string::npos) << r.Out;
        // The first newline is also the last character, so the output is exactly one finished
        // line.
        EXPECT_EQ(r.Out.find('\n'), r.Out.size() - 1) << r.Out;
    }
}

TEST(RefineOption, StreamedIsTheInMemoryFileAndNothingIsLeftOut)
{
    const std::string dir = testkit::TempDir();
    const TMesherRun streamed = Mesher("mandelbox --grid 30 --refine 6 --output " + dir + "/refined-s.ply");
    ASSERT_EQ(streamed.Status, 0) << streamed.Out;
    // Proves that the first run took the streaming path; otherwise the comparison below could be
    // between two files built in memory.
    EXPECT_NE(streamed.Out.find("Streamed:"), std::string::npos) << streamed.Out;
    const TMesherRun memory =
        Mesher("mandelbox --grid 30 --refine 6 --in-memory --output " + dir + "/refined-m.ply");
    ASSERT_EQ(memory.Status, 0) << memory.Out;
    EXPECT_EQ(memory.Out.find("Left out"), std::string::npos) << memory.Out;
    // Equal bytes mean the same triangles in the same order, so the missing "Left out" line of the
    // in-memory run speaks for the streamed file too.
    EXPECT_EQ(testkit::ReadFile(dir + "/refined-s.ply"), testkit::ReadFile(dir + "/refined-m.ply"));
    // The interpolated Mandelbox leaves out its triangles with two corners at one point.
    const TMesherRun plain = Mesher("mandelbox --grid 30 --output " + dir + "/plain.ply");
    // The counterpart without --refine: on the same grid the line does appear, so its absence
    // above is owed to the refinement and not to a grid with nothing to leave out.
    EXPECT_NE(plain.Out.find("Left out"), std::string::npos) << plain.Out;
}
