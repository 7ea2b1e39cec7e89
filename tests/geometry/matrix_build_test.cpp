// Matrices built from angles, points, bases and planes.
#include "matrix_helpers.h"

#include <limits>
#include <vector>

using namespace mtest;

namespace {
const double kCos90 = std::cos(kPi / 2);  // 6.1e-17: the rotations keep it, sin(pi/2) is exactly 1
const double kSin180 = std::sin(kPi);
}  // namespace

TEST(MatrixRotate, AxesAnglesAndCenters) {
  VertexStruct c11 = Pt(1, 1, 0), c123 = Pt(1, 2, 3);
  struct Case {
    char axis;
    double angle;
    const VertexStruct* center;
    XYZ in, out;
    double tol;
  } cases[] = {
      {'Z', kPi / 2, nullptr, {1, 0, 0}, {kCos90, 1, 0}, 0},    // x toward y, y exactly 1
      {'X', kPi / 2, nullptr, {0, 1, 0}, {0, kCos90, 1}, 0},    // y toward z
      {'Y', kPi / 2, nullptr, {0, 0, 1}, {1, 0, kCos90}, 0},    // z toward x
      {'Z', kPi, nullptr, {1, 0, 0}, {-1, kSin180, 0}, 0},      // cosine exactly -1
      {'Z', -kPi, nullptr, {0, 2, 0}, {2 * kSin180, -2, 0}, 0},
      {'Z', -kPi / 2, nullptr, {0, 1, 0}, {1, kCos90, 0}, 0},   // sine exactly -1
      {'Z', -kPi / 2, &c11, {2, 1, 5}, {1, 0, 5}, 1e-15},       // about the line x=1, y=1
      {'X', kPi / 2, &c123, {1, 3, 3}, {1, 2, 4}, 1e-15},
      {'Y', kPi / 2, &c123, {1, 2, 4}, {2, 2, 3}, 1e-15},
      {'Y', 0.5, &c123, {1, 2, 3}, {1, 2, 3}, 1e-15},           // the center stays
  };
  for (const Case& c : cases) {
    for (char axis : {c.axis, char(c.axis + ('a' - 'A'))}) {
      Mat m(MatrixRotateEx(nullptr, axis, c.angle, c.center));
      ASSERT_NE(m.get(), nullptr) << axis;
      XYZ got = Apply(m.get(), c.in);
      if (c.tol == 0) {
        EXPECT_EQ(got.x, c.out.x) << axis << " " << c.angle;
        EXPECT_EQ(got.y, c.out.y) << axis << " " << c.angle;
        EXPECT_EQ(got.z, c.out.z) << axis << " " << c.angle;
      } else {
        ExpectNear(got, c.out, c.tol);
      }
    }
  }
  Mat by_name(MatrixRotateYEx(nullptr, 0.25, &c123));
  Mat by_char(MatrixRotateEx(nullptr, 'y', 0.25, &c123));
  EXPECT_EQ(std::memcmp(by_name->m, by_char->m, sizeof by_name->m), 0);
  EXPECT_EQ(MatrixRotateEx(nullptr, 'Q', 1, nullptr), nullptr);

  // With an input matrix the rotation comes after it.
  Mat shift = Affine({1, 0, 0, 0, 1, 0, 0, 0, 1}, {1, 0, 0});
  Mat then(MatrixRotateZEx(shift.get(), kPi / 2, nullptr));
  XYZ p = Apply(then.get(), {0, 0, 0});
  EXPECT_EQ(p.x, kCos90);
  EXPECT_EQ(p.y, 1.0);
}

