// Graphic records: creation from the pool, disposal of whole subtrees, the wrapper and the
// plain accessors.
#include "graphics/custom_block.h"
#include "graphics/drawing_link.h"
#include "graphics/eed_internal.h"
#include "graphics/graphic_internal.h"
#include "graphics/peers.h"
#include "graphics/root_links.h"

#include <drawbase/foundation.h>

#include "notify/subscriptions.h"
#include "platform/boundary.h"
#include "platform/record_pool.h"
#include "platform/trace.h"

#include <cfloat>
#include <new>

using drawbase::platform::Guarded;

using drawbase::platform::Pool;
using drawbase::platform::PoolKind;

namespace drawbase::graphics {

namespace {

// A viewport graphic's wide-text buffer (260 characters).
constexpr std::size_t kViewportTextSize = 520;

int DefaultVertexCount(int type) {
  switch (type) {
    case DB_GRF_TYPE_ARC: return 4;
    case DB_GRF_TYPE_TEXT: return 6;
    default: return 0;
  }
}

// Type-specific set-up; false when a part could not be allocated.
bool InitType(GraphicStruct* g, const GraphicStruct* templ) {
  switch (g->type) {
    case DB_GRF_TYPE_CONTAINER: {
      auto* index = static_cast<unsigned char*>(DBAPINewEx(kSectorIndexSize));
      if (!index) return false;
      *reinterpret_cast<uint16_t*>(index + kSectorStateOffset) = 1;
      g->type_data[0] = index;
      g->flags |= DB_GRF_CONTAINER_LIKE;
      break;
    }
    case DB_GRF_TYPE_ARC:
    case DB_GRF_TYPE_TEXT:
    case DB_GRF_TYPE_OLE:
    case DB_GRF_TYPE_INSERT:
      g->flags |= DB_GRF_BY_VERTICES;
      break;
    case DB_GRF_TYPE_MESH:
      if (templ && templ->type == DB_GRF_TYPE_MESH) {
        for (int i = 0; i < 4; ++i) g->type_word[i] = templ->type_word[i];
        g->type_state = templ->type_state;
        g->type_state2 = templ->type_state2;
      }
      g->flags &= ~DB_GRF_2D;
      break;
    case DB_GRF_TYPE_VIEWPORT: {
      g->flags |= DB_GRF_BY_VERTICES | DB_GRF_PAPER_SPACE;
      void* text = DBAPINewEx(kViewportTextSize);
      if (!text) return false;
      g->type_data[1] = text;
      break;
    }
    case DB_GRF_TYPE_BLOCK:
      g->flags |= DB_GRF_CONTAINER_LIKE;
      break;
    case DB_GRF_TYPE_GENERAL:
      g->type_state = 0;
      g->type_state2 = 257;
      break;
    case DB_GRF_TYPE_REGEN_DATA:
      g->flags |= DB_GRF_UNLIMITED;
      break;
    case DB_GRF_TYPE_EED:
      g->data_kind = 4;
      g->flags |= DB_GRF_UNLIMITED;
      g->data = reinterpret_cast<DB_UINT_PTR>(EedNewTable());
      if (!g->data) return false;
      break;
    case DB_GRF_TYPE_SURFACE:
      g->flags &= ~DB_GRF_2D;
      break;
    default:
      break;
  }
  return true;
}

void ReleaseTypeData(GraphicStruct* g) {
  for (void*& p : g->type_data) {
    DBAPIDisposeEx(p);
    p = nullptr;
  }
  ReleaseCustomBlock(g);
  if (g->data_kind == 4 && g->data) {
    auto table = reinterpret_cast<HTABLE>(g->data);
    EedDisposeTable(&table);
    g->data = 0;
  }
  if (g->matrix) {
    ReleaseMatrix(g->matrix);
    g->matrix = nullptr;
  }
  if (g->reference_point) {
    ReleaseVertexRecord(g->reference_point);
    g->reference_point = nullptr;
  }
}

// The part of a graphic's disposal that comes before its children go: it leaves the
// identifier maps (unless `maps_done`: a parent's disposal took the subtree out as a whole),
// its wrapper, method and type data are released and it leaves its parent.
void DisposeBegin(GraphicStruct* g, bool maps_done) {
  if (g->undo_refs[0] || g->undo_refs[1])
    DB_TRACE("wrong to dispose a graphic that is still referenced by the undo engine");
  if (g->notify_refs)
    DB_TRACE("wrong to dispose a graphic that is still referenced by the notifcation engine");
  RegenLockDisposed(g);
  if (!maps_done) {
    DrawingStruct* drawing = DrawingOf(g);
    if (!drawing) drawing = g->mapped_in;
    if (drawing) LeaveMaps(drawing, g);
  }
  ReleaseWrapper(g->wrapper);
  if (g->regen_method) RegenOnDispose(g);
  ReleaseTypeData(g);
  if (GraphicStruct* parent = ParentGraphic(g)) Unlink(parent, g, false);
}

// Disposes `g` and its subtree, each child (with its own subtree) before the next one. The
// walk does not recurse, so a deeply nested tree cannot exhaust the stack: a graphic whose
// children are being disposed is already out of its sibling ring, and its `prev` link holds
// the way back to its parent until its own record goes.
void DisposeTree(GraphicStruct* g, bool maps_done) {
  DisposeBegin(g, maps_done);
  GraphicStruct* node = g;
  for (;;) {
    if (GraphicStruct* child = node->first_child) {
      // Children that were unlinked and re-linked elsewhere are not ours; everything still in
      // the ring is, whatever its flags.
      Unlink(node, child, false);
      // Our LeaveMaps took the subtree out; a child unlinked and re-linked since may still be
      // entered on its own.
      DisposeBegin(child, child->mapped_in == nullptr);
      child->prev = node;
      node = child;
      continue;
    }
    GraphicStruct* up = node == g ? nullptr : node->prev;
    if (up) node->prev = nullptr;
    ReleaseVertexRing(node);
    ReleaseRecord(node);
    if (!up) return;
    node = up;
  }
}

bool Referenced(const GraphicStruct* g) { return g->notify_refs || g->undo_refs[0] || g->undo_refs[1]; }

uint16_t& ReferenceCount(GraphicStruct* g, ReferenceKind kind) {
  if (kind == ReferenceKind::Notify) return g->notify_refs;
  return g->undo_refs[kind == ReferenceKind::Undo ? 0 : 1];
}

void FreeRecord(GraphicStruct* g) {
  g->mark = 0;
  Pool(PoolKind::Graphic).Free(g);
}

}  // namespace

void CopyStyles(GraphicStruct* to, const GraphicStruct* from) {
  to->layer = from->layer;
  to->pen = from->pen;
  to->brush = from->brush;
  to->text_style = from->text_style;
  to->style_word[0] = from->style_word[0];
  to->style_word[1] = from->style_word[1];
  to->style_3d = from->style_3d;
  to->blueprint_style = from->blueprint_style;
}

void SetExtentsEmpty(double box[6]) {
  for (int i = 0; i < 6; ++i) box[i] = DBL_MAX;
}

void ReleaseRecord(GraphicStruct* g) {
  notify::DropSubscriptions(g);
  ForgetRoot(g);
  g->parent = nullptr;
  g->next = g->prev = nullptr;
  g->first_child = nullptr;
  g->mapped_in = nullptr;
  if (Referenced(g)) {
    // Notifications or undo still hold the record: it stays readable, refuses every change and
    // goes back to the pool when the last reference is released.
    g->internal_state |= DB_GRF_STATE_DISPOSE_PENDING;
    return;
  }
  FreeRecord(g);
}

void ReleaseReference(GraphicStruct* g, ReferenceKind kind) {
  if (!IsGraphic(g)) return;
  uint16_t& count = ReferenceCount(g, kind);
  if (count == 0) {
    DB_TRACE("Wrong DBNF referecence count");
    return;
  }
  --count;
  if ((g->internal_state & DB_GRF_STATE_DISPOSE_PENDING) && !Referenced(g)) FreeRecord(g);
}

void AddReference(GraphicStruct* g, ReferenceKind kind) {
  if (!IsGraphic(g)) return;
  uint16_t& count = ReferenceCount(g, kind);
  if (count != UINT16_MAX) ++count;
}

void TellWrapper(DbWrapper* wrapper, int32_t code, intptr_t data) {
  if (wrapper && wrapper->vtbl && wrapper->vtbl->OnChange) wrapper->vtbl->OnChange(wrapper, code, data);
}

void ReleaseWrapper(DbWrapper*& wrapper) {
  DbWrapper* w = wrapper;
  wrapper = nullptr;
  if (w && w->vtbl && w->vtbl->Release) w->vtbl->Release(w);
}

GraphicStruct* NewGraphic(void* app, uint32_t regen_method, int type, const GraphicStruct* templ,
                          bool with_vertices) {
  if (type < 0 || type > 255) {
    DB_TRACE("GraphicNewEx: type %d out of range", type);
    return nullptr;
  }
  if (templ && !IsGraphic(templ)) {
    DB_TRACE("GraphicNewEx: template is not a graphic");
    return nullptr;
  }
  auto* g = static_cast<GraphicStruct*>(Pool(PoolKind::Graphic).Alloc());
  if (!g) return nullptr;
  g->mark = DB_MARK_GRAPHIC;
  SetExtentsEmpty(g->extents);
  g->type = static_cast<uint8_t>(type);
  g->flags = DB_GRF_FLAGS_NEW;
  if (!templ || Has(templ, DB_GRF_2D)) g->flags |= DB_GRF_2D;
  if (!with_vertices) g->flags |= DB_GRF_TRANSIENT;
  g->extents_state = DB_EXTENTS_DETACHED;
  g->blueprint_style = -2;

  bool ok = InitType(g, templ);
  if (ok && with_vertices) {
    VertexStruct zero{};
    for (int i = DefaultVertexCount(type); ok && i > 0; --i)
      ok = GraphicVertexAdd(g, &zero) != nullptr;
  }
  if (ok) {
    if (templ) {
      if (regen_method == 0xFFFFFFFFu) g->regen_method = templ->regen_method;
      CopyStyles(g, templ);
    } else {
      g->layer = 1;
      g->pen = 1;
    }
    if (regen_method != 0xFFFFFFFFu && regen_method != g->regen_method) {
      g->regen_method = regen_method;
      if (regen_method) g->text_style = 1;
    }
    if (g->regen_method) RegenOnNew(app, g);
  }
  g->flags &= ~DB_GRF_TRANSIENT;
  if (!ok) {
    DisposeTree(g, true);
    return nullptr;
  }
  return g;
}

void DisposeGraphic(GraphicStruct* g) { DisposeTree(g, false); }

}  // namespace drawbase::graphics

