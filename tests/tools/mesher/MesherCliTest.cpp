#include "MesherOptions.h"
#include "TestKit.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>

namespace {
struct TCommand {
    int Status;
    std::string Out;
};

// Runs kestrune-mesh with the given arguments (stdout and stderr together).
TCommand RunMesher(const std::string &Args)
{
    const char *exe = std::getenv("KESTRUNE_MESH");
    std::string cmd = std::string(exe ? exe : "kestrune-mesh") + " " + Args + " 2>&1";
    FILE *p = popen(cmd.c_str(), "r");
    std::string out;
    std::array<char, 4096> buf;
    std::size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0)
        out.append(buf.data(), n);
    const int status = pclose(p);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

TEST(MesherOptions, DefaultsAreTheWindowStartValues)
{
    const TMesherOptions bulb = ParseMesherOptions({"mandelbulb"});
    EXPECT_EQ(bulb.Fractal, TMesherOptions::fkMandelbulb);
    EXPECT_EQ(bulb.Bulb.Degree, 8);
    EXPECT_EQ(bulb.Bulb.Iterations, 2);
    EXPECT_EQ(bulb.Bulb.Grid, 26);
    EXPECT_EQ(bulb.Bulb.Min, (T3DVector{-1.2, -1.2, -1.2}));
    EXPECT_FALSE(bulb.Reverse);
    const TMesherOptions box =
        ParseMesherOptions({"mandelbox", "--reverse", "--max", "1,2,3.5", "--scale", "-1.5"});
    EXPECT_EQ(box.Box.Grid, 50);
    EXPECT_EQ(box.Box.Escape, 4);
    EXPECT_EQ(box.Box.Max, (T3DVector{1, 2, 3.5}));
    EXPECT_EQ(box.Box.Scale, -1.5);
    EXPECT_TRUE(box.Reverse);
    EXPECT_TRUE(ParseMesherOptions({"mandelbulb", "--bogus", "--help"}).Help);
}

TEST(MesherOptions, BadInputIsRefusedWithOneLine)
{
    struct Case {
        std::vector<std::string> Args;
        const char *Mentions;
    } cases[] = {{{}, "no fractal"},
                 {{"julia"}, "unknown fractal"},
                 {{"mandelbulb", "--escape", "3"}, "unknown option"},
                 {{"mandelbulb", "--grid", "3"}, "between 4 and 1000"},
                 {{"mandelbox", "--grid", "1001"}, "between 4 and 1000"},
                 {{"mandelbulb", "--grid", "12x"}, "not a whole number"},
                 {{"mandelbulb", "--degree", ""}, "not a whole number"},
                 {{"mandelbox", "--scale", "1,5"}, "not a number"},
                 {{"mandelbox", "--min", "1,2"}, "not a vector"},
                 {{"mandelbulb", "--grid"}, "needs a value"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Mentions);
        try {
            ParseMesherOptions(c.Args);
            ADD_FAILURE() << "accepted";
        } catch (const EUsageError &e) {
            const std::string msg = e.what();
            EXPECT_NE(msg.find(c.Mentions), std::string::npos) << msg;
            EXPECT_EQ(msg.find('\n'), std::string::npos);
        }
    }
}

TEST(MesherCommand, BuildsAndReportsLikeTheStatusPanel)
{
    const TCommand r = RunMesher("mandelbulb");
    EXPECT_EQ(r.Status, 0) << r.Out;
    const std::string expected =
        "Building Mandelbulb\nSetting Face Normals\nFace Normals\nSorting Vertices\n"
        "Setting Vertices Normals\nVertex Normals\nDone\nTriangles: 5,824\nElapsed: ";
    EXPECT_EQ(r.Out.substr(0, expected.size()), expected) << r.Out;
}

TEST(MesherCommand, ErrorsAndHelp)
{
    const TCommand bad = RunMesher("mandelbulb --grid 2");
    EXPECT_NE(bad.Status, 0);
    EXPECT_EQ(bad.Out, "kestrune-mesh: --grid: the grid must be between 4 and 1000, not 2\n");
    const TCommand help = RunMesher("--help");
    EXPECT_EQ(help.Status, 0);
    EXPECT_NE(help.Out.find("Usage: kestrune-mesh"), std::string::npos);
}
} // namespace
