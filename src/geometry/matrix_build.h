// Builders of transformation matrices from points, angles and planes, on plain double[16]
// arrays and Vec3 points. The exported Matrix* functions wrap these; other geometry code
// (viewports, cameras, vertex transforms) calls them directly to avoid allocating records.
#pragma once

#include "geometry/matrix_math.h"

namespace drawbase::geometry {

// Rotation by `angle` about the axis ('X', 'Y' or 'Z', upper case) through `center`. The
// cosine of +-pi is exactly -1 and the sine of +-pi/2 exactly +-1.
void Rotation(char axis, double angle, Vec3 center, double* out);
// Scaling by s about center.
void Scaling(Vec3 s, Vec3 center, double* out);

// World to basis coordinates (see MatrixBasisTo). Returns false and the identity when the
// points do not span a basis.
bool BasisTo(Vec3 origin, Vec3 x_pt, Vec3 y_pt, Vec3 z_pt, double* out);
// Basis coordinates to world (see MatrixBasisFm); false and the identity without a basis.
bool BasisFm(Vec3 origin, Vec3 x_pt, Vec3 y_pt, Vec3 z_pt, double* out);
// The same for a plane through origin, x axis toward x_pt, y_pt on the side of the y axis.
bool PlaneTo(Vec3 origin, Vec3 x_pt, Vec3 y_pt, double* out);
bool PlaneFrom(Vec3 origin, Vec3 x_pt, Vec3 y_pt, double* out);
// Plane to world system on a*x + b*y + c*z + d = 0.
void FromPlane(double a, double b, double c, double d, double* out);
// Basis 1 onto basis 2 (see MatrixBasis1ToBasis2).
void Basis1ToBasis2(const Vec3 b1[4], const Vec3 b2[4], bool scale, double* out);

// Rotation about the line p0 -> p1; false (out untouched) when the points coincide.
bool RotateAxis(Vec3 p0, Vec3 p1, double angle, double* out);
// Rotation about origin turning p1 - origin into p2 - origin.
void RotateVector1ToVector2(Vec3 origin, Vec3 p1, Vec3 p2, double* out);
// Text shear; has_points when both baseline points were given.
void Shear(double angle, bool has_points, Vec3 p1, Vec3 p2, bool shift, double* out);

// Makes the 3x3 part orthonormal in place (see MatrixOrthoNormalize).
void OrthoNormalize(double* m, bool force);

// Basis properties and their reverse (see MatrixBasisGetProperties).
void BasisGetProperties(Vec3 origin, Vec3 x_pt, Vec3 y_pt, Vec3 z_pt, double props[9]);
void BasisSetProperties(const double props[9], Vec3 out[4]);

// Predicates shared by several queries.
bool IsOrtho(const double* m);
bool IsOffset(const double* m);
bool IsShiftZOnly(const double* m);
bool IsIdentity(const double* m);

}  // namespace drawbase::geometry
