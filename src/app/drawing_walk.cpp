// Walks over a drawing's graphic trees and the regulating maps that number their graphics and
// vertices consecutively (file storage writes compact references with them).
#include "graphics/graphic_internal.h"

#include <drawbase/drawing.h>
#include <drawbase/foundation.h>
#include <drawbase/maps.h>

#include "app/drawing_maps.h"
#include "app/print_spaces.h"
#include "app/records.h"
#include "platform/boundary.h"
#include "platform/trace.h"

#include <new>
#include <vector>

using drawbase::platform::Guarded;

namespace {

using namespace drawbase::graphics;

bool IsDrawing(const DrawingStruct* d) { return d && d->mark == DB_MARK_DRAWING; }

// The walk scope 54 (model and paper roots, print spaces, blocks) over the trees this library
// keeps; print-space, block and property-tree graphics join the walk through their owners'
// tables when those are part of the drawing.
int WalkScope(DrawingStruct* d, DbGraphicCallback callback, int recurse, uint32_t mask, uint32_t scope,
              void* data) {
  std::vector<GraphicStruct*> trees;
  // The current-root bit overrides every other scope bit.
  if (scope & DB_WALK_CURRENT_ROOT) {
    trees.push_back(d->current_root);
  } else {
    if (scope & DB_WALK_MODEL_ROOT) trees.push_back(d->model_root);
    // Skipped when it is the model root, so one tree is not walked twice.
    if ((scope & DB_WALK_PAPER_ROOT) && d->paper_root != d->model_root) trees.push_back(d->paper_root);
    // The print spaces' roots (the active one once, when the paper root was walked already).
    if (scope & DB_WALK_PRINT_SPACES)
      drawbase::app::ForEachPrintSpace(d, [&](uint32_t, drawbase::app::PrintSpaceRecord* r) {
        if (r->root && !((scope & DB_WALK_PAPER_ROOT) && r->root == d->paper_root)) trees.push_back(r->root);
      });
    // The block graphics, the data of the block table's entries.
    if (HTABLE blocks = static_cast<HTABLE>(d->tables[DB_DWG_TABLE_BLOCKS]); blocks && (scope & DB_WALK_BLOCKS)) {
      DWORD cursor = 0;
      for (DWORD id = TableEntryFirst(blocks, &cursor); id; id = TableEntryNext(blocks, &cursor))
        if (auto* g = static_cast<GraphicStruct*>(TableEntryGetData(blocks, id, nullptr))) trees.push_back(g);
    }
  }
  // Summed in 64 bits and clamped to INT32_MAX, so many large trees cannot overflow the result.
  int64_t sum = 0;
  for (GraphicStruct* root : trees) {
    // A missing root, such as an unset paper root, is skipped.
    if (!root) continue;
    int r = GraphicWalk(root, callback, recurse, mask, data);
    // A zero from any tree stops the walk and discards the sum, so a callback ends the walk by
    // returning 0.
    if (r == 0) return 0;
    sum += r;
  }
  return sum > INT32_MAX ? INT32_MAX : static_cast<int>(sum);
}

// State shared by a walk's callbacks through its data pointer: counter is the last number given,
// so numbering starts at counter + 1, and failed records a failed insertion.
struct Numbering {
  CZrwMap* map;
  uint32_t counter;
  bool regen;
  bool only_new;
  bool failed;
};

// Example: counter 10 and three graphics with identifiers give them 11, 12 and 13 in walk order; a
// graphic with identifier 0 gets no number, but the walk goes on.
int NumberGraphic(HGRAPHIC g, void* data) {
  auto* n = static_cast<Numbering*>(data);
  if (!g->id) return 1;
  if (n->only_new) {
    void* v = nullptr;
    // In the only-new pass, a graphic already in the map keeps its number.
    if (n->map->Lookup(g->id, v)) return 1;
  }
  if (n->regen && (g->flags & DB_GRF_DIRTY)) {
    int result = 0;
    GraphicRegen(g, &result);
  }
  DBAPIResult(1);
  n->map->SetAt(g->id, reinterpret_cast<void*>(static_cast<uintptr_t>(++n->counter)));
  // A nonzero result after SetAt marks failure and returns 0, which stops the whole walk.
  if (DBAPIResult(1)) {
    n->failed = true;
    return 0;
  }
  return 1;
}

int NumberVertices(HGRAPHIC g, void* data) {
  auto* n = static_cast<Numbering*>(data);
  // Only graphics flagged for vertex identifiers and holding vertices take part.
  if (!(g->flags & DB_GRF_VERTEX_IDS) || !g->first_vertex) return 1;
  VertexStruct* first = g->first_vertex;
  VertexStruct* v = first;
  do {
    if (v->id) {
      DBAPIResult(1);
      n->map->SetAt(v->id, reinterpret_cast<void*>(static_cast<uintptr_t>(++n->counter)));
      if (DBAPIResult(1)) {
        n->failed = true;
        return 0;
      }
    }
    v = v->next;
  } while (v != first);
  return 1;
}

// Every scope except the current root and the property trees.
constexpr uint32_t kStorageScope = DB_WALK_MODEL_ROOT | DB_WALK_PAPER_ROOT | DB_WALK_PRINT_SPACES | DB_WALK_BLOCKS;

}  // namespace

