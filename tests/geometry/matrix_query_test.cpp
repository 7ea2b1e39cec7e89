// Queries on matrices: the predicates with their tolerances and the null-is-identity rule.
#include "matrix_helpers.h"

#include <vector>

using namespace mtest;

namespace {
// The helper takes ownership of the matrix returned by the rotation call, so the Mat deleter
// disposes of it when the test ends.
Mat RotX(double a) { return Mat(MatrixRotateXEx(nullptr, a, nullptr)); }
Mat RotZ(double a) { return Mat(MatrixRotateZEx(nullptr, a, nullptr)); }
}  // namespace

// Each row lists the expected result of the seven predicates in the order of the column heading
// below, then the determinant and the xy scale, both checked to 1e-15.
TEST(MatrixQuery, PredicatesTable) {
  struct Case {
    const char* name;
    Mat m;
    int identity, ortho, offset, rotated, offset_z, projection, scale;
    double det, xy_scale;
  };
  std::vector<Case> cases;
  // The lambda spreads the flag array over the fields in heading order; moving the Mat into the
  // vector keeps every matrix alive until the loop has run.
  auto add = [&](const char* name, Mat m, std::array<int, 7> f, double det, double xy) {
    cases.push_back({name, std::move(m), f[0], f[1], f[2], f[3], f[4], f[5], f[6], det, xy});
  };
  //                                                        Id Or Of Ro OZ Pr Sc
  add("null", nullptr, {1, 1, 1, 0, 0, 1, 0}, 1, 1);
  add("identity", Make(kId), {1, 1, 1, 0, 0, 1, 0}, 1, 1);
  // Elements off by 1e-8 and an x shift of 5e-8 still count as identity, so the predicates allow
  // more than 1e-8, while the determinant is expected as the exact product of the diagonal.
  add("near identity", Affine({1 + 1e-8, 0, 0, 0, 1 + 1e-8, 0, 0, 0, 1 - 1e-8}, {5e-8, 0, 0}),
      {1, 1, 1, 0, 0, 1, 0}, (1 + 1e-8) * (1 + 1e-8) * (1 - 1e-8), 1 + 1e-8);
  add("translation", Affine({1, 0, 0, 0, 1, 0, 0, 0, 1}, {1, 2, 3}), {0, 1, 1, 0, 0, 1, 0}, 1, 1);
  // Of all the rows, only a pure shift along z sets the OffsetZ column.
  add("shift along z", Affine({1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 5}), {0, 1, 1, 0, 1, 1, 0}, 1, 1);
  add("negligible z shift", Affine({1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 5e-8}), {1, 1, 1, 0, 0, 1, 0}, 1, 1);
  // An x shift of 1e-6 is enough to clear both identity and OffsetZ, while a z shift of 5e-8 in
  // the row above is ignored.
  add("z shift with x", Affine({1, 0, 0, 0, 1, 0, 0, 0, 1}, {1e-6, 0, 5}), {0, 1, 1, 0, 0, 1, 0}, 1, 1);
  add("uniform scale", Affine({2, 0, 0, 0, 2, 0, 0, 0, 2}, {1, 1, 1}), {0, 0, 0, 0, 0, 1, 1}, 8, 2);
  // In every row the expected xy scale equals the square root of the determinant of the upper-left
  // 2x2 block: 1*2 gives sqrt(2), and a tilt by a about x gives sqrt(cos a).
  add("uneven scale", Affine({1, 0, 0, 0, 2, 0, 0, 0, 1}), {0, 0, 0, 1, 0, 1, 1}, 2, std::sqrt(2.0));
  add("turn about z", RotZ(0.5), {0, 1, 0, 1, 0, 1, 0}, 1, 1);
  // Both reflections have determinant -1 and are expected to count as orthogonal and rotated.
  add("mirror in z", Affine({1, 0, 0, 0, 1, 0, 0, 0, -1}), {0, 1, 0, 1, 0, 1, 0}, -1, 1);
  add("point reflection", Affine({-1, 0, 0, 0, -1, 0, 0, 0, -1}), {0, 1, 0, 1, 0, 1, 0}, -1, 1);
  add("shear", Affine({1, 0, 0, 0.5, 1, 0, 0, 0, 1}), {0, 0, 0, 1, 0, 1, 1}, 1, 1);
  add("slight tilt", RotX(0.001), {0, 1, 0, 1, 0, 1, 0}, 1, std::sqrt(std::cos(0.001)));
  // A tilt of 0.001 keeps the projection flag, but 0.1 clears it, so the projection test allows a
  // small tilt of the z axis.
  add("tilt", RotX(0.1), {0, 1, 0, 1, 0, 0, 0}, 1, std::sqrt(std::cos(0.1)));
  for (const Case& c : cases) {
    const MatrixStruct* m = c.m.get();
    EXPECT_EQ(MatrixIsIdentity(m), c.identity) << c.name;
    EXPECT_EQ(MatrixIsOrtho(m), c.ortho) << c.name;
    EXPECT_EQ(MatrixIsOffset(m), c.offset) << c.name;
    EXPECT_EQ(MatrixIsRotated(m), c.rotated) << c.name;
    EXPECT_EQ(MatrixIsOffsetZ(m), c.offset_z) << c.name;
    EXPECT_EQ(MatrixIsProjection(m), c.projection) << c.name;
    EXPECT_EQ(MatrixIsScale(m), c.scale) << c.name;
    EXPECT_NEAR(MatrixDeterminant(m), c.det, 1e-15) << c.name;
    EXPECT_NEAR(MatrixGetScale(m), c.xy_scale, 1e-15) << c.name;
  }
}

