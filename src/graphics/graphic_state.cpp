// Graphic state: normal, selected, dirty, extents-dirty and unlimited, the raw flag word, the
// queries built on the flags and layers, and identifiers.
#include "graphics/drawing_link.h"
#include "graphics/graphic_internal.h"
#include "graphics/peers.h"

#include <drawbase/foundation.h>

#include "platform/boundary.h"
#include "platform/clock.h"
#include "platform/trace.h"

#include <cmath>
#include <new>

using drawbase::platform::GuardedRun;

namespace drawbase::graphics {
namespace {

// Keeps the ancestors' cached extents valid after `g` was switched on (add) or off: boxes are
// widened or checked in place while everything on the way is clean, and marked dirty from the
// first dirty ancestor (or one that cannot be updated in place) upwards.
void AdjustAncestorExtents(GraphicStruct* g, bool add) {
  bool dirty = Has(g, DB_GRF_EXTENTS_DIRTY);
  if (BoxEmpty(g->extents) && !dirty) return;  // nothing to add or take away
  for (GraphicStruct* a = ParentGraphic(g); a; a = ParentGraphic(a)) {
    if (!dirty && (Has(a, DB_GRF_EXTENTS_DIRTY) || a->matrix)) dirty = true;
    if (dirty) {
      SetExtentsDirty(a);
      continue;
    }
    double* box = a->extents;
    const double* in = g->extents;
    if (add) {
      if (BoxEmpty(box)) {
        for (int i = 0; i < 6; ++i) box[i] = in[i];
      } else {
        for (int i = 0; i < 6; i += 2) {
          box[i] = std::fmin(box[i], in[i]);
          box[i + 1] = std::fmax(box[i + 1], in[i + 1]);
        }
      }
    } else {
      // Removing a box that touches the boundary may shrink the extents: recompute them.
      bool inside = true;
      for (int i = 0; i < 6 && inside; i += 2) inside = in[i] > box[i] && in[i + 1] < box[i + 1];
      if (!inside) {
        SetExtentsDirty(a);
        dirty = true;
      }
    }
  }
}

// The parent's counts are kept only for children linked in its ring.
bool IsLinked(const GraphicStruct* g) { return ParentGraphic(g) && g->next; }

bool SetNormal(GraphicStruct* g, bool on) {
  bool changed = false;
  if (!on) {
    if (IsNormal(g)) {
      if (IsLinked(g)) {
        CountIn(ParentGraphic(g), g, -1);
        AdjustAncestorExtents(g, false);
      }
      changed = true;
    }
    g->flags = (g->flags & ~DB_GRF_NORMAL) | DB_GRF_OFF;
  } else if (Has(g, DB_GRF_OFF)) {
    g->flags = (g->flags & ~DB_GRF_OFF) | DB_GRF_NORMAL;
    if (IsLinked(g)) {
      CountIn(ParentGraphic(g), g, +1);
      AdjustAncestorExtents(g, true);
    }
    changed = true;
  } else {
    g->flags |= DB_GRF_NORMAL;
  }
  if (changed) {
    if (DrawingStruct* d = DrawingOf(g)) SetMapsNormal(d, g, on);
  }
  return changed;
}

bool SetSelected(GraphicStruct* g, bool on) {
  bool was = Has(g, DB_GRF_SELECTED);
  if (was == on) return false;
  if (on)
    g->flags |= DB_GRF_SELECTED;
  else
    g->flags &= ~DB_GRF_SELECTED;
  GraphicStruct* parent = ParentGraphic(g);
  if (IsNormal(g) && IsLinked(g) && IsRootContainer(parent)) SelectedCount(parent) += on ? 1 : -1;
  return true;
}

void SetTreeIDs(GraphicStruct* g, DrawingStruct* drawing) {
  ForSubtreeIf(g, [](const GraphicStruct* c) { return IsNormal(c); }, [&](GraphicStruct* x) {
    if (!x->id) x->id = TakeGraphicID(drawing);
  });
}

}  // namespace
}  // namespace drawbase::graphics

using namespace drawbase::graphics;

