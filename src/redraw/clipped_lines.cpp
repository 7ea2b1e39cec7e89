// Clipped line output: ViewportMoveTo and ViewportLineTo cut each segment to the viewport's
// window (its extents widened by the clip margin) and hand the visible part to the point
// buffer, plain or cut into the loaded line pattern; LineToUnlimited draws the visible part of
// a line that runs to infinity on one or both sides.
//
// The state of a run lives in the viewport's line run: the pen position (z only while
// vectorizing), the flags of the last vertex and the outcode of the pen position.
#include <drawbase/redraw.h>
#include <drawbase/vertex.h>

#include "geometry/viewport_record.h"
#include "redraw/line_clip.h"

#include <cfloat>
#include <cmath>

namespace drawbase::redraw {
namespace {

// Vertex flag: a point of an unlimited line.
constexpr uint16_t kVertexUnlimited = 0x400;
// ViewportMoveTo flag: honour the unlimited flag of the vertex.
constexpr uint32_t kMoveUnlimited = 0x200;
constexpr double kTiny = 1e-7;

Window WindowOf(const ViewportStruct* vp) {
  const double* b = vp->extents->box;
  return Window{b[0], b[1], b[2], b[3]};
}

bool StyledRun(const ViewportStruct* vp) { return vp->line_run.styled && vp->line_run.item_count > 0; }

}  // namespace
}  // namespace drawbase::redraw

using namespace drawbase::redraw;

void CDrawingRedraw::ViewportMoveTo(ViewportStruct* vp, VertexStruct* vertex, uint32_t flags) {
  if (!vp || !vertex) return;
  ViewportLineRun& run = vp->line_run;
  run.pen[0] = vertex->x, run.pen[1] = vertex->y, run.pen[2] = IsVectorize() ? vertex->z : 0;
  run.last_vertex_flags = vertex->flags;
  run.phase = 0;
  run.item_index = 0;
  if (run.outcode & kClipOff) {
    StartNewPolyline(vertex);
    return;
  }
  uint8_t c = (flags & kMoveUnlimited) && (vertex->flags & kVertexUnlimited) ? kUnlimited : 0;
  c |= Outcode(WindowOf(vp), run.clip_margin, vertex->x, vertex->y);
  run.outcode = c;
  if (c == 0) StartNewPolyline(vertex);
}

void CDrawingRedraw::ViewportLineTo(ViewportStruct* vp, VertexStruct* vertex, uint32_t) {
  if (!vp || !vertex) return;
  ViewportLineRun& run = vp->line_run;
  bool styled = StyledRun(vp);
  bool vectorize = IsVectorize();
  double tx = vertex->x, ty = vertex->y, tz = vectorize ? vertex->z : 0;
  double dx = tx - run.pen[0], dy = ty - run.pen[1], dz = tz - run.pen[2];
  if ((run.outcode & kUnlimited) || (vertex->flags & kVertexUnlimited)) {
    LineToUnlimited(vp, tx, ty, uint8_t(run.outcode | kUnlimited));
  } else if (run.outcode & kClipOff) {
    if (styled)
      LineToStyledClipped(vp, dx, dy, 0, 1, dz);
    else
      PolylineAddPoint(vertex);
  } else {
    Window w = WindowOf(vp);
    uint8_t p = run.outcode;
    uint8_t c = Outcode(w, run.clip_margin, tx, ty);
    if ((p | c) == 0) {
      if (styled)
        LineToStyledClipped(vp, dx, dy, 0, 1, dz);
      else
        PolylineAddPoint(vertex);
    } else if (p & c) {
      if (styled) SkipToVertex(vertex, 0);
    } else {
      double margin = run.clip_margin + (styled ? run.shape_extent : 0);
      double t0, t1;
      ClipParameters(w, margin, p, c, run.pen[0], run.pen[1], dx, dy, &t0, &t1);
      if (t1 > t0) {
        if (styled) {
          LineToStyledClipped(vp, dx, dy, t0, t1, dz);
        } else {
          // A segment coming from outside starts a polyline where it enters.
          if (t0 > 0 || p != 0) StartNewPolyline(run.pen[0] + t0 * dx, run.pen[1] + t0 * dy, run.pen[2] + t0 * dz);
          if (t1 >= 1)
            PolylineAddPoint(vertex);
          else
            PolylineAddPoint(run.pen[0] + t1 * dx, run.pen[1] + t1 * dy, run.pen[2] + t1 * dz);
        }
      } else {
        if (styled) SkipToVertex(vertex, 0);
        if (c == 0) StartNewPolyline(vertex);
      }
    }
    run.outcode = c;
  }
  run.pen[0] = tx, run.pen[1] = ty, run.pen[2] = tz;
  run.last_vertex_flags = vertex->flags;
}

void CDrawingRedraw::LineToUnlimited(ViewportStruct* vp, double x, double y, unsigned char outcode) {
  if (!vp) return;
  ViewportLineRun& run = vp->line_run;
  double dx = x - run.pen[0], dy = y - run.pen[1];
  double t0 = (run.outcode & kUnlimited) ? -DBL_MAX : 0;
  double t1 = (outcode & kUnlimited) ? DBL_MAX : 1;
  Window w = WindowOf(vp);
  double m = run.clip_margin;
  if (std::fabs(dx) > kTiny) {
    double a = (w.xmin - m - run.pen[0]) / dx, b = (w.xmax + m - run.pen[0]) / dx;
    if (dx < 0) std::swap(a, b);
    t0 = std::max(t0, a);
    t1 = std::min(t1, b);
  } else if (std::fabs(dy) <= kTiny || (outcode & (kOutLeft | kOutRight))) {
    return;  // no direction, or a vertical line beside the window
  }
  if (std::fabs(dy) > kTiny) {
    double a = (w.ymin - m - run.pen[1]) / dy, b = (w.ymax + m - run.pen[1]) / dy;
    if (dy < 0) std::swap(a, b);
    t0 = std::max(t0, a);
    t1 = std::min(t1, b);
  } else if (outcode & (kOutBottom | kOutTop)) {
    return;  // a horizontal line above or below the window
  }
  if (!(t1 > t0)) return;
  // The pattern runs from the pen position: a start before it (t0 < 0) moves the phase back,
  // so the dashes stay where they are on the line whatever part of it is visible.
  PhaseAdvance(vp, t0 * std::hypot(dx, dy));
  run.pen[0] += t0 * dx;
  run.pen[1] += t0 * dy;
  StartNewPolyline(run.pen[0], run.pen[1], run.pen[2]);
  double span = t1 - t0;
  if (StyledRun(vp))
    LineToStyledClipped(vp, span * dx, span * dy, 0, 1, 0);
  else
    PolylineAddPoint(run.pen[0] + span * dx, run.pen[1] + span * dy, run.pen[2]);
}