TEST(MatrixQuery, EqualityErrorAndParallelAxes) {
  Mat id = Make(kId);
  // Shifts of 1e-11 and 1e-9 bracket the equality tolerance: the first compares equal to identity,
  // the second does not.
  Mat close = Affine({1, 0, 0, 0, 1, 0, 0, 0, 1}, {1e-11, 0, 0});
  Mat apart = Affine({1, 0, 0, 0, 1, 0, 0, 0, 1}, {1e-9, 0, 0});
  Mat turn = RotZ(1.0);
  // The copy is a distinct handle with equal elements, which is what the "copies" row needs.
  Mat turn_copy(MatrixCopyEx(turn.get()));
  struct Case {
    const char* name;
    const MatrixStruct *a, *b;
    int equal;
  } equal_cases[] = {
      {"same handle", turn.get(), turn.get(), 1}, {"both null", nullptr, nullptr, 1},
      {"null and identity", nullptr, id.get(), 1}, {"identity and null", id.get(), nullptr, 1},
      {"null and 1e-11 off", nullptr, close.get(), 1}, {"null and 1e-9 off", apart.get(), nullptr, 0},
      {"copies", turn.get(), turn_copy.get(), 1}, {"different", turn.get(), id.get(), 0},
  };
  // A null on either side is treated as the identity.
  for (const Case& c : equal_cases) EXPECT_EQ(MatrixEqual(c.a, c.b), c.equal) << c.name;

  struct ErrorCase {
    const char* name;
    Mat m;
    double error;
  };
  // The expected errors match a row length's departure from 1 (2 gives 1, 0.5 gives 0.5, 0 gives
  // 1). For the shear, the expected error is the cosine between the normalised row (0.5, 1,
  // 0)/sqrt(1.25) and the x row.
  ErrorCase errors[] = {
      {"null", nullptr, 0},
      {"identity", Make(kId), 0},
      {"doubled x", Affine({2, 0, 0, 0, 1, 0, 0, 0, 1}), 1},
      {"shear", Affine({1, 0, 0, 0.5, 1, 0, 0, 0, 1}), 0.5 / std::sqrt(1.25)},
      {"zero row", Affine({0, 0, 0, 0, 1, 0, 0, 0, 1}), 1},
      {"half scale", Affine({0.5, 0, 0, 0, 1, 0, 0, 0, 1}), 0.5},
  };
  for (const ErrorCase& c : errors) EXPECT_NEAR(MatrixOrthoError(c.m.get()), c.error, 1e-15) << c.name;

  // Tilts of 1e-11 and 1e-9 bracket the tolerance that decides whether two z axes count as
  // parallel.
  Mat tilted = RotX(1e-11), tilted_more = RotX(1e-9);
  EXPECT_EQ(MatrixOrthoParallel(nullptr, turn.get()), 1);  // turning about z keeps the z axis
  EXPECT_EQ(MatrixOrthoParallel(tilted.get(), nullptr), 1);
  EXPECT_EQ(MatrixOrthoParallel(nullptr, tilted_more.get()), 0);
  EXPECT_EQ(MatrixOrthoParallel(nullptr, nullptr), 1);
}

