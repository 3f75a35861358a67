#pragma once
// Shared test kit: where the test data lives, a scratch folder, and vector
// comparisons that name what differs.
#include "Matrices.h"
#include "Vectors.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace testkit {
// Folder of the checked-in test data (tests/data).
std::string DataPath(const std::string &Name);
// A fresh empty folder under the system's temporary folder, removed at exit.
std::string TempDir();
// The bytes of File (empty when it cannot be read).
std::string ReadFile(const std::string &File);
// The names of Dir's entries, sorted.
std::vector<std::string> FilesIn(const std::string &Dir);
// The matrix of a move by (X, Y, Z).
T4DMatrix Translation(double X, double Y, double Z);
::testing::AssertionResult VectorNear(const T3DVector &Actual, const T3DVector &Expected, double Tolerance);
// The 6 N^2 quads of a closed box from -1 to 1 on every axis, each with its corners
// counter-clockwise seen from outside; Quad gets them with the face's axis and side
// (-1 or 1).
void ForEachBoxQuad(int N, const std::function<void(const T3DVector (&Q)[4], int Axis, int Side)> &Quad);
} // namespace testkit

#define EXPECT_VEC_NEAR(actual, expected, tol) EXPECT_TRUE(::testkit::VectorNear((actual), (expected), (tol)))
