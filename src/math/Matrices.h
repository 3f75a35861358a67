#pragma once
// 4x4 matrices in OpenGL's column-major order (element 4c + r is row r, column c)
// and unit quaternions (scalar last). Free functions on plain records.
#include "Vectors.h"

#include <stdexcept>
#include <string>

struct T4DMatrix {
    double M[16] = {};
    double &operator[](int i) { return M[i]; }
    double operator[](int i) const { return M[i]; }
    bool operator==(const T4DMatrix &) const = default;
};
struct TQuaternion {
    double X = 0, Y = 0, Z = 0, W = 1;
    bool operator==(const TQuaternion &) const = default;
};

extern const T4DMatrix IdentityMatrix;
extern const TQuaternion IdentityQuaternion;

// Raised by MatrixInvert for a matrix whose determinant is exactly zero.
class EInvertError : public std::runtime_error {
  public:
    EInvertError() : std::runtime_error("Invert Error: Singular Matrix") {}
};

T4DMatrix MatrixTranspose(const T4DMatrix &M);
double MatrixDeterminant(const T4DMatrix &M);
// Throws EInvertError when the determinant is exactly 0.
T4DMatrix MatrixInvert(const T4DMatrix &M);
T3DVector MatrixScaleOf(const T4DMatrix &M);
T4DMatrix MatrixRemoveScale(const T4DMatrix &M);
// R[4i + j] = sum_k A[4i + k] B[4k + j]: in OpenGL's column-vector terms B*A.
T4DMatrix MatrixMultiply(const T4DMatrix &A, const T4DMatrix &B);
// W is taken as 1; there is no perspective division.
T3DVector MatrixTransformPoint(const T4DMatrix &M, const T3DVector &P);
T3DVector MatrixTranslation(const T4DMatrix &M);
T4DMatrix MatrixWithoutTranslation(const T4DMatrix &M);
T4DMatrix MatrixFromAxes(const T3DVector &AX, const T3DVector &AY, const T3DVector &AZ);

TQuaternion QuaternionMultiply(const TQuaternion &P, const TQuaternion &Q);
TQuaternion QuaternionConjugate(const TQuaternion &Q);
T3DVector QuaternionRotateVector(const TQuaternion &Q, const T3DVector &V);
// Angle in radians; the identity gives 0 about (0, 0, 1).
void QuaternionToAxisAngle(const TQuaternion &Q, double &Angle, T3DVector &Axis);
// The rotation of M, scale ignored; a singular M throws EInvertError.
TQuaternion QuaternionFromMatrix(const T4DMatrix &M);
// Degrees: X (pitch) first, then Z (roll), then Y (yaw).
TQuaternion QuaternionFromAngles(double AX, double AY, double AZ);
void QuaternionToAngles(const TQuaternion &Q, double &AX, double &AY, double &AZ);
