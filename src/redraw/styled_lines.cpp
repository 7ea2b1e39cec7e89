// Styled line output: a segment cut into the dashes, gaps, dots and shapes of the loaded line
// pattern, the phase carried from one segment to the next, aligned patterns (each segment
// begins and ends with the same part of a dash), and the pattern set-up of a graphic.
//
// Pattern items: positive a dash, negative a gap (its absolute value is its length), 0 a dot.
// The phase is how far the pen position lies past the start of the current item (negative in
// aligned mode: the current item starts that far ahead).
//
// Work is bounded by what can be seen: periods before and after the visible part are skipped
// whole, and a visible part holding more than kMaxPeriods periods (each then shorter than a
// pixel of the largest device) is drawn solid.
#include <drawbase/matrix.h>
#include <drawbase/numeric.h>
#include <drawbase/redraw.h>
#include <drawbase/vertex.h>

#include "geometry/viewport_record.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace drawbase::redraw {
namespace {

constexpr double kTiny = 1e-7;
constexpr double kMaxPeriods = 65536;
constexpr double kMaxSegmentPeriods = 1e10;

inline uint16_t NextItem(const ViewportLineRun& run, uint16_t i) {
  return uint16_t(i + 1 >= run.item_count ? 0 : i + 1);
}

}  // namespace
}  // namespace drawbase::redraw

using namespace drawbase::redraw;

void CDrawingRedraw::PhaseAdvance(ViewportStruct* vp, double s) {
  ViewportLineRun& run = vp->line_run;
  if (!run.styled || run.item_count == 0 || !(run.pattern_length > kTiny) || !std::isfinite(s)) return;
  double phase = run.phase + s;
  if (phase > run.pattern_length) phase = std::fmod(phase, run.pattern_length);
  if (phase < 0) phase = std::fmod(phase, run.pattern_length) + run.pattern_length;
  // At most one period and one item to walk.
  for (int guard = 2 * run.item_count + 2; guard > 0 && std::fabs(run.items[run.item_index]) < phase; --guard) {
    phase -= std::fabs(run.items[run.item_index]);
    run.item_index = NextItem(run, run.item_index);
  }
  run.phase = phase;
}

void CDrawingRedraw::AlignPattern(ViewportStruct* vp, double length) {
  ViewportLineRun& run = vp->line_run;
  run.item_index = 0;
  if (run.pattern_length > length && run.items[0] != 0) {
    run.phase = -length;  // longer than the segment: drawn solid
    return;
  }
  double rest = std::fmod(length, run.pattern_length);
  if (run.items[0] == 0 && run.item_count > 1) {
    run.phase = (std::fabs(run.items[1]) - rest) * 0.5;
    run.item_index = 1;
  } else {
    run.phase = (std::fabs(run.items[0]) - rest) * 0.5;
  }
}

