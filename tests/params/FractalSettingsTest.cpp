// Parameter files read for their fractal part: what is written comes back, missing
// keys keep the start values, unknown ones are ignored, grids are clamped, and a file
// that is no parameter file is refused with a message saying why.
#include "FractalSettings.h"
#include "ParamsJson.h"
#include "TestKit.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace {
// The output stream is a temporary, so it is flushed and closed at the end of its statement; the
// text is on disk before the path is returned. Writing an existing name replaces the old contents,
// which lets the refusal cases share one file name.
std::string WriteText(const std::string &Name, const std::string &Text)
{
    const std::string path = testkit::TempDir() + "/" + Name;
    std::ofstream(path, std::ios::binary) << Text;
    return path;
}

// Opens the JSON object and stops after a comma, so a caller must append at least one key and the
// closing brace, unless the text is meant to be cut short.
std::string Header()
{
    return R"({"format": "kestrune-parameters", "version": 1, )";
}

// Only EParamsError is caught: another exception type escapes and fails the test. The text
// returned for a file that was read contains none of the reasons searched for, so a missing
// refusal fails the caller's check as well.
std::string RefusalOf(const std::string &Path)
{
    try {
        ReadFractalSettingsFile(Path);
    } catch (const EParamsError &E) {
        return E.what();
    }
    return "(read without complaint)";
}
} // namespace

TEST(FractalSettings, WhatIsSavedIsRead)
{
    TFractalSettings s;
    // Differs from "mandelbulb", which a file without this key yields, so a key lost on the way
    // would show.
    s.Built = "mandelbox";
    s.Bulb.Degree = 5;
    s.Bulb.Iterations = 7;
    s.Bulb.Min = {-1.1, -1.25, -0.3};
    s.Bulb.Max = {1.0, 0.1, 1.3};
    s.Bulb.Grid = 40;
    s.Box.Iterations = 9;
    s.Box.Escape = 11;
    s.Box.MaxRadius = 1.25;
    s.Box.MinRadius = 0.125;
    s.Box.Scale = -1.7;
    s.Box.Min = {-2, -2.5, -3};
    s.Box.Max = {2, 2.5, 0.1};
    s.Box.Grid = 61;
    s.Reverse = true;
    s.Closed = true;
    s.Keep = TFractalSettings::kpAtLeast;
    s.KeepTriangles = 77;
    s.Refine = true;
    s.RefineSteps = 5;
    const std::string path = testkit::TempDir() + "/all.kestrune";
    SaveFractalSettingsFile(path, s);
    const TFractalSettings r = ReadFractalSettingsFile(path);
    EXPECT_EQ(r.Built, s.Built);
    EXPECT_EQ(r.Bulb.Degree, 5);
    EXPECT_EQ(r.Bulb.Iterations, 7);
    // Compared without a tolerance: bounds such as -1.1 have no exact binary form, so the file
    // must carry enough digits to restore the same double.
    EXPECT_EQ(r.Bulb.Min, s.Bulb.Min);
    EXPECT_EQ(r.Bulb.Max, s.Bulb.Max);
    EXPECT_EQ(r.Bulb.Grid, 40);
    EXPECT_EQ(r.Box.Iterations, 9);
    EXPECT_EQ(r.Box.Escape, 11);
    EXPECT_EQ(r.Box.MaxRadius, 1.25);
    EXPECT_EQ(r.Box.MinRadius, 0.125);
    EXPECT_EQ(r.Box.Scale, -1.7);
    EXPECT_EQ(r.Box.Min, s.Box.Min);
    EXPECT_EQ(r.Box.Max, s.Box.Max);
    EXPECT_EQ(r.Box.Grid, 61);
    EXPECT_TRUE(r.Reverse);
    // One Closed flag in the settings has to reach the parameters of both fractals.
    EXPECT_TRUE(r.Closed && r.BulbParams().Closed && r.BoxParams().Closed);
    // KeepParts() turns the choice and its count into a filter: kpAtLeast with 77 gives
    // MinTriangles 77 and leaves Largest off.
    EXPECT_EQ(r.KeepParts().MinTriangles, 77);
    EXPECT_FALSE(r.KeepParts().Largest);
    EXPECT_TRUE(r.Refine);
    EXPECT_EQ(r.RefineSteps, 5);
    // Refine is a flag in the settings but a number of steps in the parameters: RefineSteps when
    // the flag is on, 0 when it is off.
    EXPECT_EQ(r.BulbParams().Refine, 5);
    EXPECT_EQ(r.BoxParams().Refine, 5);
    // Off, the steps are kept for the next time it is on.
    s.Refine = false;
    // Saved over the first file, so the read that follows also shows that the earlier contents,
    // with Refine on, were replaced.
    SaveFractalSettingsFile(path, s);
    const TFractalSettings off = ReadFractalSettingsFile(path);
    EXPECT_FALSE(off.Refine);
    EXPECT_EQ(off.RefineSteps, 5);
    EXPECT_EQ(off.BulbParams().Refine, 0);
    EXPECT_EQ(off.BoxParams().Refine, 0);
}

