// The drawing's roots (model space and paper space), its space mode, and its scale.
#include "app/app_state.h"
#include "app/records.h"
#include "app/resources.h"
#include "graphics/root_links.h"
#include "platform/trace.h"

#include <drawbase/drawing.h>
#include <drawbase/foundation.h>
#include <drawbase/graphic.h>
#include <drawbase/printspace.h>
#include <drawbase/table.h>
#include <drawbase/units.h>
#include <drawbase/vertex.h>

using namespace drawbase;
using namespace drawbase::app;

namespace {

constexpr uint32_t kVarSpaceMode = 20569;
// The scale texts: "$SCALE" of model space, "$PSCALE" of paper space (a print-space setting).
constexpr uint32_t kVarScalePaper = 20640;
constexpr uint32_t kVarScaleModel = 20477;
constexpr uint32_t kStringFirstPrintSpace = 28822;  // "Paper 1"
// Change code told to the drawing's wrapper when the current root changes.
constexpr int32_t kWrapperRootChanged = 3;

HTABLE Defaults(DrawingStruct* d) { return static_cast<HTABLE>(d->tables[DB_DWG_TABLE_DEFAULTS]); }

void TellWrapper(DrawingStruct* d) {
  DbWrapper* w = d->wrapper;
  if (w && w->vtbl && w->vtbl->OnChange) w->vtbl->OnChange(w, kWrapperRootChanged, 0);
}

void SetPaperSpace(GraphicStruct* g, bool paper) {
  uint32_t flags = prGraphicGetFlags(g);
  uint32_t want = paper ? (flags | DB_GRF_PAPER_SPACE) : (flags & ~DB_GRF_PAPER_SPACE);
  if (want != flags) prGraphicSetFlags(g, want);
}

// Remembers `g` as a root the drawing makes (so that the drawing's disposal detaches it);
// false, with result code 1, when memory ran out.
bool Remember(DrawingStruct* d, GraphicStruct* g) {
  if (!g || graphics::RememberRoot(d, g)) return true;
  DBAPISetResult(1);
  return false;
}

// Makes `g` a root of the drawing: flag, parent link, and identifiers in the maps.
void AdoptRoot(DrawingStruct* d, GraphicStruct* g) {
  prGraphicSetFlags(g, prGraphicGetFlags(g) | DB_GRF_ROOT);
  GraphicSetParent(g, d);
  // A subtree without identifiers gets fresh ones first; either way it enters the maps.
  if (!GraphicGetID(g)) GraphicSetTreeIDs(g, d);
  DrawingMapAddGraphic(d, g);
}

}  // namespace

extern "C" DRAWBASE_API int DrawingSetModelRoot(DrawingStruct* drawing, GraphicStruct* graphic) {
  DrawingStruct* d = LiveDrawing(drawing);
  if (!d || !Remember(d, graphic)) return 0;
  d->model_root = graphic;
  if (graphic) {
    if (GraphicGetSpaceMode(graphic) != 1) SetPaperSpace(graphic, false);
    AdoptRoot(d, graphic);
  }
  return 1;
}

extern "C" DRAWBASE_API int DrawingSetPaperRoot(DrawingStruct* drawing, GraphicStruct* graphic) {
  DrawingStruct* d = LiveDrawing(drawing);
  if (!d || !Remember(d, graphic)) return 0;
  d->paper_root = graphic;
  if (graphic) AdoptRoot(d, graphic);
  return 1;
}

extern "C" DRAWBASE_API int DrawingSetGraphic(DrawingStruct* drawing, GraphicStruct* graphic) {
  DrawingStruct* d = LiveDrawing(drawing);
  if (!d || !Remember(d, graphic)) return 0;
  d->current_root = graphic;
  if (graphic) AdoptRoot(d, graphic);
  TellWrapper(d);
  return 1;
}

extern "C" DRAWBASE_API GraphicStruct* DrawingGetModelRoot(DrawingStruct* drawing) {
  DrawingStruct* d = LiveDrawing(drawing);
  return d ? d->model_root : nullptr;
}

extern "C" DRAWBASE_API GraphicStruct* DrawingGetPaperRoot(DrawingStruct* drawing) {
  DrawingStruct* d = LiveDrawing(drawing);
  return d ? d->paper_root : nullptr;
}

extern "C" DRAWBASE_API GraphicStruct* DrawingGetGraphic(DrawingStruct* drawing) {
  DrawingStruct* d = LiveDrawing(drawing);
  return d ? d->current_root : nullptr;
}

