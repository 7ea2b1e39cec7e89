// Matrix records: lifetime, products and their order, inversion and its failure signal,
// coordinate-system changes and orthonormalisation.
#include "matrix_helpers.h"

#include <dlfcn.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace mtest;

TEST(MatrixSymbols, EveryFunctionIsExported) {
  void* lib = dlopen(DRAWBASE_LIB_DIR "/libdrawbase.so", RTLD_NOW | RTLD_NOLOAD);
  if (!lib) lib = dlopen(DRAWBASE_LIB_DIR "/libdrawbase.so", RTLD_NOW);
  ASSERT_NE(lib, nullptr) << dlerror();
  const char* names[] = {
      "MatrixNewEx", "MatrixSingle", "MatrixDispose", "MatrixCopyEx", "MatrixSet", "MatrixOffsetEx",
      "MatrixScaleEx", "MatrixRotateXEx", "MatrixRotateYEx", "MatrixRotateZEx", "MatrixRotateEx",
      "MatrixNewOSRzEx", "MatrixRotateAxis", "MatrixRotateVector1ToVector2", "MatrixShear", "MatrixBasisTo",
      "MatrixBasisFm", "MatrixBasis1ToBasis2", "MatrixPlaneTo", "MatrixPlaneFrom", "MatrixFromPlane",
      "OrtoVector", "MatrixMatrixMultiplyEx", "MatrixMultiplyLeft", "MatrixMultiplyRight", "MatrixInvert",
      "MatrixOrthoInvertEx", "MatrixTranslateToCS", "MatrixTranslateFromCS", "MatrixOrthoNormalize",
      "MatrixSeparate", "MatrixIsIdentity", "MatrixEqual", "MatrixIsOrtho", "IsOrtoBasis", "MatrixIsOffset",
      "MatrixIsRotated", "MatrixIsOffsetZ", "MatrixIsProjection", "MatrixDeterminant", "MatrixGetScale",
      "MatrixOrthoError", "MatrixOrthoParallel", "MatrixGetPlane", "IsMatrixOnWorkPlane",
      "MatrixBasesHasShiftZOnly", "MatrixIsScale", "MatrixBasisGetProperties", "MatrixBasisSetProperties"};
  for (const char* name : names) EXPECT_NE(dlsym(lib, name), nullptr) << name;
  dlclose(lib);
}

TEST(MatrixRecord, NewSingleCopyDispose) {
  Mat zero(MatrixNewEx());
  ExpectElements(zero.get(), Elements{});
  Mat id(MatrixSingle());
  ExpectElements(id.get(), kId);
  Mat src = Affine({1, 2, 3, 4, 5, 6, 7, 8, 9}, {10, 11, 12});
  Mat copy(MatrixCopyEx(src.get()));
  ASSERT_NE(copy.get(), src.get());
  EXPECT_EQ(std::memcmp(copy->m, src->m, sizeof src->m), 0);
  EXPECT_EQ(MatrixCopyEx(nullptr), nullptr);

  MatrixStruct* m = MatrixSingle();
  MatrixDispose(&m);
  EXPECT_EQ(m, nullptr);
  MatrixDispose(&m);  // cleared handle: no-op
  MatrixDispose(nullptr);
}

