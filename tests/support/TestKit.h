#pragma once
// Shared test kit: where the test data lives, a scratch folder, and vector
// comparisons that name what differs.
#include "Matrices.h"
#include "Vectors.h"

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
} // namespace testkit

#define EXPECT_VEC_NEAR(actual, expected, tol) EXPECT_TRUE(::testkit::VectorNear((actual), (expected), (tol)))
