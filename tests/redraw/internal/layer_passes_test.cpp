// The layer-ordered passes with the layer order filled in, including the highest order a layer
// can have, and the border mask that tells the pass which graphics need no clipping.
#include <drawbase/drawing.h>
#include <drawbase/graphic.h>

#include "geometry/viewport_record.h"
#include "foundation/peers.h"
#include "foundation/seam.h"
#include "redraw/redraw_support.h"
#include "redraw/sectors.h"

namespace {

// Layer n has order n * 1000, but layer 66 has the highest order of all.
int32_t OrderOf(DrawingStruct*, int32_t layer) { return layer == 66 ? 65535 : layer * 1000; }

HGRAPHIC Line(HDRAWING drawing, int32_t layer, double y) {
  HGRAPHIC g = NewShape(drawing, DB_GRF_TYPE_GENERAL, {{{10, y}}, {{20, y}}});
  g->layer = layer;
  return g;
}

}  // namespace

TEST(LayerPasses, LowestOrderFirstTheHighestIncludedSelectedLast) {
  drawbase::seam::LayerQueries layers = drawbase::seam::Peers<drawbase::seam::LayerQueries>();
  layers.order = &OrderOf;
  drawbase::seam::Swap<drawbase::seam::LayerQueries> scope(layers);
  HDRAWING drawing = DrawingNewEx(0, 0);
  ASSERT_EQ(DrawingCreateRootGraphic(drawing), 1);
  HGRAPHIC root = DrawingGetGraphic(drawing);
  // Added as: order 3000, 65535, 1000, 0, 0 (selected).
  GraphicAdd(root, Line(drawing, 3, 30));
  GraphicAdd(root, Line(drawing, 66, 66));
  GraphicAdd(root, Line(drawing, 1, 10));
  GraphicAdd(root, Line(drawing, 0, 0));
  GraphicSetSelected(GraphicAdd(root, Line(drawing, 0, 5)), 1);
  RecordingView view(96);
  EXPECT_EQ(DrawingRedraw(drawing, view.vp, nullptr, 1, nullptr, nullptr, 1), 5);
  std::vector<int32_t> ys;
  for (const Polyline& line : view.Polylines()) ys.push_back(line[0].y);
  EXPECT_EQ(ys, (std::vector<int32_t>{0, 10, 30, 66, 5}));

  // Ignoring layer order: one walk in the order of the tree.
  DeviceRecordClear(view.dc);
  view.vp->ignore_layer_order = 1;
  DrawingRedraw(drawing, view.vp, nullptr, 1, nullptr, nullptr, 1);
  ys.clear();
  for (const Polyline& line : view.Polylines()) ys.push_back(line[0].y);
  EXPECT_EQ(ys, (std::vector<int32_t>{30, 66, 10, 0, 5}));
  DrawingDispose(&drawing);
}

TEST(LayerPasses, BorderMaskHoldsTheCellsTheEdgesCross) {
  DbSectorIndex index{};
  ExtentsStruct grid{}, view{};
  ExtentsSet(&grid, 0, 0, 0, 80, 80, 0);
  ASSERT_EQ(SectorsReset(&index, &grid), 1);
  struct Case {
    double x0, y0, x1, y1;
    uint16_t border;
  } cases[] = {
      {12, 12, 68, 68, 0x4242},     // columns and rows 1 and 6
      {12, 12, 15, 15, 0x0202},     // both edges in one cell
      {-10, -10, 200, 200, 0x0000}, // edges beside the grid cross nothing
      {20, 5, 30, 90, 0x010C},      // 20 belongs to column 2, 30 to column 3
  };
  for (const Case& c : cases) {
    ExtentsSet(&view, c.x0, c.y0, 0, c.x1, c.y1, 0);
    EXPECT_EQ(drawbase::redraw::SectorsCheckBorder(&index, &view), c.border) << c.x0;
  }
}
