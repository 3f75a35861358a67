// Every formula of the table on the command line: its start values build a closed mesh
// at grid 64, its options reach the field through the build request and nowhere else,
// the list and the help name every formula and parameter, and parameter files keep
// every formula's values.
#include "ClosedMeshCheck.h"
#include "FormulaMesh.h"
#include "FormulaTable.h"
#include "MesherOptions.h"
#include "MesherRun.h"
#include "ParamsJson.h"
#include "TestKit.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {
// A binary STL read into Mesh (its triangles as written); nothing when it is none.
void ReadStl(const std::string &File, TGLMesh &Mesh)
{
    std::ifstream in(File, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 84)
        return;
    std::uint32_t n = 0;
    std::memcpy(&n, bytes.data() + 80, 4);
    if (bytes.size() != 84 + 50 * std::size_t(n))
        return;
    std::vector<T3DVector> corners;
    for (std::size_t t = 0; t < n; ++t)
        for (int c = 0; c < 3; ++c) {
            float v[3];
            std::memcpy(v, bytes.data() + 84 + 50 * t + 12 + 12 * std::size_t(c), sizeof v);
            corners.push_back({v[0], v[1], v[2]});
        }
    Mesh.AppendTriangles(corners.data(), int(n), 255, false);
}

bool SameTriangles(const TGLMesh &A, const TGLMesh &B)
{
    if (A.TriangleCount() != B.TriangleCount())
        return false;
    for (int t = 0; t < A.TriangleCount(); ++t) {
        T3DTriangle a, b;
        A.GetTriangle(t, a);
        B.GetTriangle(t, b);
        if (std::memcmp(a, b, sizeof a) != 0)
            return false;
    }
    return true;
}

class FormulaCli : public testing::TestWithParam<const TFormula *> {};

TEST_P(FormulaCli, StartValuesAtGrid64GiveAClosedMesh)
{
    const TFormula &f = *GetParam();
    const std::string file = testkit::TempDir() + "/" + f.Name + ".stl";
    const TMesherRun run = RunMesher(f.Name + " --grid 64 --closed --output " + file);
    ASSERT_EQ(run.Status, 0) << run.Out;
    EXPECT_NE(run.Out.find("Building " + f.Caption), std::string::npos) << run.Out;
    TGLMesh mesh;
    ReadStl(file, mesh);
    EXPECT_GT(mesh.TriangleCount(), 500);
    const testkit::TClosedCheck check = testkit::CheckClosed(mesh);
    EXPECT_TRUE(check.Closed()) << check.UnpairedEdges << " unpaired, " << check.RepeatedEdges << " repeated";
    EXPECT_GT(check.SignedVolume, 0) << "facing inward";
}

INSTANTIATE_TEST_SUITE_P(EveryFormula, FormulaCli, testing::ValuesIn(FormulaTable()),
                         [](const testing::TestParamInfo<const TFormula *> &I) {
                             std::string name = I.param->Name;
                             for (char &c : name)
                                 if (c == '-')
                                     c = '_';
                             return name;
                         });

// An option of the command line followed to the field: the parsed options hold it in
// their build request alone, the request's values put it where the field reads it, and
// the build of the request is the table formula's own build with those values.
TEST(FormulaCliWalk, AParameterGoesFromTheCommandLineThroughTheRequestToTheField)
{
    const TMesherOptions o = ParseMesherOptions({"juliabulb", "--julia-c", "0.1,-0.2,0.3", "--grid", "20"});
    const TFormula &f = JuliabulbFormula();
    ASSERT_EQ(o.Request.Formula, "juliabulb");
    EXPECT_EQ(RequestValue(o.Request, "julia-c"), (T3DVector{0.1, -0.2, 0.3}));
    const TFormulaValues values = RequestValues(o.Request);
    const int at = ParamOffset(f, "julia-c");
    ASSERT_GE(at, 0);
    EXPECT_EQ(values.Numbers[std::size_t(at)], 0.1);
    EXPECT_EQ(values.Numbers[std::size_t(at) + 1], -0.2);
    EXPECT_EQ(values.Numbers[std::size_t(at) + 2], 0.3);
    // Everything else at the start values.
    TFormulaValues expected = StartValues(f);
    expected.Numbers[std::size_t(at)] = 0.1;
    expected.Numbers[std::size_t(at) + 1] = -0.2;
    expected.Numbers[std::size_t(at) + 2] = 0.3;
    EXPECT_EQ(values.Numbers, expected.Numbers);

    TGLMesh viaRequest, direct, start;
    BuildRequested(o.Request, viaRequest);
    TFormulaGrid grid = FormulaStartGrid(f);
    grid.Grid = 20;
    BuildFormulaMesh(direct, f, expected, grid);
    BuildFormulaMesh(start, f, StartValues(f), grid);
    ASSERT_GT(viaRequest.TriangleCount(), 100);
    EXPECT_TRUE(SameTriangles(viaRequest, direct));
    EXPECT_FALSE(SameTriangles(viaRequest, start)) << "the value did not reach the field";
}

