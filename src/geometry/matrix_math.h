// The arithmetic under the matrix family: 3D vectors and 4x4 row-major matrices of doubles.
//
// Points are row vectors multiplied on the left, p' = p * M: rows 0 to 2 are the images of the
// axes and row 3 is the translation. "A then B" is the product A * B. Everything here works on
// plain arrays of 16 doubles so that the exported functions, the vertex transforms and the
// viewport code share one implementation; nothing here allocates.
#pragma once

#include <drawbase/numeric.h>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace drawbase::geometry {

// Lengths, components and dot products at most this large in magnitude count as zero.
inline constexpr double kZero = 1e-7;

struct Vec3 {
  double x = 0, y = 0, z = 0;
};

inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator-(Vec3 a) { return {-a.x, -a.y, -a.z}; }
inline Vec3 operator*(Vec3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
inline double Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 Cross(Vec3 a, Vec3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double LengthSq(Vec3 a) { return Dot(a, a); }
inline double Length(Vec3 a) { return std::sqrt(Dot(a, a)); }
inline bool IsZero(double v) { return std::fabs(v) <= kZero; }

// Fuzzy equality of two doubles by the library's tolerant comparison (the high 32 bits of
// their representation, a relative tolerance of about 2^-16).
inline bool FuzzyEqual(double a, double b) { return DoubleVsDouble(&a, &b) == 0; }

// ---- matrices as double[16] -------------------------------------------------------------

inline constexpr double kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

inline void SetIdentity(double* m) { std::memcpy(m, kIdentity, sizeof kIdentity); }

inline Vec3 Row(const double* m, int i) { return {m[4 * i], m[4 * i + 1], m[4 * i + 2]}; }
inline void SetRow(double* m, int i, Vec3 v) {
  m[4 * i] = v.x;
  m[4 * i + 1] = v.y;
  m[4 * i + 2] = v.z;
}
inline Vec3 Column(const double* m, int j) { return {m[j], m[4 + j], m[8 + j]}; }

// An affine matrix with the given rows and translation (elements 3, 7, 11 = 0, 15 = 1).
inline void SetAffine(double* m, Vec3 r0, Vec3 r1, Vec3 r2, Vec3 t) {
  SetRow(m, 0, r0);
  SetRow(m, 1, r1);
  SetRow(m, 2, r2);
  SetRow(m, 3, t);
  m[3] = m[7] = m[11] = 0;
  m[15] = 1;
}

// out = a * b (a then b), the full 4x4 product. `out` may be `a` or `b`. Each row of the result
// is a combination of the rows of b, computed two doubles at a time.
inline void Multiply(const double* a, const double* b, double* out) {
  typedef double v2 __attribute__((vector_size(16)));
  v2 b0l, b0h, b1l, b1h, b2l, b2h, b3l, b3h;
  std::memcpy(&b0l, b + 0, 16);
  std::memcpy(&b0h, b + 2, 16);
  std::memcpy(&b1l, b + 4, 16);
  std::memcpy(&b1h, b + 6, 16);
  std::memcpy(&b2l, b + 8, 16);
  std::memcpy(&b2h, b + 10, 16);
  std::memcpy(&b3l, b + 12, 16);
  std::memcpy(&b3h, b + 14, 16);
  double r[16];
  for (int i = 0; i < 4; ++i) {
    const double* ai = a + 4 * i;
    v2 lo = ai[0] * b0l + ai[1] * b1l + ai[2] * b2l + ai[3] * b3l;
    v2 hi = ai[0] * b0h + ai[1] * b1h + ai[2] * b2h + ai[3] * b3h;
    std::memcpy(r + 4 * i, &lo, 16);
    std::memcpy(r + 4 * i + 2, &hi, 16);
  }
  std::memcpy(out, r, sizeof r);
}

// Image of a point (with the translation) and of a direction (without it).
inline Vec3 TransformPoint(const double* m, Vec3 p) {
  return {p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12], p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13],
          p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14]};
}
inline Vec3 TransformVector(const double* m, Vec3 v) {
  return {v.x * m[0] + v.y * m[4] + v.z * m[8], v.x * m[1] + v.y * m[5] + v.z * m[9],
          v.x * m[2] + v.y * m[6] + v.z * m[10]};
}

// Determinant of the 3x3 part.
inline double Determinant3(const double* m) { return Dot(Row(m, 0), Cross(Row(m, 1), Row(m, 2))); }