// Null means the identity, so a creator that runs out of memory must say so through the
// result code: every creator fails cleanly with code 1.
TEST(MatrixRecord, AllocationFailureSetsResultCodeOne) {
  Mat a = Affine({2, 0, 0, 0, 2, 0, 0, 0, 2}, {1, 2, 3});
  VertexStruct o = Pt(0, 0, 0), x = Pt(1, 0, 0), y = Pt(0, 1, 0), z = Pt(0, 0, 1), s = Pt(2, 2, 2);
  int ok = -1;
  std::vector<std::pair<const char*, std::function<MatrixStruct*()>>> creators = {
      {"NewEx", [] { return MatrixNewEx(); }},
      {"Single", [] { return MatrixSingle(); }},
      {"CopyEx", [&] { return MatrixCopyEx(a.get()); }},
      {"OffsetEx", [&] { return MatrixOffsetEx(a.get(), &x); }},
      {"ScaleEx", [&] { return MatrixScaleEx(a.get(), &s, &x); }},
      {"RotateXEx", [&] { return MatrixRotateXEx(a.get(), 1, nullptr); }},
      {"RotateEx", [&] { return MatrixRotateEx(nullptr, 'z', 1, &x); }},
      {"NewOSRzEx", [&] { return MatrixNewOSRzEx(&x, &y, 2, 1); }},
      {"RotateAxis", [&] { return MatrixRotateAxis(&o, &z, 1); }},
      {"RotateVector1ToVector2", [&] { return MatrixRotateVector1ToVector2(&o, &x, &y); }},
      {"Shear", [&] { return MatrixShear(0.3, &o, &x, 1); }},
      {"BasisTo", [&] { return MatrixBasisTo(&o, &x, &y, &z, &ok); }},
      {"BasisFm", [&] { return MatrixBasisFm(&o, &x, &y, &z); }},
      {"Basis1ToBasis2", [&] { return MatrixBasis1ToBasis2(&o, &x, &y, &z, &x, &y, &z, &o, 1); }},
      {"PlaneTo", [&] { return MatrixPlaneTo(&o, &x, &y, &ok); }},
      {"PlaneFrom", [&] { return MatrixPlaneFrom(&o, &x, &y); }},
      {"FromPlane", [] { return MatrixFromPlane(1, 2, 3, 4); }},
      {"MatrixMultiplyEx", [&] { return MatrixMatrixMultiplyEx(a.get(), a.get()); }},
      {"Invert", [&] { return MatrixInvert(a.get()); }},
      {"OrthoInvertEx", [&] { return MatrixOrthoInvertEx(a.get()); }},
  };
  for (auto& [name, create] : creators) {
    DBAPIResult(1);
    DBAPITestFailAllocAt(1);
    MatrixStruct* m = create();
    EXPECT_TRUE(DBAPITestFaultFired()) << name;
    EXPECT_EQ(m, nullptr) << name;
    EXPECT_EQ(DBAPIResult(1), 1) << name;
    MatrixDispose(&m);
    // And the same call succeeds once memory is back, without touching the code.
    m = create();
    EXPECT_NE(m, nullptr) << name;
    EXPECT_EQ(DBAPIResult(1), 0) << name;
    MatrixDispose(&m);
  }
  DBAPITestFailAllocAt(0);

  // In-place functions that must allocate report 0 and leave the handle null.
  MatrixStruct* target = nullptr;
  DBAPITestFailAllocAt(1);
  EXPECT_EQ(MatrixMultiplyLeft(a.get(), &target), 0);
  EXPECT_EQ(target, nullptr);
  EXPECT_EQ(DBAPIResult(1), 1);
  DBAPITestFailAllocAt(1);
  EXPECT_EQ(MatrixMultiplyRight(&target, a.get()), 0);
  EXPECT_EQ(target, nullptr);
  EXPECT_EQ(DBAPIResult(1), 1);
  DBAPITestFailAllocAt(0);
}

