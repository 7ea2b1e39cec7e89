// The affine transformations the block code composes: 16 doubles in the order of the matrix
// records (rows 0-2 the images of the axes, row 3 the translation), points as row vectors,
// so that "a then b" is the product a * b.
#pragma once

#include <drawbase/graphic.h>

#include <cmath>
#include <cstring>

namespace drawbase::blocks {

struct Affine {
  double m[16];

  Affine() : m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1} {}
  explicit Affine(const double* from) { std::memcpy(m, from, sizeof m); }

  static Affine Translation(double x, double y, double z) {
    Affine a;
    a.m[12] = x;
    a.m[13] = y;
    a.m[14] = z;
    return a;
  }
  static Affine Scale(double s) {
    Affine a;
    a.m[0] = a.m[5] = a.m[10] = s;
    return a;
  }

  // This transformation, then `b`.
  Affine Then(const Affine& b) const {
    Affine r;
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) {
        double s = 0;
        for (int k = 0; k < 4; ++k) s += m[4 * i + k] * b.m[4 * k + j];
        r.m[4 * i + j] = s;
      }
    return r;
  }
  // The same without the translation.
  Affine Linear() const {
    Affine r(*this);
    r.m[12] = r.m[13] = r.m[14] = 0;
    return r;
  }
  void Apply(double p[3]) const {
    double x = p[0], y = p[1], z = p[2];
    p[0] = x * m[0] + y * m[4] + z * m[8] + m[12];
    p[1] = x * m[1] + y * m[5] + z * m[9] + m[13];
    p[2] = x * m[2] + y * m[6] + z * m[10] + m[14];
  }
  bool Finite() const {
    for (double v : m)
      if (!std::isfinite(v)) return false;
    return true;
  }
  bool IsIdentity() const {
    static const Affine one;
    return std::memcmp(m, one.m, sizeof m) == 0;
  }
  void CopyTo(double* to) const { std::memcpy(to, m, sizeof m); }
};

// The Z axis of a transformation that has none: the normal of the plane of `x` and `y`, as
// long as the geometric mean of their lengths (for perpendicular axes that is x * y / sqrt(|x|
// |y|)); zero when x and y are parallel or one of them is zero.
inline void CompleteZAxis(const double x[3], const double y[3], double z[3]) {
  double n[3] = {x[1] * y[2] - x[2] * y[1], x[2] * y[0] - x[0] * y[2], x[0] * y[1] - x[1] * y[0]};
  double lx = std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]);
  double ly = std::sqrt(y[0] * y[0] + y[1] * y[1] + y[2] * y[2]);
  double ln = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  double r = std::sqrt(lx * ly);
  double k = ln > 0 && std::isfinite(r) && std::isfinite(ln) ? r / ln : 0.0;
  for (int i = 0; i < 3; ++i) z[i] = n[i] * k;
}

// The transformation of an insert: its matrix, after its block's base point moved to the
// origin. False when the insert has no (or fewer than four) vertices.
bool InsertAffine(GraphicStruct* insert, Affine* out);

}  // namespace drawbase::blocks
