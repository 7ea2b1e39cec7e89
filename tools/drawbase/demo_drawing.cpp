// The demo drawing's graphics, shared by the commands that build it (demo, render).
#include "demo_drawing.h"

#include <drawbase/drawing.h>
#include <drawbase/vertex.h>

#include <cmath>
#include <numbers>

namespace cli {
namespace {

HGRAPHIC NewShape(HDRAWING drawing, int type, double x, double y, int points) {
  HGRAPHIC g = GraphicNewEx(drawing, 0, type, nullptr, 0);
  if (!g) return nullptr;
  VertexStruct v{};
  v.flags = DB_VRT_FLAGS_NEW;
  for (int i = 0; i < points; ++i) {
    if (type == DB_GRF_TYPE_ARC) {  // centre, start and end of a quarter arc of radius 1
      double a = (i - 1) * std::numbers::pi / 2;
      v.x = i == 0 ? x : x + std::cos(a);
      v.y = i == 0 ? y : y + std::sin(a);
    } else {
      v.x = x + i;
      v.y = y + (i % 2);
    }
    // Each vertex takes an identifier of the drawing; the graphic's entry in the drawing's
    // maps enters its vertices in the vertex map with it.
    v.id = DrawingGetNextVertexID(drawing, 1);
    if (!v.id || !GraphicVertexAddEx(g, &v, 1, 1)) {
      GraphicDispose(&g);
      return nullptr;
    }
  }
  return g;
}

}  // namespace

HGRAPHIC DemoGraphic(HDRAWING drawing, uint64_t i, uint64_t columns) {
  if (columns == 0) columns = 1;
  double x = double(i % columns) * 2, y = double(i / columns) * 2;
  if (i % 100 == 99) {
    HGRAPHIC g = GraphicNewEx(drawing, 0, DB_GRF_TYPE_GROUP, nullptr, 0);
    HGRAPHIC line = NewShape(drawing, DB_GRF_TYPE_GENERAL, x, y, 2);
    HGRAPHIC poly = NewShape(drawing, DB_GRF_TYPE_GENERAL, x, y, 5);
    if (g && line && poly && GraphicAdd(g, line)) {
      line = nullptr;
      if (GraphicAdd(g, poly)) return g;
    }
    GraphicDispose(&line);
    GraphicDispose(&poly);
    GraphicDispose(&g);
    return nullptr;
  }
  switch (i % 4) {
    case 1: return NewShape(drawing, DB_GRF_TYPE_ARC, x, y, 3);
    case 3: return NewShape(drawing, DB_GRF_TYPE_GENERAL, x, y, 5);
    default: return NewShape(drawing, DB_GRF_TYPE_GENERAL, x, y, 2);
  }
}

}  // namespace cli
