// Shapes of line-style items: the shape's graphic (its vertices are strokes; a vertex without
// the visible flag starts a new one) placed at a point of the line and turned along it. A
// polyline that was open when the shape was drawn continues afterwards from where it was, so
// a dash that goes on past a shape stays one line.
#include <drawbase/graphic.h>
#include <drawbase/linestyle.h>
#include <drawbase/matrix.h>
#include <drawbase/redraw.h>
#include <drawbase/vertex.h>

#include "geometry/matrix_math.h"
#include "geometry/matrix_record.h"

#include <cstring>

void CDrawingRedraw::ShapeDraw(ViewportStruct* vp, ShapeStruct* shape, VertexStruct* at, VertexStruct* direction) {
  if (!vp || !shape || !at || shape->kind == DB_SHAPE_NONE || !drawing_) return;
  GraphicStruct* g = ShapeGetGraphic(ShapeGetHandle(drawing_), shape->shapeId);
  if (!g || !g->first_vertex) return;
  MatrixStruct* m = ShapeGetDrawMatrix(shape, at, direction);
  if (!m) return;
  bool resume = last_in_buffer_ && completed_ < polylines_used_;
  double rx = last_x_, ry = last_y_, r3[3];
  std::memcpy(r3, last3_, sizeof r3);

  const double* e = drawbase::geometry::ElementsOf(m);
  const VertexStruct* v = g->first_vertex;
  bool first = true;
  do {
    drawbase::geometry::Vec3 p = drawbase::geometry::TransformPoint(e, {v->x, v->y, v->z});
    if (first || !(v->flags & DB_VRT_VISIBLE))
      StartNewPolyline(p.x, p.y, p.z);
    else
      PolylineAddPoint(p.x, p.y, p.z);
    first = false;
    v = v->next;
  } while (v != g->first_vertex);
  MatrixDispose(&m);

  if (resume) {
    if (completed_ < polylines_used_) CompleteLastPolyline();
    pending_duplicate_ = false;
    StartAt(rx, ry, r3);
  }
}