TEST(FormulaCliList, TheListAndTheHelpNameEveryFormulaAndParameter)
{
    const TMesherRun list = RunMesher("--list-formulas");
    ASSERT_EQ(list.Status, 0) << list.Out;
    std::istringstream lines(list.Out);
    std::string line;
    for (const TFormula *f : FormulaTable()) {
        ASSERT_TRUE(std::getline(lines, line));
        EXPECT_EQ(line.rfind(f->Name + " ", 0), 0u) << line;
        for (const TFormulaParam &p : f->Params)
            EXPECT_NE(line.find(" --" + p.Name + " "), std::string::npos) << line;
        const TMesherRun help = RunMesher("--help " + f->Name);
        ASSERT_EQ(help.Status, 0) << help.Out;
        EXPECT_EQ(help.Out.rfind("Usage: kestrune-mesh " + f->Name, 0), 0u) << help.Out;
        for (const TFormulaParam &p : f->Params)
            EXPECT_NE(help.Out.find("--" + p.Name + " "), std::string::npos) << p.Name;
    }
    EXPECT_FALSE(std::getline(lines, line)) << "a line of no formula: " << line;
    const TMesherRun bad = RunMesher("juliabulb --power 1");
    EXPECT_EQ(bad.Status, 2);
    EXPECT_EQ(bad.Out, "kestrune-mesh: --power: \"1\" is not within 2 to 32\n");
}

// --save-params then --params give the same build for a formula of values and for a
// hybrid of parts; the file is of the new format version.
TEST(FormulaCliParams, EveryFormulasValuesGoThroughParameterFiles)
{
    const std::vector<std::vector<std::string>> cases = {
        {"menger", "--offset", "1,0.8,1", "--iterations", "2", "--grid", "18", "--closed"},
        {"hybrid", "--part", "mandelbox,scale=-1.8", "--part", "mandelbulb,power=6", "--grid", "18",
         "--reverse"},
        {"juliabulb", "--julia-c", "0.4,0.5,0.1", "--power", "7", "--bailout", "2.5", "--grid", "18"},
        {"mandelbulb", "--degree", "5", "--grid", "18"},
    };
    for (const std::vector<std::string> &args : cases) {
        SCOPED_TRACE(args[0]);
        const TMesherOptions o = ParseMesherOptions(args);
        const std::string file = testkit::TempDir() + "/" + args[0] + ".kestrune";
        SaveFractalSettingsFile(file, MesherFractalSettings(o));
        std::ifstream in(file);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_NE(text.find("\"version\": " + std::to_string(ParamsFormatVersion)), std::string::npos);
        const TMesherOptions read = ParseMesherOptions({"--params", file});
        EXPECT_EQ(read.Request.Formula, args[0]);
        EXPECT_EQ(RequestValues(read.Request).Numbers, RequestValues(o.Request).Numbers);
        TGLMesh a, b;
        BuildRequested(o.Request, a);
        BuildRequested(read.Request, b);
        ASSERT_GT(a.TriangleCount(), 50);
        EXPECT_TRUE(SameTriangles(a, b));
        // Options after the file override it, as they do for the two fractals.
        const TMesherOptions over = ParseMesherOptions({"--params", file, "--grid", "12"});
        EXPECT_EQ(over.Request.Grid, 12);
        EXPECT_EQ(over.Request.Formula, args[0]);
    }
}
} // namespace
