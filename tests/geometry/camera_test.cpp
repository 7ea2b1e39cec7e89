// Cameras: defaults, the view matrix and its reverse, moves and turns with exact results,
// validation and the reset to defaults, setters with ranges, the render style name.
#include "geometry/view_helpers.h"
#include "common/fault_sweep.h"

#include <cmath>
#include <cstring>
#include <numbers>
#include <string>

using namespace vtest;

namespace {
constexpr double kPi = std::numbers::pi;

void ExpectDefaults(const CameraStruct* c) {
  EXPECT_XYZ(Eye(c), (XYZ{0, 0, 1}), 0);
  EXPECT_XYZ(Target(c), (XYZ{0, 0, 0}), 0);
  EXPECT_XYZ(Up(c), (XYZ{0, 1, 0}), 0);
  EXPECT_EQ(CameraGetFlags(c), 0x010A);
  EXPECT_EQ(CameraGetFlagsEx(c), 0);
  EXPECT_EQ(CameraGetStepCoefficient(c), 0.5);
  EXPECT_EQ(CameraGetAngle(c), 0.2617993877991494);
  EXPECT_EQ(CameraGetRenderStyleName(c, nullptr, 0), 0);
}

XYZ Apply(const MatrixStruct* m, XYZ p) {
  const double* e = m->m;
  return {p.x * e[0] + p.y * e[4] + p.z * e[8] + e[12], p.x * e[1] + p.y * e[5] + p.z * e[9] + e[13],
          p.x * e[2] + p.y * e[6] + p.z * e[10] + e[14]};
}
}  // namespace

TEST(Camera, DefaultsMatrixAndItsReverse) {
  Camera c(CameraNewEx());
  ASSERT_TRUE(c);
  ExpectDefaults(c.get());
  EXPECT_TRUE(CameraIsCentered(c.get()));
  EXPECT_TRUE(CameraIsAutoTargeting(c.get()));
  EXPECT_FALSE(CameraIsPerspective(c.get()));

  // The view matrix takes the eye to the origin and the target to (0, 0, -1).
  Matrix m(CameraGetMatrix(c.get()));
  ASSERT_TRUE(m);
  EXPECT_XYZ(Apply(m.get(), {0, 0, 1}), (XYZ{0, 0, 0}), 1e-15);
  EXPECT_XYZ(Apply(m.get(), {0, 0, 0}), (XYZ{0, 0, -1}), 1e-15);

  // A camera looking from (3, -4, 2) at (1, 1, 1) with a tilted up vector: the matrix maps the
  // eye to the origin and the target onto the negative z axis, and the camera made back from
  // it has the same eye, the target at distance 1 along the same direction and the same up.
  VertexStruct eye = Pt(3, -4, 2), target = Pt(1, 1, 1), up = Pt(0, 0.3, 1);
  ASSERT_EQ(CameraSetParameters(c.get(), &eye, &target, &up), 1);
  ASSERT_EQ(CameraMoveZ(c.get(), 0), 1);  // validates: up made perpendicular and unit
  XYZ u = Up(c.get());
  XYZ d{-2, 5, -1};
  double len = std::sqrt(30.0);
  EXPECT_NEAR((u.x * d.x + u.y * d.y + u.z * d.z), 0, 1e-12);
  Matrix view(CameraGetMatrix(c.get()));
  EXPECT_XYZ(Apply(view.get(), {3, -4, 2}), (XYZ{0, 0, 0}), 1e-12);
  EXPECT_XYZ(Apply(view.get(), {1, 1, 1}), (XYZ{0, 0, -len}), 1e-12);
  Camera back(CameraFromMatrix(view.get()));
  ASSERT_TRUE(back);
  EXPECT_XYZ(Eye(back.get()), (XYZ{3, -4, 2}), 1e-12);
  EXPECT_XYZ(Target(back.get()), (XYZ{3 + d.x / len, -4 + d.y / len, 2 + d.z / len}), 1e-12);
  EXPECT_XYZ(Up(back.get()), u, 1e-12);
}

