// Viewports: fitting, new rectangles, zooming, and the conversions between world, view and
// device coordinates (plan, rotated and perspective views), with the degenerate inputs.
#include "geometry/view_helpers.h"

#include <cmath>
#include <numbers>

using namespace vtest;

namespace {

struct Mapping {
  double sx, sy, ox, oy;
  double box[4];  // x1, y1, x2, y2
};

Mapping Read(const ViewportStruct* vp) {
  Mapping m{};
  ViewportGetCoeffs(vp, &m.ox, &m.sx, &m.oy, &m.sy);
  const double* b = ViewportGetExtents(vp)->box;
  m.box[0] = b[0], m.box[1] = b[2], m.box[2] = b[1], m.box[3] = b[3];
  return m;
}

void ExpectMapping(const ViewportStruct* vp, const Mapping& want, double tol = 1e-12) {
  Mapping got = Read(vp);
  EXPECT_NEAR(got.sx, want.sx, tol);
  EXPECT_NEAR(got.sy, want.sy, tol);
  EXPECT_NEAR(got.ox, want.ox, tol);
  EXPECT_NEAR(got.oy, want.oy, tol);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(got.box[i], want.box[i], tol) << "extents corner value " << i;
}

Viewport WithRect(RECT r) {
  Viewport vp(ViewportNewEx(0, 0));
  ViewportSetRect(vp.get(), &r);
  return vp;
}

XYZ ToDevice(const ViewportStruct* vp, XYZ p) {
  VertexStruct in = Pt(p.x, p.y, p.z), out{};
  CSystemWorldToViewportDC(vp, &in, &out);
  return Of(out);
}

XYZ ToWorld(const ViewportStruct* vp, XYZ d) {
  VertexStruct in = Pt(d.x, d.y, d.z), out{};
  EXPECT_EQ(CSystemViewportDCToWorld(vp, &in, &out), 1);
  return Of(out);
}

}  // namespace

