// drawbase view [--line ...] [--size W H] [--dpi N] [--camera ...] [--perspective DEG]
//               [--zoom in|out X Y] [--to-device X Y Z] [--to-world X Y]:
// builds a drawing of lines, fits a viewport on a memory device to it, prints the
// world-to-device mapping and converts points both ways.
#include "command.h"
#include "view_session.h"

#include <drawbase/camera.h>
#include <drawbase/device.h>
#include <drawbase/drawing.h>
#include <drawbase/foundation.h>
#include <drawbase/graphic.h>
#include <drawbase/matrix.h>
#include <drawbase/table.h>
#include <drawbase/vertex.h>
#include <drawbase/viewport.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>

namespace {

// Coordinates in --line order: X1 Y1 Z1 X2 Y2 Z2.
struct Line {
  double p[6];
};
// One --zoom request. in is true for "in"; x and y are a device pixel. The requests are applied in
// command-line order after the view is fitted.
struct Zoom {
  bool in;
  int32_t x, y;
};

struct Options {
  std::vector<Line> lines;
  // These defaults are the ones quoted in the help text. ParseArgs limits the size to 1..32768 and
  // dpi to 1..100000.
  int32_t width = 800, height = 600, dpi = 96;
  bool has_camera = false;
  // The eye in [0..2], then the target in [3..5].
  double camera[6] = {};
  double perspective = 0;  // view angle in degrees, 0 for a parallel view
  std::vector<Zoom> zooms;
  // Points to convert, queued here and printed in order after the mapping.
  std::vector<std::array<double, 3>> to_device;
  std::vector<std::array<double, 2>> to_world;
};

// Accepts anything ParseNumber reads, so "1e3" gives 1000. "2.5" fails the floor test. The range
// test comes before the cast, so the cast never sees a value outside int32_t.
bool ParseInt(const std::string& text, int32_t lo, int32_t hi, int32_t* value) {
  double v;
  if (!cli::ParseNumber(text, &v) || v != std::floor(v) || v < lo || v > hi) return false;
  *value = int32_t(v);
  return true;
}

using Session = cli::ViewSession;

// %.10g keeps ten significant digits. A negative zero compares equal to 0, so the assignment
// replaces it with +0.
std::string Num(double v) {
  if (v == 0) v = 0;  // no "-0"
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.10g", v);
  return buf;
}

std::string Point3(double x, double y, double z) { return "(" + Num(x) + ", " + Num(y) + ", " + Num(z) + ")"; }

// Returns -1 on success and an exit code (kUsage) otherwise, because Run treats any value >= 0 as
// the code to exit with. numbers shares i with the loop, so TakeNumbers moves i past the values it
// consumed.
int ParseArgs(const std::vector<std::string>& args, Options* o) {
  size_t i = 0;
  auto numbers = [&](size_t count, double* out) { return cli::TakeNumbers(args, &i, count, out); };
  for (i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    double v[6];
    if (a == "--line") {
      if (!numbers(6, v)) return cli::UsageError("--line needs X1 Y1 Z1 X2 Y2 Z2");
      Line l;
      std::copy(v, v + 6, l.p);
      o->lines.push_back(l);
    } else if (a == "--size") {
      // The bound check makes sure both W and H exist before either is read. Only then does i skip
      // over them.
      if (i + 2 >= args.size() || !ParseInt(args[i + 1], 1, 32768, &o->width) ||
          !ParseInt(args[i + 2], 1, 32768, &o->height))
        return cli::UsageError("--size needs W H, whole numbers from 1 to 32768");
      i += 2;
    } else if (a == "--dpi") {
      if (i + 1 >= args.size() || !ParseInt(args[i + 1], 1, 100000, &o->dpi))
        return cli::UsageError("--dpi needs a whole number from 1 to 100000");
      ++i;
    } else if (a == "--camera") {
      if (!numbers(6, o->camera)) return cli::UsageError("--camera needs EX EY EZ TX TY TZ");
      o->has_camera = true;
    } else if (a == "--perspective") {
      // The strict bounds reject both 0 and 180 degrees.
      if (!numbers(1, v) || !(v[0] > 0 && v[0] < 180))
        return cli::UsageError("--perspective needs a view angle between 0 and 180 degrees");
      o->perspective = v[0];
    } else if (a == "--zoom") {
      int32_t x, y;
      // The device point may be any int32_t, including points off the device.
      if (i + 3 >= args.size() || (args[i + 1] != "in" && args[i + 1] != "out") ||
          !ParseInt(args[i + 2], INT32_MIN, INT32_MAX, &x) || !ParseInt(args[i + 3], INT32_MIN, INT32_MAX, &y))
        return cli::UsageError("--zoom needs in or out and a device point X Y");
      o->zooms.push_back({args[i + 1] == "in", x, y});
      i += 3;
    } else if (a == "--to-device") {
      if (!numbers(3, v)) return cli::UsageError("--to-device needs X Y Z");
      o->to_device.push_back({v[0], v[1], v[2]});
    } else if (a == "--to-world") {
      if (!numbers(2, v)) return cli::UsageError("--to-world needs X Y");
      o->to_world.push_back({v[0], v[1]});
    } else {
      return cli::UsageError("unknown option '" + a + "' (see 'drawbase view --help')");
    }
  }
  // This is checked after the loop, so --perspective may come before --camera.
  if (o->perspective > 0 && !o->has_camera)
    return cli::UsageError("--perspective needs --camera");
  return -1;
}

// The drawing: the lines given, or a 100 x 50 rectangle with one diagonal.
bool BuildDrawing(Session& s, const Options& o, std::string* error) {
  // The drawing is kept in the session, and later steps read it from there. A failure returns with
  // the error text and the session as it stands.
  s.drawing = DrawingNewEx(0, 0);
  if (!s.drawing || !DrawingCreateRootGraphic(s.drawing)) {
    *error = "the drawing could not be created";
    return false;
  }
  // This is a copy, so the default lines can stand in without changing o. Run prints a count of 5
  // when o.lines is empty, which must match this list.
  std::vector<Line> lines = o.lines;
  if (lines.empty())
    lines = {{{0, 0, 0, 100, 0, 0}}, {{100, 0, 0, 100, 50, 0}}, {{100, 50, 0, 0, 50, 0}},
             {{0, 50, 0, 0, 0, 0}},  {{0, 0, 0, 100, 50, 0}}};
  GraphicStruct* root = DrawingGetModelRoot(s.drawing);
  for (const Line& l : lines) {
    // Each line becomes its own graphic holding two vertices.
    GraphicStruct* g = GraphicNewEx(s.drawing, 0, DB_GRF_TYPE_GENERAL, nullptr, 0);
    VertexStruct a = {}, b = {};
    a.flags = b.flags = DB_VRT_FLAGS_NEW;
    a.x = l.p[0], a.y = l.p[1], a.z = l.p[2];
    b.x = l.p[3], b.y = l.p[4], b.z = l.p[5];
    // If creating, filling or attaching this graphic fails, it is disposed here. Lines added
    // before it stay in the drawing.
    if (!g || !GraphicVertexAdd(g, &a) || !GraphicVertexAdd(g, &b) || !GraphicAdd(root, g)) {
      GraphicDispose(&g);
      *error = "a line could not be added to the drawing";
      return false;
    }
  }
  return true;
}

// The view: a camera (when asked for) and its matrix, then the drawing's extents seen through
// it fitted into the device rectangle.
bool FitView(Session& s, const Options& o, double* box, std::string* error) {
  // The order matters. The camera and its matrix are set before the extents are measured through
  // that matrix; the perspective data follows the fit; the zooms come last so they act on the
  // fitted view.
  if (!s.Open(DeviceNewMemory(o.width, o.height, o.dpi, DB_DEVICE_SCREEN), o.width, o.height)) {
    *error = "the viewport or its device could not be created";
    return false;
  }
  if (o.has_camera) {
    CameraStruct* cam = CameraNewEx();
    VertexStruct eye{}, target{}, up{};
    eye.x = o.camera[0], eye.y = o.camera[1], eye.z = o.camera[2];
    target.x = o.camera[3], target.y = o.camera[4], target.z = o.camera[5];
    // Up is the z axis, unless the view looks along it.
    bool along_z = std::hypot(eye.x - target.x, eye.y - target.y) <= 1e-7;
    (along_z ? up.y : up.z) = 1;
    // A failure in any of these three calls is reported with the same message about the eye and
    // target.
    if (!cam || !CameraSetParameters(cam, &eye, &target, &up) || !CameraMoveZ(cam, 0)) {
      CameraDispose(&cam);
      *error = "the camera's eye and target must differ";
      return false;
    }
    if (o.perspective > 0) {
      // Degrees to radians, for example 45 → π/4 ≈ 0.785.
      CameraSetAngle(cam, o.perspective * std::numbers::pi / 180);
      CameraSetPerspective(cam, 1);
    }
    ViewportSetCamera(s.vp, cam);
    // The matrix is refreshed here so the extents measured next are seen through the new camera.
    ViewportUpdateCameraMatrix(s.vp);
  }
  ExtentsStruct* e = ExtentsNewEx();
  // The viewport matrix is passed, so the box is in view coordinates, not world coordinates.
  GraphicGetExtents(DrawingGetModelRoot(s.drawing), e, ViewportGetMatrix(s.vp), DB_GRF_MASK_ALL, 0, 0, 0);
  bool ok = ExtentsIsValid(e);
  if (ok) {
    const double* b = e->box;
    // The box is copied out before e is disposed. It interleaves low and high per axis (x low, x
    // high, y low, …), while the fitting call takes the three lows and then the three highs.
    for (int i = 0; i < 6; ++i) box[i] = b[i];
    ok = ViewportSetExtentsEx(s.vp, b[0], b[2], b[4], b[1], b[3], b[5],
                              DB_VIEW_KEEP_CENTER | DB_VIEW_ISOTROPIC | DB_VIEW_WIDEN);
  }
  ExtentsDispose(&e);
  if (!ok) {
    *error = "the drawing's extents cannot be fitted into the device";
    return false;
  }
  // Any result other than DB_PERSPECTIVE_DONE is reported as the drawing lying behind the camera.
  if (o.perspective > 0 && ViewportUpdatePerspectiveDataEx2(s.vp, s.drawing) != DB_PERSPECTIVE_DONE) {
    *error = "the drawing lies behind the camera";
    return false;
  }
  // The first zoom that fails stops the run; the zooms before it have already been applied.
  for (const Zoom& z : o.zooms)
    if (!(z.in ? ViewportZoomIn(s.vp, z.x, z.y) : ViewportZoomOut(s.vp, z.x, z.y))) {
      *error = "the view cannot be zoomed further";
      return false;
    }
  return true;
}

// Walks the views table with a cursor until the entry id is 0. Entries without data are skipped,
// and each view's box is printed low corner first.
void PrintNamedView(DrawingStruct* d) {
  HTABLE views = DrawingGetTableEx(d, DB_DWG_TABLE_VIEWS);
  DWORD cursor = 0;
  for (DWORD id = TableEntryFirst(views, &cursor); id; id = TableEntryNext(views, &cursor)) {
    char name[64];
    TableEntryGetName(views, id, name, sizeof name);
    auto* v = static_cast<const DbNamedView*>(TableEntryGetData(views, id, nullptr));
    if (!v) continue;
    std::printf("named view %s: %s - %s\n", name, Point3(v->box[0], v->box[2], v->box[4]).c_str(),
                Point3(v->box[1], v->box[3], v->box[5]).c_str());
  }
}

int Run(const std::vector<std::string>& args) {
  Options o;
  int usage = ParseArgs(args, &o);
  // ParseArgs returns -1 when the run should go on.
  if (usage >= 0) return usage;
  Session s;
  std::string error;
  double box[6];
  // The drawing must exist before FitView measures its extents. error holds the message from
  // whichever step failed.
  if (!BuildDrawing(s, o, &error) || !FitView(s, o, box, &error)) return cli::Failure(error);

  std::printf("drawing: %zu lines, extents in view %s - %s\n", o.lines.empty() ? size_t(5) : o.lines.size(),
              Point3(box[0], box[2], box[4]).c_str(), Point3(box[1], box[3], box[5]).c_str());
  // The size and dpi are read back from the device, so the output shows what the device reports
  // rather than the options.
  std::printf("device: %d x %d pixels at %d dpi\n", DeviceGetCaps(s.dc, DB_CAPS_HORZRES),
              DeviceGetCaps(s.dc, DB_CAPS_VERTRES), DeviceGetCaps(s.dc, DB_CAPS_LOGPIXELSX));
  if (CameraStruct* cam = ViewportGetCamera(s.vp)) {
    VertexStruct eye{}, target{}, up{};
    CameraGetEye(cam, &eye);
    CameraGetTarget(cam, &target);
    CameraGetUp(cam, &up);
    std::printf("camera: eye %s, target %s, up %s\n", Point3(eye.x, eye.y, eye.z).c_str(),
                Point3(target.x, target.y, target.z).c_str(), Point3(up.x, up.y, up.z).c_str());
    if (ViewportIsPerspective(s.vp)) {
      double d[6];
      // The indices printed below follow the labels: [5] projection scale, [1] near limit, [0] far
      // distance.
      ViewportGetPerspectiveData(s.vp, d);
      std::printf("perspective: angle %s degrees, projection scale %s, near limit %s, far distance %s\n",
                  Num(CameraGetAngle(cam) * 180 / std::numbers::pi).c_str(), Num(d[5]).c_str(), Num(d[1]).c_str(),
                  Num(d[0]).c_str());
    }
  } else {
    std::printf("camera: none (plan view)\n");
  }
  double ox, sx, oy, sy;
  // These are the coefficients of the formula in the help text: device x = (x - ox) * sx, and the
  // same for y.
  ViewportGetCoeffs(s.vp, &ox, &sx, &oy, &sy);
  const double* e = ViewportGetExtents(s.vp)->box;
  std::printf("view extents: (%s, %s) - (%s, %s)\n", Num(e[0]).c_str(), Num(e[2]).c_str(), Num(e[1]).c_str(),
              Num(e[3]).c_str());
  std::printf("mapping: origin (%s, %s), scale (%s, %s)\n", Num(ox).c_str(), Num(oy).c_str(), Num(sx).c_str(),
              Num(sy).c_str());
  PrintNamedView(s.drawing);

  // A point behind the camera makes the exit code kFailed, but the remaining points are still
  // converted and printed.
  int status = cli::kOk;
  for (const auto& p : o.to_device) {
    VertexStruct in{}, out{};
    in.x = p[0], in.y = p[1], in.z = p[2];
    // out is printed even when ok is 0, with a note appended.
    int ok = CSystemWorldToViewportDC(s.vp, &in, &out);
    std::printf("world %s -> device (%s, %s)%s\n", Point3(p[0], p[1], p[2]).c_str(), Num(out.x).c_str(),
                Num(out.y).c_str(), ok ? "" : " (not in front of the camera)");
    if (!ok) status = cli::kFailed;
  }
  for (const auto& p : o.to_world) {
    VertexStruct in{}, out{};
    in.x = p[0], in.y = p[1];
    // The result of this conversion is not checked, and every device point is printed.
    CSystemViewportDCToWorld(s.vp, &in, &out);
    std::printf("device (%s, %s) -> world %s\n", Num(p[0]).c_str(), Num(p[1]).c_str(),
                Point3(out.x, out.y, out.z).c_str());
  }
  return status;
}

}  // namespace