TEST(Camera, FromMatrixKeepsTheCallersMatrix) {
  // An orthonormal reflection (z axis flipped): the camera is made from a flipped private copy.
  Matrix refl(MatrixSingle());
  refl->m[10] = -1;
  refl->m[12] = 5;
  MatrixStruct before = *refl;
  Camera c(CameraFromMatrix(refl.get()));
  ASSERT_TRUE(c);
  EXPECT_EQ(std::memcmp(&before, refl.get(), sizeof before), 0);
  EXPECT_XYZ(Eye(c.get()), (XYZ{-5, 0, 0}), 1e-15);
  EXPECT_XYZ(Target(c.get()), (XYZ{-5, 0, -1}), 1e-15);

  // A view scaled by 2 is not orthonormal: the general inverse gives the same eye and
  // direction, and the camera is validated (unit up).
  Camera plain(CameraNewEx());
  Matrix scaled(CameraGetMatrix(plain.get()));
  for (int i = 0; i < 15; ++i) scaled->m[i] *= 2;
  Camera s(CameraFromMatrix(scaled.get()));
  ASSERT_TRUE(s);
  EXPECT_XYZ(Eye(s.get()), (XYZ{0, 0, 1}), 1e-15);
  EXPECT_XYZ(Target(s.get()), (XYZ{0, 0, 0.5}), 1e-15);
  EXPECT_XYZ(Up(s.get()), (XYZ{0, 1, 0}), 1e-15);

  // Singular and non-finite matrices make no camera.
  Matrix flat(MatrixSingle());
  flat->m[10] = 0;
  EXPECT_EQ(CameraFromMatrix(flat.get()), nullptr);
  Matrix bad(MatrixSingle());
  bad->m[13] = NAN;
  EXPECT_EQ(CameraFromMatrix(bad.get()), nullptr);
}

