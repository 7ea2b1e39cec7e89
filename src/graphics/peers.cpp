// Calls into the subsystems that plug into the graphic module. Their exported functions are
// referenced weakly: while a subsystem is not part of the library the call is skipped and the
// neutral answer given (no method, layer shown, nothing to release through it).
#include "graphics/peers.h"

#include "graphics/drawing_link.h"
#include "graphics/graphic_internal.h"

#include <drawbase/app.h>
#include <drawbase/matrix.h>

#include "app/records.h"

#include <unordered_set>
#include <vector>

extern "C" {
__attribute__((weak)) int32_t RegenMethodOnNewGraphic(HAPP app, uint32_t id, HGRAPHIC graphic);
__attribute__((weak)) int32_t RegenMethodOnDisposeGraphic(HAPP app, uint32_t id, HGRAPHIC graphic);
__attribute__((weak)) int32_t RegenMethodRequestEx(HAPP app, uint32_t id, HGRAPHIC graphic,
                                                   uint32_t request, void* data);
__attribute__((weak)) int32_t RegenMethodRegen(HAPP app, uint32_t id, HGRAPHIC graphic);
__attribute__((weak)) int LayersGetInvisibleOrFrozen(HGRAPHIC graphic);
__attribute__((weak)) int LayersGetInvisibleOrFrozenOrReadOnly(HGRAPHIC graphic);
__attribute__((weak)) int LayerIsVisibleInViewport(uint32_t layer, ViewportStruct* viewport);
__attribute__((weak)) HGRAPHIC InsertGetBlockGraphic(HGRAPHIC insert);
__attribute__((weak)) int ArcUpdate(HGRAPHIC graphic, int regenerate);
__attribute__((weak)) int TextUpdate(HGRAPHIC graphic);
__attribute__((weak)) int ViewportGraphicUpdate(HGRAPHIC graphic);
__attribute__((weak)) int BlockUpdate(HGRAPHIC block);
__attribute__((weak)) int OleGraphicUpdate(HGRAPHIC graphic);
}

namespace drawbase::graphics {

namespace {

// The application of a record that may be an application, a drawing or a graphic.
HAPP AppOf(void* owner) {
  if (owner) {
    auto mark = static_cast<const unsigned char*>(owner)[0];
    if (mark == DB_MARK_APP) return static_cast<HAPP>(owner);
    if (mark == DB_MARK_DRAWING) return AppOfDrawing(static_cast<DrawingStruct*>(owner));
    if (mark == DB_MARK_GRAPHIC) {
      if (DrawingStruct* d = DrawingOf(static_cast<GraphicStruct*>(owner))) return AppOfDrawing(d);
    }
  }
  return AppGetCurrentApp();
}

}  // namespace

void RegenOnNew(void* app, GraphicStruct* g) {
  if (RegenMethodOnNewGraphic && g->regen_method) RegenMethodOnNewGraphic(AppOf(app), g->regen_method, g);
}

void RegenOnDispose(GraphicStruct* g) {
  if (RegenMethodOnDisposeGraphic && g->regen_method)
    RegenMethodOnDisposeGraphic(AppOf(g), g->regen_method, g);
}

int32_t RegenRequest(GraphicStruct* g, uint32_t request, void* data) {
  if (!RegenMethodRequestEx || !g->regen_method) return -1;
  return RegenMethodRequestEx(AppOf(g), g->regen_method, g, request, data);
}

bool RegenThroughMethod(GraphicStruct* g) {
  if (!RegenMethodRegen) return false;
  HAPP app = AppOf(g);
  // The application's intrinsic-property method stands in for a graphic without a method.
  uint32_t method = g->regen_method ? g->regen_method : (app ? app->intrinsic_regen : 0);
  RegenMethodRegen(app, method, g);
  return true;
}

void UpdateByType(GraphicStruct* g) {
  switch (g->type) {
    case DB_GRF_TYPE_ARC:
      if (ArcUpdate) ArcUpdate(g, 1);
      break;
    case DB_GRF_TYPE_TEXT:
      if (TextUpdate) TextUpdate(g);
      break;
    case DB_GRF_TYPE_VIEWPORT:
      if (ViewportGraphicUpdate) ViewportGraphicUpdate(g);
      break;
    case DB_GRF_TYPE_BLOCK:
      if (BlockUpdate) BlockUpdate(g);
      break;
    case DB_GRF_TYPE_OLE:
      if (OleGraphicUpdate) OleGraphicUpdate(g);
      break;
    case DB_GRF_TYPE_INSERT:
      if (BlockUpdate && InsertGetBlockGraphic) {
        if (GraphicStruct* block = InsertGetBlockGraphic(g)) BlockUpdate(block);
      }
      break;
    default:
      break;
  }
}

bool PenIsFlexi(GraphicStruct*) { return false; }

bool LayerHidden(GraphicStruct* g, bool read_only) {
  if (read_only) return LayersGetInvisibleOrFrozenOrReadOnly && LayersGetInvisibleOrFrozenOrReadOnly(g);
  return LayersGetInvisibleOrFrozen && LayersGetInvisibleOrFrozen(g);
}

bool LayerInViewport(GraphicStruct* g, ViewportStruct* viewport) {
  if (!LayerIsVisibleInViewport || g->layer <= 0) return true;
  return LayerIsVisibleInViewport(static_cast<uint32_t>(g->layer), viewport) != 0;
}

void ReleaseMatrix(MatrixStruct* m) { MatrixDispose(&m); }

bool InsertWouldContainItself(GraphicStruct* parent, GraphicStruct* insert) {
  if (!InsertGetBlockGraphic) return false;
  GraphicStruct* target = nullptr;  // the nearest block graphic at or above the parent
  for (GraphicStruct* p = parent; p; p = ParentGraphic(p)) {
    if (p->type == DB_GRF_TYPE_BLOCK) {
      target = p;
      break;
    }
  }
  if (!target) return false;
  // The block of the insert, and every block reached through the inserts nested in it.
  std::unordered_set<GraphicStruct*> seen;
  std::vector<GraphicStruct*> blocks;
  if (GraphicStruct* b = InsertGetBlockGraphic(insert)) blocks.push_back(b);
  while (!blocks.empty()) {
    GraphicStruct* block = blocks.back();
    blocks.pop_back();
    if (block == target) return true;
    if (!IsGraphic(block) || !seen.insert(block).second) continue;
    std::vector<GraphicStruct*> stack{block};
    while (!stack.empty()) {
      GraphicStruct* g = stack.back();
      stack.pop_back();
      GraphicStruct* first = g->first_child;
      if (!first) continue;
      GraphicStruct* c = first;
      do {
        if (c->type == DB_GRF_TYPE_INSERT) {
          if (GraphicStruct* b = InsertGetBlockGraphic(c)) blocks.push_back(b);
        }
        stack.push_back(c);
        c = c->next;
      } while (c != first);
    }
  }
  return false;
}

}  // namespace drawbase::graphics
