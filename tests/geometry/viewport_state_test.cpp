// Viewports: what they own and share (copies, device contexts, windows, matrices, cameras),
// perspective data, re-centring, the work plane and user coordinate systems.
#include "geometry/view_helpers.h"
#include "common/fault_sweep.h"

#include <drawbase/drawing.h>

#include <cmath>
#include <numbers>

using namespace vtest;

namespace {
uint32_t Refs(HDC dc) {
  DeviceAddRef(dc);
  return DeviceRelease(dc);
}
}  // namespace

TEST(ViewportState, NewViewport) {
  Viewport vp(ViewportNewEx(0, 0));
  ASSERT_TRUE(vp);
  EXPECT_EQ(ViewportGetViewFlags(vp.get()), 0x0E03);
  EXPECT_EQ(ViewportGetMatrix(vp.get()), nullptr);
  EXPECT_EQ(ViewportGetCamera(vp.get()), nullptr);
  EXPECT_EQ(ViewportGetTechnology(vp.get()), -1);
  EXPECT_EQ(ViewportPerspectiveDataGetDirty(vp.get()), 1);
  EXPECT_FALSE(ExtentsIsValid(ViewportGetExtents(vp.get())));
  // Without a device there is nothing to attach or convert.
  EXPECT_EQ(ViewportAttachDC(vp.get()), 0);
  EXPECT_EQ(ViewportDetachDC(vp.get()), 0);
  POINT p{1, 2};
  EXPECT_EQ(ViewportDPtoLP(vp.get(), &p, 1), 0);
  // Null handles.
  EXPECT_EQ(ViewportCopy(nullptr), nullptr);
  EXPECT_EQ(ViewportAttachDC(nullptr), 0);
  ViewportDispose(nullptr);
  ViewportStruct* gone = nullptr;
  ViewportDispose(&gone);
}

TEST(ViewportState, DeviceAttachmentAndConversions) {
  Device dc(DeviceNewMemory(400, 300, 254, DB_DEVICE_PRINTER));
  Viewport vp(ViewportNewEx(0, 0));
  ASSERT_EQ(ViewportSetGDIStuff(vp.get(), nullptr, dc.get(), DB_MM_LOMETRIC, 1), 1);
  EXPECT_EQ(ViewportGetTechnology(vp.get()), DB_DT_RASPRINTER);
  EXPECT_EQ(Refs(dc.get()), 2u);  // the viewport holds its own reference

  // Attachment nests; the first one sets the mapping mode and a black pen, the last restores.
  DeviceSelectPen(dc.get(), DbPen{0xFF, DB_PS_DASH, 3});
  EXPECT_EQ(ViewportAttachDC(vp.get()), 1);
  EXPECT_EQ(ViewportAttachDC(vp.get()), 2);
  EXPECT_EQ(DeviceGetMapMode(dc.get()), DB_MM_LOMETRIC);
  DbPen in_use = DeviceSelectPen(dc.get(), DbPen{0, DB_PS_SOLID, 1});
  EXPECT_EQ(in_use.colour, 0);
  EXPECT_EQ(ViewportDetachDC(vp.get()), 1);
  EXPECT_EQ(ViewportDetachDC(vp.get()), 0);
  EXPECT_EQ(DeviceGetMapMode(dc.get()), DB_MM_TEXT);
  EXPECT_EQ(DeviceSelectPen(dc.get(), DbPen{}).colour, 0xFF);
  EXPECT_EQ(ViewportDetachDC(vp.get()), 0);
  EXPECT_EQ(ViewportGetDC(vp.get()), dc.get());  // the caller's context stays

  // 0.1 mm units at 254 dots per inch: one unit per pixel, y up.
  POINT pts[2] = {{100, 50}, {-3, 0}};
  EXPECT_EQ(ViewportDPtoLP(vp.get(), pts, 2), 1);
  EXPECT_EQ(pts[0].x, 100);
  EXPECT_EQ(pts[0].y, -50);
  EXPECT_EQ(ViewportLPtoDP(vp.get(), pts, 2), 1);
  EXPECT_EQ(pts[0].y, 50);
  EXPECT_EQ(ViewportGetAttachCount(vp.get()), 0);

  vp.reset();
  EXPECT_EQ(Refs(dc.get()), 1u);
}

