// The flat layer functions: creation, overwrite, change and deletion of layers, their names,
// the single-field getters and setters, and the visibility questions graphics ask.
#include "tables/layer_table.h"

#include "tables/style_host.h"

#include "foundation/peers.h"
#include "foundation/seam.h"
#include "platform/boundary.h"
#include "platform/text.h"
#include "platform/text_copy.h"
#include "platform/trace.h"

#include <drawbase/app.h>
#include <drawbase/dbnfapi.h>
#include <drawbase/drawing.h>
#include <drawbase/foundation.h>
#include <drawbase/graphic.h>
#include <drawbase/viewport.h>

#include <cstring>
#include <string>

using drawbase::platform::Guarded;

namespace drawbase::tables {

namespace {

// A null pointer becomes an empty view, so null and "" are treated alike by the name checks.
std::u16string_view View(const WCHAR* s) { return s ? std::u16string_view(s) : std::u16string_view(); }

// 0 when there is no table or the name is empty; otherwise whatever ID FindFirstW finds first.
DWORD FindLayer(CLyrTable* t, std::u16string_view name) {
  if (!t || name.empty()) return 0;
  DWORD cursor = 0;
  return t->FindFirstW(&cursor, name);
}

// Compared case-insensitively, so "$construction" matches too.
bool IsConstruction(std::u16string_view name) { return platform::CompareNoCase(name, u"$CONSTRUCTION") == 0; }

// A layer record read for a getter: the layer's, or null.
const LayerStruct* Read(HDRAWING drawing, DWORD id) {
  CLyrTable* t = LayerTableOf(drawing);
  return t ? t->Record(id) : nullptr;
}

// Changes one layer's record with `apply` and announces the change (5). The ID; 0 for an
// unknown layer. A record that `apply` leaves as it was announces nothing.
template <class Apply>
DWORD ChangeLayer(HDRAWING drawing, DWORD id, Apply&& apply) {
  CLyrTable* t = LayerTableOf(drawing);
  LayerStruct* r = t ? t->Record(id) : nullptr;
  if (!r) return 0;
  LayerStruct want = *r;
  apply(want);
  // A whole-record byte comparison decides whether anything changed; an identical record skips the
  // blueprint move and LayerChanged.
  if (std::memcmp(&want, r, sizeof want) == 0) return id;
  LayerStruct before = *r;
  // The blueprint reference moves from the old style to the new one before the record is
  // overwritten. LayerChanged then gets the previous record.
  MoveBlueprintRef(drawing, before.blueprintStyle, want.blueprintStyle);
  *r = want;
  LayerChanged(t, id, before, false);
  return id;
}

// Sets or clears only the bits of `flag`: clearing 0x1 from 0x5 gives 0x4.
void SetFlag(LayerStruct& r, WORD flag, bool on) { r.flags = on ? WORD(r.flags | flag) : WORD(r.flags & ~flag); }

}  // namespace

// The record is normalised first. An existing layer of that name is overwritten in place and keeps
// its ID; this path has no unchanged-record check. A new layer's block is freed if adding it
// fails.
DWORD DefineLayer(HDRAWING drawing, std::u16string_view name, const LayerStruct& record) {
  CLyrTable* t = LayerTableOf(drawing);
  if (!t || name.empty()) {
    DB_TRACE("LayerNew: %s", t ? "empty name" : "no layer table");
    return 0;
  }
  LayerStruct r = record;
  Normalise(&r);
  if (DWORD id = FindLayer(t, name)) {
    LayerStruct* old = t->Record(id);
    if (!old) {
      DB_TRACE("layer %u has no record", id);
      return 0;
    }
    LayerStruct before = *old;
    MoveBlueprintRef(drawing, before.blueprintStyle, r.blueprintStyle);
    *old = r;
    LayerChanged(t, id, before, false);
    return id;
  }
  auto* block = static_cast<LayerStruct*>(DBAPINewEx(sizeof(LayerStruct)));
  if (!block) return 0;
  *block = r;
  DWORD id = t->AddNamedW(name, block, sizeof(LayerStruct));
  if (!id) {
    DBAPIDisposeEx(block);
    return 0;
  }
  // A new layer's blueprint reference is moved from -1 to its style.
  MoveBlueprintRef(drawing, -1, r.blueprintStyle);
  // A visible layer named $CONSTRUCTION joins every layer set. The set IDs are collected first, so
  // that LSetAddItem never runs during the walk over the set table.
  if ((r.flags & DB_LAYER_VISIBLE) && IsConstruction(name)) {
    if (CLSetTable* sets = LayerSetTableOf(drawing)) {
      std::vector<DWORD> ids;
      DWORD cursor = 0;
      for (DWORD s = sets->EntryFirst(&cursor); s; s = sets->EntryNext(&cursor)) ids.push_back(s);
      for (DWORD s : ids) LSetAddItem(sets->handle(), s, id);
    }
  }
  return id;
}

// The layer questions graphics, line styles and the redraw ask (through the layer seam, so
// that a host function of an exported name never answers for the library).
int HiddenGraphic(GraphicStruct* graphic) {
  // A graphic with layer 0 or below, or on an unknown layer, counts as not hidden.
  if (!graphic || graphic->layer <= 0) return 0;
  const LayerStruct* r = Read(GraphicGetDrawing(graphic), DWORD(graphic->layer));
  return r && !Shown(*r) ? 1 : 0;
}

int HiddenOrReadOnlyGraphic(GraphicStruct* graphic) {
  if (!graphic || graphic->layer <= 0) return 0;
  const LayerStruct* r = Read(GraphicGetDrawing(graphic), DWORD(graphic->layer));
  return r && (!Shown(*r) || (r->flags & DB_LAYER_READONLY)) ? 1 : 0;
}

int ShownInViewport(uint32_t layer, ViewportStruct* viewport) {
  const LayerStruct* r = viewport ? Read(ViewportGetDrawing(viewport), layer) : nullptr;
  // An unknown layer or a null viewport counts as shown (1), unlike dbLayerIsVisible, which gives
  // 0 for an unknown layer.
  return !r || Shown(*r) ? 1 : 0;
}

LONG LayerLineStyle(DrawingStruct* drawing, DWORD id) {
  const LayerStruct* r = Read(drawing, id);
  return r ? LONG(r->type) : 0;
}

int32_t LayerOrder(DrawingStruct* drawing, int32_t id) {
  const LayerStruct* r = id > 0 ? Read(drawing, DWORD(id)) : nullptr;
  // IDs of 0 or below and unknown layers give order 0.
  return r ? int32_t(r->order) : 0;
}

namespace {
// Registers the five queries with the seam during static initialisation. Because of the &&, each
// Fill runs only if the ones before it returned true.
const bool filled = seam::Fill<&seam::LayerQueries::hidden>(&HiddenGraphic) &&
                    seam::Fill<&seam::LayerQueries::hidden_or_read_only>(&HiddenOrReadOnlyGraphic) &&
                    seam::Fill<&seam::LayerQueries::visible_in_viewport>(&ShownInViewport) &&
                    seam::Fill<&seam::LayerQueries::line_style>(&LayerLineStyle) &&
                    seam::Fill<&seam::LayerQueries::order>(&LayerOrder);
}  // namespace

}  // namespace drawbase::tables

