// Small helpers of the matrix tests: owned matrix handles, points on the stack and the
// row-vector product p * M computed independently of the library.
#pragma once

#include <drawbase/foundation.h>
#include <drawbase/matrix.h>
#include <drawbase/vertex.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>

namespace mtest {

struct MatrixFree {
  void operator()(MatrixStruct* m) const { MatrixDispose(&m); }
};
using Mat = std::unique_ptr<MatrixStruct, MatrixFree>;
using Elements = std::array<double, 16>;

inline Mat Make(const Elements& e) {
  Mat m(MatrixNewEx());
  for (int i = 0; i < 16; ++i) m->m[i] = e[i];
  return m;
}

// An affine matrix from its 3x3 part (row by row) and translation.
inline Mat Affine(std::array<double, 9> r, std::array<double, 3> t = {0, 0, 0}) {
  return Make({r[0], r[1], r[2], 0, r[3], r[4], r[5], 0, r[6], r[7], r[8], 0, t[0], t[1], t[2], 1});
}

inline VertexStruct Pt(double x, double y, double z) {
  VertexStruct v{};
  v.x = x, v.y = y, v.z = z;
  return v;
}

struct XYZ {
  double x, y, z;
};

// p * M for a point (with translation) or a direction (without).
inline XYZ Apply(const MatrixStruct* m, XYZ p, bool point = true) {
  if (!m) return p;
  const double* e = m->m;
  double w = point ? 1.0 : 0.0;
  return {p.x * e[0] + p.y * e[4] + p.z * e[8] + w * e[12], p.x * e[1] + p.y * e[5] + p.z * e[9] + w * e[13],
          p.x * e[2] + p.y * e[6] + p.z * e[10] + w * e[14]};
}

inline void ExpectNear(XYZ got, XYZ want, double tol, const char* what = "") {
  EXPECT_NEAR(got.x, want.x, tol) << what;
  EXPECT_NEAR(got.y, want.y, tol) << what;
  EXPECT_NEAR(got.z, want.z, tol) << what;
}

inline void ExpectElements(const MatrixStruct* m, const Elements& want, double tol = 0) {
  ASSERT_NE(m, nullptr);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(m->m[i], want[i], tol) << "element " << i;
}

inline constexpr Elements kId = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
inline constexpr double kPi = 3.14159265358979323846;

}  // namespace mtest