TEST(MatrixScaleOffset, ScaleAboutCenterAfterMatrix) {
  VertexStruct s = Pt(2, 3, 4), center = Pt(1, 1, 1), v = Pt(-1, 0.5, 2);
  Mat about(MatrixScaleEx(nullptr, &s, &center));
  ExpectElements(about.get(), {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, -1, -2, -3, 1});
  Mat origin(MatrixScaleEx(nullptr, &s, nullptr));
  ExpectElements(origin.get(), {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1});
  Mat shift = Affine({1, 0, 0, 0, 1, 0, 0, 0, 1}, {1, 0, 0});
  Mat after(MatrixScaleEx(shift.get(), &s, &center));
  ExpectElements(after.get(), {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 1, -2, -3, 1});
  Mat unit(MatrixScaleEx(shift.get(), nullptr, &center));  // no scale given: by 1
  ExpectElements(unit.get(), std::to_array(shift->m));

  Mat moved(MatrixOffsetEx(after.get(), &v));
  ExpectElements(moved.get(), {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, -1.5, -1, 1});
  Mat pure(MatrixOffsetEx(nullptr, &v));
  ExpectElements(pure.get(), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -1, 0.5, 2, 1});

  // Scale by 2 and turn a quarter about (1, 1), then move by (10, 0).
  VertexStruct o = Pt(1, 1, 0), offset = Pt(10, 0, 0);
  Mat osr(MatrixNewOSRzEx(&o, &offset, 2, kPi / 2));
  ExpectNear(Apply(osr.get(), {2, 1, 0}), {11, 3, 0}, 1e-14);
  ExpectNear(Apply(osr.get(), {1, 1, 0}), {11, 1, 0}, 1e-14);

  Mat set(MatrixNewEx());
  VertexStruct so = Pt(1, 2, 3), sx = Pt(2, 2, 3), sy = Pt(1, 4, 3), sz = Pt(1, 2, 6);
  ASSERT_EQ(MatrixSet(set.get(), &so, &sx, &sy, &sz), 1);
  ExpectElements(set.get(), {1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 3, 0, 1, 2, 3, 1});
  EXPECT_EQ(MatrixSet(nullptr, &so, &sx, &sy, &sz), 0);
}

TEST(MatrixRotate, AboutLinesAndBetweenVectors) {
  VertexStruct p0 = Pt(1, 1, 0), up = Pt(1, 1, 5), o = Pt(0, 0, 0), xa = Pt(3, 0, 0);
  Mat vertical(MatrixRotateAxis(&p0, &up, kPi / 2));  // counter-clockwise seen from above
  ExpectNear(Apply(vertical.get(), {2, 1, 7}), {1, 2, 7}, 1e-14);
  Mat about_x(MatrixRotateAxis(&o, &xa, kPi / 2));  // y toward z
  ExpectNear(Apply(about_x.get(), {0, 1, 0}), {0, 0, 1}, 1e-14);
  Mat reverse(MatrixRotateAxis(&xa, &o, kPi / 2));
  ExpectNear(Apply(reverse.get(), {0, 1, 0}), {0, 0, -1}, 1e-14);
  VertexStruct near_p0 = Pt(1, 1, 5e-8);
  EXPECT_EQ(MatrixRotateAxis(&p0, &near_p0, 1), nullptr);

  VertexStruct origin = Pt(1, 1, 1);
  struct Case {
    const char* name;
    XYZ a, b;
  } cases[] = {
      {"quarter", {1, 0, 0}, {0, 2, 0}},
      {"opposite", {1, 0, 0}, {-3, 0, 0}},
      {"opposite, oblique", {1, 2, 3}, {-2, -4, -6}},
      {"general", {1, 2, 3}, {-2, 0.5, 1}},
      {"nearly opposite", {0, 0, 1}, {1e-3, 0, -1}},
  };
  for (const Case& c : cases) {
    VertexStruct p1 = Pt(1 + c.a.x, 1 + c.a.y, 1 + c.a.z), p2 = Pt(1 + c.b.x, 1 + c.b.y, 1 + c.b.z);
    Mat r(MatrixRotateVector1ToVector2(&origin, &p1, &p2));
    ASSERT_NE(r.get(), nullptr) << c.name;
    double la = std::hypot(c.a.x, c.a.y, c.a.z), lb = std::hypot(c.b.x, c.b.y, c.b.z);
    ExpectNear(Apply(r.get(), {p1.x, p1.y, p1.z}),
               {1 + c.b.x * la / lb, 1 + c.b.y * la / lb, 1 + c.b.z * la / lb}, 1e-12, c.name);
    ExpectNear(Apply(r.get(), {1, 1, 1}), {1, 1, 1}, 1e-12, c.name);
    EXPECT_LT(MatrixOrthoError(r.get()), 1e-12) << c.name;
    EXPECT_NEAR(MatrixDeterminant(r.get()), 1.0, 1e-12) << c.name;  // a rotation, never a mirror
  }
  // Same direction and coincident points: exactly the identity.
  VertexStruct x1 = Pt(2, 1, 1), x5 = Pt(6, 1, 1);
  Mat same(MatrixRotateVector1ToVector2(&origin, &x1, &x5));
  ExpectElements(same.get(), kId);
  Mat none(MatrixRotateVector1ToVector2(&origin, &origin, &x5));
  ExpectElements(none.get(), kId);
}