// MatrixMatrixMultiplyEx(a, b) applies b first; MultiplyLeft appends, MultiplyRight prepends.
TEST(MatrixProduct, CompositionOrder) {
  Mat shift = Affine({1, 0, 0, 0, 1, 0, 0, 0, 1}, {1, 0, 0});
  Mat turn(MatrixRotateZEx(nullptr, kPi / 2, nullptr));
  Mat ab(MatrixMatrixMultiplyEx(shift.get(), turn.get()));
  XYZ p = Apply(ab.get(), {1, 0, 0});
  EXPECT_EQ(p.x, 1.0);
  EXPECT_EQ(p.y, 1.0);
  EXPECT_EQ(p.z, 0.0);
  Mat ba(MatrixMatrixMultiplyEx(turn.get(), shift.get()));
  ExpectNear(Apply(ba.get(), {1, 0, 0}), {0, 2, 0}, 1e-15);

  // Exact integer matrices: each product checked element by element.
  Mat a = Affine({1, 2, 0, 0, 1, 0, 0, 0, 3}, {1, 1, 1});
  Mat b = Affine({0, 1, 0, -1, 0, 0, 0, 0, 1}, {5, 0, -2});
  const Elements b_then_a = {0, 1, 0, 0, -1, -2, 0, 0, 0, 0, 3, 0, 6, 11, -5, 1};
  Mat prod(MatrixMatrixMultiplyEx(a.get(), b.get()));
  ExpectElements(prod.get(), b_then_a);

  MatrixStruct* m = MatrixCopyEx(b.get());
  ASSERT_EQ(MatrixMultiplyLeft(a.get(), &m), 1);  // m then a
  ExpectElements(m, b_then_a);
  MatrixDispose(&m);
  m = MatrixCopyEx(a.get());
  ASSERT_EQ(MatrixMultiplyRight(&m, b.get()), 1);  // b then m
  ExpectElements(m, b_then_a);
  MatrixDispose(&m);

  // Null operands are the identity.
  Mat only_a(MatrixMatrixMultiplyEx(a.get(), nullptr));
  ExpectElements(only_a.get(), Elements(std::to_array(a->m)));
  EXPECT_NE(only_a.get(), a.get());
  EXPECT_EQ(MatrixMatrixMultiplyEx(nullptr, nullptr), nullptr);
  ASSERT_EQ(MatrixMultiplyLeft(a.get(), &m), 1);  // null m becomes a copy of a
  ExpectElements(m, Elements(std::to_array(a->m)));
  ASSERT_EQ(MatrixMultiplyLeft(nullptr, &m), 1);  // null a: nothing happens
  ExpectElements(m, Elements(std::to_array(a->m)));
  MatrixDispose(&m);
  EXPECT_EQ(MatrixMultiplyLeft(a.get(), nullptr), 0);
  EXPECT_EQ(MatrixMultiplyRight(nullptr, a.get()), 0);
}

TEST(MatrixInverse, InverseOfProductIsProductOfInversesReversed) {
  // Dyadic entries keep every inverse exact.
  Mat a = Affine({2, 0, 0, 0, 4, 0, 0, 0, 0.5}, {1, 2, 3});
  Mat b = Affine({1, 1, 0, 0, 1, 0, 0, 0, 1}, {-4, 0, 8});
  Mat inv_a(MatrixInvert(a.get()));
  ExpectElements(inv_a.get(), {0.5, 0, 0, 0, 0, 0.25, 0, 0, 0, 0, 2, 0, -0.5, -0.5, -6, 1});
  Mat inv_b(MatrixInvert(b.get()));
  ExpectElements(inv_b.get(), {1, -1, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, -4, -8, 1});
  Mat ab(MatrixMatrixMultiplyEx(a.get(), b.get()));  // b then a
  Mat inv_ab(MatrixInvert(ab.get()));
  Mat expected(MatrixMatrixMultiplyEx(inv_b.get(), inv_a.get()));  // inverse of a, then of b
  ExpectElements(inv_ab.get(), Elements(std::to_array(expected->m)));
  Mat round(MatrixMatrixMultiplyEx(inv_ab.get(), ab.get()));
  EXPECT_TRUE(MatrixIsIdentity(round.get()));

  // A rotation's general and orthonormal inverses agree.
  VertexStruct c = Pt(3, -1, 2);
  MatrixStruct* turned = MatrixRotateXEx(nullptr, 0.7, &c);
  MatrixMultiplyLeft(Mat(MatrixRotateYEx(nullptr, -1.1, nullptr)).get(), &turned);
  Mat r(turned);
  Mat g(MatrixInvert(r.get()));
  Mat o(MatrixOrthoInvertEx(r.get()));
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(g->m[i], o->m[i], 1e-14) << i;
  Mat back(MatrixMatrixMultiplyEx(o.get(), r.get()));
  EXPECT_TRUE(MatrixIsIdentity(back.get()));

  EXPECT_EQ(MatrixInvert(nullptr), nullptr);
  EXPECT_EQ(MatrixOrthoInvertEx(nullptr), nullptr);
}