void CDrawingRedraw::LineToStyledClipped(ViewportStruct* vp, double dx, double dy, double t0, double t1, double dz) {
  if (!vp) return;
  ViewportLineRun& run = vp->line_run;
  const double* pen = run.pen;
  double L = std::sqrt(dx * dx + dy * dy);
  double plen = run.pattern_length;
  if (L == 0 || !std::isfinite(L)) return;
  bool solid = run.item_count == 0 || !(plen > kTiny);
  if (!solid && L / plen > kMaxSegmentPeriods) return;
  if (solid || (t1 - t0) * L / plen > kMaxPeriods) {
    // Periods finer than any device shows: the visible part is drawn solid.
    StartNewPolyline(pen[0] + t0 * dx, pen[1] + t0 * dy, pen[2] + t0 * dz);
    PolylineAddPoint(pen[0] + t1 * dx, pen[1] + t1 * dy, pen[2] + t1 * dz);
    PhaseAdvance(vp, L);
    return;
  }
  bool aligned = run.aligned != 0;
  if (aligned) AlignPattern(vp, L);
  if (t0 == 0 && aligned && run.items[0] == 0) AddPoint(pen[0], pen[1], pen[2]);
  const double t0L = t0 * L, t1L = t1 * L;
  double limit = run.phase >= 0 ? L : L + run.phase - std::fabs(run.items[0]) / 2;
  double pos = -run.phase;
  enum { kBefore, kInside, kAfter } state = kBefore;
  int taken = -1;
  uint16_t index = run.item_index;
  auto at = [&](double p, double* out) {
    double f = p / L;
    out[0] = pen[0] + f * dx, out[1] = pen[1] + f * dy, out[2] = pen[2] + f * dz;
  };
  while (pos <= limit) {
    double e = run.items[index];
    ShapeStruct* shape = &run.shapes[index];
    pos += std::fabs(e);
    double P[3];
    at(pos, P);
    taken = index;
    index = NextItem(run, index);
    if (index == 0) {
      if (pos < t0L) pos += std::floor((t0L - pos) / plen) * plen;
      if (t1L < pos && pos < L) pos += std::floor((L - pos) / plen) * plen;
    }
    if (e > 0) {
      // A dash that ends where the visible part begins shows nothing of itself.
      if (state == kBefore && pos > t0L) {
        StartNewPolyline(pen[0] + t0 * dx, pen[1] + t0 * dy, pen[2] + t0 * dz);
        state = kInside;
      }
      if (state == kInside) {
        if (pos < t1L) {
          PolylineAddPoint(P[0], P[1], P[2]);
        } else {
          PolylineAddPoint(pen[0] + t1 * dx, pen[1] + t1 * dy, pen[2] + t1 * dz);
          state = kAfter;
        }
      }
    } else if (e < 0) {
      if (state == kBefore && pos >= t0L) state = kInside;
      if (state == kInside) {
        if (pos < t1L) {
          if (run.items[index] > 0) StartNewPolyline(P[0], P[1], P[2]);
        } else {
          state = kAfter;
        }
      }
    } else {
      if (state == kBefore && pos >= t0L) state = kInside;
      if (state == kInside && shape->kind == DB_SHAPE_NONE) AddPoint(P[0], P[1], P[2]);
    }
    if (shape->kind != DB_SHAPE_NONE && pos <= L && pos <= limit) {
      VertexStruct* where = VertexNewEx(P[0], P[1], P[2]);
      VertexStruct* toward = VertexNewEx(P[0] + dx, P[1] + dy, P[2] + dz);
      if (where && toward) ShapeDraw(vp, shape, where, toward);
      VertexDispose(&where);
      VertexDispose(&toward);
    }
  }
  if (aligned) {
    if (run.items[0] == 0) {
      AddPoint(pen[0] + t1 * dx, pen[1] + t1 * dy, pen[2] + t1 * dz);
    } else if (run.items[0] > 0) {
      if (state == kBefore && DoubleVsDouble(&pos, &L) == 0) {
        StartNewPolyline(pen[0] + t0 * dx, pen[1] + t0 * dy, pen[2] + t0 * dz);
        PolylineAddPoint(pen[0] + t1 * dx, pen[1] + t1 * dy, pen[2] + t1 * dz);
      } else if (pos <= t1L) {
        double P[3];
        at(pos, P);
        StartNewPolyline(P[0], P[1], P[2]);
        PolylineAddPoint(pen[0] + t1 * dx, pen[1] + t1 * dy, pen[2] + t1 * dz);
      }
    }
  }
  if (taken >= 0) {
    run.item_index = uint16_t(taken);
    run.phase = std::fabs(run.items[taken]) + (L - pos);
  } else {
    run.item_index = 0;
    run.phase = L - pos;
  }
}

