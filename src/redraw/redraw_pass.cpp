// The full redraw of a drawing's current root: layer-ordered passes over the unselected
// graphics, then the selected ones, culled by the root's sector index, with a progress meter
// that can stop the work between two graphics.
#include <drawbase/app.h>
#include <drawbase/drawing.h>
#include <drawbase/foundation.h>
#include <drawbase/graphic.h>
#include <drawbase/matrix.h>
#include <drawbase/redraw.h>
#include <drawbase/viewport.h>

#include "geometry/viewport_record.h"
#include "graphics/graphic_internal.h"
#include "redraw/layer_order.h"
#include "redraw/sectors.h"

#include <algorithm>
#include <climits>
#include <string>

namespace drawbase::redraw {
namespace {

using graphics::Has;
using graphics::IsGraphic;

constexpr uint32_t kMeterThreshold = 500;
constexpr uint32_t kLabelRedrawing = 28707;
constexpr uint32_t kLabelPrinting = 28723;
// Above every layer order (orders are 16-bit): no greater order was seen.
constexpr int32_t kNoGreaterOrder = 0x10000;

// The progress meter of a large pass: started over the root's graphic count, advanced every
// tenth of it; a meter that answers 0 asks the pass to stop after the current graphic.
class PassMeter {
 public:
  PassMeter(AppStruct* app, uint32_t count, bool printing, bool quiet) : app_(app), count_(count) {
    if (!app_ || quiet || count <= kMeterThreshold) return;
    char text[64] = {};
    DBAPILoadString(printing ? kLabelPrinting : kLabelRedrawing, text, int32_t(sizeof text));
    text_.assign(text);
    step_ = std::max<uint32_t>(1, count / 10);
    started_ = AppStartMeter(app_, int32_t(std::min<uint32_t>(count, INT32_MAX)), text_.c_str(), 0, 0) != 0;
  }
  ~PassMeter() {
    if (started_) AppKillMeter(app_);
  }
  PassMeter(const PassMeter&) = delete;
  PassMeter& operator=(const PassMeter&) = delete;

  // One graphic done; false once the meter asked to stop.
  bool Advance() {
    if (!started_ || stopped_) return !stopped_;
    if (++done_ % step_ == 0 && AppIncMeter(app_, int32_t(std::min(done_, count_)), text_.c_str()) == 0)
      stopped_ = true;
    return !stopped_;
  }
  bool Stopped() const { return stopped_; }

 private:
  AppStruct* app_;
  uint32_t count_;
  uint32_t step_ = 1;
  uint32_t done_ = 0;
  bool started_ = false;
  bool stopped_ = false;
  std::string text_;
};

// Culling by the root's sector index: the view mask and the border mask of the viewport's
// window, computed once per pass.
struct Culling {
  bool on = false;
  uint16_t view = 0;
  uint16_t border = 0;

  // Whether the child is drawn; sets the viewport's inside flag for it.
  bool Admits(GraphicStruct* child, ViewportStruct* vp) const {
    if (!on) return true;
    if (Has(child, DB_GRF_UNLIMITED)) {
      vp->inside = 0;
      return true;
    }
    if (!ListRecordInExtents(child, view)) return false;
    vp->inside = (child->extents_state & border) == 0 ? 1 : 0;
    return true;
  }
};

// Clears a graphic's selected flag while a printer draws it, and sets it again on every way
// out (no notification either way: the flag is the drawing's business only).
class SelectedHidden {
 public:
  SelectedHidden(GraphicStruct* g, bool on) : g_(on ? g : nullptr) {
    if (g_) g_->flags &= ~DB_GRF_SELECTED;
  }
  ~SelectedHidden() {
    if (g_) g_->flags |= DB_GRF_SELECTED;
  }
  SelectedHidden(const SelectedHidden&) = delete;
  SelectedHidden& operator=(const SelectedHidden&) = delete;

 private:
  GraphicStruct* g_;
};

}  // namespace
}  // namespace drawbase::redraw

using namespace drawbase::redraw;
using drawbase::graphics::Has;
using drawbase::graphics::IsGraphic;

int32_t DrawingRedraw(DrawingStruct* drawing, ViewportStruct* viewport, RECT* rect, int passes, DbRedrawFilter filter,
                      void* data, int noMeter) {
  if (!drawing || !viewport || !viewport->extents) return 0;
  GraphicStruct* root = DrawingGetGraphic(drawing);
  if (!IsGraphic(root)) return 0;
  MatrixStruct* view_matrix = viewport->matrix;

  // The root's extents, recomputed when dirty; with a view matrix culling is off (the grid lies
  // in world coordinates, the window in view coordinates).
  const ExtentsStruct* root_extents = GraphicGetExtents(root, nullptr, nullptr, 0, 0, 0, 0);
  if (!Has(root, DB_GRF_UNLIMITED) && !ExtentsIsValid(root_extents)) return 0;
  bool index_ready = !view_matrix && SectorsPrepare(root, root_extents->box);

  CDrawingRedraw pass(drawing, viewport, rect, nullptr, nullptr, nullptr);
  if (filter) pass.SetFilter(filter, data);

  int32_t technology = viewport->technology;
  bool printing = technology == DB_DT_PLOTTER || technology == DB_DT_RASPRINTER;
  PassMeter meter(pass.GetApp(), GraphicCount(root, 0, 1), printing, noMeter != 0);

  uint8_t inside_before = viewport->inside;
  Culling culling;
  culling.on = !viewport->inside && index_ready;
  if (culling.on) {
    const DbSectorIndex* index = GraphicGetSectorIndex(root);
    culling.view = SectorsCheck(index, viewport->extents);
    culling.border = SectorsCheckBorder(index, viewport->extents);
  }

  int32_t drawn = 0;
  auto draw = [&](GraphicStruct* g, int mode) {
    if (!culling.Admits(g, viewport)) return;
    if (pass.GraphicDrawEx2(g, view_matrix, viewport, mode)) ++drawn;
    meter.Advance();
  };
  auto showable = [&](GraphicStruct* g) {
    return drawbase::graphics::IsNormal(g) && (viewport->draw_everything || GraphicIsShowable(g, viewport));
  };

  if (passes & DB_REDRAW_LAYER_PASSES) {
    int32_t current = 0;
    while (!meter.Stopped()) {
      int32_t next = kNoGreaterOrder;
      ForEachChild(root, [&](GraphicStruct* g) {
        if (meter.Stopped() || !showable(g)) return;
        int32_t order = viewport->ignore_layer_order || g->layer <= 0 ? 0 : LayerOrderOf(drawing, g->layer);
        if (order != current || Has(g, DB_GRF_SELECTED)) {
          if (order > current) next = std::min(next, order);
          return;
        }
        draw(g, 0);
      });
      if (next == kNoGreaterOrder) break;
      current = next;
    }
  }

  if (!meter.Stopped() && GraphicCount(root, 0, 5) > 0) {
    bool hide_selection = printing || ViewportGetPrintPreviewMode(viewport);
    int mode = passes != 1 ? 1 : 0;
    ForEachChild(root, [&](GraphicStruct* g) {
      if (meter.Stopped() || !Has(g, DB_GRF_SELECTED) || !showable(g)) return;
      SelectedHidden hidden(g, hide_selection);
      draw(g, mode);
    });
  }
  viewport->inside = inside_before;
  return drawn;
}
