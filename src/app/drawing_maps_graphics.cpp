// The drawing's graphic and vertex maps over graphics: entering and removing whole subtrees,
// the normal marks of their entries, lookups and chain walks. The graphic module reaches the
// maintenance half through the drawing link (foundation/peers.h), filled here.
//
// Each identifier's chain (map value = first entry) lists the graphics or vertices that bear it;
// copies share an identifier, and the holder is the first entry whose normal bit is set. Every
// graphic and vertex entered remembers the drawing (mapped_in), so that it leaves the maps when
// disposed even after it was unlinked from its tree.
#include "app/drawing_maps.h"
#include "app/records.h"
#include "foundation/peers.h"
#include "foundation/seam.h"
#include "graphics/graphic_internal.h"
#include "platform/boundary.h"
#include "platform/clock.h"
#include "platform/trace.h"

#include <drawbase/drawing.h>
#include <drawbase/foundation.h>

#include <new>

namespace drawbase::app {

using namespace drawbase::graphics;

namespace {

// A drawing is recognized only by its mark.
bool IsDrawing(const DrawingStruct* d) { return d && d->mark == DB_MARK_DRAWING; }

template <typename Entry>
Entry* Head(CZrwMap* map, uint32_t id) {
  // The holder stays null when the identifier is absent, so the result is the chain's first entry
  // or null.
  void* head = nullptr;
  map->Lookup(id, head);
  return static_cast<Entry*>(head);
}

// Stores a new chain head; false (result code 1) when the map could not take it.
bool StoreHead(CZrwMap* map, uint32_t id, void* head) {
  // Same result-code handling as map creation: a nonzero code after SetAt means failure, and the
  // earlier code is set again on success.
  uint16_t pending = DBAPIResult(1);
  map->SetAt(id, head);
  if (DBAPIResult(1) != 0) {
    DBAPISetResult(1);
    return false;
  }
  if (pending) DBAPISetResult(pending);
  return true;
}

// Declared ahead because EnterGraphic and EnterVertex remove items from another drawing's maps.
void LeaveGraphic(DrawingStruct* d, CZrwMap* map, GraphicStruct* g, bool drop_ties);
void LeaveVertex(DrawingStruct* d, CZrwMap* map, VertexStruct* v);

void EnterGraphic(DrawingStruct* d, CZrwMap* map, GraphicStruct* g) {
  // Off graphics and identifier 0 never enter. A graphic already in the chain is left as is.
  // Otherwise a new entry with the normal bit set is appended at the tail, so an earlier copy
  // stays the holder. A failed allocation or store leaves the graphic out without a report.
  if (!IsNormal(g) || !g->id) return;
  // A graphic that moves to another drawing first leaves the maps of the one it came from.
  if (g->mapped_in && g->mapped_in != d) {
    DrawingStruct* old = g->mapped_in;
    // drop_ties is true here, so emptying the old drawing's chain tells its ties.
    LeaveGraphic(old, DrawingGraphicMap(old), g, true);
  }
  GraphicMapEntry* last = nullptr;
  for (GraphicMapEntry* e = Head<GraphicMapEntry>(map, g->id); e; e = e->next) {
    if (e->graphic == g) return;
    last = e;
  }
  auto* entry = static_cast<GraphicMapEntry*>(DBAPINewEx(sizeof(GraphicMapEntry)));
  if (!entry) return;
  entry->graphic = g;
  entry->flags = kMapEntryNormal;
  if (last) {
    last->next = entry;
  } else {
    if (!StoreHead(map, g->id, entry)) {
      DBAPIDisposeEx(entry);
      return;
    }
    // Only a chain that was empty creates a key, so only the first bearer raises the next
    // identifier; copies share an identifier already counted.
    DrawingRaiseNextID(d, g->id);
  }
  g->mapped_in = d;
}

void EnterVertex(DrawingStruct* d, CZrwMap* map, VertexStruct* v) {
  // Mirrors EnterGraphic. The vertex needs an owning graphic that is normal and a nonzero id, and
  // vertex entries carry no flags.
  if (!v->graphic || !IsNormal(v->graphic) || !v->id) return;
  if (v->mapped_in && v->mapped_in != d) {
    DrawingStruct* old = v->mapped_in;
    LeaveVertex(old, DrawingVertexMap(old), v);
  }
  VertexMapEntry* last = nullptr;
  for (VertexMapEntry* e = Head<VertexMapEntry>(map, v->id); e; e = e->next) {
    if (e->vertex == v) return;
    last = e;
  }
  auto* entry = static_cast<VertexMapEntry*>(DBAPINewEx(sizeof(VertexMapEntry)));
  if (!entry) return;
  entry->vertex = v;
  if (last) {
    last->next = entry;
  } else {
    if (!StoreHead(map, v->id, entry)) {
      DBAPIDisposeEx(entry);
      return;
    }
    DrawingRaiseNextVertexID(d, v->id);
  }
  v->mapped_in = d;
}

// Unlinks `item`'s entry from the chain of `id`; true when the chain is now empty.
template <typename Entry, typename Item>
bool RemoveFromChain(CZrwMap* map, uint32_t id, Item* item, Item* Entry::*field) {
  // Example chain A→B→C: removing B relinks A to C; removing A stores B under the same key;
  // removing the sole entry removes the key. An item absent from the chain changes nothing and
  // returns false.
  Entry* head = Head<Entry>(map, id);
  Entry* prev = nullptr;
  Entry* e = head;
  while (e && e->*field != item) {
    prev = e;
    e = e->next;
  }
  if (!e) return false;
  Entry* next = e->next;
  DBAPIDisposeEx(e);
  if (prev) {
    prev->next = next;
    return false;
  }
  if (next) {
    StoreHead(map, id, next);  // replacing an existing key never allocates
    return false;
  }
  map->RemoveKey(id);  // the last holder: the identifier becomes free
  return true;
}

void LeaveGraphic(DrawingStruct* d, CZrwMap* map, GraphicStruct* g, bool drop_ties) {
  // The link is cleared only when it names d, and it is cleared even when the map is null or the
  // id is 0. Ties are told only when this graphic was the last bearer of its identifier and
  // drop_ties is set.
  if (g->mapped_in == d) g->mapped_in = nullptr;
  if (!g->id || !map) return;
  bool emptied = RemoveFromChain<GraphicMapEntry, GraphicStruct>(map, g->id, g, &GraphicMapEntry::graphic);
  if (emptied && drop_ties) seam::Tell<&seam::TieLinks::delete_graphic>(d, g);
}

void LeaveVertex(DrawingStruct* d, CZrwMap* map, VertexStruct* v) {
  if (v->mapped_in == d) v->mapped_in = nullptr;
  if (!v->id || !map) return;
  RemoveFromChain<VertexMapEntry, VertexStruct>(map, v->id, v, &VertexMapEntry::vertex);
}

// Live: the graphic and every ancestor up to its root are normal.
bool IsLiveInDrawing(const GraphicStruct* g) {
  // Walks parents up to the root; a null graphic counts as live.
  for (; g; g = ParentGraphic(g))
    if (!IsNormal(g)) return false;
  return true;
}

void AddVertices(DrawingStruct* d, GraphicStruct* g) {
  // Without a vertex map nothing is entered. Only graphics carrying DB_GRF_VERTEX_IDS contribute
  // vertices.
  CZrwMap* map = DrawingVertexMap(d);
  if (!map) return;
  // Children first, then the graphic's own vertices.
  ForSubtreeChildrenFirst(g, [&](GraphicStruct* x) {
    if (Has(x, DB_GRF_VERTEX_IDS)) ForVertices(x, [&](VertexStruct* v) { EnterVertex(d, map, v); });
  });
}

void DeleteVertices(DrawingStruct* d, GraphicStruct* g) {
  // Unlike AddVertices, every graphic's vertices are visited regardless of DB_GRF_VERTEX_IDS. A
  // null vertex map still clears each vertex's link through LeaveVertex.
  CZrwMap* map = DrawingVertexMap(d);
  ForSubtree(g, [&](GraphicStruct* x) { ForVertices(x, [&](VertexStruct* v) { LeaveVertex(d, map, v); }); });
}

// Null for anything that is not a drawing.
AppStruct* AppOfDrawing(DrawingStruct* drawing) { return IsDrawing(drawing) ? drawing->app : nullptr; }

void MarkModified(DrawingStruct* drawing, int keep_bit) {
  if (!IsDrawing(drawing)) return;
  // A nonzero keep_bit only refreshes the time stamp and leaves DB_DWG_MODIFIED as it was.
  if (!keep_bit) drawing->state_flags |= DB_DWG_MODIFIED;
  drawing->last_id_time = platform::StampTick();
}

void EnterMaps(DrawingStruct* d, GraphicStruct* g) {
  // Without a graphic map, nothing enters, vertices included. Graphics go first, then the
  // subtree's vertices.
  CZrwMap* map = DrawingGraphicMap(d);
  if (!map) return;
  ForSubtree(g, [&](GraphicStruct* x) { EnterGraphic(d, map, x); });
  AddVertices(d, g);
}

void LeaveMaps(DrawingStruct* d, GraphicStruct* g, int drop_ties) {
  // Runs even without a graphic map, so every link to d is still cleared. Vertices leave after the
  // graphics.
  CZrwMap* map = DrawingGraphicMap(d);
  ForSubtree(g, [&](GraphicStruct* x) { LeaveGraphic(d, map, x, drop_ties != 0); });
  DeleteVertices(d, g);
}

void SetMapsNormal(DrawingStruct* d, GraphicStruct* g, int on) {
  // A container graphic is skipped together with its subtree. For each graphic in the subtree with
  // an id, its own entries get the normal bit only when switching on and when the graphic itself
  // is normal; otherwise the bit is cleared. The entry stays, but DrawingMapGetGraphic then passes
  // over it.
  if (g->type == DB_GRF_TYPE_CONTAINER) return;
  CZrwMap* map = DrawingGraphicMap(d);
  if (!map) return;
  ForSubtree(g, [&](GraphicStruct* x) {
    if (!x->id) return;
    for (GraphicMapEntry* e = Head<GraphicMapEntry>(map, x->id); e; e = e->next) {
      if (e->graphic != x) continue;
      if (on && IsNormal(x))
        e->flags |= kMapEntryNormal;
      else
        e->flags &= ~kMapEntryNormal;
    }
  });
  // A graphic switched on that never entered the maps (it was off when inserted) enters now.
  if (on) EnterMaps(d, g);
}

void EnterVertexMap(DrawingStruct* d, VertexStruct* v) {
  // Nothing happens when the drawing has no vertex map.
  if (CZrwMap* map = DrawingVertexMap(d)) EnterVertex(d, map, v);
}

void LeaveVertexMap(DrawingStruct* d, VertexStruct* v) { LeaveVertex(d, DrawingVertexMap(d), v); }

// Filled during static initialization of this translation unit. The && chain stops at the first
// Fill that returns false, and the slots after it stay unfilled.
const bool linked = seam::Fill<&seam::DrawingLink::app_of>(&AppOfDrawing) &&
                    seam::Fill<&seam::DrawingLink::mark_modified>(&MarkModified) &&
                    seam::Fill<&seam::DrawingLink::enter_maps>(&EnterMaps) &&
                    seam::Fill<&seam::DrawingLink::leave_maps>(&LeaveMaps) &&
                    seam::Fill<&seam::DrawingLink::set_maps_normal>(&SetMapsNormal) &&
                    seam::Fill<&seam::DrawingLink::enter_vertex>(&EnterVertexMap) &&
                    seam::Fill<&seam::DrawingLink::leave_vertex>(&LeaveVertexMap);

}  // namespace

}  // namespace drawbase::app

