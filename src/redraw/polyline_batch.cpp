// The point buffer of a pass: device points grouped into polylines, written to the device (or
// the vectorizer) in batches.
//
// Every point is mapped to the device in doubles and kept within the guard range (+-2^30, which
// leaves room for the one-pixel end rules within 32 bits): a polyline that leaves the range is
// cut at its edge before rounding and continues as a new polyline where it comes back, and a
// point that is not a number ends the polyline. Rounding is to the nearest integer with halves
// to the even neighbour (lrint in the default rounding mode).
#include <drawbase/redraw.h>
#include <drawbase/vertex.h>

#include "geometry/viewport_record.h"
#include "platform/segment_clip.h"

#include <cmath>
#include <cstring>

namespace {

constexpr double kGuard = 1073741824.0;  // 2^30
constexpr int32_t kFlushPoints = 5000;   // appending first flushes above this many points
constexpr int32_t kMarkerFlushPoints = 4995;

inline bool InGuard(double x, double y) { return std::fabs(x) <= kGuard && std::fabs(y) <= kGuard; }
inline POINT Round(double x, double y) { return POINT{LONG(std::lrint(x)), LONG(std::lrint(y))}; }
inline bool Same(POINT a, POINT b) { return a.x == b.x && a.y == b.y; }

}  // namespace

void CDrawingRedraw::ToDevice(double x, double y, double* dx, double* dy) const {
  const ViewportStruct* vp = viewport_;
  *dx = (x - vp->origin_x) * vp->scale_x;
  *dy = (y - vp->origin_y) * vp->scale_y;
}

void CDrawingRedraw::InitPolyPolyline() {
  if (points_used_ > 0) PushPolyPolyline(1, true);
  points_used_ = polylines_used_ = completed_ = 0;
  pending_duplicate_ = false;
  has_last_ = last_in_buffer_ = false;
}

void CDrawingRedraw::NewPolyPolyline(ViewportStruct* viewport, int keep) {
  // What is buffered belongs to the previous viewport's device: it goes out first, so nothing
  // is lost.
  InitPolyPolyline();
  if (viewport) viewport_ = viewport;
  if (!viewport_) return;
  viewport_->draw_state = keep ? 0 : 0x40;
  viewport_->line_run.outcode = keep ? 0 : 0x40;
}

void CDrawingRedraw::Append(POINT p, const double* p3) {
  if (points3d_) {
    float* f = points3d_ + size_t(points_used_) * 3;
    f[0] = float(p3[0]), f[1] = float(p3[1]), f[2] = float(p3[2]);
  }
  points_[points_used_++] = p;
}

void CDrawingRedraw::OpenAt(POINT p, const double* p3) {
  if (completed_ < polylines_used_) {
    if (counts_[polylines_used_ - 1] == 0) {
      --polylines_used_;  // an empty open polyline takes this point
    } else {
      CompleteLastPolyline();
    }
  }
  counts_[polylines_used_++] = 1;
  Append(p, p3);
}

void CDrawingRedraw::StartAt(double dx, double dy, const double* p3) {
  has_last_ = std::isfinite(dx) && std::isfinite(dy);
  last_x_ = dx, last_y_ = dy;
  std::memcpy(last3_, p3, sizeof last3_);
  last_in_buffer_ = InGuard(dx, dy);
  if (last_in_buffer_) OpenAt(Round(dx, dy), p3);
}

void CDrawingRedraw::FlushIfFull(int32_t limit) {
  if (points_used_ > limit) PushPolyPolyline(0, true);
}

void CDrawingRedraw::StartNewPolyline(double x, double y, double z) { StartNewPolylineAt(&x, &y, &z); }

void CDrawingRedraw::StartNewPolyline(VertexStruct* vertex) {
  if (vertex)
    StartNewPolylineAt(&vertex->x, &vertex->y, &vertex->z);
  else
    StartNewPolylineAt(nullptr, nullptr, nullptr);
}

void CDrawingRedraw::StartNewPolylineAt(const double* x, const double* y, const double* z) {
  if (!viewport_) return;
  if (completed_ < polylines_used_) CompleteLastPolyline();
  pending_duplicate_ = false;
  FlushIfFull(kFlushPoints);
  clean_ = false;
  if (!x) {  // an empty polyline, for the next point to start
    counts_[polylines_used_++] = 0;
    has_last_ = last_in_buffer_ = false;
    return;
  }
  double dx, dy, p3[3] = {*x, *y, *z};
  ToDevice(*x, *y, &dx, &dy);
  StartAt(dx, dy, p3);
}

