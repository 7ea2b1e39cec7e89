// Roots made by drawings, kept process-wide (drawings of several applications may live on
// different threads, hence the lock). A graphic in the list carries DB_GRF_STATE_DRAWING_ROOT,
// so that disposing any other graphic costs one bit test.
#include "graphics/root_links.h"

#include "graphics/graphic_internal.h"
#include "graphics/peers.h"
#include "platform/trace.h"

#include <drawbase/wrapper.h>

#include <mutex>
#include <new>
#include <unordered_map>
#include <vector>

namespace drawbase::graphics {

namespace {

std::mutex g_roots_mutex;
// Graphic -> the drawing that last made it a root.
std::unordered_map<GraphicStruct*, DrawingStruct*>& Roots() {
  static auto* roots = new std::unordered_map<GraphicStruct*, DrawingStruct*>;
  return *roots;
}

}  // namespace

bool RememberRoot(DrawingStruct* drawing, GraphicStruct* g) {
  if (!IsLive(g)) return true;  // nothing to remember: the graphic will not become a root
  std::lock_guard<std::mutex> lock(g_roots_mutex);
  try {
    Roots()[g] = drawing;
  } catch (const std::bad_alloc&) {
    return false;
  }
  g->internal_state |= DB_GRF_STATE_DRAWING_ROOT;
  return true;
}

void ForgetRoot(GraphicStruct* g) {
  if (!(g->internal_state & DB_GRF_STATE_DRAWING_ROOT)) return;
  std::lock_guard<std::mutex> lock(g_roots_mutex);
  Roots().erase(g);
  g->internal_state &= ~DB_GRF_STATE_DRAWING_ROOT;
}

void DetachRoots(DrawingStruct* drawing) {
  std::vector<GraphicStruct*> detached;
  {
    std::lock_guard<std::mutex> lock(g_roots_mutex);
    auto& roots = Roots();
    for (auto it = roots.begin(); it != roots.end();) {
      if (it->second != drawing) {
        ++it;
        continue;
      }
      GraphicStruct* g = it->first;
      g->internal_state &= ~DB_GRF_STATE_DRAWING_ROOT;
      it = roots.erase(it);
      if (g->parent != drawing) continue;  // made a root elsewhere or detached since
      g->parent = nullptr;
      g->flags &= ~DB_GRF_ROOT;
      try {
        detached.push_back(g);
      } catch (const std::bad_alloc&) {
        DB_TRACE("root %p detached without telling its wrapper: out of memory", static_cast<void*>(g));
      }
    }
  }
  // Wrappers are told outside the lock: they may make roots again.
  for (GraphicStruct* g : detached) {
    TellWrapper(g->wrapper, DB_WRAPPER_PARENT_CHANGED);
    RegenLockMoved(g);
  }
}

}  // namespace drawbase::graphics
