#include "geometry/matrix_build.h"

#include <numbers>

namespace drawbase::geometry {

namespace {

constexpr double kPi = std::numbers::pi;

bool Near(Vec3 a, Vec3 b) { return Length(a - b) <= kZero; }

bool IsFinite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The three columns of the world-to-basis 3x3 part: the inverse of the rows X, Y, Z with
// column j multiplied by |axis j|, so that a point's coordinates are measured along the unit
// axis directions. One axis of zero length is rebuilt from the other two. False when the
// points span no basis or the result would be huge or not finite.
bool BasisColumns(Vec3 origin, Vec3 x_pt, Vec3 y_pt, Vec3 z_pt, Vec3 cols[3]) {
  Vec3 x = x_pt - origin, y = y_pt - origin, z = z_pt - origin;
  double lx = Length(x), ly = Length(y), lz = Length(z);
  int zeros = (lx <= kZero) + (ly <= kZero) + (lz <= kZero);
  if (zeros >= 2) return false;
  if (lx <= kZero) {
    x = Cross(y, z);
    lx = Length(x);
  } else if (ly <= kZero) {
    y = Cross(z, x);
    ly = Length(y);
  } else if (lz <= kZero) {
    z = Cross(x, y);
    lz = Length(z);
  }
  Vec3 c0 = Cross(y, z), c1 = Cross(z, x), c2 = Cross(x, y);
  double det = Dot(x, c0);
  if (det == 0 || IsDegenerate(det, lx, ly, lz)) return false;
  cols[0] = c0 * (lx / det);
  cols[1] = c1 * (ly / det);
  cols[2] = c2 * (lz / det);
  for (int j = 0; j < 3; ++j) {
    const Vec3& c = cols[j];
    // Written so that NaN fails too.
    if (!(std::fabs(c.x) < 1e38 && std::fabs(c.y) < 1e38 && std::fabs(c.z) < 1e38)) return false;
  }
  return true;
}

Vec3 Normalized(Vec3 v) {
  double l = Length(v);
  return l > 0 ? v * (1.0 / l) : v;
}

}  // namespace

void Rotation(char axis, double angle, Vec3 center, double* out) {
  double c = std::cos(angle), s = std::sin(angle);
  if (angle == kPi || angle == -kPi) c = -1;
  if (angle == kPi / 2) s = 1;
  if (angle == -kPi / 2) s = -1;
  SetIdentity(out);
  // The translation keeps the center fixed: t = C - C * R.
  switch (axis) {
    case 'X':
      out[5] = c, out[6] = s, out[9] = -s, out[10] = c;
      out[13] = (1 - c) * center.y + s * center.z;
      out[14] = (1 - c) * center.z - s * center.y;
      break;
    case 'Y':
      out[0] = c, out[2] = -s, out[8] = s, out[10] = c;
      out[12] = (1 - c) * center.x - s * center.z;
      out[14] = (1 - c) * center.z + s * center.x;
      break;
    default:  // 'Z'
      out[0] = c, out[1] = s, out[4] = -s, out[5] = c;
      out[12] = (1 - c) * center.x + s * center.y;
      out[13] = (1 - c) * center.y - s * center.x;
      break;
  }
}

void Scaling(Vec3 s, Vec3 center, double* out) {
  SetAffine(out, {s.x, 0, 0}, {0, s.y, 0}, {0, 0, s.z},
            {center.x * (1 - s.x), center.y * (1 - s.y), center.z * (1 - s.z)});
}

bool BasisTo(Vec3 origin, Vec3 x_pt, Vec3 y_pt, Vec3 z_pt, double* out) {
  Vec3 cols[3];
  if (!BasisColumns(origin, x_pt, y_pt, z_pt, cols)) {
    SetIdentity(out);
    return false;
  }
  SetAffine(out, {cols[0].x, cols[1].x, cols[2].x}, {cols[0].y, cols[1].y, cols[2].y},
            {cols[0].z, cols[1].z, cols[2].z}, {});
  SetRow(out, 3, -TransformVector(out, origin));
  return true;
}

bool BasisFm(Vec3 origin, Vec3 x_pt, Vec3 y_pt, Vec3 z_pt, double* out) {
  Vec3 cols[3];
  if (!BasisColumns(origin, x_pt, y_pt, z_pt, cols)) {
    SetIdentity(out);
    return false;
  }
  SetAffine(out, cols[0], cols[1], cols[2], origin);
  return true;
}

namespace {
// The basis of a plane: z = x cross y, then y rebuilt as z cross x (perpendicular to x, on
// the side of y_pt).
void PlanePoints(Vec3 origin, Vec3 x_pt, Vec3 y_pt, Vec3* y_axis_pt, Vec3* z_pt) {
  *z_pt = origin + Cross(x_pt - origin, y_pt - origin);
  *y_axis_pt = origin + Cross(*z_pt - origin, x_pt - origin);
}
}  // namespace

bool PlaneTo(Vec3 origin, Vec3 x_pt, Vec3 y_pt, double* out) {
  Vec3 y, z;
  PlanePoints(origin, x_pt, y_pt, &y, &z);
  return BasisTo(origin, x_pt, y, z, out);
}

bool PlaneFrom(Vec3 origin, Vec3 x_pt, Vec3 y_pt, double* out) {
  Vec3 y, z;
  PlanePoints(origin, x_pt, y_pt, &y, &z);
  return BasisFm(origin, x_pt, y, z, out);
}

void FromPlane(double a, double b, double c, double d, double* out) {
  Vec3 p;  // a point on the plane
  if (!IsZero(a))
    p = {-d / a, 0, 0};
  else if (!IsZero(b))
    p = {0, -d / b, 0};
  else if (!IsZero(c))
    p = {0, 0, -d / c};
  Vec3 u;  // a direction in the plane
  if (IsZero(a))
    u = {1, 0, 0};
  else if (IsZero(b))
    u = {0, 1, 0};
  else if (IsZero(c))
    u = {0, 0, 1};
  else
    u = {-b, a, 0};
  Vec3 n{a, b, c};
  PlaneFrom(p, p + u, p + Cross(n, u), out);
}

void Basis1ToBasis2(const Vec3 b1[4], const Vec3 b2[4], bool scale, double* out) {
  double to[16], from[16];
  BasisTo(b1[0], b1[1], b1[2], b1[3], to);
  BasisFm(b2[0], b2[1], b2[2], b2[3], from);
  if (scale) {
    Vec3 ratio;
    double* r[3] = {&ratio.x, &ratio.y, &ratio.z};
    for (int i = 0; i < 3; ++i) {
      double l1 = Length(b1[i + 1] - b1[0]);
      *r[i] = l1 <= kZero ? 1.0 : Length(b2[i + 1] - b2[0]) / l1;
    }
    double s[16];
    Scaling(ratio, {}, s);
    Multiply(to, s, to);
  }
  Multiply(to, from, out);
  // Orthonormalising would take the requested scaling out again, so only the unscaled map is
  // cleaned up.
  if (!scale) OrthoNormalize(out, false);
}

bool RotateAxis(Vec3 p0, Vec3 p1, double angle, double* out) {
  Vec3 d = p1 - p0;
  double len = Length(d);
  if (!(len > kZero)) return false;
  d = d * (1.0 / len);
  // A direction perpendicular to the axis: solve one component of (1, 1, 1).
  Vec3 p{1, 1, 1};
  if (IsZero(d.x) && IsZero(d.y)) {
    if (!IsZero(d.z)) p.z = -(d.x + d.y) / d.z;
  } else if (IsZero(d.x)) {
    p.y = -(d.x + d.z) / d.y;
  } else {
    p.x = -(d.y + d.z) / d.x;
  }
  if (Length(p) > kZero) p = Normalized(p);
  // Frame with its z axis along the rotation axis (y rebuilt as z cross x).
  double frame[16], inverse[16], turn[16];
  if (!BasisFm(p0, p0 + p, p0, p1, frame)) return false;
  OrthoInvert(frame, inverse);
  Rotation('Z', angle, {}, turn);
  Multiply(inverse, turn, out);
  Multiply(out, frame, out);
  return true;
}

void RotateVector1ToVector2(Vec3 origin, Vec3 p1, Vec3 p2, double* out) {
  SetIdentity(out);
  if (Near(origin, p1) || Near(origin, p2) || Near(p1, p2)) return;
  Vec3 a = p1 - origin, b = p2 - origin;
  if (!IsFinite(a) || !IsFinite(b)) return;  // no direction to turn
  double ab = Dot(a, b);
  const double k = (1 - kZero) * (1 - kZero);
  if (k * LengthSq(a) * LengthSq(b) >= ab * ab) {
    // Not parallel: map the frame (a, n, a x n) onto (b, n, b x n) about the common normal.
    Vec3 n = Cross(a, b);
    if (Length(n) <= kZero) return;
    Vec3 b1[4] = {origin, p1, origin + n, origin + Cross(a, n)};
    Vec3 b2[4] = {origin, p2, origin + n, origin + Cross(b, n)};
    Basis1ToBasis2(b1, b2, false, out);
    return;
  }
  if (ab >= 0) return;  // same direction: nothing turns
  // Opposite directions: a half turn about a perpendicular of a.
  Vec3 q;
  if (IsZero(a.x))
    q = {1, 0, 0};
  else if (IsZero(a.y))
    q = {0, 1, 0};
  else if (IsZero(a.z))
    q = {0, 0, 1};
  else
    q = {-(a.y + a.z) / a.x, 1, 1};
  RotateAxis(origin, origin + q, kPi, out);
}

void Shear(double angle, bool has_points, Vec3 p1, Vec3 p2, bool shift, double* out) {
  double tn = std::tan(angle);
  double len = has_points ? Length(p2 - p1) : 1.0;
  double s[16];
  SetIdentity(s);
  s[4] = -tn;
  s[12] = shift ? tn * len : 0.0;
  double inverse[16];
  if (has_points && len > kZero) {
    double dx = (p2.x - p1.x) / len, dy = (p2.y - p1.y) / len;
    double frame[16];
    SetAffine(frame, {dy, -dx, 0}, {dx, dy, 0}, {0, 0, 1}, p1);
    // A vertical baseline has no frame in the xy plane: the plain shear is used.
    if (InvertAffine(frame, inverse)) {
      Multiply(inverse, s, out);
      return;
    }
  }
  std::memcpy(out, s, sizeof s);
}

void OrthoNormalize(double* m, bool force) {
  if (!force && IsOrtho(m) && FuzzyEqual(Determinant3(m), 1.0)) return;
  Vec3 r0 = Row(m, 0), r1 = Row(m, 1);
  bool near = true;
  for (int i = 0; i < 3; ++i) near = near && std::fabs(LengthSq(Row(m, i)) - 1) <= 0.1;
  for (int i = 0; i < 3 && near; ++i)
    for (int j = i + 1; j < 3; ++j) near = near && std::fabs(Dot(Column(m, i), Column(m, j))) <= 0.9;
  if (near) {
    r0 = Normalized(r0);
    r1 = Normalized(r1);
    Vec3 r2 = Cross(r0, r1);
    near = Length(r2) > kZero;
    if (near) {
      // Unit length again after each cross product, so that rows that were not quite
      // perpendicular still come out orthonormal.
      r2 = Normalized(r2);
      r0 = Normalized(Cross(r1, r2));
      SetRow(m, 0, r0);
      SetRow(m, 1, r1);
      SetRow(m, 2, r2);
      return;
    }
  }
  // Far from orthonormal: the plane system of rows 0 and 1; the identity part when even
  // those span no plane. The translation stays.
  Vec3 t = Row(m, 3);
  double plane[16];
  PlaneFrom(t, t + Row(m, 0), t + Row(m, 1), plane);
  SetRow(plane, 3, t);
  std::memcpy(m, plane, sizeof plane);
}

void BasisGetProperties(Vec3 origin, Vec3 x_pt, Vec3 y_pt, Vec3 z_pt, double props[9]) {
  Vec3 x = x_pt - origin, y = y_pt - origin, z = z_pt - origin;
  props[0] = origin.x, props[1] = origin.y, props[2] = origin.z;
  props[3] = Length(x), props[4] = Length(y), props[5] = Length(z);
  props[6] = props[7] = props[8] = 0;
  if (!(props[3] > kZero && props[4] > kZero && props[5] > kZero)) return;
  if (Dot(x, Cross(y, z)) < 0) props[5] = -props[5];
  Vec3 xh = x * (1.0 / props[3]), zh = z * (1.0 / props[5]);
  double r = std::sqrt(zh.y * zh.y + zh.z * zh.z);
  if (r <= kZero) {
    r = 0;
  } else {
    props[6] = -std::atan2(zh.y, zh.z);
    double c = std::cos(props[6]), s = std::sin(props[6]);
    double nz = c * xh.z - s * xh.y, ny = s * xh.z + c * xh.y;
    xh.y = ny, xh.z = nz;
  }
  props[7] = std::atan2(zh.x, r);
  props[8] = std::atan2(xh.y, std::cos(props[7]) * xh.x - std::sin(props[7]) * xh.z);
  const double kAngleTol = 4.141592653589793e-7;
  if (std::fabs(props[8] - kPi) <= kAngleTol && std::fabs(props[6] - kPi) <= kAngleTol) {
    props[6] = 0;
    props[7] = kPi - props[7];
    props[8] = 0;
  }
}

void BasisSetProperties(const double props[9], Vec3 out[4]) {
  double r[16], step[16];
  Rotation('Z', props[8], {}, r);
  Rotation('Y', props[7], {}, step);
  Multiply(r, step, r);
  Rotation('X', props[6], {}, step);
  Multiply(r, step, r);
  Vec3 origin{props[0], props[1], props[2]};
  out[0] = origin;
  for (int i = 0; i < 3; ++i) out[i + 1] = origin + Row(r, i) * props[3 + i];
}

bool IsIdentity(const double* m) {
  for (int i = 0; i < 16; ++i)
    if (!(std::fabs(m[i] - kIdentity[i]) <= kZero)) return false;
  return true;
}

bool IsOrtho(const double* m) {
  for (int i = 0; i < 3; ++i)
    for (int j = i + 1; j < 3; ++j)
      if (!IsZero(Dot(Column(m, i), Column(m, j)))) return false;
  for (int i = 0; i < 3; ++i)
    if (!FuzzyEqual(LengthSq(Row(m, i)), 1.0)) return false;
  return true;
}

bool IsOffset(const double* m) {
  return FuzzyEqual(m[0], 1.0) && FuzzyEqual(m[5], 1.0) && FuzzyEqual(m[10], 1.0) && IsZero(m[1]) &&
         IsZero(m[2]) && IsZero(m[4]) && IsZero(m[6]) && IsZero(m[8]) && IsZero(m[9]);
}

bool IsShiftZOnly(const double* m) {
  return IsOffset(m) && IsZero(m[12]) && IsZero(m[13]) && std::fabs(m[14]) > kZero;
}

}  // namespace drawbase::geometry