TEST(FractalSettings, MissingKeysKeepStartValuesUnknownIgnoredGridsClamped)
{
    // Unknown keys stand at the top level ("comment"), inside a known section ("colour") and as a
    // whole section ("later"). The two grids lie outside the limits on opposite sides.
    const std::string path = WriteText(
        "part.kestrune", Header() + R"("comment": "made by hand", "mandelbulb": {"degree": 3, "grid": 5000,
        "colour": [1, 2]}, "mandelbox": {"grid": 1}, "surface": {"keep": "largest", "refineSteps": 500},
        "later": {"x": 1}})");
    const TFractalSettings r = ReadFractalSettingsFile(path);
    // Expected values come from a fresh object rather than literals, so this test keeps holding
    // when a start value is changed.
    const TFractalSettings start;
    EXPECT_EQ(r.Built, "mandelbulb");
    EXPECT_EQ(r.Bulb.Degree, 3);
    EXPECT_EQ(r.Bulb.Iterations, start.Bulb.Iterations);
    EXPECT_EQ(r.Bulb.Min, start.Bulb.Min);
    // A grid of 5000 is lowered to the maximum and one of 1 is raised to the minimum, both without
    // an error.
    EXPECT_EQ(r.Bulb.Grid, MaxGridSize);
    EXPECT_EQ(r.Box.Grid, MinGridSize);
    EXPECT_EQ(r.Box.Scale, start.Box.Scale);
    EXPECT_TRUE(r.KeepParts().Largest);
    EXPECT_FALSE(r.Closed);
    // Giving refineSteps does not switch refining on; the 500 is still clamped and kept.
    EXPECT_FALSE(r.Refine);
    EXPECT_EQ(r.RefineSteps, MaxRefineSteps);
    // A surface section that lacks refineSteps falls back to the default count while its other key
    // is read.
    EXPECT_EQ(ReadFractalSettingsFile(WriteText("old.kestrune", Header() + R"("surface": {"closed": true}})"))
                  .RefineSteps,
              DefaultRefineSteps);
}

