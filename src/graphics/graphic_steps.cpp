// The graphic module's part of application start-up and shut-down: the process's shared
// scratch graphic.
#include "graphics/graphic_internal.h"

#include <drawbase/graphic.h>

#include "foundation/steps.h"

#include <mutex>
#include <utility>

namespace drawbase::graphics {
namespace {

// A reusable buffer for generated geometry, shared by every application of the process (they
// may live on different threads): a general graphic of 200 vertices at the origin with vertex
// flag 0x40 cleared. The lock guards the pointer and the count of applications using it; the
// graphic is made and disposed outside the lock, since both may send notifications.
constexpr int kScratchVertices = 200;
std::mutex g_scratch_mutex;
GraphicStruct* g_scratch = nullptr;
int g_scratch_uses = 0;

GraphicStruct* MakeScratch() {
  GraphicStruct* g = NewGraphic(nullptr, 0, DB_GRF_TYPE_GENERAL, nullptr, false);
  if (!g) return nullptr;
  VertexStruct origin{};
  origin.flags = DB_VRT_FLAGS_NEW & ~DB_VRT_DRAWN;
  for (int i = 0; i < kScratchVertices; ++i) {
    if (!GraphicVertexAdd(g, &origin)) {
      DisposeGraphic(g);
      return nullptr;
    }
  }
  g->type_state &= ~1u;
  return g;
}

int StartScratch(AppStruct*, int) {
  {
    std::lock_guard<std::mutex> lock(g_scratch_mutex);
    if (g_scratch) {
      ++g_scratch_uses;
      return 1;
    }
  }
  GraphicStruct* made = MakeScratch();
  if (!made) return 0;
  {
    std::lock_guard<std::mutex> lock(g_scratch_mutex);
    ++g_scratch_uses;
    if (!g_scratch) {
      g_scratch = made;
      return 1;
    }
  }
  // Another application made it meanwhile.
  DisposeGraphic(made);
  return 1;
}

// The count alone decides: the application that drops it to 0 disposes the graphic, whatever
// other applications are starting or stopping on other threads meanwhile.
void StopScratch(AppStruct*, int) {
  GraphicStruct* gone = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_scratch_mutex);
    if (g_scratch_uses > 0 && --g_scratch_uses == 0) gone = std::exchange(g_scratch, nullptr);
  }
  if (gone) DisposeGraphic(gone);
}

const bool registered = seam::RegisterAppStep(seam::AppStep::ScratchGraphic, {StartScratch, StopScratch});

}  // namespace

GraphicStruct* ScratchGraphic() {
  if (!registered) return nullptr;
  std::lock_guard<std::mutex> lock(g_scratch_mutex);
  return g_scratch;
}

ScratchAccess::ScratchAccess() : lock_(g_scratch_mutex) {}

GraphicStruct* ScratchAccess::graphic() const { return registered ? g_scratch : nullptr; }

}  // namespace drawbase::graphics
