// The bounds a formula gives the grid hold: every point of its outside band is outside
// and every point of its inside ball inside, and a build that skips the corners they
// prove has the very triangles of one that evaluates them all.
#include "FormulaMesh.h"
#include "FormulaTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

namespace {
// Start values and a few others that move the bounds.
std::vector<std::pair<const TFormula *, TFormulaValues>> ValueSets()
{
    std::vector<std::pair<const TFormula *, TFormulaValues>> sets;
    const auto add = [&sets](const char *Name, std::vector<std::pair<const char *, double>> Changes) {
        const TFormula *f = FindFormula(Name);
        TFormulaValues v = StartValues(*f);
        for (const auto &[param, value] : Changes)
            v.Numbers[ParamOffset(*f, param)] = value;
        sets.emplace_back(f, v);
    };
    for (const TFormula *f : FormulaTable())
        if (f->Bounds)
            add(f->Name.c_str(), {});
    add("mandelbulb", {{"power", 3}, {"iterations", 9}});
    add("mandelbox", {{"escape", 1}, {"scale", -3}});
    add("juliabulb", {{"power", 2}, {"iterations", 0}, {"bailout", 0.5}});
    add("mandelbox-julia", {{"scale", 1.1}, {"min-radius", 2}, {"iterations", 1}});
    add("quaternion-julia", {{"iterations", 1}, {"bailout", 1.5}, {"julia-c-w", -3}});
    add("amazing-surf", {{"scale", -3}, {"fold", 3}, {"iterations", 1}});
    add("sierpinski-octahedron", {{"bailout", 0.5}});
    return sets;
}

TEST(FormulaBounds, TheOutsideBandIsOutsideAndTheInsideBallInside)
{
    std::mt19937_64 random(20261219);
    std::uniform_real_distribution<double> unit(0, 1);
    std::normal_distribution<double> normal;
    for (const auto &[f, values] : ValueSets()) {
        SCOPED_TRACE(f->Name);
        const TFormulaBounds b = f->Bounds(values);
        const double from = std::sqrt(b.OutsideFromSquared), to = std::sqrt(b.OutsideToSquared);
        EXPECT_TRUE(from < to || b.InsideSquared > 0) << "nothing known";
        // Half the directions at random, half towards the inside points farthest out (the
        // tips of the set, where a band that starts too soon shows first).
        std::vector<std::pair<double, T3DVector>> insides;
        for (int i = 0; i < 20000; ++i) {
            T3DVector p;
            for (double *c : {&p.X, &p.Y, &p.Z})
                *c = (2 * unit(random) - 1) * std::max(from < to ? from : 0.0, 2.0);
            if (FormulaField(*f, p, values) < 1.0)
                insides.emplace_back(VectorLength(p), p);
        }
        std::sort(insides.begin(), insides.end(),
                  [](const auto &A, const auto &B) { return A.first > B.first; });
        int wrong = 0;
        for (int i = 0; i < 2000; ++i) {
            const T3DVector direction =
                i % 4 < 2 && std::size_t(i / 4) < insides.size()
                    ? VectorNormalize(insides[i / 4].second)
                    : VectorNormalize(MakeVector(normal(random), normal(random), normal(random)));
            if (from < to) {
                // Near the band's start most of the time, anywhere in its first 1000 units else.
                const double r = i % 2 ? from * (1 + 1e-9 + 1e-3 * unit(random))
                                       : from + (std::min(to, from + 1000) - from) * unit(random);
                wrong += !(FormulaField(*f, VectorScale(direction, r), values) >= 1.0);
            }
            if (b.InsideSquared > 0) {
                const double r = std::sqrt(b.InsideSquared) * (i % 2 ? 1 - 1e-9 : unit(random));
                wrong += FormulaField(*f, VectorScale(direction, r), values) >= 1.0;
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(FormulaBounds, SkippedCornersLeaveTheSameTriangles)
{
    for (const auto &[f, values] : ValueSets()) {
        SCOPED_TRACE(f->Name);
        // A cube about the origin whose corners reach into the band.
        const TFormulaBounds bounds = f->Bounds(values);
        const double reach = bounds.OutsideFromSquared < bounds.OutsideToSquared
                                 ? 0.7 * std::sqrt(bounds.OutsideFromSquared)
                                 : 0.0;
        const double half = std::max({reach, -f->Min.X, -f->Min.Y, -f->Min.Z, f->Max.X, f->Max.Y, f->Max.Z});
        TFormulaGrid grid;
        grid.Min = {-half, -half, -half};
        grid.Max = {half, half, half};
        grid.Grid = 40;
        std::uint64_t skipping = 0, all = 0;
        TGLMesh a, b;
        TBuildReport report;
        report.Evaluations = &skipping;
        BuildFormulaMesh(a, *f, values, grid, report);
        grid.UseBounds = false;
        report.Evaluations = &all;
        BuildFormulaMesh(b, *f, values, grid, report);
        EXPECT_EQ(all, 41u * 41 * 41);
        ASSERT_EQ(a.TriangleCount(), b.TriangleCount());
        for (int t = 0; t < a.TriangleCount(); ++t) {
            T3DTriangle ta, tb;
            a.GetTriangle(t, ta);
            b.GetTriangle(t, tb);
            ASSERT_EQ(std::memcmp(ta, tb, sizeof ta), 0) << "triangle " << t;
        }
        EXPECT_LT(skipping, all);
    }
}
} // namespace
