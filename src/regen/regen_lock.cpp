// The regeneration lock: GraphicRegenLock / GraphicRegenUnlock count per graphic, and while any
// graphic of a drawing is locked the drawing's notifications are frozen.
//
// Each drawing keeps the number of its locked graphics (a graphic's share): the first share
// freezes the drawing, the last one given back thaws it. A locked graphic gives its share back
// when its count returns to 0, when it is disposed, and when it leaves the drawing (and takes
// one in the drawing it joins). The thaw undoes exactly what the freeze did: a freeze that
// went to an open notify record is taken back from that record only while it is still open;
// a freeze that went to the subscriber lists is lifted from the lists.
#include "app/app_state.h"
#include "foundation/peers.h"
#include "foundation/seam.h"
#include "graphics/graphic_internal.h"
#include "notify/engine.h"
#include "platform/boundary.h"
#include "platform/sync.h"

#include <drawbase/dbnfapi.h>
#include <drawbase/drawing.h>
#include <drawbase/graphic.h>
#include <drawbase/layer.h>
#include <drawbase/regen.h>

#include <atomic>
#include <climits>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace drawbase::regen {

namespace {

// One object frozen by a lock: `record` is the sequence number of the notify record the freeze
// went to, 0 when it went to the subscriber lists.
struct Frozen {
  const void* object = nullptr;
  uint32_t record = 0;
};

struct DrawingFreeze {
  int shares = 0;
  std::vector<Frozen> frozen;
};

// Guards the two maps (graphics of different applications may be locked on different
// threads); the notification engine is called outside it.
std::mutex g_mutex;
// Every graphic whose lock count is positive -> the drawing holding its share (null: none).
std::unordered_map<GraphicStruct*, DrawingStruct*>& Shares() {
  static auto* shares = new std::unordered_map<GraphicStruct*, DrawingStruct*>;
  return *shares;
}
std::unordered_map<DrawingStruct*, DrawingFreeze>& Freezes() {
  static auto* freezes = new std::unordered_map<DrawingStruct*, DrawingFreeze>;
  return *freezes;
}
// The number of locked graphics, read without the lock so that tree changes cost nothing
// while no graphic is locked.
std::atomic<std::size_t> g_locked{0};

// The objects whose notifications a lock freezes, in this order: the drawing, its layer table,
// its line style table, its defaults table and its named view table.
std::vector<const void*> FrozenObjects(DrawingStruct* drawing) {
  std::vector<const void*> out{drawing};
  for (const void* table : {static_cast<const void*>(LayerGetHandle(drawing)),
                            static_cast<const void*>(DrawingGetTableEx(drawing, DB_DWG_TABLE_LINESTYLES)),
                            static_cast<const void*>(DrawingGetTableEx(drawing, DB_DWG_TABLE_DEFAULTS)),
                            static_cast<const void*>(DrawingGetTableEx(drawing, DB_DWG_TABLE_VIEWS))})
    if (table) out.push_back(table);
  return out;
}

std::vector<Frozen> Freeze(DrawingStruct* drawing) {
  std::vector<Frozen> out;
  for (const void* object : FrozenObjects(drawing)) {
    platform::CriticalSectionLock guard(platform::Lock(platform::LockId::Notify));
    const notify::Engine* engine = notify::TheEngine();
    if (!engine) break;
    const notify::NotifyRecord* record = engine->OpenRecord(object);
    out.push_back({object, record ? record->sequence : 0});
    NotifyEngineFreezeDbNotify(object, 1, 0);
  }
  return out;
}

void Thaw(DrawingStruct* drawing, const std::vector<Frozen>& frozen) {
  // A drawing disposed in the meantime took its objects with it.
  if (!app::LiveDrawing(drawing)) return;
  for (const Frozen& f : frozen) {
    platform::CriticalSectionLock guard(platform::Lock(platform::LockId::Notify));
    notify::Engine* engine = notify::TheEngine();
    if (!engine) break;
    if (f.record) {
      const notify::NotifyRecord* record = engine->OpenRecord(f.object);
      if (record && record->sequence == f.record) NotifyEngineFreezeDbNotify(f.object, 0, 0);
    } else {
      engine->SetListsFrozen(f.object, false);
    }
  }
}

// Raises the share count of `drawing`; true when it was the first share (the caller freezes).
bool AddShare(DrawingStruct* drawing) { return Freezes()[drawing].shares++ == 0; }

// Lowers it; true (with the freeze to undo) when it was the last one.
bool DropShare(DrawingStruct* drawing, std::vector<Frozen>* frozen) {
  auto it = Freezes().find(drawing);
  if (it == Freezes().end()) return false;
  if (--it->second.shares > 0) return false;
  *frozen = std::move(it->second.frozen);
  Freezes().erase(it);
  return true;
}

// The graphic's lock count became positive: it takes a share in its drawing.
void Take(GraphicStruct* g) {
  DrawingStruct* drawing = GraphicGetDrawing(g);
  bool first = false;
  {
    std::lock_guard<std::mutex> guard(g_mutex);
    auto [it, added] = Shares().emplace(g, drawing);
    if (!added) return;
    g_locked.store(Shares().size());
    if (drawing) first = AddShare(drawing);
  }
  if (!first) return;
  std::vector<Frozen> frozen = Freeze(drawing);
  std::lock_guard<std::mutex> guard(g_mutex);
  Freezes()[drawing].frozen = std::move(frozen);
}

// Gives the share of `g` back (its lock count returned to 0, or it is disposed).
void GiveBack(GraphicStruct* g) {
  DrawingStruct* drawing = nullptr;
  std::vector<Frozen> frozen;
  bool last = false;
  {
    std::lock_guard<std::mutex> guard(g_mutex);
    auto it = Shares().find(g);
    if (it == Shares().end()) return;
    drawing = it->second;
    Shares().erase(it);
    g_locked.store(Shares().size());
    if (drawing) last = DropShare(drawing, &frozen);
  }
  if (last) Thaw(drawing, frozen);
}

// True when `g` is `top` or lies below it.
bool Within(const GraphicStruct* g, const GraphicStruct* top) {
  for (int steps = 0; g && steps < 1 << 24; ++steps) {
    if (g == top) return true;
    if (graphics::Has(g, DB_GRF_ROOT) || g->parent == g) return false;
    g = static_cast<const GraphicStruct*>(g->parent);
  }
  return false;
}

// A subtree moved: each locked graphic in it keeps its share in the drawing it is in now.
void Moved(GraphicStruct* subtree) {
  if (g_locked.load(std::memory_order_relaxed) == 0 || !subtree) return;
  std::vector<std::pair<GraphicStruct*, DrawingStruct*>> changed;
  {
    std::lock_guard<std::mutex> guard(g_mutex);
    for (auto& [g, drawing] : Shares()) {
      if (!Within(g, subtree)) continue;
      DrawingStruct* now = GraphicGetDrawing(g);
      if (now != drawing) changed.emplace_back(g, now);
    }
  }
  for (auto [g, now] : changed) {
    GiveBack(g);
    if (g->regen_lock > 0) Take(g);
  }
}

void Disposed(GraphicStruct* g) {
  if (g_locked.load(std::memory_order_relaxed) != 0) GiveBack(g);
}

const bool filled = seam::Fill<&seam::RegenDispatch::lock_moved>(&Moved) &&
                    seam::Fill<&seam::RegenDispatch::lock_disposed>(&Disposed);

}  // namespace

}  // namespace drawbase::regen

using namespace drawbase;

extern "C" {

DRAWBASE_API int32_t GraphicRegenLock(HGRAPHIC graphic) {
  if (!graphics::IsLive(graphic)) return 0;
  int32_t previous = graphic->regen_lock;
  if (previous == INT32_MAX) return previous;
  graphic->regen_lock = previous + 1;
  if (previous <= 0) platform::GuardedRun([&] { regen::Take(graphic); });
  return previous;
}

DRAWBASE_API int32_t GraphicRegenUnlock(HGRAPHIC graphic, int32_t count) {
  if (!graphics::IsLive(graphic)) return 0;
  int32_t previous = graphic->regen_lock;
  int32_t now = count >= 0 ? count : (previous > 0 ? previous - 1 : 0);
  graphic->regen_lock = now;
  platform::GuardedRun([&] {
    if (previous > 0 && now == 0)
      regen::GiveBack(graphic);
    else if (previous <= 0 && now > 0)
      regen::Take(graphic);
  });
  return now;
}

}  // extern "C"
