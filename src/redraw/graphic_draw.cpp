// Drawing one graphic and its subtree: the filter, the per-graphic set-up of pen and clipping,
// and the drawing routines of the kinds whose geometry the vertices carry.
//
// Every routine draws through the point buffer with ViewportMoveTo and ViewportLineTo, so lines
// are clipped, styled and batched the same way whatever draws them. Points under a matrix (the
// graphic's own, its parents', the view's) are transformed into scratch vertices first.
#include <drawbase/app.h>
#include <drawbase/colour.h>
#include <drawbase/graphic.h>
#include <drawbase/layer.h>
#include <drawbase/linestyle.h>
#include <drawbase/matrix.h>
#include <drawbase/redraw.h>
#include <drawbase/styles.h>
#include <drawbase/table.h>
#include <drawbase/vertex.h>

#include "geometry/matrix_math.h"
#include "geometry/viewport_record.h"
#include "graphics/graphic_internal.h"
#include "redraw/line_clip.h"
#include "redraw/sectors.h"

#include <algorithm>
#include <cmath>

namespace drawbase::redraw {
namespace {

using graphics::Has;
using graphics::IsGraphic;

constexpr double kPi = 3.14159265358979323846;
// ViewportMoveTo flag: honour the unlimited flag of the vertex.
constexpr uint32_t kMoveUnlimited = 0x200;
// Draw modes of dragging, drawn with MoveTo/LineTo when the setting asks for it.
bool IsDragMode(int mode) {
  return mode == 41 || mode == 42 || mode == 51 || mode == 52 || mode == 71 || mode == 72;
}
// Draw mode of a highlighted graphic.
constexpr int kHighlighted = 1;

// A vertex as drawn: the source's flags, its point under `m` (null: as it stands).
VertexStruct Placed(const VertexStruct* v, const MatrixStruct* m) {
  VertexStruct out{};
  out.flags = v->flags;
  geometry::Vec3 p{v->x, v->y, v->z};
  if (m) p = geometry::TransformPoint(m->m, p);
  out.x = p.x, out.y = p.y, out.z = p.z;
  return out;
}

}  // namespace
}  // namespace drawbase::redraw

using namespace drawbase::redraw;
using drawbase::graphics::Has;
using drawbase::graphics::IsGraphic;

void CDrawingRedraw::SetDeferred(bool on) { defer_ = on && vectorizer_ == nullptr; }

// A colour value as the device takes it (0x00BBGGRR): palette colours through the
// application's colour table, palette colour 7 in the contrast of the background, and black
// for the special values that name no colour here.
int32_t CDrawingRedraw::ColourToRgb(int32_t colour) const {
  const uint32_t c = uint32_t(colour);
  if ((c & 0xFF000000u) == 0) return colour;
  if ((c & 0xFFFFFF00u) != 0xFF000000u) return 0;
  const uint32_t index = c & 0xFFu;
  const uint32_t bg = uint32_t(background_) & 0x00FFFFFFu;
  const uint32_t lightness = (bg & 0xFF) + ((bg >> 8) & 0xFF) + ((bg >> 16) & 0xFF);
  if (index == 7) return lightness > 3 * 128 ? 0 : 0x00FFFFFF;
  if (HTABLE colours = app_ ? AppGetTableEx(app_, DB_APP_TABLE_NAMEDCOLORS) : nullptr)
    if (const auto* value = static_cast<const int32_t*>(TableEntryGetData(colours, index, nullptr)))
      if ((uint32_t(*value) & 0xFF000000u) == 0) return *value;
  return 0;
}

void CDrawingRedraw::ResolvePen(GraphicStruct* g) {
  pen_key_ = g->pen;
  layer_key_ = g->layer;
  int32_t colour = DB_COLOR_BYLAYER, line_style = DB_LS_BYLAYER;
  double scale = 1;
  if (HTABLE pens = app_ && g->pen ? AppGetTableEx(app_, 4) : nullptr) {
    if (const auto* p = static_cast<const DbPenStyle*>(TableEntryGetData(pens, DWORD(g->pen), nullptr))) {
      colour = p->color, line_style = p->lineStyle;
      if (std::isfinite(p->scale) && p->scale > 0) scale = p->scale;
    }
  }
  if (colour == DB_COLOR_BYLAYER) colour = drawing_ ? LayerGetColor(drawing_, DWORD(g->layer)) : 0;
  if (line_style == DB_LS_BYLAYER) line_style = drawing_ ? LayerGetType(drawing_, DWORD(g->layer)) : 1;
  // Pen widths follow the scale systems of the pen tables and are not drawn yet: lines are thin.
  resolved_pen_ = DbPen{ColourToRgb(colour), DB_PS_SOLID, 0};
  resolved_style_ = nullptr;
  if (HTABLE styles = drawing_ && line_style > 0 ? LineStyleGetHandle(drawing_) : nullptr)
    resolved_style_ = static_cast<const LineStyleStruct*>(TableEntryGetData(styles, DWORD(line_style), nullptr));
  resolved_scale_ = scale;
}