TEST(ViewportState, WindowsAndTheirContexts) {
  Device dc(DeviceNewMemory(100, 100, 96, DB_DEVICE_SCREEN));
  HWND window = WindowNew(dc.get());
  Viewport vp(ViewportNewEx(0, 0));
  ViewportSetGDIStuff(vp.get(), window, nullptr, DB_MM_TEXT, 0);
  EXPECT_EQ(ViewportGetDC(vp.get()), nullptr);
  EXPECT_EQ(ViewportAttachDC(vp.get()), 1);  // obtains the window's context
  EXPECT_EQ(ViewportGetDC(vp.get()), dc.get());
  EXPECT_EQ(ViewportAttachDC(vp.get()), 2);

  // A copy takes the window (still a window) as its own, not the obtained context.
  Viewport copy(ViewportCopy(vp.get()));
  ASSERT_TRUE(copy);
  EXPECT_EQ(ViewportGetWindow(copy.get()), window);
  EXPECT_EQ(ViewportGetAttachCount(copy.get()), 0);

  // New device settings detach an obtained context completely; later detaches do nothing.
  ViewportSetGDIStuff(vp.get(), window, nullptr, DB_MM_TEXT, 0);
  EXPECT_EQ(ViewportGetAttachCount(vp.get()), 0);
  EXPECT_EQ(ViewportGetDC(vp.get()), nullptr);
  EXPECT_EQ(Refs(dc.get()), 2u);  // the caller's and the window's
  EXPECT_EQ(ViewportDetachDC(vp.get()), 0);

  // A destroyed window hands out nothing; a copy then shares the source's context as the
  // caller's, and the reference counts keep it alive after the source is gone.
  ViewportSetGDIStuff(vp.get(), window, dc.get(), DB_MM_TEXT, 0);
  WindowDestroy(&window);
  EXPECT_EQ(ViewportAttachDC(copy.get()), 0);
  Viewport shared(ViewportCopy(vp.get()));
  EXPECT_EQ(ViewportGetWindow(shared.get()), nullptr);
  EXPECT_EQ(ViewportGetDC(shared.get()), dc.get());
  vp.reset();
  copy.reset();
  EXPECT_EQ(ViewportAttachDC(shared.get()), 1);
  EXPECT_EQ(ViewportDetachDC(shared.get()), 0);
  EXPECT_EQ(ViewportGetDC(shared.get()), dc.get());
  shared.reset();
  EXPECT_EQ(Refs(dc.get()), 1u);
}