TEST(MatrixShear, PlainAndAlongBaseline) {
  const double tn = std::tan(0.4);
  Mat plain(MatrixShear(0.4, nullptr, nullptr, 0));
  ExpectElements(plain.get(), {1, 0, 0, 0, -tn, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
  Mat shifted(MatrixShear(0.4, nullptr, nullptr, 1));
  ExpectElements(shifted.get(), {1, 0, 0, 0, -tn, 1, 0, 0, 0, 0, 1, 0, tn, 0, 0, 1});

  // Baseline (1, 1) -> (4, 5), length 5: into the baseline's frame, then sheared.
  VertexStruct p1 = Pt(1, 1, 0), p2 = Pt(4, 5, 0);
  Mat framed(MatrixShear(0.4, &p1, &p2, 1));
  ExpectNear(Apply(framed.get(), {1, 1, 0}), {5 * tn, 0, 0}, 1e-14);
  ExpectNear(Apply(framed.get(), {4, 5, 0}), {0, 5, 0}, 1e-14);
  ExpectNear(Apply(framed.get(), {1.8, 0.4, 2}), {1 + 5 * tn, 0, 2}, 1e-14);
  // A vertical baseline has no frame in the plane: the plain shift by tan * length.
  VertexStruct top = Pt(1, 1, 3);
  Mat vertical(MatrixShear(0.4, &p1, &top, 1));
  ExpectElements(vertical.get(), {1, 0, 0, 0, -tn, 1, 0, 0, 0, 0, 1, 0, 3 * tn, 0, 0, 1}, 1e-15);
}

TEST(MatrixBasis, ToAndFromBases) {
  // A right-handed perpendicular basis with axes of lengths 2, 3 and 1.
  VertexStruct o = Pt(1, 2, 3), x = Pt(3, 2, 3), y = Pt(1, 2, 6), z = Pt(1, 1, 3);
  int ok = -1;
  Mat to(MatrixBasisTo(&o, &x, &y, &z, &ok));
  EXPECT_EQ(ok, 1);
  ExpectNear(Apply(to.get(), {1, 2, 3}), {0, 0, 0}, 1e-15);
  ExpectNear(Apply(to.get(), {3, 2, 3}), {2, 0, 0}, 1e-15);
  ExpectNear(Apply(to.get(), {1, 2, 6}), {0, 3, 0}, 1e-15);
  ExpectNear(Apply(to.get(), {1, 1, 3}), {0, 0, 1}, 1e-15);
  Mat fm(MatrixBasisFm(&o, &x, &y, &z));
  ExpectElements(fm.get(), {1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 1, 2, 3, 1}, 1e-15);
  Mat round(MatrixMatrixMultiplyEx(fm.get(), to.get()));
  EXPECT_TRUE(MatrixIsIdentity(round.get()));

  // A skewed basis: coordinates along its unit axis directions.
  VertexStruct sx = Pt(2, 2, 3), sy = Pt(2, 3, 3), sz = Pt(1, 2, 5);
  Mat skew(MatrixBasisTo(&o, &sx, &sy, &sz, &ok));
  EXPECT_EQ(ok, 1);
  ExpectNear(Apply(skew.get(), {2, 3, 3}), {0, std::sqrt(2.0), 0}, 1e-15);
  ExpectNear(Apply(skew.get(), {3, 3, 4}), {1, std::sqrt(2.0), 1}, 1e-15);

  // One zero-length axis is rebuilt by the cross product of the other two.
  Mat rebuilt(MatrixBasisTo(&o, &x, &y, &o, &ok));
  EXPECT_EQ(ok, 1);
  ExpectNear(Apply(rebuilt.get(), {1, 1, 3}), {0, 0, 1}, 1e-15);
  Mat rebuilt_x(MatrixBasisTo(&o, &o, &y, &z, &ok));
  EXPECT_EQ(ok, 1);
  ExpectNear(Apply(rebuilt_x.get(), {2, 2, 3}), {1, 0, 0}, 1e-15);

  // No basis: the identity and ok = 0.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  VertexStruct x2 = Pt(5, 2, 3), bad = Pt(nan, 0, 0), near_o = Pt(1, 2, 3 + 1e-8),
               slanted = Pt(3, 2, 3 + 1e-14);
  struct Case {
    const char* name;
    const VertexStruct *x, *y, *z;
  } cases[] = {
      {"two zero axes", &x, &o, &o},
      {"three zero axes", &o, &o, &o},
      {"two below the tolerance", &near_o, &o, &z},
      {"parallel axes", &x, &x2, &z},
      {"nearly parallel axes", &x, &slanted, &o},
      {"NaN point", &bad, &y, &z},
  };
  for (const Case& c : cases) {
    ok = -1;
    Mat m(MatrixBasisTo(&o, c.x, c.y, c.z, &ok));
    EXPECT_EQ(ok, 0) << c.name;
    ExpectElements(m.get(), kId);
    Mat f(MatrixBasisFm(&o, c.x, c.y, c.z));
    ExpectElements(f.get(), kId);
  }
  Mat no_flag(MatrixBasisTo(&o, &x, &y, &z, nullptr));
  EXPECT_NE(no_flag.get(), nullptr);
  // A null origin is the point (0, 0, 0).
  VertexStruct ux = Pt(1, 0, 0), uy = Pt(0, 1, 0), uz = Pt(0, 0, 1);
  Mat unit(MatrixBasisTo(nullptr, &ux, &uy, &uz, &ok));
  EXPECT_EQ(ok, 1);
  ExpectElements(unit.get(), kId);
}

TEST(MatrixBasis, Basis1ToBasis2WithAndWithoutScale) {
  VertexStruct o1 = Pt(0, 0, 0), x1 = Pt(1, 0, 0), y1 = Pt(0, 1, 0), z1 = Pt(0, 0, 1);
  VertexStruct o2 = Pt(5, 0, 0), x2 = Pt(5, 2, 0), y2 = Pt(3, 0, 0), z2 = Pt(5, 0, 2);
  Mat plain(MatrixBasis1ToBasis2(&o1, &x1, &y1, &z1, &o2, &x2, &y2, &z2, 0));
  ExpectNear(Apply(plain.get(), {1, 0, 0}), {5, 1, 0}, 1e-15);
  ExpectNear(Apply(plain.get(), {0, 1, 0}), {4, 0, 0}, 1e-15);
  EXPECT_LT(MatrixOrthoError(plain.get()), 1e-15);
  // With the scale flag the axis points map onto each other: the scaling is kept.
  Mat scaled(MatrixBasis1ToBasis2(&o1, &x1, &y1, &z1, &o2, &x2, &y2, &z2, 1));
  ExpectNear(Apply(scaled.get(), {1, 0, 0}), {5, 2, 0}, 1e-15);
  ExpectNear(Apply(scaled.get(), {0, 1, 0}), {3, 0, 0}, 1e-15);
  ExpectNear(Apply(scaled.get(), {0, 0, 1}), {5, 0, 2}, 1e-15);
  // A zero-length source axis is rebuilt and scales by 1.
  Mat flat(MatrixBasis1ToBasis2(&o1, &x1, &y1, &o1, &o2, &x2, &y2, &z2, 1));
  ExpectNear(Apply(flat.get(), {0, 0, 1}), {5, 0, 1}, 1e-15);
}

TEST(MatrixPlane, PlanesFromPointsAndCoefficients) {
  VertexStruct o = Pt(1, 2, 3), x = Pt(2, 2, 3), above = Pt(5, 7, 3), below = Pt(5, -7, 3);
  Mat up(MatrixPlaneFrom(&o, &x, &above));
  ExpectElements(up.get(), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1});
  Mat down(MatrixPlaneFrom(&o, &x, &below));
  ExpectElements(down.get(), {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1, 0, 1, 2, 3, 1});

  // To and from the plane are inverses for any three points that span a plane.
  VertexStruct a = Pt(0.5, -1, 2), b = Pt(3, 1, -2), c = Pt(-1, 4, 0.25);
  int ok = -1;
  Mat to(MatrixPlaneTo(&a, &b, &c, &ok));
  EXPECT_EQ(ok, 1);
  Mat from(MatrixPlaneFrom(&a, &b, &c));
  Mat round(MatrixMatrixMultiplyEx(to.get(), from.get()));
  EXPECT_TRUE(MatrixIsIdentity(round.get()));
  XYZ local_c = Apply(to.get(), {c.x, c.y, c.z});
  EXPECT_NEAR(local_c.z, 0, 1e-14);
  EXPECT_GT(local_c.y, 0);
  Mat collinear(MatrixPlaneTo(&a, &b, &b, &ok));
  EXPECT_EQ(ok, 0);
  ExpectElements(collinear.get(), kId);

  // Coefficients -> system -> coefficients (oriented and normalised).
  struct Case {
    double a, b, c, d;
    std::array<double, 4> plane;     // MatrixGetPlane with orient
    std::array<double, 4> unoriented;
  } cases[] = {
      {0, 0, 1, -5, {0, 0, 1, -5}, {0, 0, 1, -5}},
      {1, 0, 0, -2, {1, 0, 0, -2}, {1, 0, 0, -2}},
      {-1, 0, 0, 2, {1, 0, 0, -2}, {-1, 0, 0, 2}},
      {1, 2, 2, -3, {1.0 / 3, 2.0 / 3, 2.0 / 3, -1}, {1.0 / 3, 2.0 / 3, 2.0 / 3, -1}},
      {0, -3, 4, 10, {0, 0.6, -0.8, -2}, {0, -0.6, 0.8, 2}},
      {0, 0, 0, 1, {0, 0, 1, 0}, {0, 0, 1, 0}},  // no plane: the identity
  };
  for (const Case& k : cases) {
    Mat m(MatrixFromPlane(k.a, k.b, k.c, k.d));
    EXPECT_LT(MatrixOrthoError(m.get()), 1e-15);
    double p[4];
    ASSERT_EQ(MatrixGetPlane(m.get(), &p[0], &p[1], &p[2], &p[3], 1), 1);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(p[i], k.plane[i], 1e-15) << k.a << k.b << k.c << k.d << " " << i;
    ASSERT_EQ(MatrixGetPlane(m.get(), &p[0], &p[1], &p[2], &p[3], 0), 1);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(p[i], k.unoriented[i], 1e-15) << i;
  }
}

// Non-finite input never crashes and never passes for a valid construction: builders that can
// fail give their failure result, the others the identity or a record the caller can test.
TEST(MatrixBadInput, NonFiniteValues) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  VertexStruct o = Pt(0, 0, 0), x = Pt(1, 0, 0), y = Pt(0, 1, 0), bad = Pt(nan, 1, 0), far = Pt(inf, 0, 0);
  EXPECT_EQ(MatrixRotateAxis(&o, &bad, 1), nullptr);
  EXPECT_EQ(MatrixRotateAxis(&o, &far, 1), nullptr);
  for (const VertexStruct* p : {&bad, &far}) {
    Mat r(MatrixRotateVector1ToVector2(&o, &x, p));
    ExpectElements(r.get(), kId);
    int ok = -1;
    Mat plane(MatrixPlaneTo(&o, p, &y, &ok));
    EXPECT_EQ(ok, 0);
    ExpectElements(plane.get(), kId);
  }
  Mat from_plane(MatrixFromPlane(nan, 0, 1, 2));
  ExpectElements(from_plane.get(), kId);
  Mat inf_plane(MatrixFromPlane(0, 0, inf, 2));
  ExpectElements(inf_plane.get(), kId);

  // Queries answer without faulting; a NaN matrix is neither the identity nor orthonormal.
  Mat nan_m = Affine({nan, 0, 0, 0, 1, 0, 0, 0, 1});
  EXPECT_EQ(MatrixIsIdentity(nan_m.get()), 0);
  EXPECT_EQ(MatrixIsOrtho(nan_m.get()), 0);
  EXPECT_EQ(MatrixIsOffset(nan_m.get()), 0);
  EXPECT_EQ(MatrixEqual(nan_m.get(), nan_m.get()), 1);  // the same handle
  Mat nan_copy(MatrixCopyEx(nan_m.get()));
  EXPECT_EQ(MatrixEqual(nan_m.get(), nan_copy.get()), 0);
  MatrixStruct* m = MatrixCopyEx(nan_m.get());
  EXPECT_EQ(MatrixOrthoNormalize(&m, 1), 1);
  EXPECT_EQ(MatrixIsOrtho(m), 1);  // rebuilt from what is left: the identity part
  MatrixDispose(&m);
}
