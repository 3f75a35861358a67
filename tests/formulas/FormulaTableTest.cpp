// The table itself: every entry whole and usable at its start values, names that the
// command line can take, and the checks of the values a field is given.
#include "FormulaTable.h"
#include "FractalStreams.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>

namespace {
TEST(FormulaTable, EveryEntryIsWholeAndBuildsAtItsStartValues)
{
    std::set<std::string> names;
    for (const TFormula *f : FormulaTable()) {
        SCOPED_TRACE(f->Name);
        // insert gives false in second when the name is already there, so this finds two entries
        // of one name.
        EXPECT_TRUE(names.insert(f->Name).second) << "twice in the table";
        // Compares addresses: the lookup must return the table's own entry, and with a repeated
        // name it could not do so for both.
        EXPECT_EQ(FindFormula(f->Name), f);
        // Digits, capitals and spaces are all turned down. The cast is needed because islower is
        // undefined for a negative char.
        for (char c : f->Name)
            EXPECT_TRUE(std::islower(static_cast<unsigned char>(c)) || c == '-') << f->Name;
        EXPECT_FALSE(f->Caption.empty());
        EXPECT_FALSE(f->Description.empty());
        // Asserted, not just expected, so that the test stops here if an entry has no field to
        // call.
        ASSERT_NE(f->Field, nullptr);
        EXPECT_EQ(RangeProblem(f->Min, f->Max), "");
        EXPECT_GE(f->Grid, MinGridSize);
        EXPECT_LE(f->Grid, MaxGridSize);
        std::set<std::string> params;
        for (const TFormulaParam &p : f->Params) {
            EXPECT_TRUE(params.insert(p.Name).second) << p.Name;
            EXPECT_FALSE(p.Help.empty()) << p.Name;
            EXPECT_LT(p.Min, p.Max) << p.Name;
        }
        // Both or neither: a formula that takes parts must have some to start with, and one that
        // takes none must not list them.
        EXPECT_EQ(f->MaxParts > 0, !f->StartParts.empty());
        EXPECT_EQ(ValuesProblem(*f, StartValues(*f)), "");
    }
    EXPECT_EQ(FindFormula("mandelbrot"), nullptr);
    EXPECT_EQ(FindFormula(""), nullptr);
    // Asserted because the next two lines index the table and would read past the end of a shorter
    // one.
    ASSERT_GE(FormulaTable().size(), 13u);
    EXPECT_EQ(FormulaTable()[0]->Name, "mandelbulb");
    EXPECT_EQ(FormulaTable()[1]->Name, "mandelbox");
}

TEST(FormulaTable, ParametersTakeOneNumberOrThreeInTheirOrder)
{
    const TFormula &f = *FindFormula("kaleidoscopic-ifs");
    // Three parameters of one number and two of three make 9: iterations stands at 0, offset takes
    // 3 to 5 and rotation 6 to 8.
    EXPECT_EQ(ParamNumbers(f), 9);
    EXPECT_EQ(ParamOffset(f, "iterations"), 0);
    EXPECT_EQ(ParamOffset(f, "offset"), 3);
    EXPECT_EQ(ParamOffset(f, "rotation"), 6);
    // An unknown name gives -1, so an offset must be checked before it is used as an index unless
    // the name is known to exist.
    EXPECT_EQ(ParamOffset(f, "power"), -1);
    const TFormulaValues v = StartValues(f);
    EXPECT_EQ(v.Numbers, (std::vector<double>{6, 2.5, 3, 1, 1, 1, 20, 10, 30}));
    const TFormulaValues h = StartValues(*FindFormula("hybrid"));
    ASSERT_EQ(h.Parts.size(), 2u);
    EXPECT_EQ(h.Parts[0].Formula, FindFormula("mandelbox"));
    // Iterations, escape, minimum radius, maximum radius and scale, in that order; the hybrid
    // stores a full list of numbers for each part.
    EXPECT_EQ(h.Parts[0].Numbers, (std::vector<double>{4, 4, 0.5, 1, -1.5}));
    EXPECT_EQ(h.Parts[1].Formula, FindFormula("mandelbulb"));
    EXPECT_EQ(h.Parts[1].Numbers, StartValues(*FindFormula("mandelbulb")).Numbers);
}

TEST(FormulaTable, ValuesAFormulaDoesNotTakeAreNamed)
{
    const TFormula &bulb = *FindFormula("juliabulb"), &hybrid = *FindFormula("hybrid");
    const TFormula *box = FindFormula("mandelbox"), *quaternion = FindFormula("quaternion-julia");
    // Changes one number of otherwise valid start values, so the problem reported can only come
    // from that number.
    const auto with = [](const TFormula &F, int At, double V) {
        TFormulaValues v = StartValues(F);
        v.Numbers[At] = V;
        return v;
    };
    // Replaces the start parts instead of adding to them, so an empty list really gives a hybrid
    // without parts.
    const auto parts = [&hybrid](std::vector<THybridPart> P) {
        TFormulaValues v = StartValues(hybrid);
        v.Parts = std::move(P);
        return v;
    };
    const std::vector<double> boxStart = StartValues(*box).Numbers;
    struct {
        const char *Name;
        const TFormula &Formula;
        TFormulaValues Values;
        // The whole message, or empty where the values are fine. The last case is at both limits,
        // four parts of 1000 steps, and must pass. The nan case matters because a NaN is neither
        // below a minimum nor above a maximum, so a plain test of those two would let it through.
        std::string Problem;
    } cases[] = {
        {"too few numbers", bulb, {{8, 6, 2}, {}}, "juliabulb takes 6 numbers, not 3"},
        {"below the range", bulb, with(bulb, 0, 1), "power is 1, not within 2 to 32"},
        {"above a vector's range", bulb, with(bulb, 4, 5), "julia-c is 5, not within -4 to 4"},
        {"not a number", bulb, with(bulb, 2, NAN), "bailout is nan, not within 0.01 to 1000"},
        {"an int with a fraction", bulb, with(bulb, 1, 2.5), "iterations is 2.5, not a whole number"},
        {"parts for a formula that is no hybrid", bulb,
         [&] {
             TFormulaValues v = StartValues(bulb);
             // The part itself is valid, so the complaint must be about the formula taking no
             // parts at all.
             v.Parts.push_back({box, 1, boxStart});
             return v;
         }(),
         "juliabulb is no hybrid"},
        {"a hybrid without parts", hybrid, parts({}), "hybrid takes 1 to 4 formulas, not 0"},
        {"a hybrid of five", hybrid, parts(std::vector<THybridPart>(5, {box, 1, boxStart})),
         "hybrid takes 1 to 4 formulas, not 5"},
        {"a part without a step", hybrid, parts({{quaternion, 1, StartValues(*quaternion).Numbers}}),
         "a formula of hybrid has no step of its own"},
        {"a part of no steps", hybrid, parts({{box, 0, boxStart}}), "mandelbox takes 0 steps, not 1 to 1000"},
        {"a part's own numbers", hybrid, parts({{box, 2, {4, 4}}}), "mandelbox takes 5 numbers, not 2"},
        {"a hybrid of four", hybrid, parts(std::vector<THybridPart>(4, {box, 1000, boxStart})), ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(ValuesProblem(c.Formula, c.Values), c.Problem);
    }
}
} // namespace