using namespace drawbase::app;
using namespace drawbase::graphics;

namespace {

// Checks the drawing's mark and that the item is non-null, and traces the caller's name otherwise.
bool CheckArgs(DrawingStruct* d, const void* item, const char* what) {
  if (d && d->mark == DB_MARK_DRAWING && item) return true;
  DB_TRACE("%s: null or invalid drawing or item", what);
  return false;
}

// 1 when `f` ran to its end, 0 when it failed at the edge.
template <typename F>
int Guarded(F&& f) {
  return drawbase::platform::GuardedRun(f) ? 1 : 0;
}

// Any shared bit counts, so a mask of 0 matches nothing.
bool GraphicFlagsShare(const GraphicStruct* g, uint32_t mask) { return g && (g->flags & mask) != 0; }

// Entries of a vertex chain that pass both masks; entries that fail either are skipped.
VertexMapEntry* NextVertexEntry(VertexMapEntry* e, uint32_t graphic_mask, uint32_t vertex_mask) {
  for (; e; e = e->next) {
    // Example: with vertex flags 0x4, vertex_mask 0x6, graphic flags 0x1 and graphic_mask 0x1, the
    // entry is returned; with graphic_mask 0x2 it is skipped.
    if ((e->vertex->flags & vertex_mask) && GraphicFlagsShare(e->vertex->graphic, graphic_mask)) return e;
  }
  return nullptr;
}

GraphicMapEntry* NextGraphicEntry(GraphicMapEntry* e, uint32_t mask) {
  for (; e; e = e->next)
    if (GraphicFlagsShare(e->graphic, mask)) return e;
  return nullptr;
}

}  // namespace