// A singular, nearly singular or non-finite matrix never yields an inverse: null with the
// singular-matrix result code, so the caller can tell it from the identity.
TEST(MatrixInverse, SingularMatricesFailWithResultCode) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    std::array<double, 9> r;
    std::array<double, 3> t;
  } cases[] = {
      {"zero", {0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0}},
      {"flat in z", {1, 0, 0, 0, 1, 0, 0, 0, 0}, {1, 2, 3}},
      {"parallel rows", {1, 2, 3, 2, 4, 6, 0, 0, 1}, {0, 0, 0}},
      {"rows parallel by rounding", {0.1, 0.2, 0.3, 0.3, 0.6, 0.9000000000000001, 0, 1, 0}, {0, 0, 0}},
      {"nearly singular", {1, 0, 0, 1, 1e-13, 0, 0, 0, 1}, {0, 0, 0}},
      {"NaN element", {1, 0, 0, 0, nan, 0, 0, 0, 1}, {0, 0, 0}},
      {"infinite element", {inf, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0}},
      {"NaN translation", {1, 0, 0, 0, 1, 0, 0, 0, 1}, {nan, 0, 0}},
      {"overflowing inverse", {1e-300, 0, 0, 0, 1e-300, 0, 0, 0, 1e-300}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    Mat m = Affine(c.r, c.t);
    DBAPIResult(1);
    EXPECT_EQ(MatrixInvert(m.get()), nullptr) << c.name;
    EXPECT_EQ(DBAPIResult(1), DB_RESULT_SINGULAR_MATRIX) << c.name;
  }
  Mat bad = Affine({1, 0, 0, 0, nan, 0, 0, 0, 1});
  DBAPIResult(1);
  EXPECT_EQ(MatrixOrthoInvertEx(bad.get()), nullptr);
  EXPECT_EQ(DBAPIResult(1), DB_RESULT_SINGULAR_MATRIX);

  // Scale alone is no reason to fail: a tiny uniform scale and a strong anisotropy invert.
  Mat tiny = Affine({1e-6, 0, 0, 0, 1e-6, 0, 0, 0, 1e-6}, {1, 1, 1});
  Mat inv_tiny(MatrixInvert(tiny.get()));
  ASSERT_NE(inv_tiny.get(), nullptr);
  EXPECT_DOUBLE_EQ(inv_tiny->m[0], 1e6);
  EXPECT_DOUBLE_EQ(inv_tiny->m[12], -1e6);
  Mat aniso = Affine({1e-9, 0, 0, 0, 1e9, 0, 0, 0, 1});
  EXPECT_NE(Mat(MatrixInvert(aniso.get())).get(), nullptr);
}

TEST(MatrixCS, TranslateToAndFromCoordinateSystem) {
  // cs: a system turned a quarter about z and moved; its rows are the axes in world terms.
  Mat cs = Affine({0, 1, 0, -1, 0, 0, 0, 0, 1}, {10, 20, 0});

  // A pure translation only gets its offset expressed along the axes of cs.
  VertexStruct offset = Pt(3, 4, 5);
  MatrixStruct* m = MatrixOffsetEx(nullptr, &offset);
  ASSERT_EQ(MatrixTranslateToCS(&m, cs.get()), 1);
  ExpectElements(m, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, -3, 5, 1});
  MatrixDispose(&m);
  ASSERT_EQ(MatrixTranslateToCS(&m, cs.get()), 1);  // null: translation by 0
  ExpectElements(m, kId);
  MatrixDispose(&m);

  // A general matrix becomes cs, then m, then the inverse of cs; FromCS undoes it.
  Mat scale = Affine({2, 0, 0, 0, 3, 0, 0, 0, 1}, {1, 0, 0});
  m = MatrixCopyEx(scale.get());
  ASSERT_EQ(MatrixTranslateToCS(&m, cs.get()), 1);
  Mat inv_cs(MatrixOrthoInvertEx(cs.get()));
  Mat step(MatrixMatrixMultiplyEx(scale.get(), cs.get()));
  Mat expected(MatrixMatrixMultiplyEx(inv_cs.get(), step.get()));
  ExpectElements(m, Elements(std::to_array(expected->m)), 1e-12);
  ASSERT_EQ(MatrixTranslateFromCS(&m, cs.get()), 1);
  ExpectElements(m, Elements(std::to_array(scale->m)), 1e-12);
  MatrixDispose(&m);

  // From a null matrix: the inverse of cs.
  ASSERT_EQ(MatrixTranslateFromCS(&m, cs.get()), 1);
  ExpectElements(m, Elements(std::to_array(inv_cs->m)));
  MatrixDispose(&m);
  ASSERT_EQ(MatrixTranslateToCS(&m, nullptr), 1);
  EXPECT_EQ(m, nullptr);
  EXPECT_EQ(MatrixTranslateToCS(nullptr, cs.get()), 0);
  EXPECT_EQ(MatrixTranslateFromCS(nullptr, cs.get()), 0);
}

