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

// General affine inverse: the 3x3 part by cofactors times the reciprocal of the determinant
// (one division), translation -(t * inverse). Returns false, leaving `out` untouched, for a
// singular or nearly singular 3x3 part or non-finite elements; every element of the result is
// checked once, in registers, before anything is written. `out` may be `m`.
//
// The x and y columns are computed two at a time; each value is rounded exactly as the scalar
// formulas (cross products of the rows, Dot(t, c) over the determinant) round it.
inline bool InvertAffine(const double* m, double* out) {
  typedef double v2 __attribute__((vector_size(16)));
  v2 p0, p1, p2, pt;            // (x, y) of the rows
  std::memcpy(&p0, m + 0, 16);
  std::memcpy(&p1, m + 4, 16);
  std::memcpy(&p2, m + 8, 16);
  std::memcpy(&pt, m + 12, 16);
  const double z0 = m[2], z1 = m[6], z2 = m[10], tz = m[14];
  // (y, -x) of the rows. The negation is folded into the operands rather than applied to a
  // difference, so that a zero result keeps the sign the scalar formula gives it.
  const v2 s0 = {p0[1], -p0[0]}, s1 = {p1[1], -p1[0]}, s2 = {p2[1], -p2[0]};
  // (x, y) of the cofactor columns c0 = r1 x r2, c1 = r2 x r0, c2 = r0 x r1, and their z.
  const v2 c0 = z2 * s1 - z1 * s2;
  const v2 c1 = z0 * s2 - z2 * s0;
  const v2 c2 = z1 * s0 - z0 * s1;
  const v2 q0 = p1 * s2, q1 = p2 * s0, q2 = p0 * s1;
  const double c0z = q0[0] + q0[1], c1z = q1[0] + q1[1], c2z = q2[0] + q2[1];
  const double det = p0[0] * c0[0] + p0[1] * c0[1] + z0 * c0z;
  const double inv = 1.0 / det;
  // Rows of the adjugate: row k holds the k-th components of c0, c1, c2.
  const v2 a0 = {c0[0], c1[0]}, a1 = {c0[1], c1[1]}, a2 = {c0z, c1z};
  const double a0z = c2[0], a1z = c2[1], a2z = c2z;
  const v2 at = -(pt[0] * a0 + pt[1] * a1 + tz * a2);
  const double atz = -(pt[0] * a0z + pt[1] * a1z + tz * a2z);
  const v2 e0 = a0 * inv, e1 = a1 * inv, e2 = a2 * inv, e3 = at * inv;
  const v2 ez01 = v2{a0z, a1z} * inv, ez23 = v2{a2z, atz} * inv;
  // 0 * x is 0 for a finite x and NaN for an infinity or NaN: the sum is 0 only when all are.
  const v2 zero = (0.0 * e0 + 0.0 * e1) + (0.0 * e2 + 0.0 * e3) + (0.0 * ez01 + 0.0 * ez23);
  if (!(zero[0] + zero[1] == 0)) return false;
  // Fast acceptance without square roots; a doubtful case (including overflow or underflow in
  // the squared test) is decided by the test with lengths.
  Vec3 r0 = Row(m, 0), r1 = Row(m, 1), r2 = Row(m, 2);
  if (!(det * det > 1e-24 * (LengthSq(r0) * LengthSq(r1) * LengthSq(r2))) &&
      IsDegenerate(det, Length(r0), Length(r1), Length(r2)))
    return false;
  // All reads of m are done, so out may alias it.
  const v2 o[8] = {e0, v2{ez01[0], 0.0}, e1, v2{ez01[1], 0.0},
                   e2, v2{ez23[0], 0.0}, e3, v2{ez23[1], 1.0}};
  std::memcpy(out, o, sizeof o);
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