extern "C" {

DRAWBASE_API int DrawingMapAddGraphic(DrawingStruct* drawing, GraphicStruct* graphic) {
  // Adding requires a live graphic, whereas removal only requires a graphic, so a graphic that is
  // no longer live can still leave.
  if (!CheckArgs(drawing, graphic, "DrawingMapAddGraphic") || !IsLive(graphic)) return 0;
  return Guarded([&] { EnterMaps(drawing, graphic); });
}

DRAWBASE_API int DrawingMapDeleteGraphicEx(DrawingStruct* drawing, GraphicStruct* graphic,
                                           uint32_t tieFlags) {
  if (!CheckArgs(drawing, graphic, "DrawingMapDeleteGraphicEx") || !IsGraphic(graphic)) return 0;
  // Only bit 0 of tieFlags is used. It decides whether ties are told when an identifier's last
  // bearer leaves.
  return Guarded([&] { LeaveMaps(drawing, graphic, tieFlags & 1); });
}

DRAWBASE_API int DrawingMapDeleteGraphic(DrawingStruct* drawing, GraphicStruct* graphic) {
  // Always tells ties.
  return DrawingMapDeleteGraphicEx(drawing, graphic, 1);
}

DRAWBASE_API void DrawingMapGraphicSetNormal(DrawingStruct* drawing, GraphicStruct* graphic, int on) {
  if (!CheckArgs(drawing, graphic, "DrawingMapGraphicSetNormal") || !IsGraphic(graphic)) return;
  // The guarded result is discarded, so the caller gets no failure report.
  Guarded([&] { SetMapsNormal(drawing, graphic, on != 0); });
}

// Returns the holder: the first entry in chain order whose normal bit is set. Copies switched off
// are passed over, and the result is null when none is set.
DRAWBASE_API GraphicStruct* DrawingMapGetGraphic(DrawingStruct* drawing, uint32_t id) {
  CZrwMap* map = drawing && drawing->mark == DB_MARK_DRAWING ? DrawingGraphicMap(drawing) : nullptr;
  if (!map || !id) return nullptr;
  void* head = nullptr;
  map->Lookup(id, head);
  for (auto* e = static_cast<GraphicMapEntry*>(head); e; e = e->next)
    if (e->flags & kMapEntryNormal) return e->graphic;
  return nullptr;
}

// Counts every entry of the chain, whether or not its normal bit is set.
DRAWBASE_API uint32_t DrawingMapGetGraphicCopiesCount(DrawingStruct* drawing, uint32_t id) {
  CZrwMap* map = drawing && drawing->mark == DB_MARK_DRAWING ? DrawingGraphicMap(drawing) : nullptr;
  if (!map || !id) return 0;
  void* head = nullptr;
  map->Lookup(id, head);
  uint32_t n = 0;
  for (auto* e = static_cast<GraphicMapEntry*>(head); e; e = e->next) ++n;
  return n;
}

// The position is the address of the first entry whose graphic shares a bit with mask, or 0. It
// stays usable only while that entry remains in its chain.
DRAWBASE_API DB_UINT_PTR DrawingMapGetFirstGraphicPosition(DrawingStruct* drawing, uint32_t id,
                                                           uint32_t mask) {
  CZrwMap* map = drawing && drawing->mark == DB_MARK_DRAWING ? DrawingGraphicMap(drawing) : nullptr;
  if (!map || !id) return 0;
  void* head = nullptr;
  map->Lookup(id, head);
  return reinterpret_cast<DB_UINT_PTR>(NextGraphicEntry(static_cast<GraphicMapEntry*>(head), mask));
}

// Returns the graphic at the position and advances it to the next entry that matches this mask, or
// to 0 at the end of the chain.
DRAWBASE_API GraphicStruct* DrawingMapGetNextGraphic(DB_UINT_PTR* position, uint32_t mask) {
  if (!position || !*position) return nullptr;
  auto* e = reinterpret_cast<GraphicMapEntry*>(*position);
  *position = reinterpret_cast<DB_UINT_PTR>(NextGraphicEntry(e->next, mask));
  return e->graphic;
}

DRAWBASE_API int DrawingMapAddGraphicVertices(DrawingStruct* drawing, GraphicStruct* graphic) {
  // Enters only the subtree's vertices, and only for a live graphic.
  if (!CheckArgs(drawing, graphic, "DrawingMapAddGraphicVertices") || !IsLive(graphic)) return 0;
  return Guarded([&] { AddVertices(drawing, graphic); });
}

DRAWBASE_API int DrawingMapDeleteGraphicVertices(DrawingStruct* drawing, GraphicStruct* graphic) {
  if (!CheckArgs(drawing, graphic, "DrawingMapDeleteGraphicVertices") || !IsGraphic(graphic)) return 0;
  return Guarded([&] { DeleteVertices(drawing, graphic); });
}

DRAWBASE_API int DrawingMapAddVertex(DrawingStruct* drawing, VertexStruct* vertex) {
  // No liveness check is made here; EnterVertex itself skips vertices with id 0 or without a
  // normal owning graphic.
  if (!CheckArgs(drawing, vertex, "DrawingMapAddVertex")) return 0;
  return Guarded([&] { EnterVertexMap(drawing, vertex); });
}

DRAWBASE_API int DrawingMapDeleteVertex(DrawingStruct* drawing, VertexStruct* vertex) {
  if (!CheckArgs(drawing, vertex, "DrawingMapDeleteVertex")) return 0;
  return Guarded([&] { LeaveVertexMap(drawing, vertex); });
}

// Unlike graphics, the holder is the first vertex whose owning graphic and all its ancestors are
// normal, not an entry chosen by a bit.
DRAWBASE_API VertexStruct* DrawingMapGetVertex(DrawingStruct* drawing, uint32_t id) {
  CZrwMap* map = drawing && drawing->mark == DB_MARK_DRAWING ? DrawingVertexMap(drawing) : nullptr;
  if (!map || !id) return nullptr;
  void* head = nullptr;
  map->Lookup(id, head);
  for (auto* e = static_cast<VertexMapEntry*>(head); e; e = e->next) {
    const GraphicStruct* g = e->vertex->graphic;
    if (g && IsLiveInDrawing(g)) return e->vertex;
  }
  return nullptr;
}

// Counts every entry, whether or not its graphic is live.
DRAWBASE_API uint32_t DrawingMapGetVertexCopiesCount(DrawingStruct* drawing, uint32_t id) {
  CZrwMap* map = drawing && drawing->mark == DB_MARK_DRAWING ? DrawingVertexMap(drawing) : nullptr;
  if (!map || !id) return 0;
  void* head = nullptr;
  map->Lookup(id, head);
  uint32_t n = 0;
  for (auto* e = static_cast<VertexMapEntry*>(head); e; e = e->next) ++n;
  return n;
}

// A vertex entry must pass both masks: vertexMask against the vertex flags and graphicMask against
// its owning graphic's flags.
DRAWBASE_API DB_UINT_PTR DrawingMapGetFirstVertexPosition(DrawingStruct* drawing, uint32_t id,
                                                          uint32_t graphicMask, uint32_t vertexMask) {
  CZrwMap* map = drawing && drawing->mark == DB_MARK_DRAWING ? DrawingVertexMap(drawing) : nullptr;
  if (!map || !id) return 0;
  void* head = nullptr;
  map->Lookup(id, head);
  return reinterpret_cast<DB_UINT_PTR>(NextVertexEntry(static_cast<VertexMapEntry*>(head), graphicMask, vertexMask));
}

// Returns the vertex at the position and advances the position past entries that fail either mask.
DRAWBASE_API VertexStruct* DrawingMapGetNextVertex(DB_UINT_PTR* position, uint32_t graphicMask,
                                                   uint32_t vertexMask) {
  if (!position || !*position) return nullptr;
  auto* e = reinterpret_cast<VertexMapEntry*>(*position);
  *position = reinterpret_cast<DB_UINT_PTR>(NextVertexEntry(e->next, graphicMask, vertexMask));
  return e->vertex;
}

}  // extern "C"