void CDrawingRedraw::SkipToStyled(ViewportStruct* vp, VertexStruct* vertex, int align) {
  if (!vp || !vertex) return;
  ViewportLineRun& run = vp->line_run;
  if (!run.styled || run.item_count == 0) return;
  double dx = vertex->x - run.pen[0], dy = vertex->y - run.pen[1];
  double L = std::sqrt(dx * dx + dy * dy);
  if (L == 0 || !std::isfinite(L)) return;
  bool has_shapes = false;
  for (uint16_t i = 0; i < run.item_count; ++i) has_shapes |= run.shapes[i].kind != DB_SHAPE_NONE;
  if (!has_shapes || !(run.pattern_length > kTiny) || L / run.pattern_length > kMaxPeriods) {
    // Nothing to draw, or shapes too many to see: only the phase moves on.
    if (align && run.aligned) AlignPattern(vp, L);
    PhaseAdvance(vp, L);
    return;
  }
  if (align && run.aligned) AlignPattern(vp, L);
  double limit = align && run.phase < 0 ? L + run.phase - std::fabs(run.items[0]) / 2 : L;
  double pos = std::fabs(run.items[run.item_index]) - run.phase;
  double wrap_pos = NAN;
  while (pos < L) {
    uint16_t next = NextItem(run, run.item_index);
    if (next == 0) {
      if (pos == wrap_pos) break;  // a whole period added nothing
      wrap_pos = pos;
    }
    ShapeStruct* shape = &run.shapes[run.item_index];
    if (shape->kind != DB_SHAPE_NONE && pos < limit) {
      double f = pos / L;
      VertexStruct* where = VertexNewEx(run.pen[0] + f * dx, run.pen[1] + f * dy, run.pen[2]);
      VertexStruct* toward = where ? VertexNewEx(where->x + dx, where->y + dy, where->z) : nullptr;
      if (where && toward) ShapeDraw(vp, shape, where, toward);
      VertexDispose(&where);
      VertexDispose(&toward);
    }
    run.item_index = next;
    double e = std::fabs(run.items[next]);
    if (e > 0) {
      double moved = pos + e;
      if (moved == pos) break;
      pos = moved;
    }
  }
  run.phase = std::fabs(run.items[run.item_index]) + (L - pos);
}

void CDrawingRedraw::SkipToVertex(VertexStruct* vertex, int startNew) {
  if (!vertex || !viewport_) return;
  ViewportLineRun& run = viewport_->line_run;
  if (run.styled && run.item_count > 0)
    PhaseAdvance(viewport_, std::hypot(vertex->x - run.pen[0], vertex->y - run.pen[1]));
  run.pen[0] = vertex->x, run.pen[1] = vertex->y, run.pen[2] = IsVectorize() ? vertex->z : 0;
  if (startNew) StartNewPolyline(vertex);
}

double CDrawingRedraw::ViewportGetScaleSystemDistance(ViewportStruct* vp, double d, int code) {
  if (!vp) return 0;
  double device = d * resolution_;
  if (code == 0 || code == 1) return std::fabs(device * matrix_scale_);
  double scale = std::fabs(vp->scale_x);
  if (!(scale > kTiny)) return 0;
  return std::fabs(device / scale);
}

int CDrawingRedraw::SetupLinePattern(ViewportStruct* vp, const LineStyleStruct* style, double scale,
                                     int alignOverride) {
  if (!vp) return 0;
  ViewportLineRun& run = vp->line_run;
  double s = std::fabs(scale);
  uint16_t count = style ? uint16_t(std::min<uint32_t>(style->count, DB_LS_MAX_ITEMS)) : 0;
  if (!(s >= 1e-13) || !std::isfinite(s)) {
    s = 1.0;
    count = 0;
  }
  run.aligned = style ? int32_t(style->alignment) : 0;
  run.item_count = count;
  std::memset(run.items, 0, sizeof run.items);
  for (uint16_t i = 0; i < count; ++i) run.items[i] = style->items[i] * s;
  // Every shape record is taken, whatever the item count says.
  for (int i = 0; i < DB_LS_MAX_ITEMS; ++i) {
    ShapeStruct& shape = run.shapes[i];
    shape = style ? style->shapes[i] : ShapeStruct{};
    if (shape.kind != DB_SHAPE_NONE) shape.scale *= s, shape.x *= s, shape.y *= s;
  }
  run.clip_margin = std::max(0.0, run.clip_margin - run.shape_extent);
  run.shape_extent = style && style->width > 0 ? style->width * s : 0;
  run.clip_margin += run.shape_extent;
  run.pattern_length = style ? style->length * s : 0;
  run.phase = 0;
  run.item_index = 0;
  if (alignOverride == 1) run.aligned = 1;
  if (alignOverride == 0) run.aligned = 0;
  if (count > 0) {
    // Patterns without length, or whose items are too fine to see, are drawn solid; the pen
    // shows the latter as a dotted line.
    double fine = ViewportGetScaleSystemDistance(vp, 0.015, 2);
    if (!(run.pattern_length > kTiny) || !std::isfinite(resolution_) || !std::isfinite(run.pattern_length)) {
      run.item_count = 0;
    } else if (fine >= run.pattern_length / count) {
      run.item_count = 0;
      vp->pen_style = DB_PS_DOT;
    }
  }
  run.styled = run.item_count > 0;
  return run.item_count;
}
