/*
 * Checks the command-line mesher at two levels: the option parser called directly, and the built
 * program run as a process. The parser tests look at the request that comes out or at the text of
 * the EUsageError thrown. The process tests compare exit codes, printed text and the files left in
 * a folder of their own under the temporary directory. RunMesher takes the arguments as one string
 * and returns messages and errors together in Out; RunProgram with Mesher() takes a list and keeps
 * Out and Err apart, which suits empty arguments and control bytes. Exit code 2 goes with a
 * refused command line, 1 with a file that cannot be read or written.
 */
#include "MesherOptions.h"
#include "MesherRun.h"
#include "ProcessKit.h"
#include "TestKit.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <tuple>

namespace {
using TCommand = TMesherRun;

// A command line of the formula alone gives the defaults; the later lines add options one or two
// at a time and check the field each one changes.
TEST(MesherOptions, DefaultsAreTheWindowStartValues)
{
    const TMesherOptions bulb = ParseMesherOptions({"mandelbulb"});
    EXPECT_EQ(bulb.Request.Formula, "mandelbulb");
    // RequestValue returns a vector for every parameter; a single number is in its X.
    EXPECT_EQ(RequestValue(bulb.Request, "power").X, 8);
    EXPECT_EQ(RequestValue(bulb.Request, "iterations").X, 2);
    EXPECT_EQ(bulb.Request.Grid, 26);
    EXPECT_EQ(bulb.Request.Min, (T3DVector{-1.2, -1.2, -1.2}));
    EXPECT_FALSE(bulb.Request.Reverse);
    EXPECT_FALSE(bulb.Request.Closed);
    EXPECT_TRUE(bulb.Request.Keep.KeepsAll());
    // The option and the parameter differ in name here: --degree on the command line sets the
    // value called power.
    EXPECT_EQ(RequestValue(ParseMesherOptions({"mandelbulb", "--degree", "5"}).Request, "power").X, 5);
    const TMesherOptions box =
        ParseMesherOptions({"mandelbox", "--reverse", "--max", "1,2,3.5", "--scale", "-1.5"});
    // Grid and escape were not given, so they show the mandelbox defaults next to the values that
    // were set.
    EXPECT_EQ(box.Request.Grid, 50);
    EXPECT_EQ(RequestValue(box.Request, "escape").X, 4);
    EXPECT_EQ(box.Request.Max, (T3DVector{1, 2, 3.5}));
    EXPECT_EQ(RequestValue(box.Request, "scale").X, -1.5);
    EXPECT_TRUE(box.Request.Reverse);
    // Help wins even over an unknown option standing before it, which on its own would be refused.
    EXPECT_TRUE(ParseMesherOptions({"mandelbulb", "--bogus", "--help"}).Help);
    EXPECT_TRUE(ParseMesherOptions({"mandelbox", "--closed"}).Request.Closed);
    EXPECT_TRUE(ParseMesherOptions({"mandelbulb", "--keep", "largest"}).Request.Keep.Largest);
    EXPECT_EQ(ParseMesherOptions({"mandelbulb", "--keep", "40"}).Request.Keep.MinTriangles, 40);
    // A minimum of 0 triangles drops nothing, so it equals leaving --keep out.
    EXPECT_TRUE(ParseMesherOptions({"mandelbulb", "--keep", "0"}).Request.Keep.KeepsAll());
    // 0 means that no --threads was given. It cannot be typed, since the parser takes 1 to 1024
    // only.
    EXPECT_EQ(bulb.Threads, 0);
    EXPECT_EQ(ParseMesherOptions({"mandelbox", "--threads", "3"}).Threads, 3);
    EXPECT_EQ(ParseMesherOptions({"mandelbulb", "--threads", "1024"}).Threads, 1024);
    // .ply and .stl stream unless something needs the whole mesh; then grids reach 4000.
    const TMesherOptions streamed = ParseMesherOptions({"mandelbox", "--grid", "4000", "--output", "a.PLY"});
    // The grid stands before the output on this line, so whether the limit is 1000 or 4000 can be
    // settled only after all options are read. The capital extension counts as .ply.
    EXPECT_EQ(streamed.Request.Grid, 4000);
    EXPECT_TRUE(MesherStreams(streamed));
    EXPECT_TRUE(MesherStreams(ParseMesherOptions({"mandelbulb", "--closed", "--output", "a.stl"})));
    // Each of these four has one reason to hold the whole mesh: another format, --keep,
    // --autocolor or the plain request. At the default grid they are accepted and built in memory;
    // beyond 1000 the same options are refused, as the next test shows.
    EXPECT_FALSE(MesherStreams(ParseMesherOptions({"mandelbulb", "--output", "a.obj"})));
    EXPECT_FALSE(MesherStreams(ParseMesherOptions({"mandelbulb", "--keep", "largest", "--output", "a.ply"})));
    EXPECT_FALSE(MesherStreams(ParseMesherOptions({"mandelbulb", "--autocolor", "--output", "a.ply"})));
    EXPECT_FALSE(MesherStreams(ParseMesherOptions({"mandelbulb", "--in-memory", "--output", "a.ply"})));
}

TEST(MesherOptions, BadInputIsRefusedWithOneLine)
{
    // Args is a list, so an empty argument and a missing one stay different cases. Mentions is a
    // piece of the expected message, and where a limit matters it includes the numbers, so
    // changing a range in the formula table means changing it here.
    struct Case {
        std::vector<std::string> Args;
        const char *Mentions;
    } cases[] = {
        {{}, "no formula given: use one of mandelbulb, mandelbox, juliabulb"},
        {{"julia"}, "unknown formula \"julia\": use one of mandelbulb, mandelbox"},
        // Every formula's parameters, checked as the table says.
        {{"mandelbulb", "--degree", "65"}, "--degree: \"65\" is not within -64 to 64"},
        {{"juliabulb", "--power", "40"}, "--power: \"40\" is not within 2 to 32"},
        {{"juliabulb", "--iterations", "2.5"}, "--iterations: \"2.5\" is not a whole number"},
        {{"juliabulb", "--julia-c", "1,2"}, "--julia-c: \"1,2\" is not a vector X,Y,Z"},
        {{"juliabulb", "--julia-c", "0,0,5"}, "--julia-c: \"0,0,5\" is not within -4 to 4"},
        {{"menger", "--scale"}, "--scale needs a value"},
        {{"menger", "--power", "3"}, "unknown option \"--power\" for menger (see --help menger)"},
        {{"mandelbox", "--part", "mandelbulb"}, "unknown option \"--part\""},
        {{"hybrid", "--part", "teapot"}, "--part: \"teapot\" is no formula a hybrid takes"},
        {{"hybrid", "--part", "mandelbox:0"}, "--part: the steps must be between 1 and 1000, not 0"},
        {{"hybrid", "--part", "mandelbox,zoom=2"}, "--part: \"zoom=2\" is no NAME=VALUE of mandelbox"},
        {{"hybrid", "--part", "mandelbox,scale=200"}, "\"200\" is not within -100 to 100"},
        {{"hybrid", "--part", "menger", "--part", "menger", "--part", "menger", "--part", "menger", "--part",
          "menger"},
         "a hybrid takes at most 4 parts"},
        {{"--list-formulas", "menger"}, "--list-formulas takes nothing else"},
        {{"mandelbulb", "--escape", "3"}, "unknown option"},
        {{"mandelbulb", "--grid", "3"}, "between 4 and 1000"},
        {{"mandelbox", "--grid", "1001"}, "between 4 and 1000"},
        {{"mandelbox", "--grid", "1001", "--output", "a.obj"}, "only streamed to a .ply or .stl"},
        {{"mandelbulb", "--grid", "2000", "--keep", "largest", "--output", "a.ply"},
         "--keep cannot be streamed (it needs the whole mesh)"},
        {{"mandelbulb", "--grid", "2000", "--autocolor", "--output", "a.stl"},
         "--autocolor cannot be streamed"},
        {{"mandelbulb", "--grid", "4001", "--output", "a.ply"}, "(4000 when streamed)"},
        {{"mandelbulb", "--grid", "12x"}, "not a whole number"},
        {{"mandelbulb", "--degree", ""}, "not a whole number"},
        {{"mandelbox", "--scale", "1,5"}, "not a number"},
        {{"mandelbox", "--min", "1,2"}, "not a vector"},
        // A box holding no cube: the first such axis is named.
        {{"mandelbulb", "--min", "-1,0.5,-1", "--max", "1,-0.5,1"},
         "--min/--max: the maximum Y (-0.5) is not above the minimum Y (0.5); nothing was built"},
        {{"mandelbox", "--max", "3,3,-3"}, "the maximum Z (-3) is not above the minimum Z (-3)"},
        {{"mandelbox", "--min", "4,-3,-3"}, "the maximum X (3) is not above the minimum X (4)"},
        {{"mandelbulb", "--grid"}, "needs a value"},
        {{"mandelbulb", "--keep", "biggest"}, "neither largest nor a number of triangles"},
        {{"mandelbox", "--keep", "-3"}, "neither largest nor a number of triangles"},
        {{"mandelbox", "--keep", "Largest"}, "neither largest nor a number of triangles"},
        {{"mandelbox", "--keep"}, "needs a value"},
        // An empty name is no name, for every option that takes a file.
        {{"mandelbulb", "--output", ""}, "--output needs a file name"},
        {{"mandelbulb", "--save-params", ""}, "--save-params needs a file name"},
        {{"mandelbulb", "--snapshot", ""}, "--snapshot needs a file name"},
        {{"mandelbulb", "--movie", ""}, "--movie needs a file name"},
        {{"--load", ""}, "--load needs a file name"},
        {{"--load", "", "--output", "q.stl"}, "--load needs a file name"},
        {{"--load", "a.ply", "--output", ""}, "--output needs a file name"},
        {{"--params", ""}, "--params needs a parameter file"},

        {{"mandelbulb", "--threads", "0"}, "the threads must be between 1 and 1024, not \"0\""},
        {{"mandelbox", "--threads", "-2"}, "the threads must be between 1 and 1024"},
        {{"mandelbox", "--threads", "1025"}, "the threads must be between 1 and 1024"},
        {{"mandelbulb", "--threads", "2.5"}, "not a whole number"},
        {{"mandelbulb", "--threads"}, "needs a value"},
        // The printed size and the base.
        {{"mandelbulb", "--size-mm", "0.05", "--output", "a.stl"}, "between 0.1 and 100000 mm, not 0.05"},
        {{"mandelbulb", "--size-mm", "100001", "--output", "a.stl"}, "between 0.1 and 100000 mm"},
        {{"mandelbulb", "--size-mm", "-80", "--output", "a.stl"}, "between 0.1 and 100000 mm"},
        {{"mandelbulb", "--size-mm", "8O", "--output", "a.stl"}, "not a number"},
        {{"mandelbulb", "--size-mm"}, "needs a value"},
        {{"mandelbulb", "--size-mm", "80"}, "--size-mm needs a mesh --output file"},
        {{"mandelbulb", "--size-mm", "80", "--output", "a.x"}, "an X file keeps the scene's own units"},
        {{"mandelbulb", "--base", "1.2"}, "--base: the base height (1.2) is not below the top of the box"},
        {{"mandelbox", "--base", "-3.5"}, "the base height (-3.5) is below the bottom of the box (-3)"},
        {{"mandelbox", "--base", "low"}, "--base: \"low\" is not a number"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Mentions);
        // A command line that is accepted is recorded as a failure and the loop goes on. Only
        // EUsageError is caught: an exception of another type ends the test as failed.
        try {
            ParseMesherOptions(c.Args);
            ADD_FAILURE() << "accepted";
        } catch (const EUsageError &e) {
            const std::string msg = e.what();
            EXPECT_NE(msg.find(c.Mentions), std::string::npos) << msg;
            // The message itself carries no line break; the program adds the one at the end when
            // it prints it.
            EXPECT_EQ(msg.find('\n'), std::string::npos);
        }
    }
}

TEST(MesherCommand, BuildsAndReportsLikeTheStatusPanel)
{
    const TCommand r = RunMesher("mandelbulb");
    EXPECT_EQ(r.Status, 0) << r.Out;
    // The comparison stops after "Elapsed: " because the time differs from run to run. The
    // triangle count is exact, so any change to the default values or to the meshing of the
    // Mandelbulb shows here.
    const std::string expected =
        "Building Mandelbulb\nSetting Face Normals\nFace Normals\nSorting Vertices\n"
        "Setting Vertices Normals\nVertex Normals\nDone\nTriangles: 5,824\nElapsed: ";
    EXPECT_EQ(r.Out.substr(0, expected.size()), expected) << r.Out;
}

// A closed build and the parts it keeps, as the command reports them.
TEST(MesherCommand, ClosedAndKeptPartsAreReported)
{
    // Returns the whole line that starts with Label, such as "Triangles: 5,824", or an empty
    // string when there is none. The line break searched for in front keeps a label in the middle
    // of a line from matching.
    const auto count = [](const std::string &Out, const std::string &Label) {
        const std::size_t at = Out.find("\n" + Label + ": ");
        return at == std::string::npos ? std::string() : Out.substr(at + 1, Out.find('\n', at + 1) - at - 1);
    };
    // The Mandelbox box normally reaches from -3 to 3. Ending it at Z 0.5 cuts through the
    // fractal, which leaves an opening for --closed to cap.
    const TCommand open = RunMesher("mandelbox --grid 20 --max 3,3,0.5");
    const TCommand closed = RunMesher("mandelbox --grid 20 --max 3,3,0.5 --closed");
    const TCommand largest = RunMesher("mandelbox --grid 20 --max 3,3,0.5 --closed --keep largest");
    const TCommand all = RunMesher("mandelbox --grid 20 --max 3,3,0.5 --closed --keep 0");
    for (const TCommand *r : {&open, &closed, &largest, &all})
        EXPECT_EQ(r->Status, 0) << r->Out;
    // Capped: more triangles than the open surface.
    EXPECT_NE(count(closed.Out, "Triangles"), count(open.Out, "Triangles"));
    // The parts line follows the triangles as built; keeping all says nothing of parts.
    EXPECT_EQ(count(largest.Out, "Triangles"), count(closed.Out, "Triangles"));
    EXPECT_EQ(count(all.Out, "Parts"), "");
    // Up to the time, the report of --keep 0 must be the very text of a run without --keep.
    EXPECT_EQ(all.Out.substr(0, all.Out.find("Elapsed")), closed.Out.substr(0, closed.Out.find("Elapsed")));
    const std::string parts = count(largest.Out, "Parts");
    // With "largest" exactly one part is kept, whatever number was dropped before it.
    EXPECT_NE(parts.find(" dropped, 1 kept, "), std::string::npos) << largest.Out;
    // " triangles" has 10 characters, so this checks that the line ends with the word.
    EXPECT_EQ(parts.substr(parts.size() - 10), " triangles") << parts;
}

TEST(MesherCommand, ErrorsAndHelp)
{
    const TCommand bad = RunMesher("mandelbulb --grid 2");
    EXPECT_NE(bad.Status, 0);
    // Comparing the whole output also shows that no progress line was printed before the refusal.
    EXPECT_EQ(bad.Out,
              "kestrune-mesh: --grid: the grid must be between 4 and 1000 (4000 when streamed), not 2\n");
    const TCommand inverted = RunMesher("mandelbulb --min -1,0.5,-1 --max 1,-0.5,1");
    EXPECT_EQ(inverted.Status, 2);
    // The parser test covers the same message; here it has to reach the user unchanged, with exit
    // code 2 and nothing after it.
    EXPECT_EQ(inverted.Out,
              "kestrune-mesh: --min/--max: the maximum Y (-0.5) is not above the minimum Y (0.5); "
              "nothing was built\n");
    const TCommand help = RunMesher("--help");
    EXPECT_EQ(help.Status, 0);
    EXPECT_NE(help.Out.find("Usage: kestrune-mesh"), std::string::npos);
    EXPECT_NE(help.Out.find("--closed"), std::string::npos);
    EXPECT_NE(help.Out.find("--keep largest|N"), std::string::npos);
}

// --threads: the same surface on any number of threads; without it, one thread per
// CPU the process may use, as the help says.
TEST(MesherCommand, ThreadsBuildTheSameSurface)
{
    // Cuts the report off before the elapsed time, the part that may differ between runs; the
    // triangle count stays in.
    const auto triangles = [](const TCommand &R) { return R.Out.substr(0, R.Out.find("Elapsed")); };
    const TCommand all = RunMesher("mandelbox --grid 40");
    // One thread is the build without any sharing of work, and three do not divide the grid of 40
    // evenly.
    for (const char *n : {"1", "3"}) {
        const TCommand some = RunMesher(std::string("mandelbox --grid 40 --threads ") + n);
        EXPECT_EQ(some.Status, 0) << some.Out;
        EXPECT_EQ(triangles(some), triangles(all));
    }
    const TCommand bad = RunMesher("mandelbox --threads 0");
    EXPECT_EQ(bad.Status, 2);
    EXPECT_EQ(bad.Out, "kestrune-mesh: --threads: the threads must be between 1 and 1024, not \"0\"\n");
    // taskset ties the process to CPU 0, so the default must read 1 however many CPUs the machine
    // has. A count of the installed CPUs would fail here. CPU 0 has to be one the test itself may
    // use.
    const TCommand one = RunMesher("--help", "taskset -c 0 ");
    EXPECT_NE(one.Out.find("[one per CPU this process may use: 1]"), std::string::npos) << one.Out;
}

// The environment variable KESTRUNE_MESH names the program to test; without it the plain name is
// looked up on the PATH.
QString Mesher()
{
    const char *exe = std::getenv("KESTRUNE_MESH");
    return QString::fromLocal8Bit(exe ? exe : "kestrune-mesh");
}

using testkit::FilesIn;

std::string Contents(const std::string &Path)
{
    return testkit::ReadFile(Path);
}

// Arguments are quoted in messages with their control bytes as escapes: nothing of
// them reaches the terminal raw, and each message stays one line.
TEST(MesherCommand, ArgumentsAreQuotedPrintably)
{
    // Holds the escape sequence that clears a terminal and a line break, so printing it raw would
    // both wipe the screen and split the message.
    const QString nasty = QStringLiteral("1\x1b[2J\r\n2");
    // Says is the complete error output, not a piece of it. Carriage return and line feed appear
    // as \r and \n, other control bytes as \x and two capital hex digits: byte 1b becomes \x1B.
    // The unknown formula case spells out the whole list of formulas, so a new one must be added
    // there too.
    const struct {
        QStringList Args;
        std::string Says;
    } cases[] = {
        {{"mandelbulb", "--grid", nasty},
         "kestrune-mesh: --grid: \"1\\x1B[2J\\r\\n2\" is not a whole number\n"},
        {{"julia\x1b]0;title\x07"},
         "kestrune-mesh: unknown formula \"julia\\x1B]0;title\\x07\": use one of mandelbulb, mandelbox, "
         "juliabulb, mandelbox-julia, quaternion-julia, menger, sierpinski-tetrahedron, "
         "sierpinski-octahedron, "
         "kaleidoscopic-ifs, amazing-surf, pseudo-kleinian, bristorbrot, hybrid\n"},
        {{"mandelbulb", "--keep", nasty},
         "kestrune-mesh: --keep: \"1\\x1B[2J\\r\\n2\" is neither largest nor a number of triangles (0 or "
         "more)\n"},
        {{"mandelbulb", "--bad\roption"},
         "kestrune-mesh: unknown option \"--bad\\roption\" for mandelbulb (see --help mandelbulb)\n"},
        {{"mandelbulb", "--output", "a\nb.fbx"},
         "kestrune-mesh: --output: \"a\\nb.fbx\" must end in one of .x, .ply, .stl, .obj, .glb, .gltf, "
         ".3mf (the mesh formats written)\n"},
        {{"mandelbulb", "--output", ".x"},
         "kestrune-mesh: --output: \".x\" has no file name before the extension .x\n"},
        {{"mandelbulb", "--output", "folder/.X"},
         "kestrune-mesh: --output: \"folder/.X\" has no file name before the extension .x\n"},
        {{"--load", "/nowhere/\x1b[31mred.x"},
         "kestrune-mesh: Cannot open file \"/nowhere/\\x1B[31mred.x\". No such file or directory\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Says);
        // Passed as a list, the control bytes reach the program as they are, with no shell to
        // interpret them.
        const testkit::TRun r = testkit::RunProgram(Mesher(), c.Args);
        EXPECT_NE(r.Code, 0);
        EXPECT_EQ(r.Err.toStdString(), c.Says);
    }
}

// Whatever keeps a result from being written is found before the build starts (a
// grid of 1000 would take long), and the files already there stay as they were.
TEST(MesherCommand, OutputFilesAreCheckedFullyBeforeTheBuild)
{
    const std::string dir = testkit::TempDir() + "/checked";
    std::filesystem::create_directories(dir);
    // Two links that point at each other never lead to a file, so opening either fails with too
    // many levels of links. create_symlink throws if the name is taken, so the folder must not
    // hold these names yet.
    std::filesystem::create_symlink("loop-b.x", dir + "/loop-a.x");
    std::filesystem::create_symlink("loop-a.x", dir + "/loop-b.x");
    // The shortest loop, a link to itself, for the snapshot path.
    std::filesystem::create_symlink("loop.png", dir + "/loop.png");
    // The link exists but its target lies in a folder that does not, so writing through it cannot
    // create the file.
    std::filesystem::create_symlink("missing/mesh.x", dir + "/dangling.x");
    // The text is written first and the write permission removed after; the other way round the
    // stream could not be opened.
    std::ofstream(dir + "/locked.x") << "the old mesh";
    ::chmod((dir + "/locked.x").c_str(), 0444);
    std::ofstream(dir + "/locked.avi") << "the old movie";
    // An .obj output writes its material file beside it, so this locked part.mtl must stop
    // --output part.obj although part.obj itself does not exist.
    std::ofstream(dir + "/part.mtl") << "the old material";
    ::chmod((dir + "/part.mtl").c_str(), 0444);
    ::chmod((dir + "/locked.avi").c_str(), 0444);
    const QString d = QString::fromStdString(dir);
    // Code is 2 where the name alone is enough to refuse, as with a movie ending in .mov, and 1
    // where the file system is in the way.
    const struct {
        QStringList Args;
        int Code;
        std::string Says;
    } cases[] = {
        {{"--output", d + "/loop-a.x"},
         1,
         "Cannot write \"" + dir + "/loop-a.x\": Too many levels of symbolic links"},
        {{"--output", d + "/dangling.x"},
         1,
         "Cannot write \"" + dir + "/dangling.x\": No such file or directory"},
        {{"--output", d + "/locked.x"},
         1,
         "Cannot write \"" + dir + "/locked.x\": The file is write-protected"},
        {{"--output", d + "/part.obj"},
         1,
         "Cannot write \"" + dir + "/part.mtl\": The file is write-protected"},
        {{"--output", d + "/missing/mesh.glb"}, 1, "/checked/missing\" does not exist"},
        {{"--snapshot", d + "/loop.png"}, 1, "Too many levels of symbolic links"},
        {{"--movie", d + "/locked.avi"},
         1,
         "Cannot write \"" + dir + "/locked.avi\": The file is write-protected"},
        {{"--movie", d + "/m.mov"}, 2, "must end in .avi, .mp4 or .m4v"},
        {{"--movie", "m.png"},
         2,
         "--movie: \"m.png\" must end in .avi, .mp4 or .m4v (the movie formats written)"},
        {{"--movie", "m.tar.gz"}, 2, "--movie: \"m.tar.gz\" must end in .avi, .mp4 or .m4v"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Says);
        QElapsedTimer clock;
        clock.start();
        const testkit::TRun r =
            testkit::RunProgram(Mesher(), QStringList{"mandelbulb", "--grid", "1000"} + c.Args);
        EXPECT_EQ(r.Code, c.Code);
        // Progress lines such as "Building Mandelbulb" go to the standard output, so empty output
        // means the build was never entered.
        EXPECT_EQ(r.Out.toStdString(), "") << "the build started";
        EXPECT_NE(r.Err.toStdString().find(c.Says), std::string::npos) << r.Err.toStdString();
        // A second sign of the same: a check made only after a build at grid 1000 would take far
        // longer than a refusal.
        EXPECT_LT(clock.elapsed(), 10000);
    }
    EXPECT_EQ(Contents(dir + "/locked.x"), "the old mesh");
    EXPECT_EQ(Contents(dir + "/locked.avi"), "the old movie");
    // The exact listing shows that the checks left no trial file behind, created no part.obj and
    // did not replace or remove the links.
    EXPECT_EQ(FilesIn(dir), (std::vector<std::string>{"dangling.x", "locked.avi", "locked.x", "loop-a.x",
                                                      "loop-b.x", "loop.png", "part.mtl"}));
}

// Ctrl-C or SIGTERM during a build stops it at once, the program ends with 128 +
// the signal and nothing is left of the file it was to write (nor, for a file
// streamed while it is built, of its scratch files).
TEST(MesherCommand, ASignalStopsTheBuildAndLeavesNoFile)
{
    const std::string dir = testkit::TempDir() + "/signalled";
    std::filesystem::create_directories(dir);
    // Old files stand under both output names, so the test can tell a result put in place at the
    // end from one written over the old file as it grows.
    std::ofstream(dir + "/old.x") << "the old mesh";
    std::ofstream(dir + "/old.ply") << "the old mesh";
    // The .x file is built in memory at its largest grid, 1000. The .ply uses 2000, which is above
    // that limit and therefore must be streamed. Both are large enough to be still building when
    // the signal arrives. The first entry names std::tuple to give the braced ones their type.
    for (const auto &[signal, file, grid] : {std::tuple{SIGTERM, "old.x", "1000"},
                                             {SIGINT, "old.x", "1000"},
                                             {SIGTERM, "old.ply", "2000"},
                                             {SIGINT, "old.ply", "2000"}}) {
        SCOPED_TRACE(std::to_string(signal) + " " + file);
        QProcess p;
        p.start(Mesher(),
                {"mandelbulb", "--grid", grid, "--output", QString::fromStdString(dir + "/" + file)});
        ASSERT_TRUE(p.waitForStarted());
        // Once the build runs.
        QByteArray out;
        // A signal sent too early would not meet a running build, so this reads until the build
        // announces itself. It also ends when the program does, which the check after it then
        // reports with the output so far.
        while (!out.contains("Building Mandelbulb") && p.state() == QProcess::Running) {
            p.waitForReadyRead(1000);
            out += p.readAllStandardOutput();
        }
        ASSERT_TRUE(out.contains("Building Mandelbulb")) << out.toStdString();
        QElapsedTimer clock;
        clock.start();
        ::kill(pid_t(p.processId()), signal);
        // The wait allows 10 seconds though only 3 are accepted, so a slow stop is reported with
        // its time instead of just failing here.
        ASSERT_TRUE(p.waitForFinished(10000));
        const qint64 stopped = clock.elapsed();
        // Qt reports a process killed by a signal as a crash. A normal exit shows that the program
        // handled the signal and ended by itself, with 128 + 15 = 143 for SIGTERM and 128 + 2 =
        // 130 for SIGINT.
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 128 + signal);
        EXPECT_LT(stopped, 3000) << "ms to stop";
        EXPECT_EQ(Contents(dir + "/" + file), "the old mesh");
        // Any scratch file of the streamed build would appear as a third name.
        EXPECT_EQ(FilesIn(dir), (std::vector<std::string>{"old.ply", "old.x"}));
    }
}
// --output writes every mesh format, saying how many triangles it left out, and an X
// file converts to the others with the same triangles; assimp reads each back.
TEST(MesherCommand, OutputWritesEveryFormatAndXFilesConvert)
{
    const std::string dir = testkit::TempDir() + "/formats";
    std::filesystem::create_directories(dir);
    // Reads the number after the first Label and skips its commas: "Triangles: 5,824" gives 5824.
    // A missing label gives -1, which no real count can equal.
    const auto number = [](const QString &Out, const QString &Label) {
        const int at = Out.indexOf(Label);
        if (at < 0)
            return -1LL;
        QString digits;
        for (int i = at + Label.size(); i < Out.size() && (Out[i].isDigit() || Out[i] == ','); ++i)
            if (Out[i] != ',')
                digits += Out[i];
        return digits.toLongLong();
    };
    // Counts the faces with assimp as an independent reader; -r keeps it from processing the mesh,
    // so the count is that of the file. The assimp tool must be on the PATH.
    const auto assimpFaces = [&](const std::string &File) {
        const testkit::TRun r = testkit::RunProgram("assimp", {"info", QString::fromStdString(File), "-r"});
        return number(r.Out, "\nFaces:              ");
    };
    // The triangles written by the formats that leave some out. Each of them sets it again and the
    // last value stays, so the loading loop below fails if any two formats differ.
    long long kept = -1;
    for (const char *name : {"box.x", "box.ply", "box.stl", "box.obj", "box.glb", "box.gltf", "box.3mf"}) {
        SCOPED_TRACE(name);
        const std::string file = dir + "/" + name;
        const testkit::TRun r = testkit::RunProgram(
            Mesher(), {"mandelbox", "--grid", "30", "--output", QString::fromStdString(file)});
        ASSERT_EQ(r.Code, 0) << r.Err.toStdString();
        const long long built = number(r.Out, "Triangles: ");
        const long long written = number(r.Out, "Written: ");
        // An X file keeps every triangle and is taken to leave out 0. For the others a missing
        // "Left out: " line gives -1 and fails the next check, which wants more than 0.
        const long long leftOut = std::string(name) == "box.x" ? 0 : number(r.Out, "Left out: ");
        EXPECT_GT(leftOut, std::string(name) == "box.x" ? -1 : 0) << r.Out.toStdString();
        // The three numbers must add up: built less left out is written. For the X file this means
        // that written equals built.
        EXPECT_EQ(written, built - leftOut) << r.Out.toStdString();
        if (leftOut > 0) {
            EXPECT_TRUE(r.Out.contains(" triangles with two corners at one position\n"))
                << r.Out.toStdString();
            kept = written;
        }
        EXPECT_EQ(assimpFaces(file), written);
    }
    // Every file written is listed back by --load with the triangles written (all of
    // them for the X file, whose mesh keeps every triangle).
    for (const char *name : {"box.x", "box.ply", "box.stl", "box.obj", "box.glb", "box.gltf", "box.3mf"}) {
        SCOPED_TRACE(name);
        const testkit::TRun r =
            testkit::RunProgram(Mesher(), {"--load", QString::fromStdString(dir + "/" + name)});
        ASSERT_EQ(r.Code, 0) << r.Err.toStdString();
        EXPECT_TRUE(r.Out.contains("\nMeshes: 1\n")) << r.Out.toStdString();
        // The X file has more triangles than kept, so its total is compared with the count on the
        // line listing its only mesh.
        EXPECT_EQ(number(r.Out, "\nTriangles: "),
                  std::string(name) == "box.x" ? number(r.Out, "  0  Mandelbrot  ") : kept)
            << r.Out.toStdString();
    }
    // The X file converts: the same triangles are left out as from the build.
    for (const char *name : {"conv.ply", "conv.glb"}) {
        SCOPED_TRACE(name);
        const std::string file = dir + "/" + name;
        const testkit::TRun r =
            testkit::RunProgram(Mesher(), {"--load", QString::fromStdString(dir + "/box.x"), "--output",
                                           QString::fromStdString(file)});
        ASSERT_EQ(r.Code, 0) << r.Err.toStdString();
        // box.x still holds the triangles the other formats drop, so the conversion has to leave
        // them out itself to arrive at the same number.
        EXPECT_EQ(number(r.Out, "Written: "), kept) << r.Out.toStdString();
        EXPECT_EQ(assimpFaces(file), kept);
    }
    // And so does any other: a PLY to a 3MF, then the 3MF back to an STL.
    for (const auto &[from, to] : {std::pair{"box.ply", "conv.3mf"}, std::pair{"conv.3mf", "back.stl"}}) {
        // The order matters, as the second round reads the conv.3mf written by the first. The PLY
        // already lacks the triangles left out, so neither step may lose any more.
        SCOPED_TRACE(to);
        const testkit::TRun r =
            testkit::RunProgram(Mesher(), {"--load", QString::fromStdString(dir + "/" + from), "--output",
                                           QString::fromStdString(dir + "/" + to)});
        ASSERT_EQ(r.Code, 0) << r.Err.toStdString();
        EXPECT_EQ(number(r.Out, "Written: "), kept) << r.Out.toStdString();
        EXPECT_EQ(assimpFaces(dir + "/" + to), kept);
    }
}

// What --load cannot read is refused in one line that names the file and says why in
// our words, and the output named is not made.
TEST(MesherCommand, LoadRefusesWhatItCannotReadByName)
{
    const std::string dir = testkit::TempDir() + "/unreadable";
    std::filesystem::create_directories(dir);
    // Writes the bytes and returns the full path. The stream is a temporary and closes before the
    // return, so the file is complete when the program opens it.
    const auto put = [&](const char *Name, const std::string &Bytes) {
        std::ofstream(dir + "/" + Name, std::ios::binary) << Bytes;
        return dir + "/" + Name;
    };
    // The files are made while this table is filled. notes.txt begins like an X file but is
    // refused for its extension, so the content does not decide the format. Says starts with the
    // quote that closes the file name in the message.
    const struct {
        std::string File, Says;
    } cases[] = {
        {put("notes.txt", "xof 0302txt 0032\n"), "\": not a mesh format that can be opened; use .x, .ply"},
        {put("short.stl", "solid"), "\": the file is malformed\n"},
        {put("text.x", "hello"), "\": Invalid File\n"},
        {put("empty.ply", ""), "\": the file is empty\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.File);
        const std::string out = dir + "/never.stl";
        const testkit::TRun r = testkit::RunProgram(
            Mesher(), {"--load", QString::fromStdString(c.File), "--output", QString::fromStdString(out)});
        const std::string err = r.Err.toStdString();
        EXPECT_EQ(r.Code, 1) << err;
        // Searching backwards from position 0 can match only at the start, so this means that the
        // message begins with the expected text.
        EXPECT_EQ(err.rfind("kestrune-mesh: Cannot open \"" + c.File + c.Says, 0), 0u) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        // Looks for the folder again after the first mention of the file, which would mean that
        // the path was given twice.
        EXPECT_EQ(err.find(dir, err.find(c.File) + c.File.size()), std::string::npos)
            << "the name twice: " << err;
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}

// A command with an empty file name does nothing and says so (exit 2).
TEST(MesherCommand, EmptyFileNamesAreRefused)
{
    const std::string dir = testkit::TempDir() + "/empty-names";
    std::filesystem::create_directories(dir);
    const QString out = QString::fromStdString(dir + "/q.stl");
    // Every command also has a valid --output, so the empty folder checked below shows that the
    // bad name stopped the whole command and not just its own option.
    const QStringList commands[] = {{"--load", "", "--output", out},
                                    {"mandelbulb", "--save-params", "", "--output", out},
                                    {"--params", "", "--output", out}};
    for (const QStringList &args : commands) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const testkit::TRun r = testkit::RunProgram(Mesher(), args);
        EXPECT_EQ(r.Code, 2);
        // --params asks for a parameter file, the other options for a file name.
        EXPECT_TRUE(r.Err.endsWith(" needs a file name\n") || r.Err.endsWith(" needs a parameter file\n"))
            << r.Err.toStdString();
        EXPECT_TRUE(FilesIn(dir).empty());
    }
}
} // namespace

// A streamed .ply or .stl is the file of the whole mesh, byte for byte.
TEST(MesherCommand, StreamedOutputIsTheInMemoryFile)
{
    const std::string dir = testkit::TempDir() + "/streamed";
    std::filesystem::create_directories(dir);
    for (const char *ext : {".ply", ".stl"}) {
        SCOPED_TRACE(ext);
        const QString streamed = QString::fromStdString(dir + "/s" + ext);
        const QString whole = QString::fromStdString(dir + "/w" + ext);
        // --base has no number here, so the program must find the height itself, which adds the
        // "Finding the base" line before the build. --output stands last so that each run can
        // append its own file name.
        const QStringList build{"mandelbox", "--grid",    "33", "--closed", "--reverse",
                                "--base",    "--size-mm", "80", "--output"};
        const testkit::TRun s = testkit::RunProgram(Mesher(), build + QStringList{streamed});
        const testkit::TRun w = testkit::RunProgram(Mesher(), build + QStringList{whole, "--in-memory"});
        EXPECT_TRUE(s.Out.contains("Finding the base\nBuilding Mandelbox\n")) << s.Out.toStdString();
        ASSERT_EQ(s.Code, 0) << s.Err.toStdString();
        ASSERT_EQ(w.Code, 0) << w.Err.toStdString();
        // Only the streamed run prints this line. Without the two checks both runs could take the
        // same route and the comparison would prove nothing.
        EXPECT_TRUE(s.Out.contains("Streamed: ")) << s.Out.toStdString();
        EXPECT_FALSE(w.Out.contains("Streamed: ")) << w.Out.toStdString();
        const std::string bytes = Contents(streamed.toStdString());
        // Keeps two equal but nearly empty files from passing. A binary STL takes 84 bytes and 50
        // for each triangle, so 100000 bytes are about 2000 triangles.
        EXPECT_GT(bytes.size(), 100000u);
        // Compared inside EXPECT_TRUE so that a difference does not print both files into the log.
        EXPECT_TRUE(bytes == Contents(whole.toStdString()));
    }
    // The streamed runs must have cleared away whatever they wrote besides the result.
    EXPECT_EQ(FilesIn(dir), (std::vector<std::string>{"s.ply", "s.stl", "w.ply", "w.stl"}));
}
