// The view mapping of viewports: fitting extents into the device rectangle, new rectangles,
// zooming, and the conversions between view, device and world coordinates.
//
// Rectangle arithmetic (widths, heights, sums of edges) is done in 64-bit integers and
// doubles, so that no edge value overflows; no conversion divides by a zero scale.
#include <drawbase/drawing.h>
#include <drawbase/matrix.h>
#include <drawbase/table.h>
#include <drawbase/vertex.h>
#include <drawbase/viewport.h>

#include "geometry/matrix_record.h"
#include "geometry/viewport_record.h"
#include "platform/trace.h"

#include <algorithm>
#include <cmath>

namespace drawbase::geometry {

namespace {

double Width(const RECT& r) { return double(int64_t(r.right) - int64_t(r.left)); }
double Height(const RECT& r) { return double(int64_t(r.bottom) - int64_t(r.top)); }
double SumX(const RECT& r) { return double(int64_t(r.left) + int64_t(r.right)); }
double SumY(const RECT& r) { return double(int64_t(r.top) + int64_t(r.bottom)); }

// Writes the fitted box into the drawing's view variables (model or paper space).
void RecordView(const ViewportStruct* vp, const double* box) {
  if (!vp->drawing || !DrawingIsValid(vp->drawing)) return;
  HTABLE defaults = DrawingGetTableEx(vp->drawing, DB_DWG_TABLE_DEFAULTS);
  if (!defaults) return;
  bool model = IsModelSpaceView(vp);
  VertexStruct lo{}, hi{};
  lo.x = box[0], lo.y = box[2], lo.z = box[4];
  hi.x = box[1], hi.y = box[3], hi.z = box[5];
  TableSetVertexVar(defaults, model ? DB_VAR_VIEWMIN : DB_VAR_PVIEWMIN, &lo);
  TableSetVertexVar(defaults, model ? DB_VAR_VIEWMAX : DB_VAR_PVIEWMAX, &hi);
}

// World to device of a view point, without a work plane.
Vec3 ToDevice(const ViewportStruct* vp, Vec3 p) {
  return {(p.x - vp->origin_x) * vp->scale_x, (p.y - vp->origin_y) * vp->scale_y, 0};
}

}  // namespace

bool Fit(ViewportStruct* vp, double x1, double y1, double z1, double x2, double y2, double z2, uint16_t flags) {
  const double W = Width(vp->rect), H = Height(vp->rect);
  if (!vp->extents || W == 0 || H == 0) return false;
  // The corners are ordered first; mirroring comes from the rectangle, never from the box.
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  if (z1 > z2) std::swap(z1, z2);
  if (flags & DB_VIEW_WIDEN) {
    double dx = 0.01 * (x2 - x1), dy = 0.01 * (y2 - y1);
    x1 -= dx, x2 += dx, y1 -= dy, y2 += dy;
  }
  double width = x2 - x1, height = y2 - y1;
  if (!Finite(width) || !Finite(height)) return false;
  const double aw = std::fabs(W), ah = std::fabs(H);
  if ((width >= 1e7 * aw && height >= 1e7 * ah) || (width <= 2e-7 * aw && height <= 2e-7 * ah)) {
    DB_TRACE("box %g x %g rejected for a %g x %g rectangle", width, height, W, H);
    return false;
  }
  double aspect = (vp->space_flags & DB_VPT_FLOATING) ? vp->floating_aspect : 0;
  // Scales: an axis without extent keeps its scale, or, when that is 0, takes the other
  // axis's magnitude with its own sign (x follows the sign of W, y the opposite of H's).
  double sx = vp->scale_x, sy = vp->scale_y;
  bool has_x = width > kZero, has_y = height > kZero;
  if (has_x) sx = W / width;
  if (has_y) sy = -H / height;
  if (!has_x && sx == 0) sx = std::copysign(std::fabs(sy), W);
  if (!has_y && sy == 0) sy = std::copysign(std::fabs(sx), -H);
  if (sx == 0 || sy == 0 || !Finite(sx) || !Finite(sy)) return false;

  double cx = 0.5 * (x1 + x2), cy = 0.5 * (y1 + y2);
  if (flags & DB_VIEW_ISOTROPIC) {
    bool keep_center = flags & DB_VIEW_KEEP_CENTER;
    if (std::fabs(sy) <= std::fabs(sx)) {
      sx = std::copysign(std::fabs(sy), W);
      double half = aspect > 0 ? 0.5 * height / aspect : 0.5 * aw / std::fabs(sx);
      if (!keep_center) cx = x1 + half;
      x1 = cx - half, x2 = cx + half;
    } else {
      sy = std::copysign(std::fabs(sx), -H);
      double half = aspect > 0 ? 0.5 * width * aspect : 0.5 * ah / std::fabs(sy);
      if (!keep_center) cy = y1 + half;
      y1 = cy - half, y2 = cy + half;
    }
  }
  double ox = cx - SumX(vp->rect) / (2 * sx), oy = cy - SumY(vp->rect) / (2 * sy);
  if (!Finite(ox) || !Finite(oy) || !Finite(x1) || !Finite(x2) || !Finite(y1) || !Finite(y2)) return false;

  vp->view_flags = uint16_t((vp->view_flags & 0xFF00) | (flags & 0xFF & ~DB_VIEW_WIDEN));
  vp->scale_x = sx, vp->scale_y = sy;
  vp->origin_x = ox, vp->origin_y = oy;
  double* b = vp->extents->box;
  b[0] = x1, b[1] = x2, b[2] = y1, b[3] = y2, b[4] = z1, b[5] = z2;
  if ((flags | vp->view_flags) & DB_VIEW_RECORD) RecordView(vp, b);
  return true;
}

}  // namespace drawbase::geometry