extern "C" {

DRAWBASE_API int GraphicSetNormal(HGRAPHIC graphic, int on) {
  if (!IsLive(graphic)) return 0;
  const bool done = GuardedRun([&] {
    SetNormal(graphic, on != 0);
  });
  if (!done) return 0;
  return 1;
}

DRAWBASE_API int GraphicSetSelected(HGRAPHIC graphic, int on) {
  if (!IsLive(graphic)) return 0;
  SetSelected(graphic, on != 0);
  return 1;
}

DRAWBASE_API int GraphicGetSelected(HGRAPHIC graphic) {
  if (!IsGraphic(graphic)) return 0;
  for (GraphicStruct* g = graphic; g; g = ParentGraphic(g))
    if (Has(g, DB_GRF_SELECTED)) return 1;
  return 0;
}

DRAWBASE_API int GraphicSetDirty(HGRAPHIC graphic, int on) {
  if (!IsLive(graphic)) return 0;
  if (on)
    graphic->flags |= DB_GRF_DIRTY;
  else
    graphic->flags &= ~DB_GRF_DIRTY;
  return 1;
}

DRAWBASE_API int GraphicSetExtentsDirty(HGRAPHIC graphic, int on) {
  if (!IsLive(graphic)) return 0;
  if (on)
    SetExtentsDirty(graphic);
  else
    graphic->flags &= ~DB_GRF_EXTENTS_DIRTY;
  return 1;
}

DRAWBASE_API int GraphicSetUnlimited(HGRAPHIC graphic, int on) {
  if (!IsLive(graphic)) return 0;
  bool was = Has(graphic, DB_GRF_UNLIMITED);
  if (on)
    graphic->flags |= DB_GRF_UNLIMITED;
  else
    graphic->flags &= ~DB_GRF_UNLIMITED;
  GraphicStruct* parent = ParentGraphic(graphic);
  if (was != (on != 0) && IsNormal(graphic) && IsLinked(graphic) && IsRootContainer(parent))
    UnlimitedCount(parent) += on ? 1 : -1;
  return 1;
}

DRAWBASE_API uint32_t prGraphicGetFlags(HGRAPHIC graphic) {
  return IsGraphic(graphic) ? graphic->flags : 0;
}

DRAWBASE_API int prGraphicSetFlags(HGRAPHIC graphic, uint32_t flags) {
  if (!IsLive(graphic)) return 0;
  // The parent's counts follow the normal, selected and unlimited bits of its linked children,
  // so the old bits leave the counts before the word is replaced and the new ones enter after.
  bool linked = IsLinked(graphic);
  bool was_normal = IsNormal(graphic);
  if (linked) CountIn(ParentGraphic(graphic), graphic, -1);
  graphic->flags = flags & ~(DB_GRF_NORMAL | DB_GRF_SELECTED | DB_GRF_OFF);
  // A child linked in its parent's ring cannot become a root: its parent link is a graphic.
  if (linked) graphic->flags &= ~DB_GRF_ROOT;
  if (flags & DB_GRF_NORMAL)
    graphic->flags |= DB_GRF_NORMAL;
  else
    graphic->flags |= DB_GRF_OFF;
  if (flags & DB_GRF_SELECTED) graphic->flags |= DB_GRF_SELECTED;
  if (linked) CountIn(ParentGraphic(graphic), graphic, +1);
  if (was_normal != IsNormal(graphic)) {
    if (DrawingStruct* d = DrawingOf(graphic)) {
      GuardedRun([&] {
        SetMapsNormal(d, graphic, IsNormal(graphic));
      });
    }
  }
  return 1;
}

DRAWBASE_API int GraphicCopyFlags(HGRAPHIC to, HGRAPHIC from) {
  if (!IsGraphic(from)) return 0;
  return prGraphicSetFlags(to, from->flags);
}

DRAWBASE_API int GraphicGetSpaceMode(HGRAPHIC graphic) {
  if (!IsGraphic(graphic)) return -1;
  return Has(graphic, DB_GRF_PAPER_SPACE) ? 0 : 1;
}

DRAWBASE_API int GraphicIs2D(HGRAPHIC graphic) {
  return IsGraphic(graphic) && Has(graphic, DB_GRF_2D) ? 1 : 0;
}

DRAWBASE_API int GraphicIsShowable(HGRAPHIC graphic, ViewportStruct* viewport) {
  if (!IsGraphic(graphic)) return 0;
  if (LayerHidden(graphic, false)) return 0;
  return !viewport || LayerInViewport(graphic, viewport) ? 1 : 0;
}

DRAWBASE_API int GraphicIsSelectable(HGRAPHIC graphic, ViewportStruct* viewport) {
  if (!IsGraphic(graphic)) return 0;
  if (graphic->type == DB_GRF_TYPE_EED) return 0;
  if (LayerHidden(graphic, true) || Has(graphic, DB_GRF_LOCKED)) return 0;
  if (Has(graphic, DB_GRF_UNLIMITED) && !Has(graphic, DB_GRF_UNLIMITED_SELECTABLE)) return 0;
  if (viewport && !LayerInViewport(graphic, viewport)) return 0;
  // The graphic's method (with the viewport) and the parent's method (for a child): a method
  // that answers 0 refuses; one that does not handle the request allows.
  using drawbase::seam::kRegenAskChildSelectable;
  using drawbase::seam::kRegenAskSelectable;
  if (graphic->regen_method && RegenRequest(graphic, kRegenAskSelectable, viewport) == 0) return 0;
  GraphicStruct* parent = ParentGraphic(graphic);
  if (parent && parent->regen_method && RegenRequest(parent, kRegenAskChildSelectable, graphic) == 0)
    return 0;
  return 1;
}

DRAWBASE_API int GraphicIsChangableOrUnlimited(HGRAPHIC graphic) {
  if (!IsGraphic(graphic)) return 0;
  return !LayerHidden(graphic, true) && !Has(graphic, DB_GRF_LOCKED) ? 1 : 0;
}

DRAWBASE_API int GraphicIsChangable(HGRAPHIC graphic) {
  if (!GraphicIsChangableOrUnlimited(graphic)) return 0;
  return Has(graphic, DB_GRF_UNLIMITED) && !graphic->regen_method ? 0 : 1;
}

DRAWBASE_API uint32_t GraphicGetID(HGRAPHIC graphic) { return IsGraphic(graphic) ? graphic->id : 0; }

DRAWBASE_API int GraphicSetID(HGRAPHIC graphic, uint32_t id) {
  if (!IsLive(graphic)) return 0;
  const bool done = GuardedRun([&] {
    DrawingStruct* d = DrawingOf(graphic);
    if (graphic->id && graphic->id != id && IsNormal(graphic) && d) {
      LeaveMaps(d, graphic, true);
      graphic->id = id;
      if (id) EnterMaps(d, graphic);
    } else {
      graphic->id = id;
    }
  });
  if (!done) return 0;
  return 1;
}

DRAWBASE_API int GraphicSetTreeIDs(HGRAPHIC graphic, HDRAWING drawing) {
  if (!IsLive(graphic) || !drawing) return 0;
  drawbase::platform::StampScope stamp;  // every identifier of the subtree, one clock reading
  SetTreeIDs(graphic, drawing);
  return 1;
}

}  // extern "C"