TEST(ViewportState, CopiesOwnTheirMatrixCameraAndEntries) {
  Viewport vp(ViewportNewEx(0, 0));
  RECT r{0, 0, 300, 200};
  ViewportSetRect(vp.get(), &r);
  ViewportSetSpaceMode(vp.get(), 1);
  ViewportSetExtentsEx(vp.get(), 0, 0, 0, 30, 20, 0, 3);
  ViewportResetCoeffs(vp.get(), 1.25, 10, -3, -10);
  MatrixStruct* m = MatrixRotateZEx(nullptr, 0.5, nullptr);
  ViewportSetMatrix(vp.get(), m);
  EXPECT_EQ(ViewportSetMatrix(vp.get(), m), 1);  // the same handle stays
  EXPECT_EQ(ViewportGetMatrix(vp.get()), m);
  CameraStruct* cam = CameraNewEx();
  CameraSetRenderStyleName(cam, u"Hidden");
  ViewportSetCamera(vp.get(), cam);
  DB_UINT_PTR entries[3] = {DB_UINT_PTR(&r), 7, ~DB_UINT_PTR(0)};
  ViewportSetEntries(vp.get(), entries, 3);
  ViewportSetViewFlags(vp.get(), 0x1E03);

  Viewport copy(ViewportCopy(vp.get()));
  ASSERT_TRUE(copy);
  EXPECT_NE(ViewportGetMatrix(copy.get()), m);
  EXPECT_EQ(MatrixEqual(ViewportGetMatrix(copy.get()), m), 1);
  EXPECT_NE(ViewportGetCamera(copy.get()), cam);
  EXPECT_EQ(CameraGetRenderStyleName(ViewportGetCamera(copy.get()), nullptr, 0), 6);
  uint32_t n = 0;
  const DB_UINT_PTR* got = ViewportGetEntries(copy.get(), &n);
  ASSERT_EQ(n, 3u);
  EXPECT_NE(got, ViewportGetEntries(vp.get(), nullptr));
  EXPECT_EQ(got[0], entries[0]);
  EXPECT_EQ(got[2], entries[2]);
  EXPECT_EQ(ViewportGetViewFlags(copy.get()) & 0x1000, 0x1000);
  EXPECT_EQ(ViewportGetSpaceMode(copy.get()), 1);
  // The copy maps exactly as the source does.
  for (XYZ p : {XYZ{1, 2, 0}, XYZ{-40, 7.5, 3}}) {
    VertexStruct in = Pt(p.x, p.y, p.z), a{}, b{};
    CSystemWorldToViewportDC(vp.get(), &in, &a);
    CSystemWorldToViewportDC(copy.get(), &in, &b);
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(a.y, b.y);
  }

  // Copying onto itself changes nothing; copying onto another replaces its matrix and camera.
  EXPECT_EQ(ViewportCopyFrom(vp.get(), vp.get()), 1);
  EXPECT_EQ(ViewportGetMatrix(vp.get()), m);
  EXPECT_EQ(ViewportGetCamera(vp.get()), cam);
  Viewport other(ViewportNewEx(0, 0));
  ViewportSetMatrix(other.get(), MatrixSingle());
  ViewportSetCamera(other.get(), CameraNewEx());
  EXPECT_EQ(ViewportCopyFrom(vp.get(), other.get()), 1);
  EXPECT_EQ(MatrixEqual(ViewportGetMatrix(other.get()), m), 1);
  EXPECT_EQ(CameraGetRenderStyleName(ViewportGetCamera(other.get()), nullptr, 0), 6);

  // Every allocation of a copy may fail: no copy (or an unchanged target), nothing leaked.
  SweepFirstAllocations(8, [&](const FaultRun& run) {
    run.Arm();
    ViewportStruct* c = ViewportCopy(vp.get());
    bool fired = run.Fired();
    DBAPITestFailAllocAt(0);
    if (fired) {
      EXPECT_EQ(c, nullptr) << run.n;
    }
    ViewportDispose(&c);
  });
  SweepFirstAllocations(8, [&](const FaultRun& run) {
    MatrixStruct* before = ViewportGetMatrix(other.get());
    run.Arm();
    int ok = ViewportCopyFrom(vp.get(), other.get());
    bool fired = run.Fired();
    DBAPITestFailAllocAt(0);
    if (fired) {
      EXPECT_EQ(ok, 0) << run.n;
      EXPECT_EQ(ViewportGetMatrix(other.get()), before) << run.n;
    }
  });
}