// This registers "view" during static initialisation; the help text is passed inline instead of
// through a constant.
DRAWBASE_COMMAND("view", "fit a viewport to a drawing and convert points between world and device",
                 "Usage: drawbase view [--line X1 Y1 Z1 X2 Y2 Z2]... [--size W H] [--dpi N]\n"
                 "                     [--camera EX EY EZ TX TY TZ [--perspective DEG]]\n"
                 "                     [--zoom in|out X Y]... [--to-device X Y Z]... [--to-world X Y]...\n\n"
                 "Builds a drawing of the lines given (without any: a 100 x 50 rectangle with a\n"
                 "diagonal), fits a viewport on a memory device of W x H pixels (800 x 600 at 96 dpi\n"
                 "by default) to the drawing's extents (isotropic, centred, widened by 1%), and\n"
                 "prints the view extents and the world-to-device mapping:\n"
                 "  device x = (x - originX) * scaleX, device y = (y - originY) * scaleY\n"
                 "(y grows downward on the device, so scaleY is negative). Also prints the\n"
                 "drawing's named views.\n\n"
                 "Options:\n"
                 "  --camera EX EY EZ TX TY TZ  look from the eye at the target (up: the z axis,\n"
                 "                      or y when looking along z); without it, a plan view\n"
                 "  --perspective DEG   a perspective view with this view angle (with --camera)\n"
                 "  --zoom in|out X Y   zoom by 1.5 about the device point, after fitting\n"
                 "  --to-device X Y Z   convert a world point to device coordinates\n"
                 "  --to-world X Y      convert a device point back to the world (on the view\n"
                 "                      plane through the eye, or the projection plane)\n\n"
                 "Exit codes: 0 success, 1 the view could not be made or a point lies behind the\n"
                 "camera, 2 bad usage.\n",
                 Run);