TEST(MatrixOrthoNormalize, KeepsRotationsRebuildsReflectionsAndSkews) {
  // An orthonormal matrix with determinant 1 is left alone unless forced.
  Mat rot(MatrixRotateZEx(nullptr, 0.3, nullptr));
  Elements before = std::to_array(rot->m);
  MatrixStruct* m = MatrixCopyEx(rot.get());
  ASSERT_EQ(MatrixOrthoNormalize(&m, 0), 1);
  ExpectElements(m, before);
  MatrixDispose(&m);

  // A reflection (determinant -1) becomes a rotation: row 2 = row 0 x row 1.
  m = MatrixCopyEx(Affine({1, 0, 0, 0, 1, 0, 0, 0, -1}, {7, 8, 9}).get());
  ASSERT_EQ(MatrixOrthoNormalize(&m, 0), 1);
  ExpectElements(m, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 7, 8, 9, 1});
  MatrixDispose(&m);

  // Rows close to unit length but not perpendicular come out orthonormal, not merely crossed;
  // the nearly orthonormal ones keep the direction of row 1, the others that of row 0.
  struct Case {
    const char* name;
    std::array<double, 9> r;
    int kept_row;
  } cases[] = {
      {"skewed 0.2", {1, 0, 0, 0.2, 1, 0, 0, 0, 1}, 1},
      {"skewed and long", {1.03, 0.1, 0, 0.25, 0.98, 0.05, 0, 0.1, 1.02}, 1},
      {"far: long rows", {3, 0, 0, 0, 5, 0, 0, 0, 1}, 0},
      {"far: oblique", {1, 1, 0, 1, -0.5, 0, 0, 0, 2}, 0},
  };
  for (const Case& c : cases) {
    m = MatrixCopyEx(Affine(c.r, {1, 2, 3}).get());
    ASSERT_EQ(MatrixOrthoNormalize(&m, 0), 1);
    EXPECT_LT(MatrixOrthoError(m), 1e-14) << c.name;
    EXPECT_NEAR(MatrixDeterminant(m), 1.0, 1e-14) << c.name;
    EXPECT_EQ(m->m[12], 1.0) << c.name;
    EXPECT_EQ(m->m[13], 2.0) << c.name;
    EXPECT_EQ(m->m[14], 3.0) << c.name;
    const double* k = &c.r[3 * c.kept_row];
    double len = std::hypot(k[0], k[1], k[2]);
    const double* got = &m->m[4 * c.kept_row];
    ExpectNear({got[0], got[1], got[2]}, {k[0] / len, k[1] / len, k[2] / len}, 1e-14, c.name);
    MatrixDispose(&m);
  }

  // Rows that span no plane keep the translation and get the identity part.
  m = MatrixCopyEx(Affine({0, 0, 0, 0, 0, 0, 0, 0, 0}, {4, 5, 6}).get());
  ASSERT_EQ(MatrixOrthoNormalize(&m, 1), 1);
  ExpectElements(m, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 5, 6, 1});
  MatrixDispose(&m);

  ASSERT_EQ(MatrixOrthoNormalize(&m, 1), 1);  // null stays null
  EXPECT_EQ(m, nullptr);
  EXPECT_EQ(MatrixOrthoNormalize(nullptr, 1), 0);
}
