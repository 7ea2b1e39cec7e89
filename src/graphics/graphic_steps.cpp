// The graphic module's parts of application and drawing start-up and shut-down: the process's
// shared scratch graphic, and the graphic trees a drawing disposes with itself.
#include "graphics/graphic_internal.h"

#include <drawbase/graphic.h>

#include "app/records.h"
#include "app/services.h"

namespace drawbase::graphics {
namespace {

// A reusable buffer for generated geometry, shared by every application of the process: a
// general graphic of 200 vertices at the origin with vertex flag 0x40 cleared.
constexpr int kScratchVertices = 200;
GraphicStruct* g_scratch = nullptr;
int g_scratch_uses = 0;

int StartScratch(AppStruct*, int) {
  if (!g_scratch) {
    GraphicStruct* g = NewGraphic(nullptr, 0, DB_GRF_TYPE_GENERAL, nullptr, false);
    if (!g) return 0;
    VertexStruct origin{};
    origin.flags = DB_VRT_FLAGS_NEW & ~DB_VRT_DRAWN;
    for (int i = 0; i < kScratchVertices; ++i) {
      if (!GraphicVertexAdd(g, &origin)) {
        DisposeGraphic(g);
        return 0;
      }
    }
    g->type_state &= ~1u;
    g_scratch = g;
  }
  ++g_scratch_uses;
  return 1;
}

void StopScratch(AppStruct*, int last) {
  if (g_scratch_uses > 0) --g_scratch_uses;
  if ((g_scratch_uses == 0 || last) && g_scratch) {
    DisposeGraphic(g_scratch);
    g_scratch = nullptr;
    g_scratch_uses = 0;
  }
}

// At disposal: the model tree goes with the drawing; the paper root belongs to its print space
// and is only dropped from the current root; the work and scratch graphics are disposed.
void StopTrees(DrawingStruct* d) {
  if (d->current_root == d->model_root || d->current_root == d->paper_root) d->current_root = nullptr;
  GraphicDumpAll(&d->model_root);
  GraphicDispose(&d->work_graphic);
  GraphicDispose(&d->scratch_graphic);
}

const bool registered = app::RegisterAppStep(app::AppStep::ScratchGraphic, {StartScratch, StopScratch}) &&
                        app::RegisterDrawingStep(app::DrawingStep::GraphicTrees, {nullptr, StopTrees});

}  // namespace

GraphicStruct* ScratchGraphic() { return registered ? g_scratch : nullptr; }

}  // namespace drawbase::graphics