extern "C" DRAWBASE_API int DrawingUpdateCurrentRoot(DrawingStruct* drawing) {
  DrawingStruct* d = LiveDrawing(drawing);
  if (!d) return 0;
  d->current_root = DrawingGetSpaceMode(d) ? d->model_root : d->paper_root;
  TellWrapper(d);
  return 1;
}

extern "C" DRAWBASE_API int DrawingCreateRootGraphic(DrawingStruct* drawing) {
  DrawingStruct* d = LiveDrawing(drawing);
  if (!d) return 0;
  GraphicStruct* made_paper = nullptr;
  if (!d->paper_root) {
    // The first print space, when the drawing has it, gives the paper root.
    char16_t name[64] = {};
    if (DBAPILoadString_w(kStringFirstPrintSpace, name, 60) > 0)
      if (uint32_t id = DrawingGetPrintSpaceID(d, name)) DrawingSetActivePaperSpace(d, id);
  }
  if (!d->paper_root) {
    made_paper = GraphicNewEx(d, 0xFFFFFFFFu, DB_GRF_TYPE_CONTAINER, nullptr, 1);
    if (!made_paper) return 0;
    SetPaperSpace(made_paper, true);
    DrawingSetPaperRoot(d, made_paper);
  }
  if (!d->model_root) {
    GraphicStruct* model = GraphicNewEx(d, 0xFFFFFFFFu, DB_GRF_TYPE_CONTAINER, nullptr, 1);
    if (!model) {
      if (made_paper) {
        d->paper_root = nullptr;
        GraphicDumpAll(&made_paper);
      }
      return 0;
    }
    SetPaperSpace(model, false);
    DrawingSetModelRoot(d, model);
    d->state_flags &= uint16_t(~DB_DWG_MODIFIED);
  }
  DrawingUpdateCurrentRoot(d);
  return 1;
}

extern "C" DRAWBASE_API int DrawingSetSpaceMode(DrawingStruct* drawing, int32_t mode,
                                                int switchPrintSpace, GraphicStruct* printSpace) {
  DrawingStruct* d = LiveDrawing(drawing);
  if (!d) return 0;
  if (HTABLE t = Defaults(d)) {
    BOOL notify = TableGetIsNotifyChanges(t);
    TableSetIsNotifyChanges(t, 0);
    TableSetIntVar(t, kVarSpaceMode, mode ? 1 : 0);
    if (notify) TableSetIsNotifyChanges(t, 1);
  }
  if (mode) {
    d->current_root = d->model_root;
  } else if (!printSpace) {
    d->current_root = d->paper_root;
  } else if (switchPrintSpace) {
    // The print space's graphic becomes the paper root and the current one.
    d->paper_root = printSpace;
    d->current_root = printSpace;
  }
  TellWrapper(d);
  return 1;
}

extern "C" DRAWBASE_API double DrawingGetScale(DrawingStruct* drawing) {
  DrawingStruct* d = LiveDrawing(drawing);
  VertexStruct f{};
  f.x = 1.0;
  if (d && Defaults(d)) UnitsGetLinearFactors(Defaults(d), &f);
  return f.x;
}

extern "C" DRAWBASE_API int DrawingSetScale(DrawingStruct* drawing, double scale) {
  DrawingStruct* d = LiveDrawing(drawing);
  if (!d || !Defaults(d)) return 0;
  if (d->in_scale_setter) return 1;  // a re-entrant call while the scale is being set
  d->in_scale_setter = 1;
  VertexStruct f{};
  f.x = f.y = f.z = scale;
  int ok = UnitsSetLinearFactors(Defaults(d), &f);
  d->in_scale_setter = 0;
  return ok;
}

extern "C" DRAWBASE_API int DrawingSetScaleString(DrawingStruct* drawing, const char* text) {
  DrawingStruct* d = LiveDrawing(drawing);
  if (!d || !Defaults(d) || !text) return 0;
  if (d->in_scale_setter) return 1;
  d->in_scale_setter = 1;
  uint32_t var = DrawingGetSpaceMode(d) ? kVarScaleModel : kVarScalePaper;
  int ok = TableSetStringVar(Defaults(d), var, text);
  double value = UnitsGetScaleValue(Defaults(d), text);
  d->in_scale_setter = 0;
  if (ok && value > 0) ok = DrawingSetScale(d, value);
  return ok;
}

extern "C" DRAWBASE_API ExtentsStruct* DrawingGetPreviousViewExtents(DrawingStruct* drawing) {
  DrawingStruct* d = LiveDrawing(drawing);
  return d ? d->previous_extents : nullptr;
}

extern "C" DRAWBASE_API CameraStruct* DrawingGetPreviousViewCamera(DrawingStruct* drawing) {
  DrawingStruct* d = LiveDrawing(drawing);
  return d ? d->previous_camera : nullptr;
}