using namespace drawbase::geometry;

extern "C" {

DRAWBASE_API int ViewportSetExtentsEx(ViewportStruct* vp, double x1, double y1, double z1, double x2, double y2,
                                      double z2, uint16_t flags) {
  if (!vp) return 0;
  for (double v : {x1, y1, z1, x2, y2, z2})
    if (!Finite(v)) return 0;
  return Fit(vp, x1, y1, z1, x2, y2, z2, flags) ? 1 : 0;
}

DRAWBASE_API int ViewportSetExtents(ViewportStruct* vp, const ExtentsStruct* extents) {
  if (!vp || !ExtentsIsValid(extents)) return 0;
  const double* b = extents->box;
  return ViewportSetExtentsEx(vp, b[0], b[2], b[4], b[1], b[3], b[5], vp->view_flags);
}

DRAWBASE_API int ViewportSetRect(ViewportStruct* vp, const RECT* rect) {
  if (!vp || !rect || (vp->space_flags & DB_VPT_FLOATING)) return 0;
  RECT r = *rect;
  // A rectangle without width or height gets one unit of it.
  if (r.right == r.left) r.right == INT32_MAX ? --r.left : ++r.right;
  if (r.bottom == r.top) r.bottom == INT32_MAX ? --r.top : ++r.bottom;
  vp->rect = r;
  const double sx = vp->scale_x, sy = vp->scale_y;
  if (!ExtentsIsValid(vp->extents) || sx == 0 || sy == 0) return 1;
  double* b = vp->extents->box;
  if (b[1] - b[0] <= kZero && b[3] - b[2] <= kZero) return 1;
  const double w = std::fabs(Width(r) / sx), h = std::fabs(Height(r) / sy);
  double x1, x2, y1, y2;
  if (IsModelSpaceView(vp)) {
    double cx = 0.5 * (b[0] + b[1]), cy = 0.5 * (b[2] + b[3]);
    x1 = cx - 0.5 * w, x2 = cx + 0.5 * w, y1 = cy - 0.5 * h, y2 = cy + 0.5 * h;
  } else {
    x1 = b[0], y1 = b[2], x2 = x1 + w, y2 = y1 + h;
  }
  double oy = y2 - r.top / sy, ox = x1 - r.left / sx;
  if (!Finite(x2) || !Finite(y2) || !Finite(x1) || !Finite(y1) || !Finite(ox) || !Finite(oy)) return 1;
  b[0] = x1, b[1] = x2, b[2] = y1, b[3] = y2;
  vp->origin_x = ox, vp->origin_y = oy;
  return 1;
}

// Zoom by `factor` (1.5 in, 1/1.5 out) so that the device point (x, y) comes to the centre of
// the rectangle; the extents start at the rectangle's top-left corner.
static int Zoom(ViewportStruct* vp, int32_t x, int32_t y, bool in) {
  if (!vp || vp->scale_x == 0 || vp->scale_y == 0) return 0;
  const RECT& r = vp->rect;
  const double cx = double((int64_t(r.left) + int64_t(r.right)) / 2);
  const double cy = double((int64_t(r.top) + int64_t(r.bottom)) / 2);
  double sx, sy, ox, oy;
  if (in) {
    sx = vp->scale_x * 1.5, sy = vp->scale_y * 1.5;
    ox = vp->origin_x + (3.0 * x - 2 * cx) / (2 * sx);
    oy = vp->origin_y + (3.0 * y - 2 * cy) / (2 * sy);
  } else {
    sx = vp->scale_x / 1.5, sy = vp->scale_y / 1.5;
    ox = vp->origin_x + (x / 1.5 - cx) / sx;
    oy = vp->origin_y + (y / 1.5 - cy) / sy;
  }
  if (sx == 0 || sy == 0 || !Finite(sx) || !Finite(sy) || !Finite(ox) || !Finite(oy)) return 0;
  double* b = vp->extents->box;
  bool valid = ExtentsIsValid(vp->extents);
  double k = in ? 1 / 1.5 : 1.5;
  double x1 = ox + r.left / sx, y2 = oy + r.top / sy;
  double x2 = x1 + (b[1] - b[0]) * k, y1 = y2 - (b[3] - b[2]) * k;
  vp->scale_x = sx, vp->scale_y = sy, vp->origin_x = ox, vp->origin_y = oy;
  if (valid && Finite(x2) && Finite(y1)) b[0] = x1, b[1] = x2, b[2] = y1, b[3] = y2;
  return 1;
}

DRAWBASE_API int ViewportZoomIn(ViewportStruct* vp, int32_t x, int32_t y) { return Zoom(vp, x, y, true); }
DRAWBASE_API int ViewportZoomOut(ViewportStruct* vp, int32_t x, int32_t y) { return Zoom(vp, x, y, false); }

DRAWBASE_API int ViewportEVtoWV(const ViewportStruct* vp, const VertexStruct* in, VertexStruct* out,
                                int useWorkPlane) {
  if (!vp || !in || !out) return 0;
  Vec3 p = PointOf(in);
  int ok = 1;
  if (useWorkPlane && vp->drawing) {
    VertexStruct v{};
    ok = WorkPlaneToWorld(vp->drawing, in, &v, vp->matrix, vp);
    p = PointOf(&v);
  }
  Vec3 d = ToDevice(vp, p);
  Store(out, d);
  return ok && Finite(d) ? 1 : 0;
}

DRAWBASE_API int ViewportWVtoEV(const ViewportStruct* vp, const VertexStruct* in, VertexStruct* out,
                                int useWorkPlane) {
  if (!vp || !in || !out) return 0;
  Vec3 p{DivScale(in->x, vp->scale_x) + vp->origin_x, DivScale(in->y, vp->scale_y) + vp->origin_y, 0};
  if (IsPerspectiveView(vp)) p.z = vp->projection_scale;
  if (useWorkPlane && vp->drawing) {
    VertexStruct v{};
    Store(&v, p);
    return WorldToWorkPlane(vp->drawing, &v, out, vp->matrix, vp);
  }
  Store(out, p);
  return Finite(p) ? 1 : 0;
}

DRAWBASE_API int ViewportExtentsToLP(const ViewportStruct* vp, const ExtentsStruct* extents, RECT* out,
                                     const RECT* clip, int useWorkPlane) {
  if (!vp || !extents || !out) return 0;
  const double* b = extents->box;
  VertexStruct c1{}, c2{}, d1{}, d2{};
  c1.x = b[0], c1.y = b[2];
  c2.x = b[1], c2.y = b[3];
  ViewportEVtoWV(vp, &c1, &d1, useWorkPlane);
  ViewportEVtoWV(vp, &c2, &d2, useWorkPlane);
  bool clamped = false;
  // Values outside the limits (and values that are not numbers) take the nearer limit; the
  // others round to the nearest unit, with `extra` for an exclusive right or bottom edge.
  auto convert = [&](double v, double lo, double hi, double extra) -> LONG {
    if (std::isnan(v) || v < lo) {
      clamped = true;
      return LONG(lo);
    }
    if (v > hi) {
      clamped = true;
      return LONG(hi);
    }
    double r = std::floor(v + extra);
    return LONG(std::clamp(r, -2147483648.0, 2147483647.0));
  };
  double xl = -32000, xh = 32000, yl = -32000, yh = 32000;
  if (clip) xl = clip->left, xh = clip->right, yl = clip->top, yh = clip->bottom;
  out->left = convert(d1.x, xl, xh, 0.5);
  out->top = convert(d2.y, yl, yh, 0.5);
  out->right = convert(d2.x, xl, xh, 1.5);
  out->bottom = convert(d1.y, yl, yh, 1.5);
  return clamped ? 0 : 1;
}

DRAWBASE_API double ViewportDistanceEtoW(const ViewportStruct* vp, double d, char axis) {
  if (!vp) return 0;
  return std::fabs(d * (axis == 'X' || axis == 'x' ? vp->scale_x : vp->scale_y));
}

DRAWBASE_API double ViewportDistanceWtoE(const ViewportStruct* vp, double d, char axis) {
  if (!vp) return 0;
  return std::fabs(DivScale(d, axis == 'X' || axis == 'x' ? vp->scale_x : vp->scale_y));
}

DRAWBASE_API int CSystemWorldToViewportDC(const ViewportStruct* vp, const VertexStruct* in, VertexStruct* out) {
  if (!vp || !in || !out) return 0;
  Vec3 p = PointOf(in);
  int ok = 1;
  if (IsPerspectiveView(vp)) {
    if (vp->matrix) p = TransformPoint(vp->matrix->m, p);
    p.z = -p.z;
    VertexStruct v{};
    Store(&v, p);
    ok = ViewportNormalizeVertexProjection(vp, &v);
    p = PointOf(&v);
  } else if (vp->matrix) {
    const double* m = vp->matrix->m;
    double x = p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12];
    double y = p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13];
    p.x = x, p.y = y;
  }
  Vec3 d = ToDevice(vp, p);
  Store(out, d);
  return ok && Finite(d) ? 1 : 0;
}

DRAWBASE_API int CSystemViewportDCToWorld(const ViewportStruct* vp, const VertexStruct* in, VertexStruct* out) {
  if (!vp || !in || !out) return 0;
  Vec3 p{DivScale(in->x, vp->scale_x) + vp->origin_x, DivScale(in->y, vp->scale_y) + vp->origin_y,
         vp->projection_scale};
  // In perspective the device point lies on the projection plane in front of the eye, where
  // view z is the negated projection scale.
  if (IsPerspectiveView(vp)) p.z = -p.z;
  if (vp->matrix) {
    double inverse[16];
    OrthoInvert(vp->matrix->m, inverse);
    p = TransformPoint(inverse, p);
  }
  Store(out, p);
  return Finite(p) ? 1 : 0;
}

}  // extern "C"