void CDrawingRedraw::AddDevicePoint(double dx, double dy, const double* p3) {
  if (last_in_buffer_ && InGuard(dx, dy)) {
    POINT p = Round(dx, dy);
    last_x_ = dx, last_y_ = dy;
    bool same = Same(p, points_[points_used_ - 1]);
    if (same && points3d_) {
      const float* f = points3d_ + size_t(points_used_ - 1) * 3;
      same = f[0] == float(p3[0]) && f[1] == float(p3[1]) && f[2] == float(p3[2]);
    }
    std::memcpy(last3_, p3, sizeof last3_);
    if (same) {
      pending_duplicate_ = true;
      return;
    }
    Append(p, p3);
    ++counts_[polylines_used_ - 1];
    return;
  }
  // Beyond the guard range, after a point that was, or without a polyline to continue.
  if (!std::isfinite(dx) || !std::isfinite(dy)) {
    has_last_ = last_in_buffer_ = false;
    return;
  }
  if (!has_last_) return StartAt(dx, dy, p3);
  double t0 = 0, t1 = 1, ddx = dx - last_x_, ddy = dy - last_y_;
  bool visible =
      drawbase::platform::ClipSegment(last_x_, last_y_, ddx, ddy, -kGuard, -kGuard, kGuard, kGuard, &t0, &t1);
  if (visible) {
    auto at = [&](double t, double* out) {
      for (int i = 0; i < 3; ++i) out[i] = last3_[i] + t * (p3[i] - last3_[i]);
    };
    double q3[3];
    if (!last_in_buffer_ || t0 > 0) {
      at(t0, q3);
      OpenAt(Round(last_x_ + t0 * ddx, last_y_ + t0 * ddy), q3);
    }
    POINT p = t1 >= 1 ? Round(dx, dy) : Round(last_x_ + t1 * ddx, last_y_ + t1 * ddy);
    at(t1 >= 1 ? 1 : t1, q3);
    if (Same(p, points_[points_used_ - 1])) {
      pending_duplicate_ = true;
    } else {
      Append(p, q3);
      ++counts_[polylines_used_ - 1];
    }
  }
  last_in_buffer_ = visible && t1 >= 1;
  last_x_ = dx, last_y_ = dy;
  std::memcpy(last3_, p3, sizeof last3_);
}

void CDrawingRedraw::PolylineAddPoint(double x, double y, double z) {
  if (!viewport_) return;
  FlushIfFull(kFlushPoints);
  double dx, dy, p3[3] = {x, y, z};
  ToDevice(x, y, &dx, &dy);
  AddDevicePoint(dx, dy, p3);
  clean_ = false;
}

void CDrawingRedraw::PolylineAddPoint(VertexStruct* vertex) {
  if (vertex) PolylineAddPoint(vertex->x, vertex->y, vertex->z);
}

void CDrawingRedraw::PolylineAddPoint(int x, int y) {
  if (!viewport_) return;
  FlushIfFull(kFlushPoints);
  double p3[3] = {double(x), double(y), 0};
  if (polylines_used_ == 0)
    StartAt(x, y, p3);
  else
    AddDevicePoint(x, y, p3);
  clean_ = false;
}

void CDrawingRedraw::Marker(POINT p) {
  if (!point_markers_) return;
  double p3[3] = {last3_[0], last3_[1], last3_[2]};
  if (resolution_ <= 200) {
    counts_[polylines_used_++] = 2;
    Append(p, p3);
    Append(POINT{p.x + 1, p.y}, p3);
  } else {
    counts_[polylines_used_++] = 5;
    Append(POINT{p.x - 1, p.y - 1}, p3);
    Append(POINT{p.x + 1, p.y - 1}, p3);
    Append(POINT{p.x + 1, p.y + 1}, p3);
    Append(POINT{p.x - 1, p.y + 1}, p3);
    Append(POINT{p.x - 1, p.y - 1}, p3);
  }
  completed_ = polylines_used_;
}

void CDrawingRedraw::AddPoint(double x, double y, double z) {
  if (!viewport_) return;
  if (completed_ < polylines_used_) {
    uint32_t c = counts_[polylines_used_ - 1];
    if (c < 2) {
      --polylines_used_;
      points_used_ -= int32_t(c);
      completed_ = polylines_used_;
    } else {
      CompleteLastPolyline();
    }
  }
  FlushIfFull(kMarkerFlushPoints);
  double dx, dy;
  ToDevice(x, y, &dx, &dy);
  has_last_ = last_in_buffer_ = false;
  if (!InGuard(dx, dy)) return;  // never visible
  last3_[0] = x, last3_[1] = y, last3_[2] = z;
  Marker(Round(dx, dy));
  clean_ = false;
}

void CDrawingRedraw::AddPoint(int x, int y) {
  if (!viewport_) return;
  FlushIfFull(kMarkerFlushPoints);
  has_last_ = last_in_buffer_ = false;
  last3_[0] = x, last3_[1] = y, last3_[2] = 0;
  if (completed_ < polylines_used_) CompleteLastPolyline();
  Marker(POINT{x, y});
  clean_ = false;
}