void CDrawingRedraw::SetupGraphic(GraphicStruct* g, ViewportStruct* vp, int drawMode) {
  // The pen: the graphic's pen record (colour and line style, each by layer when it says so);
  // a highlight style of the pass replaces what it names.
  if (g->pen != pen_key_ || g->layer != layer_key_) ResolvePen(g);
  DbPen pen = resolved_pen_;
  if (hilight_) {
    if (hilight_->flags & DB_HILIGHT_COLOUR) pen.colour = hilight_->colour;
    if (hilight_->flags & DB_HILIGHT_WIDTH) pen.width = std::max(0, hilight_->width);
    if (hilight_->flags & DB_HILIGHT_PEN_STYLE) pen.style = hilight_->penStyle;
  }
  if (monochrome_) pen.colour = 0;
  bool overlay = drawMode == kHighlighted && !vectorizer_;
  bool lineto = m_bUseLineToWhileDragging && IsDragMode(drawMode);
  bool unlimited = Has(g, DB_GRF_UNLIMITED);
  // Buffered output was drawn with the pen in use: it goes out before anything changes.
  if (pen.colour != vp->pen_color || pen.style != vp->pen_style || double(pen.width) != vp->pen_width ||
      overlay != overlay_on_ || lineto != lineto_mode_ || unlimited) {
    if (points_used_ > 0 || !clean_) {
      ViewportStruct* current = viewport_;
      viewport_ = start_viewport_;
      PushPolyPolyline(1, true);
      viewport_ = current;
    }
    clean_ = true;
  }
  vp->pen_color = pen.colour, vp->pen_style = pen.style, vp->pen_width = pen.width;
  if (vp->dc) DeviceSelectPen(vp->dc, pen);
  overlay_on_ = overlay;
  lineto_mode_ = lineto;
  // The line style's pattern (none: the run draws solid). A graphic wholly inside the view
  // needs no clipping.
  SetupLinePattern(vp, resolved_style_, resolved_scale_, -1);
  vp->line_run.outcode = vp->inside ? kClipOff : 0;
}

int CDrawingRedraw::GraphicDrawEx2(GraphicStruct* g, MatrixStruct* matrix, ViewportStruct* vp, int drawMode) {
  if (!IsGraphic(g)) return 0;
  if (!vp) vp = viewport_;
  if (!vp || !vp->extents) return 0;
  bool stop_asking = false;
  if (filter_ && ask_filter_) {
    int answer = filter_(g, filter_data_);
    if (answer == 0) return 0;
    stop_asking = answer == 1;
  }
  if (stop_asking) ask_filter_ = 0;
  ViewportStruct* outer = viewport_;
  viewport_ = vp;

  // The graphic's matrix first, then the caller's.
  MatrixStruct* combined = nullptr;
  const MatrixStruct* m = matrix;
  if (g->matrix) {
    combined = MatrixMatrixMultiplyEx(matrix, g->matrix);
    m = combined;
  }
  SetupGraphic(g, vp, drawMode);
  switch (g->type) {
    case DB_GRF_TYPE_ARC: DrawArc(g, m, vp); break;
    case DB_GRF_TYPE_GENERAL:
    case DB_GRF_TYPE_MESH:
    case DB_GRF_TYPE_SURFACE:
    case DB_GRF_TYPE_CONTAINER:
    case DB_GRF_TYPE_BLOCK:
    case DB_GRF_TYPE_GROUP: DrawVertices(g, m, vp); break;
    default: break;  // texts, inserts, viewports and items draw through their own subsystems
  }
  // Children, in the order of the tree, each set up for itself; a child wholly inside a view
  // is inside as its parent is.
  drawbase::redraw::ForEachChild(g, [&](GraphicStruct* c) {
    if (drawbase::graphics::IsNormal(c) && !Has(c, DB_GRF_OFF) && (vp->draw_everything || GraphicIsShowable(c, vp)))
      GraphicDrawEx2(c, const_cast<MatrixStruct*>(m), vp, drawMode);
  });
  MatrixDispose(&combined);
  if (stop_asking) ask_filter_ = 1;
  viewport_ = outer ? outer : vp;
  return 1;
}