// Each hostile file is refused with a message naming the file and the reason, and
// quoting no more than a short excerpt of what it holds.
TEST(FractalSettings, FilesThatAreNoParameterFilesAreRefused)
{
    struct TCase {
        const char *Name;
        std::string Text;
        const char *Reason;
    };
    // 16 characters of text and 5000 letters, long enough that quoting the whole file would break
    // the length limit checked below.
    const std::string longJunk = "xof 0302txt 0064" + std::string(5000, 'A');
    // Each Reason is only a part of the expected message, often the dotted path of the offending
    // key, such as formula.parts[0].steps. Similar cases differ on purpose: 1e300 is a valid
    // double but too large for the setting, while 1e400 does not fit a double and counts as an
    // illegal number. A grid of 5000 is clamped, yet 123456789012345, beyond a 32-bit integer, is
    // refused.
    const TCase cases[] = {
        {"empty", "", "it is empty"},
        {"not json", longJunk, "is not a parameter file (it begins \"xof 0302txt 0064AAAAAAAA"},
        {"control bytes", "\x1b[2J\x07garbage", "\\x1B[2J"},
        {"array", "[1, 2, 3]", "holds no JSON object"},
        {"other json", R"({"format": "something else", "version": 1})", "\"format\" is not"},
        {"no version", R"({"format": "kestrune-parameters"})", "no format version"},
        {"future version", R"({"format": "kestrune-parameters", "version": 3})",
         "newer Kestrune (format version 3"},
        {"cut short", Header() + R"("mandelbulb": {"degree": 8, "gr)", "at byte"},
        {"NaN", Header() + R"("mandelbox": {"scale": NaN}})", "illegal"},
        {"huge number", Header() + R"("mandelbox": {"scale": 1e300}})",
         "mandelbox.scale: the number is too large"},
        {"out of double", Header() + R"("mandelbox": {"scale": 1e400}})", "illegal number"},
        {"huge count", Header() + R"("mandelbulb": {"grid": 123456789012345}})",
         "mandelbulb.grid: the number is too large"},
        {"fraction for a count", Header() + R"("mandelbulb": {"degree": 2.5}})",
         "mandelbulb.degree: not a whole"},
        {"string for a number", Header() + R"("mandelbulb": {"iterations": "2"}})", "mandelbulb.iterations"},
        {"short vector", Header() + R"("mandelbulb": {"min": [1, 2]}})", "mandelbulb.min: not an array of 3"},
        {"section not object", Header() + R"("mandelbox": 4})", "mandelbox: not an object"},
        {"unknown fractal", Header() + R"("fractal": "julia"})", "fractal: not a formula of the table"},
        {"fractal not a name", Header() + R"("fractal": 3})", "fractal: not a formula's name"},
        {"unknown parameter", Header() + R"("fractal": "menger", "formula": {"values": {"zoom": 2}}})",
         "formula.values.zoom: no parameter of menger"},
        {"parameter out of range", Header() + R"("fractal": "menger", "formula": {"values": {"scale": 9}}})",
         "formula.values.scale: not a number within 1 to 5"},
        {"fraction for a whole one",
         Header() + R"("fractal": "menger", "formula": {"values": {"iterations": 2.5}}})",
         "formula.values.iterations: not a whole number"},
        {"short vector value", Header() + R"("fractal": "menger", "formula": {"values": {"offset": [1]}}})",
         "formula.values.offset: not an array of 3"},
        {"string for a value", Header() + R"("fractal": "menger", "formula": {"values": {"scale": "2"}}})",
         "formula.values.scale"},
        {"parts of no hybrid",
         Header() + R"("fractal": "menger", "formula": {"parts": [{"formula": "mandelbox"}]}})",
         "formula.parts: only a hybrid has parts"},
        {"part of no formula",
         Header() + R"("fractal": "hybrid", "formula": {"parts": [{"formula": "teapot"}]}})",
         "formula.parts[0].formula: not a formula a hybrid takes"},
        {"part steps",
         Header() + R"("fractal": "hybrid", "formula": {"parts": [{"formula": "mandelbox", "steps": 0}]}})",
         "formula.parts[0].steps: not within 1 to 1000"},
        {"formula grid", Header() + R"("fractal": "menger", "formula": {"grid": "big"}})", "formula.grid"},
        {"number for a flag", Header() + R"("surface": {"closed": 1}})", "surface.closed: not true or false"},
        {"fraction for steps", Header() + R"("surface": {"refineSteps": 2.5}})",
         "surface.refineSteps: not a whole"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string path = WriteText("bad.kestrune", c.Text);
        const std::string message = RefusalOf(path);
        EXPECT_NE(message.find("bad.kestrune"), std::string::npos) << message;
        EXPECT_NE(message.find(c.Reason), std::string::npos) << message;
        // Bounds the excerpt as well as the wording, since the message also has to name the file.
        EXPECT_LT(message.size(), 250u) << message;
        // A raw escape byte could drive the terminal that shows the message. The "control bytes"
        // case holds one, and its expected reason is the printable form \x1B.
        EXPECT_EQ(message.find('\x1b'), std::string::npos);
    }
}

TEST(FractalSettings, OnlyRegularFilesOfModestSizeAreRead)
{
    EXPECT_NE(RefusalOf(testkit::TempDir()).find("not a regular file"), std::string::npos);
    // This device delivers zero bytes without end, so it has to be refused by its kind; reading
    // until the end would never finish.
    EXPECT_NE(RefusalOf("/dev/zero").find("not a regular file"), std::string::npos);
    EXPECT_NE(RefusalOf(testkit::TempDir() + "/none.kestrune").find("No such file"), std::string::npos);
    const std::string big = testkit::TempDir() + "/big.kestrune";
    // Growing a one-character file sets its size without writing the contents out. The result is
    // one byte over the limit, and the cast makes the addition happen in the wide unsigned type.
    std::filesystem::resize_file(WriteText("big.kestrune", "{"), std::uintmax_t(MaxParamsFileSize) + 1);
    EXPECT_NE(RefusalOf(big).find("more than a parameter file holds"), std::string::npos);
}