TEST(ViewportFit, TableOfFits) {
  struct Case {
    const char* name;
    RECT rect;
    double box[4];
    uint16_t flags;
    Mapping want;
  } cases[] = {
      {"isotropic, centre kept: y widened to 100 about its centre", {0, 0, 200, 200}, {0, 0, 100, 50}, 3,
       {2, -2, 0, 75, {0, -25, 100, 75}}},
      {"isotropic from the lower-left corner", {0, 0, 200, 200}, {0, 0, 100, 50}, 2, {2, -2, 0, 100, {0, 0, 100, 100}}},
      {"anisotropic", {0, 0, 200, 200}, {0, 0, 100, 50}, 0, {2, -4, 0, 50, {0, 0, 100, 50}}},
      {"corners given in reverse", {0, 0, 200, 200}, {100, 50, 0, 0}, 3, {2, -2, 0, 75, {0, -25, 100, 75}}},
      {"mirrored rectangle: scales carry the mirror, extents stay ordered", {200, 0, 0, 200}, {0, 0, 100, 50}, 3,
       {-2, -2, 100, 75, {0, -25, 100, 75}}},
      {"offset rectangle", {10, 20, 210, 220}, {0, 0, 100, 50}, 3, {2, -2, -5, 85, {0, -25, 100, 75}}},
      {"widened by 1%", {0, 0, 200, 200}, {0, 0, 100, 50}, 7,
       {200 / 102.0, -200 / 102.0, -1, 76, {-1, -26, 101, 76}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Viewport vp = WithRect(k.rect);
    ASSERT_EQ(ViewportSetExtentsEx(vp.get(), k.box[0], k.box[1], 0, k.box[2], k.box[3], 0, k.flags), 1);
    ExpectMapping(vp.get(), k.want);
    EXPECT_EQ(ViewportGetViewFlags(vp.get()), 0x0E00 | (k.flags & 3));
    // The fitted extents fill the rectangle: their corners map onto its edges.
    XYZ lo = ToDevice(vp.get(), {k.want.box[0], k.want.box[1], 0});
    XYZ hi = ToDevice(vp.get(), {k.want.box[2], k.want.box[3], 0});
    EXPECT_NEAR(lo.x, k.rect.left, 1e-9);
    EXPECT_NEAR(hi.x, k.rect.right, 1e-9);
    EXPECT_NEAR(hi.y, k.rect.top, 1e-9);
    EXPECT_NEAR(lo.y, k.rect.bottom, 1e-9);
  }
}

TEST(ViewportFit, RefusalsAndZeroScales) {
  Viewport none(ViewportNewEx(0, 0));
  EXPECT_EQ(ViewportSetExtentsEx(none.get(), 0, 0, 0, 10, 10, 0, 3), 0);  // no rectangle

  struct Bad {
    const char* name;
    double box[4];
  } bad[] = {
      {"too small", {0, 0, 1e-6, 1e-6}},
      {"too large", {-1e10, -1e10, 1e10, 1e10}},
      {"not finite", {0, 0, NAN, 10}},
      {"infinite", {0, 0, 10, INFINITY}},
      {"width overflows", {-1.7e308, 0, 1.7e308, 10}},
  };
  for (const Bad& k : bad) {
    SCOPED_TRACE(k.name);
    Viewport vp = WithRect({0, 0, 200, 100});
    ASSERT_EQ(ViewportSetExtentsEx(vp.get(), 0, 0, 0, 50, 25, 0, 3), 1);
    Mapping before = Read(vp.get());
    EXPECT_EQ(ViewportSetExtentsEx(vp.get(), k.box[0], k.box[1], 0, k.box[2], k.box[3], 0, 3), 0);
    ExpectMapping(vp.get(), before, 0);
  }

  // A box without width on a viewport whose x scale is still 0 takes the y scale's magnitude;
  // once there is a scale, an axis without extent keeps it.
  Viewport vp = WithRect({0, 0, 200, 200});
  ASSERT_EQ(ViewportSetExtentsEx(vp.get(), 5, 0, 0, 5, 50, 0, 0), 1);
  ExpectMapping(vp.get(), {4, -4, 5 - 100 / 4.0, 50, {5, 0, 5, 50}});
  ASSERT_EQ(ViewportSetExtentsEx(vp.get(), 0, 7, 0, 40, 7, 0, 0), 1);
  Mapping m = Read(vp.get());
  EXPECT_EQ(m.sx, 5);
  EXPECT_EQ(m.sy, -4);
  for (double v : {m.sx, m.sy, m.ox, m.oy}) EXPECT_TRUE(std::isfinite(v));

  EXPECT_EQ(ViewportSetExtentsEx(nullptr, 0, 0, 0, 1, 1, 0, 3), 0);
}

TEST(ViewportRect, NewRectangleKeepsTheScales) {
  // Model space, scales 2 and -2, extents centred on (5, 5).
  Viewport vp(ViewportNewEx(0, 0));
  ViewportSetSpaceMode(vp.get(), 1);
  ViewportResetCoeffs(vp.get(), 0, 2, 0, -2);
  ExtentsSet(ViewportGetExtents(vp.get()), 0, 0, 0, 10, 10, 0);
  RECT r{0, 0, 100, 50};
  EXPECT_EQ(ViewportSetRect(vp.get(), &r), 1);
  ExpectMapping(vp.get(), {2, -2, -20, 17.5, {-20, -7.5, 30, 17.5}});

  // Another space keeps the lower-left corner; a rectangle without width gets one unit.
  ViewportSetSpaceMode(vp.get(), 0);
  RECT thin{10, 10, 10, 60};
  EXPECT_EQ(ViewportSetRect(vp.get(), &thin), 1);
  RECT got{};
  ViewportGetRect(vp.get(), &got);
  EXPECT_EQ(got.right, 11);
  ExpectMapping(vp.get(), {2, -2, -25, 17.5 + 5, {-20, -7.5, -19.5, 17.5}});

  // Edges at the ends of the 32-bit range do not overflow.
  RECT wide{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
  EXPECT_EQ(ViewportSetRect(vp.get(), &wide), 1);
  Mapping w = Read(vp.get());
  EXPECT_NEAR(w.box[2] - w.box[0], 4294967295.0 / 2, 1e-3);
  RECT edge{INT32_MAX, 0, INT32_MAX, 10};
  EXPECT_EQ(ViewportSetRect(vp.get(), &edge), 1);
  ViewportGetRect(vp.get(), &got);
  EXPECT_EQ(got.left, INT32_MAX - 1);

  // With a scale of 0 only the rectangle changes; a floating viewport ignores the call.
  Viewport zero(ViewportNewEx(0, 0));
  ExtentsSet(ViewportGetExtents(zero.get()), 0, 0, 0, 10, 10, 0);
  EXPECT_EQ(ViewportSetRect(zero.get(), &r), 1);
  ExpectMapping(zero.get(), {0, 0, 0, 0, {0, 0, 10, 10}}, 0);
  ViewportSetFloating(zero.get(), 1, 4, 3);
  EXPECT_EQ(ViewportSetRect(zero.get(), &thin), 0);
}

TEST(ViewportZoom, InAndOutAboutADevicePoint) {
  struct Case {
    const char* name;
    RECT rect;
  } cases[] = {{"rectangle at the origin", {0, 0, 200, 200}}, {"offset rectangle", {100, 50, 300, 250}}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Viewport vp = WithRect(k.rect);
    ASSERT_EQ(ViewportSetExtentsEx(vp.get(), 0, 0, 0, 100, 50, 0, 3), 1);
    Mapping start = Read(vp.get());
    int32_t cx = (k.rect.left + k.rect.right) / 2, cy = (k.rect.top + k.rect.bottom) / 2;
    // Zooming in at (cx + 30, cy): that point comes to the centre, scales grow by 1.5.
    XYZ picked = ToWorld(vp.get(), {double(cx + 30), double(cy), 0});
    ASSERT_EQ(ViewportZoomIn(vp.get(), cx + 30, cy), 1);
    Mapping in = Read(vp.get());
    EXPECT_DOUBLE_EQ(in.sx, 3);
    EXPECT_DOUBLE_EQ(in.sy, -3);
    XYZ centre = ToWorld(vp.get(), {double(cx), double(cy), 0});
    EXPECT_NEAR(centre.x, picked.x, 1e-12);
    EXPECT_NEAR(centre.y, picked.y, 1e-12);
    // The new extents are what the rectangle shows: its top-left corner is (x1, y2).
    XYZ top_left = ToWorld(vp.get(), {double(k.rect.left), double(k.rect.top), 0});
    EXPECT_NEAR(in.box[0], top_left.x, 1e-12);
    EXPECT_NEAR(in.box[3], top_left.y, 1e-12);
    EXPECT_NEAR(in.box[2] - in.box[0], 100 / 1.5, 1e-12);
    EXPECT_NEAR(in.box[3] - in.box[1], 100 / 1.5, 1e-12);
    // Zooming out at the centre, twice in and twice out, comes back.
    ASSERT_EQ(ViewportZoomOut(vp.get(), cx, cy), 1);
    ASSERT_EQ(ViewportZoomIn(vp.get(), cx, cy), 1);
    ASSERT_EQ(ViewportZoomOut(vp.get(), cx, cy), 1);
    Mapping out = Read(vp.get());
    EXPECT_NEAR(out.sx, start.sx, 1e-12);
    EXPECT_NEAR(out.sy, start.sy, 1e-12);
    XYZ tl = ToWorld(vp.get(), {double(k.rect.left), double(k.rect.top), 0});
    EXPECT_NEAR(out.box[0], tl.x, 1e-9);
    EXPECT_NEAR(out.box[3], tl.y, 1e-9);
  }
  Viewport zero = WithRect({0, 0, 10, 10});
  EXPECT_EQ(ViewportZoomIn(zero.get(), 5, 5), 0);
  EXPECT_EQ(ViewportZoomOut(zero.get(), 5, 5), 0);
  ExpectMapping(zero.get(), {0, 0, 0, 0, {DB_EXTENTS_EMPTY, DB_EXTENTS_EMPTY, DB_EXTENTS_EMPTY, DB_EXTENTS_EMPTY}}, 0);
}

TEST(ViewportConversions, RoundTripsPlanRotatedAndPerspective) {
  // Plan view: exact both ways.
  Viewport plan = WithRect({0, 0, 200, 200});
  ASSERT_EQ(ViewportSetExtentsEx(plan.get(), 0, 0, 0, 100, 50, 0, 3), 1);
  EXPECT_XYZ(ToDevice(plan.get(), {37.5, 12.25, 9}), (XYZ{75, 125.5, 0}), 0);
  EXPECT_XYZ(ToWorld(plan.get(), {75, 125.5, 0}), (XYZ{37.5, 12.25, 0}), 0);
  VertexStruct in = Pt(37.5, 12.25), out{};
  ViewportEVtoWV(plan.get(), &in, &out, 0);
  EXPECT_XYZ(Of(out), (XYZ{75, 125.5, 0}), 0);

  // A rotated view: a camera looking down from (10, -20, 15). Device points converted back
  // lie on the view line through the original point and map onto the same device point.
  Viewport rot = WithRect({0, 0, 400, 300});
  CameraStruct* cam = CameraNewEx();
  VertexStruct eye = Pt(10, -20, 15), target = Pt(0, 0, 0), up = Pt(0, 0, 1);
  CameraSetParameters(cam, &eye, &target, &up);
  CameraMoveZ(cam, 0);
  ViewportSetCamera(rot.get(), cam);
  ASSERT_EQ(ViewportUpdateCameraMatrix(rot.get()), 1);
  ASSERT_EQ(ViewportSetExtentsEx(rot.get(), -20, -15, 0, 20, 15, 0, 3), 1);
  for (XYZ p : {XYZ{1, 2, 3}, XYZ{-7, 4, 0.5}, XYZ{12, -9, -6}}) {
    XYZ d = ToDevice(rot.get(), p);
    XYZ w = ToWorld(rot.get(), d);
    XYZ again = ToDevice(rot.get(), w);
    EXPECT_NEAR(again.x, d.x, 1e-9);
    EXPECT_NEAR(again.y, d.y, 1e-9);
    XYZ dir{w.x - p.x, w.y - p.y, w.z - p.z};  // along the view direction (10, -20, 15)
    double cross = std::hypot(dir.y * 15 + dir.z * 20, dir.z * 10 - dir.x * 15, -dir.x * 20 - dir.y * 10);
    EXPECT_NEAR(cross, 0, 1e-9);
  }

  // Perspective: angle pi/2 over extents 10 high gives the projection scale 5; a device point
  // converted back lies on the ray from the eye through the original point.
  Viewport per = WithRect({0, 0, 200, 100});
  CameraStruct* pc = CameraNewEx();
  VertexStruct far_eye = Pt(0, 0, 50);
  CameraSetParameters(pc, &far_eye, nullptr, nullptr);
  CameraSetAngle(pc, std::numbers::pi / 2);
  ViewportSetCamera(per.get(), pc);
  ViewportSetPerspective(per.get(), 1);
  ViewportUpdateCameraMatrix(per.get());
  ASSERT_EQ(ViewportSetExtentsEx(per.get(), -10, -5, 0, 10, 5, 0, 3), 1);
  ASSERT_EQ(ViewportUpdatePerspectiveDataEx(per.get(), nullptr), DB_PERSPECTIVE_DONE);
  double data[6];
  ViewportGetPerspectiveData(per.get(), data);
  EXPECT_DOUBLE_EQ(data[5], 5);
  for (XYZ p : {XYZ{3, 4, 0}, XYZ{-8, 1, 10}, XYZ{2, -2, -20}}) {
    VertexStruct pin = Pt(p.x, p.y, p.z), pout{};
    EXPECT_EQ(CSystemWorldToViewportDC(per.get(), &pin, &pout), 1);
    XYZ w = ToWorld(per.get(), Of(pout));
    EXPECT_NEAR(w.z, 50 - 5, 1e-9);  // on the projection plane, in front of the eye
    double t = (50 - p.z) / 5;       // the ray from the eye through w reaches p at t
    EXPECT_NEAR(w.x * t, p.x, 1e-9);
    EXPECT_NEAR(w.y * t, p.y, 1e-9);
    VertexStruct back = Pt(w.x, w.y, w.z), dev{};
    CSystemWorldToViewportDC(per.get(), &back, &dev);
    EXPECT_NEAR(dev.x, pout.x, 1e-9);
    EXPECT_NEAR(dev.y, pout.y, 1e-9);
  }
  // Points at or behind the eye are not projected.
  VertexStruct behind = Pt(0, 0, 60), dummy{};
  EXPECT_EQ(CSystemWorldToViewportDC(per.get(), &behind, &dummy), 0);
}

TEST(ViewportConversions, RectanglesDistancesAndZeroScales) {
  Viewport vp(ViewportNewEx(0, 0));
  ViewportResetCoeffs(vp.get(), 0, 1, 0, 1);
  ExtentsStruct* e = ExtentsNewEx();
  ExtentsSet(e, -2.3, -0.7, 0, 4.2, 3.5, 0);
  struct Case {
    const char* name;
    const RECT* clip;
    RECT want;
    int result;
  } ;
  RECT clip{0, 0, 3, 3};
  Case cases[] = {
      {"negative values round down", nullptr, {-2, 4, 5, 0}, 1},
      {"clamped to the clip rectangle", &clip, {0, 3, 3, 0}, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    RECT r{};
    EXPECT_EQ(ViewportExtentsToLP(vp.get(), e, &r, k.clip, 0), k.result);
    EXPECT_EQ(r.left, k.want.left);
    EXPECT_EQ(r.top, k.want.top);
    EXPECT_EQ(r.right, k.want.right);
    EXPECT_EQ(r.bottom, k.want.bottom);
  }
  ExtentsSet(e, -1e9, -1e9, 0, 1e9, 1e9, 0);
  RECT r{};
  EXPECT_EQ(ViewportExtentsToLP(vp.get(), e, &r, nullptr, 0), 0);
  EXPECT_EQ(r.left, -32000);
  EXPECT_EQ(r.right, 32000);
  ExtentsDispose(&e);

  // Distances; a zero scale multiplies by 1e10 instead of dividing.
  ViewportResetCoeffs(vp.get(), 0, 2, 0, -4);
  EXPECT_EQ(ViewportDistanceEtoW(vp.get(), -3, 'x'), 6);
  EXPECT_EQ(ViewportDistanceEtoW(vp.get(), 3, 'Y'), 12);
  EXPECT_EQ(ViewportDistanceWtoE(vp.get(), 3, 'X'), 1.5);
  EXPECT_EQ(ViewportDistanceWtoE(vp.get(), -8, 'y'), 2);
  Viewport zero(ViewportNewEx(0, 0));
  EXPECT_EQ(ViewportDistanceWtoE(zero.get(), -3, 'x'), 3e10);
  VertexStruct d = Pt(4, 5), w{};
  EXPECT_EQ(ViewportWVtoEV(zero.get(), &d, &w, 0), 1);
  EXPECT_XYZ(Of(w), (XYZ{4e10, 5e10, 0}), 0);

  // Non-finite mappings are refused; null handles fail.
  EXPECT_EQ(ViewportResetCoeffs(vp.get(), NAN, 1, 0, 1), 0);
  EXPECT_EQ(ViewportResetCoeffs(vp.get(), 0, INFINITY, 0, 1), 0);
  EXPECT_EQ(CSystemWorldToViewportDC(nullptr, &d, &w), 0);
  EXPECT_EQ(ViewportExtentsToLP(vp.get(), nullptr, &r, nullptr, 0), 0);
}
