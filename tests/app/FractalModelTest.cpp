// The window's model without the window: every formula starts at the table's values and
// keeps its own, and a parameter file of either format version gives the model the
// build the file describes and is written back as it was.
#include "FractalModel.h"
#include "FormulaTable.h"
#include "ParamsJson.h"
#include "RequestBuild.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

TEST(FractalModel, EveryFormulaStartsAtTheTableAndKeepsItsOwnValues)
{
    TFractalModel m;
    for (const TFormula *f : FormulaTable()) {
        SCOPED_TRACE(f->Name);
        const TBuildRequest r = m.Request(f->Name);
        EXPECT_EQ(RequestProblem(r), "");
        EXPECT_EQ(RequestValues(r).Numbers, StartValues(*f).Numbers);
        EXPECT_EQ(r.Min, f->Min);
        EXPECT_EQ(r.Max, f->Max);
        EXPECT_EQ(r.Grid, f->Grid);
    }
    m.SetNumber("mandelbulb", ParamOffset(MandelbulbFormula(), "power"), 5);
    m.SetGrid("mandelbulb", 40);
    m.Surface.Closed = true;
    const TBuildRequest bulb = m.Request("mandelbulb", 30);
    EXPECT_EQ(RequestValues(bulb).Numbers[0], 5);
    EXPECT_EQ(bulb.Grid, 30); // held to the preview's grid
    EXPECT_EQ(m.Request("mandelbulb").Grid, 40);
    EXPECT_TRUE(bulb.Closed && m.Request("menger").Closed);
    EXPECT_EQ(RequestValues(m.Request("juliabulb")).Numbers, StartValues(JuliabulbFormula()).Numbers);
    EXPECT_THROW(m.Request("no-such-formula"), std::invalid_argument);
    EXPECT_THROW(m.SetNumber("mandelbulb", 2, 1), std::invalid_argument);
}

TEST(FractalModel, ParameterFilesOfBothVersionsGiveTheirBuild)
{
    struct TCase {
        const char *Name;
        const char *Json;
        const char *Built;
    };
    const TCase cases[] = {
        {"version 1, no fractal named",
         R"({"mandelbulb": {"degree": 5, "iterations": 3, "grid": 40, "min": [-1, -1.25, -1.5]},
             "surface": {"closed": true, "refine": true, "refineSteps": 7}})",
         "mandelbulb"},
        {"version 1, the Mandelbox",
         R"({"fractal": "mandelbox", "mandelbox": {"scale": -1.5, "minRadius": 0.25, "grid": 60},
             "surface": {"keep": "largest", "reverse": true}})",
         "mandelbox"},
        {"version 2, a table formula",
         R"({"fractal": "juliabulb", "formula": {"name": "juliabulb", "values": {"julia-c": [0.1, 0.2, 0.3]},
             "grid": 44}, "mandelbox": {"scale": 3}, "surface": {"base": true, "baseAtLowestTenth": false,
             "baseHeight": -0.5}})",
         "juliabulb"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TFractalSettings read;
        ReadFractalSettings(QJsonDocument::fromJson(c.Json).object(), read);
        TFractalModel m;
        m.SetSettings(read);
        EXPECT_EQ(m.Built, c.Built);
        const TBuildRequest want = FractalRequest(read), got = m.Request(m.Built);
        EXPECT_EQ(got.Formula, want.Formula);
        EXPECT_EQ(RequestValues(got).Numbers, RequestValues(want).Numbers);
        EXPECT_EQ(got.Min, want.Min);
        EXPECT_EQ(got.Max, want.Max);
        EXPECT_EQ(got.Grid, want.Grid);
        EXPECT_EQ(got.Reverse, want.Reverse);
        EXPECT_EQ(got.Closed, want.Closed);
        EXPECT_EQ(got.Keep.Largest, want.Keep.Largest);
        EXPECT_EQ(got.RefineSteps, want.RefineSteps);
        EXPECT_EQ(got.Base, want.Base);
        EXPECT_EQ(got.BaseAtLowestTenth, want.BaseAtLowestTenth);
        EXPECT_EQ(got.BaseHeight, want.BaseHeight);
        // A table formula shows on the Formulas page.
        EXPECT_EQ(m.PageFormula, std::string(c.Built) == "juliabulb" ? "juliabulb" : "mandelbulb");
        // A file saved from the model reads back as the same build, and holds the two
        // fractals and the surface as the file read gave them (a table formula's section
        // names every value).
        QJsonObject fromFile, fromModel;
        WriteFractalSettings(read, fromFile);
        WriteFractalSettings(m.Settings(), fromModel);
        TFractalSettings again;
        ReadFractalSettings(fromModel, again);
        EXPECT_EQ(RequestValues(FractalRequest(again)).Numbers, RequestValues(want).Numbers);
        fromFile.remove("formula");
        fromModel.remove("formula");
        EXPECT_EQ(QJsonDocument(fromModel).toJson().toStdString(),
                  QJsonDocument(fromFile).toJson().toStdString());
    }
}