TEST(ViewportState, PerspectiveData) {
  Viewport vp(ViewportNewEx(0, 0));
  RECT r{0, 0, 200, 100};
  ViewportSetRect(vp.get(), &r);
  ViewportSetExtentsEx(vp.get(), -10, -5, 0, 10, 5, 0, 3);
  EXPECT_EQ(ViewportUpdatePerspectiveDataEx(vp.get(), nullptr), DB_PERSPECTIVE_DONE);  // no camera
  EXPECT_EQ(ViewportSetPerspective(vp.get(), 1), 0);
  ViewportSetCamera(vp.get(), CameraNewEx());
  EXPECT_EQ(ViewportUpdatePerspectiveDataEx(vp.get(), nullptr), DB_PERSPECTIVE_DONE);
  EXPECT_EQ(ViewportPerspectiveDataGetDirty(vp.get()), 1);
  ViewportSetPerspective(vp.get(), 1);
  EXPECT_EQ(CameraGetFlags(ViewportGetCamera(vp.get())) & 0x81, 0x81);
  CameraSetAngle(ViewportGetCamera(vp.get()), std::numbers::pi / 2);

  ExtentsStruct* scene = ExtentsNewEx();
  struct Case {
    const char* name;
    bool valid;
    double z1, z2;
    int result;
    double far_distance, near_limit, middle;
  } cases[] = {
      {"empty scene", false, 0, 0, DB_PERSPECTIVE_DONE, 10, 0.01, 5.5},
      {"flat scene at depth 0", true, 0, 0, DB_PERSPECTIVE_DONE, 10, 0.01, 5.5},
      {"scene in front", true, -30, -2, DB_PERSPECTIVE_DONE, 30, 0.03, 16},
      {"scene through the eye", true, -30, 4, DB_PERSPECTIVE_DONE, 30, 0.03, 15},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ViewportPerspectiveDataSetDirty(vp.get());
    if (k.valid)
      ExtentsSet(scene, -1, -1, k.z1, 1, 1, k.z2);
    else
      ExtentsSetEmpty(scene);
    EXPECT_EQ(ViewportUpdatePerspectiveDataEx(vp.get(), scene), k.result);
    double d[6];
    ViewportGetPerspectiveData(vp.get(), d);
    EXPECT_NEAR(d[5], 5, 1e-14);  // pi/2 over extents 10 high
    EXPECT_EQ(d[2], 20);
    EXPECT_EQ(d[3], 10);
    EXPECT_DOUBLE_EQ(d[0], k.far_distance);
    EXPECT_DOUBLE_EQ(d[1], k.near_limit);
    EXPECT_DOUBLE_EQ(d[4], k.middle);
  }
  // A scene wholly behind the eye: result 0, the far distance stays.
  ExtentsSet(scene, -1, -1, 1, 1, 1, 3);
  EXPECT_EQ(ViewportUpdatePerspectiveDataEx(vp.get(), scene), DB_PERSPECTIVE_BEHIND);
  double d[6];
  ViewportGetPerspectiveData(vp.get(), d);
  EXPECT_EQ(d[0], 30);
  // A small projection scale sets the near limit to a tenth of it.
  ViewportSetExtentsEx(vp.get(), -0.001, -0.0005, 0, 0.001, 0.0005, 0, 3);
  ExtentsSetEmpty(scene);
  ViewportUpdatePerspectiveDataEx(vp.get(), scene);
  ViewportGetPerspectiveData(vp.get(), d);
  EXPECT_NEAR(d[1], 0.1 * d[5], 1e-18);
  EXPECT_LT(d[5], 0.01);
  ExtentsDispose(&scene);

  // A point is projected only in front of the eye and with current data.
  VertexStruct p = Pt(2, 4, 10);
  EXPECT_EQ(ViewportNormalizeVertexProjection(vp.get(), &p), 1);
  EXPECT_XYZ(Of(p), (XYZ{2 * d[5] / 10, 4 * d[5] / 10, d[5]}), 1e-18);
  VertexStruct behind = Pt(2, 4, -1);
  EXPECT_EQ(ViewportNormalizeVertexProjection(vp.get(), &behind), 0);
  ViewportPerspectiveDataSetDirty(vp.get());
  VertexStruct stale = Pt(2, 4, 10);
  EXPECT_EQ(ViewportNormalizeVertexProjection(vp.get(), &stale), 0);
}

TEST(ViewportState, NormalizeRecentresTheCamera) {
  Viewport vp(ViewportNewEx(0, 0));
  RECT r{0, 0, 200, 100};
  ViewportSetRect(vp.get(), &r);
  ViewportSetSpaceMode(vp.get(), 1);
  ExtentsSet(ViewportGetExtents(vp.get()), 0, 0, 0, 20, 10, 0);
  EXPECT_EQ(ViewportNormalize(vp.get()), 1);
  CameraStruct* cam = ViewportGetCamera(vp.get());
  ASSERT_NE(cam, nullptr);
  EXPECT_XYZ(Eye(cam), (XYZ{10, 5, 1}), 1e-15);
  EXPECT_XYZ(Target(cam), (XYZ{10, 5, 0}), 1e-15);
  const double* b = ViewportGetExtents(vp.get())->box;
  EXPECT_XYZ((XYZ{b[0], b[2], 0}), (XYZ{-10, -5, 0}), 1e-15);
  EXPECT_XYZ((XYZ{b[1], b[3], 0}), (XYZ{10, 5, 0}), 1e-15);
  // The view matrix follows the camera: the old centre is now the view origin.
  VertexStruct c = Pt(10, 5, 0), dev{};
  CSystemWorldToViewportDC(vp.get(), &c, &dev);
  EXPECT_XYZ(Of(dev), (XYZ{100, 50, 0}), 1e-12);
  // Centred extents: the Ex form does nothing.
  EXPECT_EQ(ViewportNormalizeEx(vp.get()), 0);
  // Paper-space viewports are left alone.
  ViewportSetSpaceMode(vp.get(), 0);
  EXPECT_EQ(ViewportNormalize(vp.get()), 0);
}