extern "C" {

DRAWBASE_API int DrawingGraphicWalk(HDRAWING drawing, DbGraphicCallback callback, int recurse,
                                    uint32_t mask, uint32_t scope, void* data) {
  if (!IsDrawing(drawing) || !callback) {
    DB_TRACE("DrawingGraphicWalk: null drawing or callback");
    return 0;
  }
  return WalkScope(drawing, callback, recurse, mask, scope, data);
}

// Two passes share one Numbering: the storage scope numbers every graphic with an identifier,
// renumbering ones already mapped, then the property trees number only graphics not yet mapped.
// Example: *counter 0, four graphics in the storage scope and two others in property trees give 1
// to 6, and *counter becomes 6.
DRAWBASE_API CZrwMap* DrawingGetRegulatingMap(DrawingStruct* drawing, uint32_t* counter, int regen) {
  if (!IsDrawing(drawing)) return nullptr;
  return Guarded<CZrwMap*>(nullptr, [&]() -> CZrwMap* {
    CZrwMap* map = drawbase::app::GetOrCreateSequenceMap(drawing, "Regulating_Map");
    // A null counter returns the map without numbering anything.
    if (!map || !counter) return map;
    Numbering n{map, *counter, regen != 0, false, false};
    WalkScope(drawing, NumberGraphic, 1, DB_GRF_MASK_ALL, kStorageScope, &n);
    n.only_new = true;
    if (!n.failed) WalkScope(drawing, NumberGraphic, 1, DB_GRF_MASK_ALL, DB_WALK_PROPERTY_TREES, &n);
    *counter = n.counter;
    if (n.failed) DBAPISetResult(1);
    return map;
  });
}

// Numbers the graphic's subtree into the drawing's shared "Regulating_Map", starting after
// *counter, or after 0 when counter is null.
DRAWBASE_API CZrwMap* GraphicGetRegulatingMap(GraphicStruct* graphic, uint32_t* counter, int regen) {
  if (!IsGraphic(graphic)) return nullptr;
  DrawingStruct* drawing = GraphicGetDrawing(graphic);
  if (!drawing) return nullptr;
  return Guarded<CZrwMap*>(nullptr, [&]() -> CZrwMap* {
    CZrwMap* map = drawbase::app::GetOrCreateSequenceMap(drawing, "Regulating_Map");
    if (!map) return nullptr;
    Numbering n{map, counter ? *counter : 0, regen != 0, false, false};
    GraphicWalk(graphic, NumberGraphic, 1, DB_GRF_MASK_ALL, &n);
    if (n.failed) DBAPISetResult(1);
    return map;  // the counter is not written back
  });
}

// The last argument is ignored, because vertex numbering never regenerates.
DRAWBASE_API CZrwMap* DrawingGetVertexRegulatingMap(DrawingStruct* drawing, uint32_t* counter, int) {
  if (!IsDrawing(drawing)) return nullptr;
  return Guarded<CZrwMap*>(nullptr, [&]() -> CZrwMap* {
    CZrwMap* map = drawbase::app::GetOrCreateSequenceMap(drawing, "Vertex_Regulating_Map");
    if (!map || !counter) return map;
    Numbering n{map, *counter, false, false, false};
    WalkScope(drawing, NumberVertices, 1, DB_GRF_MASK_ALL, kStorageScope, &n);
    *counter = n.counter;
    if (n.failed) DBAPISetResult(1);
    return map;
  });
}

}  // extern "C"