// True when three rows of lengths l0, l1, l2 with determinant `det` do not span space: the
// determinant is zero, not finite, or negligible against the largest volume the rows could
// enclose. The relative test catches rows made parallel by rounding, whose determinant is
// tiny but not exactly zero and whose inverse would be meaningless.
inline bool IsDegenerate(double det, double l0, double l1, double l2) {
  double bound = l0 * l1 * l2;
  return !std::isfinite(det) || !std::isfinite(bound) || std::fabs(det) <= 1e-12 * bound;
}

// True when all 16 elements are finite; two at a time, without a branch per element.
inline bool AllFinite(const double* m) {
  typedef double v2 __attribute__((vector_size(16)));
  typedef long long m2 __attribute__((vector_size(16)));
  const m2 magnitude = {0x7FFFFFFFFFFFFFFFll, 0x7FFFFFFFFFFFFFFFll};
  const v2 largest = {1.7976931348623157e308, 1.7976931348623157e308};
  m2 all = {-1, -1};
  for (int k = 0; k < 8; ++k) {
    v2 x;
    std::memcpy(&x, m + 2 * k, sizeof x);
    all &= (v2)((m2)x & magnitude) <= largest;  // false for infinities and NaN
  }
  return (all[0] & all[1]) != 0;
}

// True when the twelve values are all finite. 0 * x is 0 (or -0) for a finite x and NaN for an
// infinity or NaN, so the sum is zero exactly when every value is finite. The values stay in
// registers: no store and reload of a result array, and no branch per value.
inline bool AllFinite12(double a0, double a1, double a2, double a3, double a4, double a5, double a6,
                        double a7, double a8, double a9, double a10, double a11) {
  double s0 = (0 * a0 + 0 * a1) + (0 * a2 + 0 * a3);
  double s1 = (0 * a4 + 0 * a5) + (0 * a6 + 0 * a7);
  double s2 = (0 * a8 + 0 * a9) + (0 * a10 + 0 * a11);
  return (s0 + s1) + s2 == 0;
}

// General affine inverse: the 3x3 part by cofactors times the reciprocal of the determinant
// (one division), translation -(t * inverse). Returns false, leaving `out` untouched, for a
// singular or nearly singular 3x3 part or non-finite elements; every element of the result is
// checked once, before anything is written. `out` may be `m`.
inline bool InvertAffine(const double* m, double* out) {
  Vec3 r0 = Row(m, 0), r1 = Row(m, 1), r2 = Row(m, 2), t = Row(m, 3);
  // The inverse's columns are the cross products of the rows over the determinant.
  Vec3 c0 = Cross(r1, r2), c1 = Cross(r2, r0), c2 = Cross(r0, r1);
  double det = Dot(r0, c0);
  double inv = 1.0 / det;
  double e0 = c0.x * inv, e1 = c1.x * inv, e2 = c2.x * inv;
  double e4 = c0.y * inv, e5 = c1.y * inv, e6 = c2.y * inv;
  double e8 = c0.z * inv, e9 = c1.z * inv, e10 = c2.z * inv;
  double e12 = -Dot(t, c0) * inv, e13 = -Dot(t, c1) * inv, e14 = -Dot(t, c2) * inv;
  if (!AllFinite12(e0, e1, e2, e4, e5, e6, e8, e9, e10, e12, e13, e14)) return false;
  // Fast acceptance without square roots; a doubtful case (including overflow or underflow in
  // the squared test) is decided by the test with lengths.
  if (!(det * det > 1e-24 * (LengthSq(r0) * LengthSq(r1) * LengthSq(r2))) &&
      IsDegenerate(det, Length(r0), Length(r1), Length(r2)))
    return false;
  // All reads of m are done, so out may alias it.
  out[0] = e0, out[1] = e1, out[2] = e2, out[3] = 0;
  out[4] = e4, out[5] = e5, out[6] = e6, out[7] = 0;
  out[8] = e8, out[9] = e9, out[10] = e10, out[11] = 0;
  out[12] = e12, out[13] = e13, out[14] = e14, out[15] = 1;
  return true;
}

// Inverse of a matrix whose 3x3 part is orthonormal: transposed 3x3, translation -(t * R^T).
// `out` may be `m`.
inline void OrthoInvert(const double* m, double* out) {
  double r[16] = {m[0], m[4], m[8], 0, m[1], m[5], m[9], 0, m[2], m[6], m[10], 0, 0, 0, 0, 1};
  Vec3 t = TransformVector(r, Row(m, 3));
  SetRow(r, 3, -t);
  std::memcpy(out, r, sizeof r);
}

}  // namespace drawbase::geometry