void CDrawingRedraw::CompleteLastPolyline() {
  last_in_buffer_ = false;
  if (completed_ >= polylines_used_) return;
  int32_t i = polylines_used_ - 1;
  uint32_t c = counts_[i];
  if (c < 2) {
    --polylines_used_;
    points_used_ -= int32_t(c);
    completed_ = polylines_used_;
    // A polyline whose every point fell on one pixel is a point.
    if (c == 1 && pending_duplicate_) Marker(points_[points_used_]);
    return;
  }
  if (!metafile_ && viewport_ && viewport_->pen_width < 2 && !vectorizer_) {
    POINT first = points_[points_used_ - int32_t(c)], last = points_[points_used_ - 1];
    if (Same(first, last)) {
      if (c == 2) ++points_[points_used_ - 1].x;
    } else if (point_markers_ && resolution_ <= 200) {
      // Line output leaves out the last pixel: one more point shows it.
      double p3[3] = {last3_[0], last3_[1], last3_[2]};
      Append(POINT{last.x + 1, last.y}, p3);
      ++counts_[i];
    }
  }
  completed_ = polylines_used_;
}

bool CDrawingRedraw::PurgeAll() { return PushPolyPolyline(1, false); }
bool CDrawingRedraw::PurgeExceptLastPoint() { return PushPolyPolyline(0, false); }

bool CDrawingRedraw::PushPolyPolyline(int resetAll, bool force) {
  if (defer_ && !force && points_used_ < kFlushPoints) return false;
  ++flush_count_;
  if (resetAll) {
    CompleteLastPolyline();
    WritePolylines(polylines_used_);
    points_used_ = polylines_used_ = completed_ = 0;
    return true;
  }
  // The open polyline goes out as it stands, without the end-pixel rules: it continues from its
  // real last point, which stays as the first point of the polyline that follows.
  bool open = completed_ < polylines_used_;
  uint32_t open_count = open ? counts_[polylines_used_ - 1] : 0;
  WritePolylines(open && open_count < 2 ? polylines_used_ - 1 : polylines_used_);
  bool keep = open && open_count >= 1;
  if (keep) {
    points_[0] = points_[points_used_ - 1];
    if (points3d_) std::memcpy(points3d_, points3d_ + size_t(points_used_ - 1) * 3, 3 * sizeof(float));
  }
  points_used_ = keep ? 1 : 0;
  polylines_used_ = keep ? 1 : 0;
  counts_[0] = keep ? 1 : 0;
  completed_ = 0;
  if (!keep) last_in_buffer_ = false;
  return true;
}

void CDrawingRedraw::WritePolylines(int32_t polylines) {
  if (polylines <= 0) return;
  int32_t points = 0;
  for (int32_t i = 0; i < polylines; ++i) points += int32_t(counts_[i]);
  if (points == 0) return;
  if (vectorizer_) {
    if ((vectorizer_->capabilities & DB_VECTORIZE_POLYLINES) && vectorizer_->polylines)
      vectorizer_->polylines(vectorizer_->data, points_, points3d_, counts_, polylines);
    return;
  }
  HDC dc = viewport_ ? viewport_->dc : nullptr;
  if (!dc) return;
  if (lineto_mode_) {
    const POINT* p = points_;
    for (int32_t i = 0; i < polylines; ++i) {
      DeviceMoveTo(dc, p[0].x, p[0].y, nullptr);
      for (uint32_t k = 1; k < counts_[i]; ++k) DeviceLineTo(dc, p[k].x, p[k].y);
      p += counts_[i];
    }
    return;
  }
  if (m_bUsePolyPolyline == 0 || metafile_) {
    const POINT* p = points_;
    for (int32_t i = 0; i < polylines; ++i) {
      DevicePolyline(dc, p, int32_t(counts_[i]));
      if (overlay_on_) {
        DbPen pen = DeviceSelectPen(dc, overlay_pen_);
        int32_t rop = DeviceSetRop2(dc, DB_R2_NOTCOPYPEN);
        DevicePolyline(dc, p, int32_t(counts_[i]));
        DeviceSetRop2(dc, rop);
        DeviceSelectPen(dc, pen);
      }
      p += counts_[i];
    }
    return;
  }
  DevicePolyPolyline(dc, points_, counts_, polylines);
  if (overlay_on_) {
    DbPen pen = DeviceSelectPen(dc, overlay_pen_);
    int32_t rop = DeviceSetRop2(dc, DB_R2_NOTXORPEN);
    DevicePolyPolyline(dc, points_, counts_, polylines);
    DeviceSetRop2(dc, rop);
    DeviceSelectPen(dc, pen);
  }
}