void CDrawingRedraw::DrawVertices(GraphicStruct* g, const MatrixStruct* m, ViewportStruct* vp) {
  if (g->vertex_count == 0) return;
  uint32_t move = Has(g, DB_GRF_UNLIMITED) ? kMoveUnlimited : 0;
  if (g->vertex_count == 1) {
    VertexStruct p = drawbase::redraw::Placed(g->first_vertex, m);
    if (std::isfinite(p.x) && std::isfinite(p.y)) AddPoint(p.x, p.y, p.z);
    return;
  }
  bool started = false;
  drawbase::graphics::ForVertices(g, [&](const VertexStruct* v) {
    VertexStruct p = drawbase::redraw::Placed(v, m);
    // A vertex that is not visible lifts the pen: the line goes on from there.
    if (!started || !(v->flags & DB_VRT_VISIBLE))
      ViewportMoveTo(vp, &p, move);
    else
      ViewportLineTo(vp, &p, 0);
    started = true;
  });
}

void CDrawingRedraw::DrawArc(GraphicStruct* g, const MatrixStruct* m, ViewportStruct* vp) {
  // Centre, start and end, counter-clockwise from start to end (a full circle when they meet).
  if (g->vertex_count < 3) return DrawVertices(g, m, vp);
  const VertexStruct* c = g->first_vertex;
  const VertexStruct* s = c->next;
  const VertexStruct* e = s->next;
  double r = std::hypot(s->x - c->x, s->y - c->y);
  double a0 = std::atan2(s->y - c->y, s->x - c->x);
  double a1 = std::atan2(e->y - c->y, e->x - c->x);
  double sweep = a1 - a0;
  if (sweep <= 0) sweep += 2 * kPi;
  if (!std::isfinite(r) || !std::isfinite(sweep) || r == 0) return;
  // Chords within a quarter pixel of the curve, at most 1024 of them.
  double scale = std::max(std::fabs(vp->scale_x), std::fabs(vp->scale_y));
  if (m) scale *= std::sqrt(std::max(drawbase::geometry::LengthSq(drawbase::geometry::Row(m->m, 0)), drawbase::geometry::LengthSq(drawbase::geometry::Row(m->m, 1))));
  double device_r = r * scale;
  double step = device_r > 0.25 ? 2 * std::acos(1 - 0.25 / device_r) : sweep;
  double wanted = std::ceil(sweep / std::max(step, 1e-9));
  int n = std::isfinite(wanted) ? int(std::clamp(wanted, 1.0, 1024.0)) : 1024;
  for (int i = 0; i <= n; ++i) {
    double a = a0 + sweep * i / n;
    VertexStruct v{};
    v.flags = DB_VRT_VISIBLE;
    v.x = c->x + r * std::cos(a), v.y = c->y + r * std::sin(a), v.z = c->z;
    VertexStruct p = drawbase::redraw::Placed(&v, m);
    if (i == 0)
      ViewportMoveTo(vp, &p, 0);
    else
      ViewportLineTo(vp, &p, 0);
  }
}

namespace {

int DrawAlone(GraphicStruct* g, MatrixStruct* matrix, ViewportStruct* vp, int drawMode, SHilightStyle* hilight,
              tagDBVECTORIZER* vectorizer, bool deferred) {
  if (!IsGraphic(g) || !vp) return 0;
  CDrawingRedraw r(GraphicGetDrawing(g), vp, nullptr, nullptr, hilight, vectorizer);
  r.SetDeferred(deferred);
  return r.GraphicDrawEx2(g, matrix, vp, drawMode);
}

}  // namespace

int GraphicDrawEx2(GraphicStruct* graphic, MatrixStruct* matrix, ViewportStruct* viewport, int drawMode) {
  return DrawAlone(graphic, matrix, viewport, drawMode, nullptr, nullptr, false);
}

int GraphicDrawEx3(GraphicStruct* graphic, MatrixStruct* matrix, ViewportStruct* viewport, int drawMode,
                   SHilightStyle* hilight) {
  return DrawAlone(graphic, matrix, viewport, drawMode, hilight, nullptr, false);
}

int GraphicDrawDelayed(GraphicStruct* graphic, MatrixStruct* matrix, ViewportStruct* viewport, int drawMode) {
  return DrawAlone(graphic, matrix, viewport, drawMode, nullptr, nullptr, true);
}

int GraphicDrawVectorize(GraphicStruct* graphic, MatrixStruct* matrix, ViewportStruct* viewport,
                         tagDBVECTORIZER* vectorizer) {
  return DrawAlone(graphic, matrix, viewport, 0, nullptr, vectorizer, false);
}
