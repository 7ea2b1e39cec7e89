// Decomposition of matrices and the properties of bases.
#include "matrix_helpers.h"
#include "common/fault_sweep.h"

#include <vector>

using namespace mtest;

TEST(MatrixSeparate, TranslationScaleRotation) {
  // Scale (2, 3, 4), then a quarter turn about z, then a move by (5, 6, 7).
  VertexStruct s = Pt(2, 3, 4), t = Pt(5, 6, 7);
  // The scale comes first and stays a raw pointer, because MatrixMultiplyLeft takes its address
  // and leaves the combined scale-then-turn matrix in m.
  MatrixStruct* m = MatrixScaleEx(nullptr, &s, nullptr);
  Mat turn(MatrixRotateZEx(nullptr, mtest::kPi / 2, nullptr));
  MatrixMultiplyLeft(turn.get(), &m);
  Mat composed(MatrixOffsetEx(m, &t));
  // composed was built from m, so m is released here and only composed is used below.
  MatrixDispose(&m);

  // Seeding with 9s shows that MatrixSeparate overwrites the values held in vertices the caller
  // already supplies.
  VertexStruct translation = Pt(9, 9, 9), scale = Pt(9, 9, 9);
  VertexStruct* tp = &translation;
  VertexStruct* sp = &scale;
  MatrixStruct* rotation = MatrixSingle();  // an existing rotation is replaced
  ASSERT_EQ(MatrixSeparate(composed.get(), &tp, &sp, &rotation), 1);
  // A non-null out-pointer is kept: the result is written into the caller's vertex, not into a new
  // one.
  EXPECT_EQ(tp, &translation);
  ExpectNear({translation.x, translation.y, translation.z}, {5, 6, 7}, 0);
  ExpectNear({scale.x, scale.y, scale.z}, {2, 3, 4}, 1e-15);
  ASSERT_NE(rotation, nullptr);
  ExpectElements(rotation, std::to_array(turn->m), 1e-15);
  MatrixDispose(&rotation);

  // Null and identity: translation 0, scale 1, no rotation.
  Mat identity = Make(kId);
  // The cast gives the braced list one element type, so both a null matrix and an explicit
  // identity go through the same checks.
  for (MatrixStruct* plain : {static_cast<MatrixStruct*>(nullptr), identity.get()}) {
    rotation = MatrixSingle();
    ASSERT_EQ(MatrixSeparate(plain, &tp, &sp, &rotation), 1);
    ExpectNear({translation.x, translation.y, translation.z}, {0, 0, 0}, 0);
    ExpectNear({scale.x, scale.y, scale.z}, {1, 1, 1}, 0);
    EXPECT_EQ(rotation, nullptr);
  }
  // A null translation or rotation out-pointer makes the whole call fail with 0.
  EXPECT_EQ(MatrixSeparate(composed.get(), nullptr, &sp, &rotation), 0);
  EXPECT_EQ(MatrixSeparate(composed.get(), &tp, &sp, nullptr), 0);
}

TEST(MatrixBasisProperties, KnownBasesAndRoundTrips) {
  double props[9];
  VertexStruct o = Pt(1, 2, 3), x = Pt(3, 2, 3), y = Pt(1, 5, 3), z = Pt(1, 2, 7), zdown = Pt(1, 2, -1);
  // props holds the origin in 0–2, the signed axis lengths in 3–5 and three angles in 6–8; here
  // origin (1, 2, 3) with axes of lengths 2, 3 and 4 along x, y and z.
  ASSERT_EQ(MatrixBasisGetProperties(&o, &x, &y, &z, props), 1);
  const double axes[9] = {1, 2, 3, 2, 3, 4, 0, 0, 0};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(props[i], axes[i]) << i;
  ASSERT_EQ(MatrixBasisGetProperties(&o, &x, &y, &zdown, props), 1);  // left-handed
  // A z axis pointing against x × y makes the third length negative, while the angles stay 0.
  EXPECT_EQ(props[5], -4.0);
  EXPECT_EQ(props[6], 0.0);
  EXPECT_EQ(props[7], 0.0);
  EXPECT_EQ(props[8], 0.0);
  // Turned about z by 0.5: the third angle.
  VertexStruct xt = Pt(1 + 2 * std::cos(0.5), 2 + 2 * std::sin(0.5), 3);
  VertexStruct yt = Pt(1 - 3 * std::sin(0.5), 2 + 3 * std::cos(0.5), 3);
  ASSERT_EQ(MatrixBasisGetProperties(&o, &xt, &yt, &z, props), 1);
  EXPECT_NEAR(props[6], 0, 1e-15);
  EXPECT_NEAR(props[7], 0, 1e-15);
  EXPECT_NEAR(props[8], 0.5, 1e-15);
  // A zero axis: lengths only.
  ASSERT_EQ(MatrixBasisGetProperties(&o, &o, &y, &z, props), 1);
  EXPECT_EQ(props[3], 0.0);
  EXPECT_EQ(props[6] + props[7] + props[8], 0.0);
  // A null output array fails with 0.
  EXPECT_EQ(MatrixBasisGetProperties(&o, &x, &y, &z, nullptr), 0);

  // Rotated bases of both hands: properties -> points -> the same points.
  struct Case {
    double ax, ay, az;
    bool left;
  } cases[] = {{0.3, -0.4, 1.2, false}, {2.5, 0.1, -2.9, false}, {-1.0, 1.3, 0.2, true},
               {0, 0, 3.14159, false},  {3.1, 0.2, 3.1, true},   {0.7, -1.5, -0.6, false}};
  for (const Case& c : cases) {
    Mat r(MatrixRotateZEx(nullptr, c.az, nullptr));
    Mat ry(MatrixRotateYEx(r.get(), c.ay, nullptr));
    Mat rot(MatrixRotateXEx(ry.get(), c.ax, nullptr));
    // A negative third length flips the z axis, giving the left-handed cases.
    const double len[3] = {2, 0.5, c.left ? -3.0 : 3.0};
    VertexStruct pts[4] = {Pt(-1, 4, 2)};
    // Each axis point is the origin (-1, 4, 2) plus row i of the rotation, scaled by len[i].
    for (int i = 0; i < 3; ++i)
      pts[i + 1] = Pt(-1 + rot->m[4 * i] * len[i], 4 + rot->m[4 * i + 1] * len[i], 2 + rot->m[4 * i + 2] * len[i]);
    ASSERT_EQ(MatrixBasisGetProperties(&pts[0], &pts[1], &pts[2], &pts[3], props), 1);
    EXPECT_NEAR(props[5], len[2], 1e-14);
    VertexStruct back[4] = {};
    // MatrixBasisSetProperties rebuilds all four points from props, so a round trip must return
    // the original points within 1e-13.
    ASSERT_EQ(MatrixBasisSetProperties(&back[0], &back[1], &back[2], &back[3], props), 1);
    for (int i = 0; i < 4; ++i)
      ExpectNear({back[i].x, back[i].y, back[i].z}, {pts[i].x, pts[i].y, pts[i].z}, 1e-13,
                 ("point " + std::to_string(i)).c_str());
  }
  VertexStruct only_x{};
  // Null pointers skip points: only x is built, from origin (1, 2, 3) plus length 2 along x,
  // giving (3, 2, 3).
  ASSERT_EQ(MatrixBasisSetProperties(nullptr, &only_x, nullptr, nullptr, axes), 1);
  ExpectNear({only_x.x, only_x.y, only_x.z}, {3, 2, 3}, 0);
  EXPECT_EQ(MatrixBasisSetProperties(&only_x, nullptr, nullptr, nullptr, nullptr), 0);
}

