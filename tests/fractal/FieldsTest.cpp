#include "FractalFields.h"
#include "MandelboxLanes.h"
#include "TestKit.h"

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace {
double Bulb(T3DVector P, int Power, int Iterations)
{
    TFractalParams f;
    f.Power = Power;
    f.Iterations = Iterations;
    return MandelbulbField({P, 0}, f);
}

double Box(T3DVector P, int Iterations, double MinR = 0.5, double MaxR = 1, double Scale = 2, int Escape = 4)
{
    TFractalParams f;
    f.Iterations = Iterations;
    f.MinRadius = MinR;
    f.MaxRadius = MaxR;
    f.Scale = Scale;
    f.Escape = Escape;
    return MandelboxField({P, 0}, f);
}

TEST(Fields, StartValues)
{
    const TFractalParams p;
    EXPECT_EQ(p.Power, 8);
    EXPECT_EQ(p.Iterations, 2);
    EXPECT_EQ(p.MaxRadius, 1.0);
    EXPECT_EQ(p.MinRadius, 0.5);
    EXPECT_EQ(p.Scale, -1.7);
    EXPECT_EQ(p.Escape, 16);
}

TEST(Fields, Mandelbulb)
{
    // No iterations: the distance from the origin, so the surface is the unit sphere.
    EXPECT_DOUBLE_EQ(Bulb({0.3, -0.4, 1.2}, 8, 0), 1.3);
    EXPECT_EQ(Bulb({0, 0, 0}, 8, 5), 0);
    // Power 0: each step moves Z by +1 along Z.
    EXPECT_DOUBLE_EQ(Bulb({0, 0, 0}, 0, 1), 1);
    EXPECT_DOUBLE_EQ(Bulb({0.1, 0, 0}, 0, 1), std::sqrt(0.01 + 1));
    // (2,0,0) at power 8: one step to about (2, 0, 258), then the bail-out.
    EXPECT_NEAR(Bulb({2, 0, 0}, 8, 2), std::sqrt(4 + 256.0 * 256.0), 1e-9);
    // A negative power at the origin is infinite times sin 0: NaN, which counts as inside.
    EXPECT_TRUE(std::isnan(Bulb({0, 0, 0}, -2, 1)));
    // Overflow gives infinities and stops at once (outside).
    EXPECT_TRUE(std::isinf(Bulb({1e40, 2e40, 3e40}, 8, 3)));
}

TEST(Fields, Mandelbox)
{
    EXPECT_EQ(Box({0.1, 0.2, 0.3}, 0), 0.0);       // no iterations: inside everywhere
    EXPECT_EQ(Box({0.1, 0.2, 0.3}, 4, 0, 1), 1.0); // min radius 0: NaN at once, escaped
    EXPECT_EQ(Box({10, 0, 0}, 1), 1.0);            // far away escapes at the first step
    // From Z = 0 the first step gives Z = C exactly: |C| equal to Escape does not escape.
    EXPECT_EQ(Box({4, 0, 0}, 1), 0.0);
    EXPECT_EQ(Box({4.0000001, 0, 0}, 1), 1.0);
}

TEST(Fields, Folds)
{
    struct Case {
        T3DVector In, Out;
    } boxCases[] = {{{1, -1, 1.5}, {1, -1, 0.5}}, {{-3, 0, 2}, {1, 0, 0}}};
    for (const Case &c : boxCases) {
        T3DVector v = c.In;
        BoxFold(v);
        EXPECT_EQ(v, c.Out);
    }
    TFractalParams f;
    f.MinRadius = 0.5;
    f.MaxRadius = 1;
    const double factor = 4; // 1 / 0.25
    struct Sphere {
        double Length, Multiplier;
    } sphereCases[] = {{0.25, 4}, {0.5, 1 / 0.25}, {0.8, 1 / 0.64}, {1, 1}, {2, 1}};
    for (const Sphere &c : sphereCases) {
        SCOPED_TRACE(c.Length);
        T3DVector v{0, c.Length, 0};
        SphereFold(v, factor, f);
        EXPECT_NEAR(v.Y, c.Length * c.Multiplier, 1e-12);
    }
}

// The orbit with the power's angles from arc tangents, sines and cosines, as the
// Mandelbulb is defined.
double TrigBulb(T3DVector P, int Power, int Iterations)
{
    double x = P.X, y = P.Y, z = P.Z;
    for (int it = 0; it < Iterations; ++it) {
        const double r = std::sqrt(x * x + y * y + z * z);
        const double theta = std::atan2(std::sqrt(x * x + y * y), z), phi = std::atan2(y, x);
        const double rho = std::pow(r, Power);
        x += rho * std::sin(Power * theta) * std::cos(Power * phi);
        y += rho * std::sin(Power * theta) * std::sin(Power * phi);
        z += rho * std::cos(Power * theta);
        if (x * x + y * y + z * z > 2.0)
            break;
    }
    return std::sqrt(x * x + y * y + z * z);
}

// The power's angles come from multiplying unit complex numbers; the values are those of
// the trigonometric form to rounding, for every degree, near the axes, at tiny and huge
// lengths (where the field goes back to the arc tangent) and with signed zeros. On the
// z axis a negative power's pole is left out: there the trigonometric form's value is
// made of its own rounding (sin 2 pi is not 0).
TEST(Fields, TheMandelbulbIsItsTrigonometricFormToRounding)
{
    std::vector<T3DVector> points;
    for (int i = 0; i < 400; ++i) {
        const double t = 0.37 * i;
        points.push_back(
            {1.2 * std::sin(t) * std::cos(1.7 * t), 1.1 * std::cos(2.3 * t), 1.15 * std::sin(0.9 * t)});
    }
    for (const double tiny : {1e-300, 1e-160, 1e-140, 1e-9})
        points.insert(points.end(),
                      {{tiny, 0, 0.9}, {0, -tiny, -0.7}, {tiny, tiny, tiny}, {-0.0, tiny, 1.0}});
    points.insert(points.end(),
                  {{0, 0, 0.95}, {-0.0, 0, -1.0}, {0, -0.0, 0}, {1e151, 0, 0}, {3e149, 1e149, 0}});
    for (const int power : {-5, -2, 0, 1, 2, 3, 8, 13})
        for (const int iterations : {1, 2, 3}) {
            SCOPED_TRACE(power * 100 + iterations);
            for (const T3DVector &p : points) {
                if (power < 0 && p.X == 0 && p.Y == 0)
                    continue;
                const double want = TrigBulb(p, power, iterations), got = Bulb(p, power, iterations);
                if (!std::isfinite(want)) {
                    EXPECT_EQ(std::isnan(got), std::isnan(want)) << p.X << " " << p.Y << " " << p.Z;
                    continue;
                }
                EXPECT_LE(std::fabs(got - want), 1e-13 * std::max(1.0, std::fabs(want)))
                    << p.X << " " << p.Y << " " << p.Z << ": " << got << " " << want;
            }
        }
}

TEST(Fields, AStopCheckEndsALongFieldAndChangesNoValue)
{
    TFractalParams bulb, box;
    bulb.Iterations = box.Iterations = 200000;
    box.Scale = 2;
    box.Escape = 4;
    int asked = 0;
    const TCancelCheck no = [&asked] { return ++asked, false; };
    // Orbits that stay (every iteration runs) and one that escapes at once.
    for (T3DVector p : {T3DVector{0.1, 0.05, 0.2}, T3DVector{0, 0, 0}, T3DVector{0.9, 0.9, 0.9}}) {
        asked = 0;
        EXPECT_EQ(MandelbulbField({p, 0}, bulb, &no), MandelbulbField({p, 0}, bulb));
        EXPECT_EQ(MandelboxField({p, 0}, box, &no), MandelboxField({p, 0}, box));
    }
    asked = 0;
    MandelbulbField({{0.1, 0.05, 0.2}, 0}, bulb, &no);
    EXPECT_EQ(asked, 200000 / FieldStopInterval);
    // A yes ends a field that would run for minutes.
    const TCancelCheck yes = [] { return true; };
    bulb.Iterations = box.Iterations = 2147483647;
    EXPECT_THROW(MandelbulbField({{0.1, 0.05, 0.2}, 0}, bulb, &yes), EOperationCancelled);
    EXPECT_THROW(MandelboxField({{0, 0, 0}, 0}, box, &yes), EOperationCancelled); // never escapes
}
// Corners side by side give MandelboxField's values bit for bit, in every form of the
// lanes this processor runs: points that take every branch of both folds, escape at
// each iteration or never, lie on the fold boundaries, or are not numbers; settings with
// a negative scale, radii the other way round and no escape at all; counts that leave a
// tail of each width.
TEST(Fields, TheMandelboxInLanesGivesEveryValueOfTheOneByOne)
{
    std::vector<T3DVector> points = {
        {0, 0, 0},           {-0.0, 0, -0.0},   {1, -1, 1},    {1.0000001, 0, 0}, {-1.0000001, 0.3, 0},
        {0.5, 0, 0},         {0.25, 0.25, 0.1}, {0.7, 0.7, 0}, {2.5, -2.9, 0.1},  {3, 3, 3},
        {-3, 0.5, 2.2},      {1e300, 0, 0},     {NAN, 0, 0},   {0, INFINITY, 0},  {-INFINITY, 1, 1},
        {0.49999, 0, 0.0001}};
    // A grid through the start box, where every branch is taken many times.
    for (int i = 0; i < 23; ++i)
        for (int j = 0; j < 11; ++j)
            points.push_back({-3 + 6.0 * i / 22, -3 + 6.0 * j / 10, 0.37 * i - 2.1 - 0.05 * j});
    TFractalParams start;
    start.Iterations = 4;
    start.Escape = 4;
    start.Scale = 2;
    TFractalParams negative = start, swapped = start, noEscape = start, long_ = start;
    negative.Scale = -1.7;
    negative.Iterations = 9;
    swapped.MinRadius = 1.2;
    swapped.MaxRadius = 0.4;
    noEscape.Escape = 0;
    long_.Iterations = 40;
    std::vector<TBoxLanes> forms = {TBoxLanes::Widest, TBoxLanes::Four, TBoxLanes::Eight};
    if (BoxLanesRun(TBoxLanes::EightAvx512))
        forms.push_back(TBoxLanes::EightAvx512);
    else
        EXPECT_THROW(MandelboxFieldLanesAs(TBoxLanes::EightAvx512, points.data(), nullptr, 0, start),
                     std::invalid_argument);
    for (const TBoxLanes form : forms)
        for (const TFractalParams &p : {start, negative, swapped, noEscape, long_})
            for (const std::size_t count : {points.size(), std::size_t(23), std::size_t(7), std::size_t(1)}) {
                SCOPED_TRACE(std::to_string(int(form)) + " " + std::to_string(p.Scale * 1000 + p.Iterations));
                std::vector<double> lanes(count, -5);
                MandelboxFieldLanesAs(form, points.data(), lanes.data(), count, p);
                for (std::size_t i = 0; i < count; ++i) {
                    const double one = MandelboxField({points[i], 0}, p);
                    EXPECT_EQ(std::memcmp(&one, &lanes[i], sizeof one), 0)
                        << i << ": " << lanes[i] << " " << one;
                }
            }
    // A yes ends lanes that would run for minutes, as it ends one corner.
    TFractalParams endless = start;
    endless.Iterations = 2147483647;
    const TCancelCheck yes = [] { return true; };
    double values[17];
    const T3DVector still[17] = {};
    for (const TBoxLanes form : forms)
        for (const std::size_t count : {5, 9, 17}) // one group of lanes, and two interleaved
            EXPECT_THROW(MandelboxFieldLanesAs(form, still, values, count, endless, &yes),
                         EOperationCancelled);
}
// Rows of corners with one X and Y share their first turn; every value is still the
// one-by-one field's, bit for bit, also where X or Y is a zero of either sign and where
// consecutive corners change X or Y.
TEST(Fields, TheMandelbulbByRowsGivesEveryValueOfTheOneByOne)
{
    std::vector<T3DVector> corners;
    for (const double x : {-1.1, -0.0, 0.0, 0.37})
        for (const double y : {0.0, -0.0, 0.8, -0.52})
            for (int k = 0; k < 9; ++k)
                corners.push_back({x, y, -1.2 + 0.3 * k});
    corners.push_back({0.1, 0.2, 0.3}); // rows of one
    corners.push_back({0.1, 0.25, 0.3});
    corners.push_back({NAN, 0.2, 0.3});
    corners.push_back({NAN, 0.2, 0.4});
    for (const int power : {8, 3, -2, 0})
        for (const int iterations : {0, 1, 2, 7}) {
            SCOPED_TRACE(power * 100 + iterations);
            TFractalParams p;
            p.Power = power;
            p.Iterations = iterations;
            std::vector<double> rows(corners.size());
            MandelbulbFieldRow(corners.data(), rows.data(), corners.size(), p);
            for (std::size_t i = 0; i < corners.size(); ++i) {
                const double one = MandelbulbField({corners[i], 0}, p);
                EXPECT_EQ(std::memcmp(&one, &rows[i], sizeof one), 0) << i << ": " << rows[i] << " " << one;
            }
        }
}
} // namespace
