// The table's Mandelbulb and Mandelbox are the fractal layer's fields, bit for bit.
#include "FormulaTable.h"
#include "FractalStreams.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace {
// Stricter than == in one way and looser in another: 0.0 and -0.0 count as different, while a NaN
// equals a NaN of the same bits.
bool SameBits(double A, double B)
{
    return std::memcmp(&A, &B, sizeof A) == 0;
}

// Seeded points in the formula's box and half of it again beyond every side.
std::vector<T3DVector> Points(const TFormula &F, int Count)
{
    // The same seed at each call, so every parameter set of a formula is compared at the same
    // points and a failure can be repeated.
    std::mt19937_64 random(0x6b657374);
    std::vector<T3DVector> points;
    const T3DVector half = VectorScale(VectorSubtract(F.Max, F.Min), 0.5);
    for (int i = 0; i < Count; ++i) {
        double c[3];
        // A box from -1 to 1 has a half side of 1, so its points are drawn from -2 to 2.
        const double low[3] = {F.Min.X - half.X, F.Min.Y - half.Y, F.Min.Z - half.Z};
        const double high[3] = {F.Max.X + half.X, F.Max.Y + half.Y, F.Max.Z + half.Z};
        for (int k = 0; k < 3; ++k)
            c[k] = std::uniform_real_distribution<double>(low[k], high[k])(random);
        points.push_back({c[0], c[1], c[2]});
    }
    return points;
}

TEST(ExistingFields, TheMandelbulbEntryIsTheMandelbulbFieldBitForBit)
{
    const TFormula &f = *FindFormula("mandelbulb");
    // Includes a negative power and a run of no iterations. The first pair is written out so that
    // the others can be plain braces.
    for (const auto &[power, iterations] : {std::pair{8, 2}, {3, 6}, {2, 12}, {-3, 3}, {16, 1}, {8, 0}}) {
        SCOPED_TRACE(testing::Message() << "power " << power << ", iterations " << iterations);
        TFractalParams p;
        p.Power = power;
        p.Iterations = iterations;
        // Numbers go in the order of the table's parameters, here power and then iterations;
        // swapping them would still compile.
        const TFormulaValues v{{double(power), double(iterations)}, {}};
        int differ = 0;
        for (const T3DVector &at : Points(f, 3000))
            differ += !SameBits(FormulaField(f, at, v), MandelbulbField({at, 0}, p));
        EXPECT_EQ(differ, 0);
    }
}

TEST(ExistingFields, TheMandelboxEntryIsTheMandelboxFieldBitForBit)
{
    const TFormula &f = *FindFormula("mandelbox");
    // The sets include a negative scale, a minimum radius of 0 and one of 1.5 that is larger than
    // its maximum radius of 1.
    struct {
        int Iterations, Escape;
        double MinRadius, MaxRadius, Scale;
    } sets[] = {{4, 4, 0.5, 1, 2}, {8, 16, 0.3, 1.2, -1.7}, {3, 2, 0, 1, 2.5}, {6, 4, 1.5, 1, 3}};
    for (const auto &s : sets) {
        SCOPED_TRACE(testing::Message() << "scale " << s.Scale << ", min radius " << s.MinRadius);
        TFractalParams p;
        p.Iterations = s.Iterations;
        p.Escape = s.Escape;
        p.MinRadius = s.MinRadius;
        p.MaxRadius = s.MaxRadius;
        p.Scale = s.Scale;
        const TFormulaValues v{{double(s.Iterations), double(s.Escape), s.MinRadius, s.MaxRadius, s.Scale},
                               {}};
        int differ = 0, outside = 0;
        for (const T3DVector &at : Points(f, 3000)) {
            const double value = FormulaField(f, at, v);
            differ += !SameBits(value, MandelboxField({at, 0}, p));
            // Counts the points at exactly 1.0, so that the comparison is known to have met both
            // escaped points and, below, points that stayed inside.
            outside += value == 1.0;
        }
        EXPECT_EQ(differ, 0);
        EXPECT_GT(outside, 0);
        if (s.MinRadius > 0) { // else every orbit turns NaN, which has escaped
            EXPECT_LT(outside, 3000);
        }
    }
}

TEST(ExistingFields, ALongEvaluationAsksTheCancelCheck)
{
    // The origin never leaves either orbit: every iteration runs.
    const TCancelCheck stop = [] { return true; };
    for (const char *name : {"mandelbulb", "mandelbox"}) {
        SCOPED_TRACE(name);
        const TFormula &f = *FindFormula(name);
        TFormulaValues v = StartValues(f);
        // So many iterations that the check must be asked within a single evaluation, even if it
        // is asked only once in a while.
        v.Numbers[ParamOffset(f, "iterations")] = 1000000;
        EXPECT_THROW(FormulaField(f, {0, 0, 0}, v, &stop), EOperationCancelled);
        // Without a check the same evaluation runs to its end, and a value below 1.0 shows that
        // the origin counts as inside.
        EXPECT_LT(FormulaField(f, {0, 0, 0}, v), 1.0);
    }
}
} // namespace