TEST(Camera, MovesAndTurnsExactly) {
  struct Case {
    const char* name;
    int (*op)(CameraStruct*, double);
    double arg;
    bool centered;
    XYZ eye, target, up;
  } cases[] = {
      {"move x", CameraMoveX, 2, true, {2, 0, 1}, {2, 0, 0}, {0, 1, 0}},
      {"move y", CameraMoveY, -3, true, {0, -3, 1}, {0, -3, 0}, {0, 1, 0}},
      {"move z toward the target", CameraMoveZ, 0.25, true, {0, 0, 0.75}, {0, 0, -0.25}, {0, 1, 0}},
      {"x turn about the eye", CameraTurnOverXCentered, kPi / 2, true, {0, 0, 1}, {0, 1, 1}, {0, 0, 1}},
      {"x turn about the target", CameraTurnOverXNotCentered, kPi / 2, true, {0, -1, 0}, {0, 0, 0}, {0, 0, 1}},
      {"y turn about the eye", CameraTurnOverYCentered, kPi / 2, true, {0, 0, 1}, {-1, 0, 1}, {0, 1, 0}},
      {"y turn about the target", CameraTurnOverYNotCentered, kPi / 2, true, {1, 0, 0}, {0, 0, 0}, {0, 1, 0}},
      {"roll about the view direction", CameraTurnOverZ, kPi / 2, true, {0, 0, 1}, {0, 0, 0}, {1, 0, 0}},
      // The plain forms: centered turns about the eye, otherwise about the target the other way.
      {"x turn, centered", CameraTurnOverX, kPi / 2, true, {0, 0, 1}, {0, 1, 1}, {0, 0, 1}},
      {"x turn, not centered", CameraTurnOverX, -kPi / 2, false, {0, -1, 0}, {0, 0, 0}, {0, 0, 1}},
      {"y turn, not centered", CameraTurnOverY, -kPi / 2, false, {1, 0, 0}, {0, 0, 0}, {0, 1, 0}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Camera c(CameraNewEx());
    CameraSetCentered(c.get(), k.centered);
    EXPECT_EQ(k.op(c.get(), k.arg), 1);
    EXPECT_XYZ(Eye(c.get()), k.eye, 1e-15);
    EXPECT_XYZ(Target(c.get()), k.target, 1e-15);
    EXPECT_XYZ(Up(c.get()), k.up, 1e-15);
  }
  // A rotation by a matrix moves eye and target as points and up as a direction.
  Camera c(CameraNewEx());
  Matrix spin(MatrixRotateZEx(nullptr, kPi / 2, nullptr));
  MatrixStruct* moved = MatrixCopyEx(spin.get());
  moved->m[14] = 4;
  EXPECT_EQ(CameraRotate(c.get(), moved), 1);
  MatrixDispose(&moved);
  EXPECT_XYZ(Eye(c.get()), (XYZ{0, 0, 5}), 1e-15);
  EXPECT_XYZ(Up(c.get()), (XYZ{-1, 0, 0}), 1e-15);
}

TEST(Camera, DegenerateCamerasAndBadValues) {
  CountingWrapper attached;
  VertexStruct on_axis = Pt(0, 0, -3), same = Pt(0, 0, 0), zero = Pt(0, 0, 0);
  VertexStruct nan = Pt(NAN, 0, 0), inf = Pt(0, INFINITY, 0);
  struct Case {
    const char* name;
    const VertexStruct *eye, *target, *up;
    int (*op)(CameraStruct*, double);
  } resets[] = {
      {"up along the view direction, then a move", nullptr, nullptr, &on_axis, CameraMoveZ},
      {"eye on the target, then a move", &same, nullptr, nullptr, CameraMoveY},
      {"up without length, then a turn", nullptr, nullptr, &zero, CameraTurnOverZ},
  };
  for (const Case& k : resets) {
    SCOPED_TRACE(k.name);
    Camera c(CameraNewEx());
    CameraSetAttachedObject(c.get(), &attached.base);
    CameraSetFlags(c.get(), 0x0081);
    CameraSetAngle(c.get(), 1.0);
    EXPECT_EQ(CameraSetParameters(c.get(), k.eye, k.target, k.up), 1);  // stored as given
    EXPECT_EQ(k.op(c.get(), 0.5), 0);
    ExpectDefaults(c.get());  // flags and angle too
    EXPECT_EQ(CameraGetAttachedObject(c.get()), &attached.base);
    CameraSetAttachedObject(c.get(), nullptr);
  }
  EXPECT_EQ(attached.releases, 3);

  // Nothing that is not finite is ever stored; moves and turns that would overflow refuse.
  Camera c(CameraNewEx());
  EXPECT_EQ(CameraSetParameters(c.get(), &nan, nullptr, nullptr), 0);
  EXPECT_EQ(CameraSetParameters(c.get(), nullptr, &inf, nullptr), 0);
  EXPECT_EQ(CameraMoveX(c.get(), 1e308), 1);
  EXPECT_EQ(CameraMoveX(c.get(), 1e308), 0);
  EXPECT_EQ(CameraTurnOverX(c.get(), NAN), 0);
  EXPECT_EQ(CameraMoveY(c.get(), INFINITY), 0);
  EXPECT_XYZ(Eye(c.get()), (XYZ{1e308, 0, 1}), 0);
  // A camera whose X axis cannot be formed does not move along it.
  EXPECT_EQ(CameraSetParameters(c.get(), nullptr, nullptr, &on_axis), 1);
  EXPECT_EQ(CameraGetXVector(c.get()), nullptr);
  EXPECT_EQ(CameraMoveX(c.get(), 1), 0);

  // Null handles.
  EXPECT_EQ(CameraGetMatrix(nullptr), nullptr);
  EXPECT_EQ(CameraMoveZ(nullptr, 1), 0);
  EXPECT_EQ(CameraCopyEx(nullptr), nullptr);
  EXPECT_EQ(CameraGetRenderStyleName(nullptr, nullptr, 0), -1);
  CameraDispose(nullptr);
  CameraStruct* gone = nullptr;
  CameraDispose(&gone);
}

TEST(Camera, SettersRangesNamesAndCopies) {
  Camera c(CameraNewEx());
  for (double bad : {0.0, kPi, -1.0, 4.0, double(NAN), double(INFINITY)}) EXPECT_EQ(CameraSetAngle(c.get(), bad), 0) << bad;
  for (double bad : {0.0, 1.0, -0.5, double(NAN)}) EXPECT_EQ(CameraSetStepCoefficient(c.get(), bad), 0) << bad;
  EXPECT_EQ(CameraGetAngle(c.get()), 0.2617993877991494);
  EXPECT_EQ(CameraGetStepCoefficient(c.get()), 0.5);
  EXPECT_EQ(CameraSetAngle(c.get(), kPi / 2), 1);
  EXPECT_EQ(CameraSetStepCoefficient(c.get(), 0.25), 1);
  EXPECT_EQ(CameraSetPerspective(c.get(), 1), 1);
  EXPECT_EQ(CameraSetWireFramePerspective(c.get(), 1), 1);
  EXPECT_EQ(CameraGetFlags(c.get()), 0x018B);

  // The render style name has no length limit; the getter cuts and terminates.
  std::u16string name(1000, u'r');
  name += u"\u00e9nd";
  ASSERT_EQ(CameraSetRenderStyleName(c.get(), name.c_str()), 1);
  EXPECT_EQ(CameraGetRenderStyleName(c.get(), nullptr, 0), 1003);
  char16_t small[5] = {u'x', u'x', u'x', u'x', u'x'};
  EXPECT_EQ(CameraGetRenderStyleName(c.get(), small, 5), 1003);
  EXPECT_EQ(std::u16string(small), u"rrrr");

  // Copies take everything but the attached object.
  CountingWrapper attached;
  CameraSetAttachedObject(c.get(), &attached.base);
  Camera copy(CameraCopyEx(c.get()));
  ASSERT_TRUE(copy);
  EXPECT_EQ(CameraGetAttachedObject(copy.get()), nullptr);
  EXPECT_EQ(CameraGetFlags(copy.get()), 0x018B);
  EXPECT_EQ(CameraGetAngle(copy.get()), kPi / 2);
  EXPECT_EQ(CameraGetRenderStyleName(copy.get(), nullptr, 0), 1003);
  EXPECT_EQ(CameraCopyFrom(c.get(), c.get()), 1);
  EXPECT_EQ(CameraGetRenderStyleName(c.get(), nullptr, 0), 1003);
  Camera other(CameraNewEx());
  EXPECT_EQ(CameraCopyFrom(c.get(), other.get()), 1);
  EXPECT_EQ(CameraGetStepCoefficient(other.get()), 0.25);

  // The reset keeps the attached object; disposal releases it once.
  EXPECT_EQ(CameraSetDefaultParameters(c.get()), 1);
  ExpectDefaults(c.get());
  EXPECT_EQ(attached.releases, 0);
  c.reset();
  EXPECT_EQ(attached.releases, 1);
}

TEST(Camera, AllocationFailuresLoseNothing) {
  Camera c(CameraNewEx());
  CameraSetRenderStyleName(c.get(), u"Shaded");
  SweepFirstAllocations(3, [&](const FaultRun& run) {
    run.Arm();
    CameraStruct* copy = CameraCopyEx(c.get());
    if (run.Fired()) {
      EXPECT_EQ(copy, nullptr) << run.n;
      EXPECT_EQ(DBAPIResult(1), 1) << run.n;
    }
    CameraDispose(&copy);
  });
  DBAPITestFailAllocAt(1);
  EXPECT_EQ(CameraSetRenderStyleName(c.get(), u"Wireframe"), 0);
  char16_t name[16];
  CameraGetRenderStyleName(c.get(), name, 16);
  EXPECT_EQ(std::u16string(name), u"Shaded");
  DBAPITestFailAllocAt(0);
}
