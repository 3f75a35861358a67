/*
 * Checks the vector, angle, conversion and timing helpers at their edges: zero vectors, division
 * by zero, rounding, text that is not quite a number. Each test stands alone and shares only the
 * constant zero vector. Results that must be exact are compared with plain equality; those that
 * pass through trigonometry or division mostly get a tolerance.
 */
#include "Vectors.h"
#include "NumberSettings.h"
#include "TestKit.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

namespace {
const T3DVector Zero{0, 0, 0};

// Squaring 1e-200 in double underflows to 0, so a length taken from plain squares would make the
// last vector look like zero.
TEST(Vectors, NormalizeKeepsZeroAndScalesOthers)
{
    EXPECT_EQ(VectorNormalize(Zero), Zero);
    EXPECT_EQ(VectorNormalize({0, 0, 5}), (T3DVector{0, 0, 1}));
    // Tiny but non-zero vectors are divided by their own length.
    EXPECT_VEC_NEAR(VectorNormalize({1e-200, 0, 0}), (T3DVector{1, 0, 0}), 1e-12);
}

TEST(Vectors, AngleHandlesZeroOppositesAndRounding)
{
    EXPECT_EQ(VectorAngle({1, 2, 3}, Zero), 0);
    EXPECT_DOUBLE_EQ(VectorAngle({1, 0, 0}, {-1, 0, 0}), M_PI);
    // Nearly parallel vectors whose cosine rounds above 1 give 0, not NaN.
    const T3DVector a{0.1, 0.2, 0.3};
    const double angle = VectorAngle(a, VectorScale(a, 3.0000000001));
    EXPECT_FALSE(std::isnan(angle));
    // The arc cosine is steep near 1: a cosine short by 1e-16 already gives about 1.5e-8, hence
    // the wide tolerance.
    EXPECT_NEAR(angle, 0, 1e-7);
}

TEST(Vectors, CrossProductFollowsTheRightHand)
{
    EXPECT_EQ(VectorCross({1, 0, 0}, {0, 1, 0}), (T3DVector{0, 0, 1}));
    EXPECT_EQ(VectorCross({0, 1, 0}, {1, 0, 0}), (T3DVector{0, 0, -1}));
}

TEST(Vectors, DivideByZeroGivesInfinitiesAndNaN)
{
    const T3DVector r = VectorDivideBy({1, -1, 0}, 0);
    EXPECT_TRUE(std::isinf(r.X) && r.X > 0);
    EXPECT_TRUE(std::isinf(r.Y) && r.Y < 0);
    EXPECT_TRUE(std::isnan(r.Z));
}

TEST(Vectors, RotatePointTurnsInTwoPlanes)
{
    T3DVector p{1, 0, 0};
    RotatePoint(p, Zero, 0, 90);
    EXPECT_VEC_NEAR(p, (T3DVector{1, 0, 0}), 1e-15);
    // The second angle turns about the X axis, taking -Y to +Z; the point on that axis above stays
    // put.
    T3DVector q{0, -1, 0};
    RotatePoint(q, Zero, 0, 90);
    EXPECT_VEC_NEAR(q, (T3DVector{0, 0, 1}), 1e-15);
    // The offset from the centre is (1, 0); the first angle turns it to (0, -1), and adding the
    // centre back gives (1, 0).
    T3DVector r{2, 1, 0};
    RotatePoint(r, {1, 1, 0}, 90, 0); // about a centre other than the origin
    EXPECT_VEC_NEAR(r, (T3DVector{1, 0, 0}), 1e-15);
}

TEST(Vectors, PolarAngleQuadrants)
{
    struct Case {
        double X, Y, Expected;
    } cases[] = {
        {0, 0, M_PI / 2}, {-1, 0, M_PI}, {0, -2, -M_PI / 2}, {1, 1, M_PI / 4}, {-1, 1, 3 * M_PI / 4}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.X << "," << c.Y);
        EXPECT_DOUBLE_EQ(PolarAngle(c.X, c.Y), c.Expected);
    }
    // Just below the negative X axis the angle jumps from pi to nearly -pi, here about 0.0001
    // above it.
    const double a = PolarAngle(-1, -0.0001);
    EXPECT_GT(a, -M_PI);
    EXPECT_LT(a, -M_PI + 0.001);
}

TEST(Vectors, TextForms)
{
    EXPECT_EQ(IntToStrZero(7, 3), "007");
    EXPECT_EQ(IntToStrZero(12345, 3), "12345");
}

TEST(Vectors, StrToFloatDefaultIsStrict)
{
    struct Case {
        const char *Text;
        double Default, Expected;
    } cases[] = {{"1,5", 1.0, 1.0}, {"", 2.0, 2.0}, {"1.5", 0, 1.5}, {"-2e3", 0, -2000},
                 {"1.5x", 7, 7},    {"0x10", 3, 3}, {"inf", 4, 4},   {" 1", 5, 5}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(StrToFloatDefault(c.Text, c.Default), c.Expected);
    }
}

TEST(Vectors, ColoursAndGLForms)
{
    float r, g, b;
    // Red is the lowest byte: 0x00 red, 0x80 = 128 green, 0xFF blue.
    ColorToGL(0x00FF8000, r, g, b);
    EXPECT_FLOAT_EQ(r, 0);
    EXPECT_FLOAT_EQ(g, 128 / 255.0f);
    EXPECT_FLOAT_EQ(b, 1);
    const TGLVector4 v = ColorToGLVector4(clRed, 0.25);
    EXPECT_TRUE(EqualGLVector4(v, MakeGLVector4(1, 0, 0, 0.25)));
}

TEST(Vectors, ExtendLineEnd)
{
    // The end moves one step along the longer axis, or along both on an exact diagonal.
    struct Case {
        int X2, Y2, EX, EY;
    } cases[] = {{10, 3, 11, 3}, {3, 10, 3, 11}, {-4, -4, -5, -5}, {-10, 2, -11, 2}};
    for (const Case &c : cases) {
        int x = c.X2, y = c.Y2;
        EXPECT_TRUE(ExtendLineEnd(0, 0, x, y));
        EXPECT_EQ(x, c.EX);
        EXPECT_EQ(y, c.EY);
    }
    int x = 2, y = 2;
    // A line of no length has no direction to extend.
    EXPECT_FALSE(ExtendLineEnd(2, 2, x, y));
    EXPECT_EQ(x, 2);
}

TEST(Vectors, ScalarHelpers)
{
    EXPECT_EQ(SignOf(0), 1);
    EXPECT_EQ(SignOf(-0.5), -1);
    EXPECT_NEAR(InchesPerMetre, 39.37007874015748, 1e-12);
}

TEST(Vectors, MicroSecondsCountRealTime)
{
    // The 32-bit clock is the low half of the 64-bit one, and both follow a real pause.
    const std::uint64_t wide0 = MicroSeconds64();
    const std::uint32_t narrow0 = MicroSeconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::uint32_t narrow1 = MicroSeconds();
    const std::uint64_t wide1 = MicroSeconds64();
    // Unsigned subtraction stays right when the low half wraps: 0x10 - 0xFFFFFFF0 is 0x20.
    EXPECT_LE(std::uint32_t(narrow0 - std::uint32_t(wide0)), std::uint32_t(wide1 - wide0));
    EXPECT_GE(std::uint32_t(narrow1 - narrow0), 20000u);
    EXPECT_GE(wide1 - wide0, 20000u);
    EXPECT_LE(std::uint32_t(narrow1 - narrow0), std::uint32_t(wide1 - wide0));
}
} // namespace