using namespace drawbase;
using namespace drawbase::tables;

extern "C" {

DRAWBASE_API HTABLE LayerGetHandle(HDRAWING drawing) {
  return drawing ? DrawingGetTableEx(drawing, DB_DWG_TABLE_LAYERS) : nullptr;
}

// A non-zero int sets its flag. Because DefineLayer overwrites a layer that already has the name,
// this never creates a duplicate name.
DRAWBASE_API DWORD LayerNew(HDRAWING drawing, const WCHAR* name, int visible, int frozen, int readOnly, LONG color,
                            DWORD type, WORD order, double width, LONG blueprintStyle) {
  return Guarded<DWORD>(0, [&] {
    LayerStruct r{};
    r.flags = WORD((visible ? DB_LAYER_VISIBLE : 0) | (frozen ? DB_LAYER_FROZEN : 0) |
                   (readOnly ? DB_LAYER_READONLY : 0));
    r.color = color;
    r.type = type;
    r.order = order;
    r.width = width;
    r.blueprintStyle = blueprintStyle;
    return DefineLayer(drawing, View(name), r);
  });
}

DRAWBASE_API DWORD LayerSet(HDRAWING drawing, DWORD id, const WCHAR* name, int visible, int frozen, int readOnly,
                            LONG color, DWORD type, WORD order, double width, LONG blueprintStyle) {
  CLyrTable* t = LayerTableOf(drawing);
  if (!t || !t->Record(id)) return 0;
  return Guarded<DWORD>(0, [&]() -> DWORD {
    // A null name keeps the current name. An empty name, or one held by another layer, fails
    // before anything changes.
    if (name) {
      if (!*name) {
        DB_TRACE("LayerSet: empty name");
        return 0;
      }
      DWORD other = FindLayer(t, name);
      if (other && other != id) {
        DB_TRACE("LayerSet: another layer is named so");
        return 0;
      }
    }
    // One notification scope spans both the rename and the record change; a failed rename leaves
    // the record untouched.
    NotifyRecordScope scope(t->handle(), t->Announcing(id));
    if (name && !t->EntrySetName(id, name)) return 0;
    return ChangeLayer(drawing, id, [&](LayerStruct& r) {
      SetFlag(r, DB_LAYER_VISIBLE, visible != 0);
      SetFlag(r, DB_LAYER_FROZEN, frozen != 0);
      SetFlag(r, DB_LAYER_READONLY, readOnly != 0);
      // ChangeLayer does not normalise, so colour, type and width are normalised here; order and
      // blueprint style are taken as given.
      r.color = NormalColor(color);
      r.type = NormalType(type);
      r.order = order;
      r.width = NormalWidth(width);
      r.blueprintStyle = blueprintStyle;
    });
  });
}

DRAWBASE_API int LayerDispose(HDRAWING drawing, DWORD id) {
  CLyrTable* t = LayerTableOf(drawing);
  const LayerStruct* r = t ? t->Record(id) : nullptr;
  if (!r) return 0;
  // Layer 1 can only be disposed of when it is the last layer.
  if (id == 1 && t->count() > 1) {
    DB_TRACE("layer 1 is kept while other layers remain");
    return 0;
  }
  return Guarded<int>(0, [&] {
    // Without DB_LAYER_STATE the blueprint style is first reset to -1, which moves its reference
    // through ChangeLayer.
    if (!(r->flags & DB_LAYER_STATE)) LayerSetBlueprintStyle(drawing, id, -1);
    t->EntryDelete(id, 1);
    // 1 only when the entry no longer exists after the deletion.
    return t->EntryExists(id) ? 0 : 1;
  });
}

DRAWBASE_API LONG LayerGetName(HDRAWING drawing, DWORD id, WCHAR* buffer, LONG size) {
  uint32_t room = buffer && size > 0 ? uint32_t(size) : 0;
  return Guarded<LONG>(0, [&]() -> LONG {
    std::u16string name;
    if (id == 0) {
      // ID 0 names the undefined layer; an unknown ID gives an empty name.
      name = UndefinedLayerName();
    } else if (CLyrTable* t = LayerTableOf(drawing)) {
      name = t->NameW(id);
    }
    return LONG(platform::CopyToBuffer(std::u16string_view(name), buffer, room));
  });
}

DRAWBASE_API DWORD LayerSetName(HDRAWING drawing, DWORD id, const WCHAR* name) {
  CLyrTable* t = LayerTableOf(drawing);
  if (!t || !t->Record(id) || !name || !*name) return 0;
  return Guarded<DWORD>(0, [&]() -> DWORD {
    std::u16string want(name);
    DWORD other = FindLayer(t, want);
    // A name held by another layer is replaced by a unique variant instead of failing, unlike
    // LayerSet.
    if (other && other != id) want = t->UniqueNameW(want);
    return t->EntrySetName(id, want.c_str()) ? id : 0;
  });
}

DRAWBASE_API DWORD LayerGetID(HDRAWING drawing, const WCHAR* name) {
  if (!name || !*name) return 0;
  return Guarded<DWORD>(0, [&]() -> DWORD {
    // The undefined layer's name maps back to ID 0, matching LayerGetName.
    if (platform::CompareNoCase(View(name), UndefinedLayerName()) == 0) return 0;
    return FindLayer(LayerTableOf(drawing), name);
  });
}

DRAWBASE_API int LayerGetReadOnly(HDRAWING drawing, DWORD id) {
  const LayerStruct* r = Read(drawing, id);
  return r && (r->flags & DB_LAYER_READONLY) ? 1 : 0;
}
DRAWBASE_API DWORD LayerSetReadOnly(HDRAWING drawing, DWORD id, int on) {
  return ChangeLayer(drawing, id, [&](LayerStruct& r) { SetFlag(r, DB_LAYER_READONLY, on != 0); });
}
DRAWBASE_API int LayerGetFrozen(HDRAWING drawing, DWORD id) {
  const LayerStruct* r = Read(drawing, id);
  return r && (r->flags & DB_LAYER_FROZEN) ? 1 : 0;
}
DRAWBASE_API DWORD LayerSetFrozen(HDRAWING drawing, DWORD id, int on) {
  return ChangeLayer(drawing, id, [&](LayerStruct& r) { SetFlag(r, DB_LAYER_FROZEN, on != 0); });
}
DRAWBASE_API int LayerGetVisible(HDRAWING drawing, DWORD id) {
  const LayerStruct* r = Read(drawing, id);
  return r && (r->flags & DB_LAYER_VISIBLE) ? 1 : 0;
}
DRAWBASE_API DWORD LayerSetVisible(HDRAWING drawing, DWORD id, int on) {
  return ChangeLayer(drawing, id, [&](LayerStruct& r) { SetFlag(r, DB_LAYER_VISIBLE, on != 0); });
}
DRAWBASE_API LONG LayerGetColor(HDRAWING drawing, DWORD id) {
  const LayerStruct* r = Read(drawing, id);
  // An unknown layer gives -2.
  return r ? r->color : -2;
}
DRAWBASE_API DWORD LayerSetColor(HDRAWING drawing, DWORD id, LONG color) {
  // The colour is normalised through NormalColor; the other setters return the ID, or 0 for an
  // unknown layer.
  return ChangeLayer(drawing, id, [&](LayerStruct& r) { r.color = NormalColor(color); });
}
DRAWBASE_API WORD LayerGetOrder(HDRAWING drawing, DWORD id) {
  const LayerStruct* r = Read(drawing, id);
  return r ? r->order : 0;
}
DRAWBASE_API DWORD LayerSetOrder(HDRAWING drawing, DWORD id, WORD order) {
  return ChangeLayer(drawing, id, [&](LayerStruct& r) { r.order = order; });
}
DRAWBASE_API LONG LayerGetType(HDRAWING drawing, DWORD id) { return LayerLineStyle(drawing, id); }
DRAWBASE_API DWORD LayerSetType(HDRAWING drawing, DWORD id, DWORD type) {
  return ChangeLayer(drawing, id, [&](LayerStruct& r) { r.type = NormalType(type); });
}
DRAWBASE_API double LayerGetWidth(HDRAWING drawing, DWORD id) {
  const LayerStruct* r = Read(drawing, id);
  // An unknown layer gives -2.0.
  return r ? r->width : -2.0;
}
DRAWBASE_API DWORD LayerSetWidth(HDRAWING drawing, DWORD id, double width) {
  return ChangeLayer(drawing, id, [&](LayerStruct& r) { r.width = NormalWidth(width); });
}
DRAWBASE_API LONG LayerGetBlueprintStyle(HDRAWING drawing, DWORD id) {
  const LayerStruct* r = Read(drawing, id);
  // An unknown layer gives -1.
  return r ? r->blueprintStyle : -1;
}
DRAWBASE_API DWORD LayerSetBlueprintStyle(HDRAWING drawing, DWORD id, LONG style) {
  return ChangeLayer(drawing, id, [&](LayerStruct& r) { r.blueprintStyle = style; });
}

// The size every layer record block must have.
DRAWBASE_API DWORD LayerDataSize(void) { return sizeof(LayerStruct); }

DRAWBASE_API int LayersGetInvisibleOrFrozen(HGRAPHIC graphic) { return HiddenGraphic(graphic); }

DRAWBASE_API int LayersGetInvisibleOrFrozenOrReadOnly(HGRAPHIC graphic) { return HiddenOrReadOnlyGraphic(graphic); }

DRAWBASE_API int dbLayerIsVisible(HDRAWING drawing, DWORD id) {
  // Asks Shown rather than only the visible flag, as LayerGetVisible does; an unknown layer gives
  // 0.
  const LayerStruct* r = Read(drawing, id);
  return r && Shown(*r) ? 1 : 0;
}

DRAWBASE_API int LayerIsVisibleInViewport(DWORD layer, ViewportStruct* viewport) {
  return ShownInViewport(layer, viewport);
}

}  // extern "C"
