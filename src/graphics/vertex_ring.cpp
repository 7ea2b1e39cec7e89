// The vertex ring of a graphic: add, insert, delete, iteration with flag masks, count and index.
#include "graphics/drawing_link.h"
#include "graphics/graphic_internal.h"

#include <drawbase/foundation.h>

#include "platform/boundary.h"
#include "platform/trace.h"

#include <new>

using drawbase::platform::Guarded;

namespace drawbase::graphics {

// The ring is circular and doubly linked, and first_vertex is where it starts. The first vertex of
// an empty graphic links to itself. Otherwise v goes right after 'after', and a null 'after' means
// first->prev, the last vertex, so the start stays the same. v must not already be in a ring.
// vertex_count rises by one in every case.
void LinkVertex(GraphicStruct* g, VertexStruct* after, VertexStruct* v) {
  VertexStruct* first = g->first_vertex;
  if (!first) {
    v->next = v->prev = v;
    g->first_vertex = v;
  } else {
    if (!after) after = first->prev;  // append after the last vertex
    v->prev = after;
    v->next = after->next;
    after->next->prev = v;
    after->next = v;
  }
  v->graphic = g;
  ++g->vertex_count;
}

// The head and count are reset first. Setting the last vertex's next to nullptr opens the ring
// into a list, so the loop ends. next is read before each release because ReleaseVertexRecord
// clears the links.
void ReleaseVertexRing(GraphicStruct* g) {
  VertexStruct* first = g->first_vertex;
  g->first_vertex = nullptr;
  g->vertex_count = 0;
  if (!first) return;
  first->prev->next = nullptr;
  for (VertexStruct* v = first; v;) {
    VertexStruct* next = v->next;
    ReleaseVertexRecord(v);
    v = next;
  }
}

namespace {

// Tells the vertex's wrapper that its owner changed and the graphic's wrapper that its vertices
// changed, then touches the graphic. Add, insert and delete all call it after relinking.
void Changed(GraphicStruct* g, VertexStruct* v) {
  TellWrapper(v->wrapper, DB_WRAPPER_VERTEX_OWNER_CHANGED);
  TellWrapper(g->wrapper, DB_WRAPPER_VERTICES_CHANGED);
  TouchVertexOwner(g);
}

VertexStruct* AddVertex(GraphicStruct* g, VertexStruct* vertex, bool keep_id, bool copy) {
  // Without copy, the vertex must be free: it has no owner and no ring link.
  if (!copy && (vertex->graphic || vertex->next)) {
    DB_TRACE("GraphicVertexAddEx: the vertex already belongs to a graphic");
    return nullptr;
  }
  VertexStruct* v = vertex;
  if (copy) {
    // A copy takes the coordinates and flags. The passed vertex is left untouched, and its id is
    // read only as a source.
    v = NewVertexRecord(vertex->x, vertex->y, vertex->z);
    if (!v) return nullptr;
    v->flags = vertex->flags;
  }
  bool first = g->first_vertex == nullptr;
  LinkVertex(g, nullptr, v);
  uint32_t source_id = vertex->id;
  // Ids are given when the graphic already uses them, or when this first vertex brings a non-zero
  // id with keep_id set. A kept id is the source's own; otherwise a fresh id comes from the
  // drawing, and with no drawing no id is assigned. Example: an empty graphic receiving a vertex
  // with id 7 and keep_id keeps 7 and now uses ids, so a later add without keep_id takes a fresh
  // id.
  if (Has(g, DB_GRF_VERTEX_IDS) || (first && source_id && keep_id)) {
    if (!source_id || !keep_id) {
      if (DrawingStruct* d = DrawingOf(g)) v->id = TakeVertexID(d);
    } else {
      v->id = source_id;
    }
    g->flags |= DB_GRF_VERTEX_IDS;
  }
  Changed(g, v);
  return v;
}

// A non-null next marks a vertex that is linked into a ring.
bool OwnedBy(const GraphicStruct* g, const VertexStruct* v) { return v && v->graphic == g && v->next; }

// The shared body of the four iteration functions; the position word holds the next vertex to
// look at and must still belong to the graphic.
VertexStruct* Step(GraphicStruct* g, DB_UINT_PTR* pos, VertexStruct* start, uint32_t mask, bool forward) {
  return StepRing(g->first_vertex, pos, start, forward,
                  [&](const VertexStruct* v) { return VertexAdmits(v, mask); });
}

VertexStruct* PositionVertex(GraphicStruct* g, DB_UINT_PTR* pos) {
  // The position word holds the next vertex's address. A vertex the graphic no longer owns ends
  // the iteration and resets the word to 0.
  auto* v = reinterpret_cast<VertexStruct*>(*pos);
  if (!v) return nullptr;
  if (!OwnedBy(g, v)) {
    DB_TRACE("vertex iteration: stale position");
    *pos = 0;
    return nullptr;
  }
  return v;
}

}  // namespace
}  // namespace drawbase::graphics

using namespace drawbase::graphics;