TEST(MatrixQuery, PlanesAndShiftsAlongZ) {
  // A system whose z axis points down, at height 4.
  Mat down = Affine({1, 0, 0, 0, -1, 0, 0, 0, -1}, {0, 0, 4});
  // The outputs start at 9, so a value the call leaves unwritten would fail the checks.
  double a = 9, b = 9, c = 9, d = 9;
  // With the last argument 1, the plane normal is turned to point up: the system looks down, yet c
  // is 1 and d is -4, which is the plane z = 4. With 0, the normal follows the z axis.
  ASSERT_EQ(MatrixGetPlane(down.get(), &a, &b, &c, &d, 1), 1);
  EXPECT_EQ(a, 0.0);
  EXPECT_EQ(b, 0.0);
  EXPECT_EQ(c, 1.0);
  EXPECT_EQ(d, -4.0);
  ASSERT_EQ(MatrixGetPlane(down.get(), &a, &b, &c, &d, 0), 1);
  EXPECT_EQ(c, -1.0);
  EXPECT_EQ(d, 4.0);
  // A null matrix gives the plane z = 0.
  ASSERT_EQ(MatrixGetPlane(nullptr, &a, &b, &c, &d, 0), 1);
  EXPECT_EQ(a, 0.0);
  EXPECT_EQ(b, 0.0);
  EXPECT_EQ(c, 1.0);
  EXPECT_EQ(d, 0.0);
  // Null outputs for a, b and d are accepted.
  EXPECT_EQ(MatrixGetPlane(down.get(), nullptr, nullptr, &c, nullptr, 0), 1);
  // A scaled system gives the normalised plane; tiny coefficients become 0.
  Mat scaled = Affine({2, 0, 0, 0, 2, 0, 0, 1e-9, 2}, {0, 0, 3});
  // The normalised z row is (0, 5e-10, 1); the tiny y component comes back as exactly 0.
  ASSERT_EQ(MatrixGetPlane(scaled.get(), &a, &b, &c, &d, 1), 1);
  EXPECT_EQ(b, 0.0);
  EXPECT_NEAR(c, 1.0, 1e-15);
  EXPECT_NEAR(d, -3.0, 1e-15);

  Mat up4 = Affine({0, 1, 0, -1, 0, 0, 0, 0, 1}, {7, 7, 4});
  Mat up5 = Affine({1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 5});
  // down and up4 lie in the same plane z = 4 but face opposite ways, so they match only when
  // orientation is ignored.
  EXPECT_EQ(IsMatrixOnWorkPlane(down.get(), up4.get(), 1), 1);
  EXPECT_EQ(IsMatrixOnWorkPlane(down.get(), up4.get(), 0), 0);
  EXPECT_EQ(IsMatrixOnWorkPlane(up4.get(), up5.get(), 1), 0);
  EXPECT_EQ(IsMatrixOnWorkPlane(nullptr, Make(kId).get(), 0), 1);

  // b differs from a only by a shift along a's z axis when "b then inverse of a" is one.
  MatrixStruct* placed = MatrixRotateXEx(nullptr, 0.3, nullptr);
  // MatrixMultiplyLeft takes the address of the handle, so ownership passes to a_sys only after
  // the multiply.
  MatrixMultiplyLeft(Affine({1, 0, 0, 0, 1, 0, 0, 0, 1}, {1, 2, 3}).get(), &placed);
  Mat a_sys(placed);
  struct Case {
    const char* name;
    std::array<double, 3> local_shift;
    int expected;
  } shifts[] = {
      {"along z", {0, 0, 4}, 1}, {"down z", {0, 0, -0.5}, 1}, {"along x", {4, 0, 0}, 0},
      {"z and y", {0, 1e-3, 4}, 0}, {"none", {0, 0, 0}, 0},
  };
  // Shifts along the local z axis of either sign count; a shift along x, a 1e-3 y component or no
  // shift at all does not.
  for (const Case& s : shifts) {
    Mat b(MatrixMatrixMultiplyEx(a_sys.get(), Affine({1, 0, 0, 0, 1, 0, 0, 0, 1}, s.local_shift).get()));
    EXPECT_EQ(MatrixBasesHasShiftZOnly(a_sys.get(), b.get()), s.expected) << s.name;
  }
  Mat z2 = Affine({1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 2});
  EXPECT_EQ(MatrixBasesHasShiftZOnly(nullptr, z2.get()), 1);
  EXPECT_EQ(MatrixBasesHasShiftZOnly(nullptr, Make(kId).get()), 0);  // both identities
  EXPECT_EQ(MatrixBasesHasShiftZOnly(Affine({0, 0, 0, 0, 1, 0, 0, 0, 1}).get(), z2.get()), 0);  // singular a
}

// The expected results depend only on the angles between the edges from o: "axes" has edge lengths
// 1, 2 and 3 and still passes. A dot product of 5e-8 passes, 5e-7 fails, and the skewed edges
// (0,2,0) and (0,1,1) have a dot product of 2.
TEST(MatrixQuery, PerpendicularBases) {
  VertexStruct o = Pt(1, 1, 1);
  struct Case {
    const char* name;
    XYZ p1, p2, p3;
    int expected;
  } cases[] = {
      {"axes", {2, 1, 1}, {1, 3, 1}, {1, 1, 4}, 1},
      {"turned", {2, 2, 1}, {0, 2, 1}, {1, 1, 0}, 1},
      {"skewed", {2, 1, 1}, {1, 3, 1}, {1, 2, 2}, 0},
      {"within tolerance", {2, 1, 1}, {1 + 5e-8, 2, 1}, {1, 1, 2}, 1},
      {"beyond tolerance", {2, 1, 1}, {1 + 5e-7, 2, 1}, {1, 1, 2}, 0},
  };
  for (const Case& c : cases) {
    // IsOrtoBasis takes vertex pointers, so each point is copied into a stack VertexStruct.
    VertexStruct p1 = Pt(c.p1.x, c.p1.y, c.p1.z), p2 = Pt(c.p2.x, c.p2.y, c.p2.z), p3 = Pt(c.p3.x, c.p3.y, c.p3.z);
    EXPECT_EQ(IsOrtoBasis(&o, &p1, &p2, &p3), c.expected) << c.name;
  }
}