TEST(ViewportState, WorkPlaneAndUserSystems) {
  DrawingStruct* d = DrawingNewEx(0, 0);
  ASSERT_NE(d, nullptr);
  Viewport vp(ViewportNewEx(0, 0));
  RECT r{0, 0, 100, 100};
  ViewportSetRect(vp.get(), &r);
  ViewportSetExtentsEx(vp.get(), 0, 0, 0, 100, 100, 0, 3);
  ViewportSetDrawing(vp.get(), d);

  // Without a work plane, a work-plane point is a world point.
  VertexStruct in = Pt(3, 4, 0), out{};
  EXPECT_EQ(WorkPlaneToWorld(d, &in, &out, nullptr, nullptr), 1);
  EXPECT_XYZ(Of(out), (XYZ{3, 4, 0}), 0);
  EXPECT_EQ(WorldToWorkPlane(d, &in, &out, nullptr, nullptr), 1);
  EXPECT_EQ(WorldToWorkPlane(nullptr, &in, &out, nullptr, nullptr), 0);

  // A work plane tilted about x by 60 degrees and raised by 2: device points picked on it come
  // back as plane coordinates, and plane coordinates go to the same device points.
  Matrix tilt(MatrixRotateXEx(nullptr, std::numbers::pi / 3, nullptr));
  tilt->m[14] = 2;
  ASSERT_EQ(DrawingSetWorkPlaneMatrix(d, tilt.get()), 1);
  for (XYZ local : {XYZ{10, 20, 0}, XYZ{-5, 7, 0}}) {
    VertexStruct l = Pt(local.x, local.y), dev{}, back{};
    EXPECT_EQ(ViewportEVtoWV(vp.get(), &l, &dev, 1), 1);
    EXPECT_EQ(ViewportWVtoEV(vp.get(), &dev, &back, 1), 1);
    EXPECT_XYZ(Of(back), local, 1e-12);
  }
  // A plane seen edge-on cannot be picked on.
  Matrix edge(MatrixRotateXEx(nullptr, std::numbers::pi / 2, nullptr));
  DrawingSetWorkPlaneMatrix(d, edge.get());
  VertexStruct dev = Pt(10, 10), back{};
  EXPECT_EQ(ViewportWVtoEV(vp.get(), &dev, &back, 1), 0);
  DrawingSetWorkPlaneMatrix(d, nullptr);
  EXPECT_EQ(DrawingGetWorkPlaneMatrix(d), nullptr);

  // User systems: there and back through the view matrix and the user matrix.
  Matrix user(MatrixRotateZEx(nullptr, 0.7, nullptr));
  user->m[12] = 5;
  ViewportSetMatrix(vp.get(), MatrixRotateYEx(nullptr, -0.4, nullptr));
  VertexStruct u = Pt(1, 2, 3), v{}, u2{};
  EXPECT_EQ(CSystemUserToViewport(vp.get(), user.get(), &u, &v), 1);
  EXPECT_EQ(CSystemViewportToUser(vp.get(), user.get(), &v, &u2), 1);
  EXPECT_XYZ(Of(u2), (XYZ{1, 2, 3}), 1e-12);
  EXPECT_EQ(UserCStoViewportCS(nullptr, nullptr, &u, &v), 1);
  EXPECT_XYZ(Of(v), (XYZ{1, 2, 3}), 0);
  DrawingDispose(&d);
}