extern "C" {

DRAWBASE_API HVERTEX GraphicVertexAddEx(HGRAPHIC graphic, HVERTEX vertex, int keepID, int copy) {
  if (!IsLive(graphic) || !vertex) {
    DB_TRACE("GraphicVertexAddEx: null graphic or vertex");
    return nullptr;
  }
  // Guarded turns an escaping exception into a nullptr result.
  return Guarded<HVERTEX>(nullptr, [&]() -> HVERTEX {
    return AddVertex(graphic, vertex, keepID != 0, copy != 0);
  });
}

DRAWBASE_API HVERTEX GraphicVertexAdd(HGRAPHIC graphic, const VertexStruct* vertex) {
  // The source is only read: a copy is linked.
  return GraphicVertexAddEx(graphic, const_cast<VertexStruct*>(vertex), 0, 1);
}

DRAWBASE_API HVERTEX GraphicVertexInsert(HGRAPHIC graphic, HVERTEX after, const VertexStruct* vertex) {
  if (!IsLive(graphic) || !vertex) return nullptr;
  // Surfaces take no inserted vertices, and an empty graphic falls back to an append.
  if (graphic->type == DB_GRF_TYPE_SURFACE) return nullptr;
  if (!graphic->first_vertex) return GraphicVertexAdd(graphic, vertex);
  if (after && !OwnedBy(graphic, after)) {
    DB_TRACE("GraphicVertexInsert: the vertex to insert after is not in the graphic");
    return nullptr;
  }
  // The new record copies only the coordinates and flags. No id is assigned here, unlike the add
  // path.
  VertexStruct* v = NewVertexRecord(vertex->x, vertex->y, vertex->z);
  if (!v) return nullptr;
  v->flags = vertex->flags;
  // With a null 'after', LinkVertex appends, so making v the start turns ring A, B, C into v, A,
  // B, C.
  LinkVertex(graphic, after, v);
  if (!after) graphic->first_vertex = v;  // linked before the old first vertex
  Changed(graphic, v);
  return v;
}

DRAWBASE_API HVERTEX GraphicVertexDelete(HGRAPHIC graphic, HVERTEX vertex) {
  // The vertex is unlinked but not released: it is handed back with no owner and no links, and the
  // caller then owns it.
  if (!IsGraphic(graphic) || !OwnedBy(graphic, vertex)) {
    DB_TRACE("GraphicVertexDelete: the vertex is not in the graphic");
    return nullptr;
  }
  vertex->graphic = nullptr;
  // A vertex that links to itself is the only one, so the ring becomes empty. Otherwise, a deleted
  // start passes the start on to its next vertex.
  if (vertex->next == vertex) {
    graphic->first_vertex = nullptr;
  } else {
    if (graphic->first_vertex == vertex) graphic->first_vertex = vertex->next;
    vertex->prev->next = vertex->next;
    vertex->next->prev = vertex->prev;
  }
  vertex->next = vertex->prev = nullptr;
  --graphic->vertex_count;
  Changed(graphic, vertex);
  return vertex;
}

// The second uint32 argument is ignored by all four iteration functions. The mask picks which
// vertices are returned, through VertexAdmits.
DRAWBASE_API HVERTEX GraphicVertexFirst(HGRAPHIC graphic, DB_UINT_PTR* pos, uint32_t, uint32_t mask) {
  if (!CheckIteration(graphic, pos)) return nullptr;
  return Step(graphic, pos, graphic->first_vertex, mask, true);
}

DRAWBASE_API HVERTEX GraphicVertexNext(HGRAPHIC graphic, DB_UINT_PTR* pos, uint32_t, uint32_t mask) {
  if (!CheckIteration(graphic, pos)) return nullptr;
  VertexStruct* v = PositionVertex(graphic, pos);
  return v ? Step(graphic, pos, v, mask, true) : nullptr;
}

DRAWBASE_API HVERTEX GraphicVertexLast(HGRAPHIC graphic, DB_UINT_PTR* pos, uint32_t, uint32_t mask) {
  if (!CheckIteration(graphic, pos)) return nullptr;
  VertexStruct* first = graphic->first_vertex;
  return Step(graphic, pos, first ? first->prev : nullptr, mask, false);
}

DRAWBASE_API HVERTEX GraphicVertexPrev(HGRAPHIC graphic, DB_UINT_PTR* pos, uint32_t, uint32_t mask) {
  if (!CheckIteration(graphic, pos)) return nullptr;
  VertexStruct* v = PositionVertex(graphic, pos);
  return v ? Step(graphic, pos, v, mask, false) : nullptr;
}

DRAWBASE_API uint32_t GraphicVertexCount(HGRAPHIC graphic, uint32_t, uint32_t mask) {
  if (!IsGraphic(graphic)) return 0;
  // A mask with all low 16 bits set admits every vertex, so the stored count is returned without a
  // walk. Any other mask walks the ring.
  if ((mask & 0xFFFF) == 0xFFFF) return graphic->vertex_count;
  uint32_t n = 0;
  DB_UINT_PTR pos = 0;
  for (VertexStruct* v = GraphicVertexFirst(graphic, &pos, 0, mask); v;
       v = GraphicVertexNext(graphic, &pos, 0, mask))
    ++n;
  return n;
}

DRAWBASE_API HVERTEX GraphicVertexAt(HGRAPHIC graphic, uint32_t index) {
  if (!IsGraphic(graphic) || index >= graphic->vertex_count) return nullptr;
  VertexStruct* v = graphic->first_vertex;
  // Walks from whichever end is nearer. Example: with 10 vertices, index 8 steps back twice from
  // the start, through positions 9 and 8, while index 5 walks forward five steps.
  if (index > graphic->vertex_count / 2) {
    // Nearer from the end of the ring.
    for (uint32_t i = graphic->vertex_count; i > index; --i) v = v->prev;
  } else {
    for (uint32_t i = 0; i < index; ++i) v = v->next;
  }
  return v;
}

}  // extern "C"