TEST(MatrixSeparate, CreatesMissingVerticesAndCleansUpOnFailure) {
  VertexStruct s = Pt(2, 2, 2), t = Pt(1, 0, 0);
  MatrixStruct* scaled = MatrixScaleEx(nullptr, &s, nullptr);
  Mat m(MatrixOffsetEx(scaled, &t));
  MatrixDispose(&scaled);

  VertexStruct* translation = nullptr;
  VertexStruct* scale = nullptr;
  MatrixStruct* rotation = nullptr;
  // With all three out-pointers null, MatrixSeparate allocates the vertices and the rotation
  // itself.
  ASSERT_EQ(MatrixSeparate(m.get(), &translation, &scale, &rotation), 1);
  ASSERT_NE(translation, nullptr);
  ASSERT_NE(scale, nullptr);
  ExpectNear({translation->x, translation->y, translation->z}, {1, 0, 0}, 0);
  ExpectNear({scale->x, scale->y, scale->z}, {2, 2, 2}, 0);
  EXPECT_EQ(prVertexGetFlags(scale), DB_VRT_FLAGS_NEW);
  // Unlike the identity input above, this non-identity matrix still yields a rotation matrix, here
  // the identity.
  ExpectElements(rotation, kId);
  VertexDispose(&translation);
  VertexDispose(&scale);
  MatrixDispose(&rotation);

  // The first, second and third allocation fail in turn: 0, and nothing created is kept.
  SweepFirstAllocations(3, [&](const FaultRun& run) {
    run.Arm();
    EXPECT_EQ(MatrixSeparate(m.get(), &translation, &scale, &rotation), 0) << run.n;
    EXPECT_TRUE(run.Fired()) << run.n;
    EXPECT_EQ(DBAPIResult(1), 1) << run.n;
    // After any failure every out-pointer is back to null, so partly built results are not handed
    // out.
    EXPECT_EQ(translation, nullptr) << run.n;
    EXPECT_EQ(scale, nullptr) << run.n;
    EXPECT_EQ(rotation, nullptr) << run.n;
  });
}

TEST(MatrixVectors, OrtoVectorIsTheCrossProductAboutTheOrigin) {
  VertexStruct o = Pt(1, 1, 1), p1 = Pt(2, 1, 1), p2 = Pt(1, 3, 1), a = Pt(1, 2, 3), b = Pt(-2, 0.5, 4);
  struct Case {
    const VertexStruct *origin, *p1, *p2;
    XYZ expected;
  } cases[] = {
      {&o, &p1, &p2, {1, 1, 3}},
      {&o, &p2, &p1, {1, 1, -1}},
      {nullptr, &a, &b, {6.5, -10, 4.5}},
      {&o, &p1, &p1, {1, 1, 1}},  // parallel: the origin itself
  };
  for (const Case& c : cases) {
    // The result is origin + (p1 − origin) × (p2 − origin); e.g. (1, 0, 0) × (0, 2, 0) = (0, 0,
    // 2), plus (1, 1, 1) gives (1, 1, 3). A null origin counts as (0, 0, 0).
    VertexStruct* v = OrtoVector(c.origin, c.p1, c.p2);
    ASSERT_NE(v, nullptr);
    ExpectNear({v->x, v->y, v->z}, c.expected, 0);
    EXPECT_EQ(v->graphic, nullptr);
    EXPECT_EQ(VertexGetID(v), 0u);
    VertexDispose(&v);
  }
  DBAPIResult(1);
  // Only the first allocation fails, so OrtoVector returns null; the reset to 0 afterwards lets
  // later tests allocate normally.
  DBAPITestFailAllocAt(1);
  EXPECT_EQ(OrtoVector(&o, &p1, &p2), nullptr);
  EXPECT_EQ(DBAPIResult(1), 1);
  DBAPITestFailAllocAt(0);
}