using namespace drawbase::graphics;

extern "C" {

DRAWBASE_API HGRAPHIC GraphicNewEx(void* app, uint32_t regenMethod, int type, HGRAPHIC templ,
                                   int withVertices) {
  return Guarded<HGRAPHIC>(nullptr, [&]() -> HGRAPHIC {
    return NewGraphic(app, regenMethod, type, templ, withVertices != 0);
  });
}

DRAWBASE_API void GraphicDispose(HGRAPHIC* graphic) {
  if (!graphic || !*graphic) return;
  GraphicStruct* g = *graphic;
  *graphic = nullptr;
  if (!IsLive(g)) {
    DB_TRACE("GraphicDispose: not a live graphic");
    return;
  }
  DisposeGraphic(g);
}

DRAWBASE_API void GraphicDumpAll(HGRAPHIC* graphic) { GraphicDispose(graphic); }

DRAWBASE_API DbWrapper* GraphicGetWrapper(HGRAPHIC graphic) {
  return IsGraphic(graphic) ? graphic->wrapper : nullptr;
}

DRAWBASE_API int GraphicSetWrapper(HGRAPHIC graphic, DbWrapper* wrapper) {
  if (!IsLive(graphic)) return 0;
  if (graphic->wrapper == wrapper) return 1;
  ReleaseWrapper(graphic->wrapper);
  graphic->wrapper = wrapper;
  return 1;
}

DRAWBASE_API HMATRIX GraphicGetMatrix(HGRAPHIC graphic) {
  return IsGraphic(graphic) ? graphic->matrix : nullptr;
}

DRAWBASE_API HVERTEX GraphicGetReferencePoint(HGRAPHIC graphic) {
  return IsGraphic(graphic) ? graphic->reference_point : nullptr;
}

DRAWBASE_API int32_t GraphicGetBlueprintStyle(HGRAPHIC graphic) {
  return IsGraphic(graphic) ? graphic->blueprint_style : -1;
}

DRAWBASE_API int GraphicGetSegmentsOnly(HGRAPHIC graphic) {
  return IsGraphic(graphic) && (graphic->type_state & 0x100) ? 1 : 0;
}

DRAWBASE_API DB_UINT_PTR GraphicGetDataEx(HGRAPHIC graphic, uint32_t* kind) {
  if (kind) *kind = IsGraphic(graphic) ? graphic->data_kind : 0;
  return IsGraphic(graphic) ? graphic->data : 0;
}

DRAWBASE_API int GraphicGetType(HGRAPHIC graphic) { return IsGraphic(graphic) ? graphic->type : 0; }

DRAWBASE_API uint32_t GraphicGetRegenMethod(HGRAPHIC graphic) {
  return IsGraphic(graphic) ? graphic->regen_method : 0;
}

DRAWBASE_API int GraphicSetRegenMethod(HGRAPHIC graphic, uint32_t method) {
  if (!IsLive(graphic)) return 0;
  if (method && graphic->type == DB_GRF_TYPE_GENERAL && !graphic->text_style) graphic->text_style = 1;
  graphic->regen_method = method;
  return 1;
}

}  // extern "C"
