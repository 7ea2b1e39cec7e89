// The library's own subscribers to layer changes, in two levels: on every application (its
// drawing events 10, 11 and 8) and on each drawing's layer table. A drawing's subscriptions are
// made with its layer table, so that a subscription the engine refuses fails the drawing's
// creation rather than leaving a drawing whose defaults do not follow its layers; they react
// while the drawing belongs to an application that follows it (from 10 until 11 or 8):
//   drawing defaults  the current-layer name ($CURRENTLAYER of the drawing's defaults) follows
//                     its layer: "0" when the layer is about to be deleted, the new name when it
//                     is renamed;
//   drawing content   graphics of a layer about to be deleted move to layer 1 (in one notify
//                     record on the drawing); a change of a layer's display fields marks the
//                     roots' extents dirty and, after the batch (NFE_LAST_NOTIFY), every
//                     graphic's extents once.
// Every callback ignores empty deliveries and replays in reverse (undo), and never stops
// delivery.
#include "app/layer_followers.h"

#include "app/app_state.h"
#include "app/records.h"
#include "platform/text.h"
#include "platform/trace.h"

#include <drawbase/automation.h>
#include <drawbase/dbnfapi.h>
#include <drawbase/drawing.h>
#include <drawbase/foundation.h>
#include <drawbase/graphic.h>
#include <drawbase/layer.h>
#include <drawbase/table.h>

#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace drawbase::app {

namespace {

constexpr DWORD kCurrentLayer = 20669;
constexpr DWORD kAppCodeNever = 117;  // subscribed to, never sent by the library
constexpr WORD kDisplayFlags = DB_LAYER_VISIBLE | DB_LAYER_FROZEN;

struct Subscription {
  const void* app;  // the application the subscription was made for
  const void* object;
  DbNotifyCallback callback;
  DB_UINT_PTR user;
  std::vector<DWORD> codes;
  void** cookies;
};

// Every subscription these followers hold, by the application or drawing it was made for.
std::mutex g_lock;
std::unordered_multimap<const void*, Subscription> g_subscriptions;
// Drawings whose graphics' extents are marked dirty after the current batch.
std::unordered_set<const void*> g_extents_pending;
// Drawings followed now, with their application.
std::unordered_map<const void*, const void*> g_active;

bool Active(const void* drawing) {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_active.count(drawing) != 0;
}

void** Advise(const void* object, DbNotifyCallback cb, DB_UINT_PTR user, const std::vector<DWORD>& c) {
  switch (c.size()) {
    case 2: return NotifyEngineAdviseDbNotifyEx(0, object, cb, user, 2, c[0], c[1]);
    case 3: return NotifyEngineAdviseDbNotifyEx(0, object, cb, user, 3, c[0], c[1], c[2]);
    case 4: return NotifyEngineAdviseDbNotifyEx(0, object, cb, user, 4, c[0], c[1], c[2], c[3]);
    default: return nullptr;
  }
}

void Unadvise(Subscription& s) {
  const auto& c = s.codes;
  switch (c.size()) {
    case 2: NotifyEngineUnadviseDbNotify(s.object, s.cookies, nullptr, 2, c[0], c[1]); break;
    case 3: NotifyEngineUnadviseDbNotify(s.object, s.cookies, nullptr, 3, c[0], c[1], c[2]); break;
    case 4: NotifyEngineUnadviseDbNotify(s.object, s.cookies, nullptr, 4, c[0], c[1], c[2], c[3]); break;
    default: break;
  }
  s.cookies = nullptr;
}

bool Subscribe(const void* app, const void* owner, const void* object, DbNotifyCallback cb, std::vector<DWORD> codes) {
  if (!object) return false;
  void** cookies = Advise(object, cb, reinterpret_cast<DB_UINT_PTR>(owner), codes);
  if (!cookies) return false;
  std::lock_guard<std::mutex> hold(g_lock);
  g_subscriptions.emplace(owner, Subscription{app, object, cb, reinterpret_cast<DB_UINT_PTR>(owner), std::move(codes),
                                              cookies});
  return true;
}

// Drops every subscription made for `owner` (outside the lock: unsubscribing calls the engine).
void Release(const void* owner) {
  std::vector<Subscription> mine;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    auto [from, to] = g_subscriptions.equal_range(owner);
    for (auto it = from; it != to; ++it) mine.push_back(it->second);
    g_subscriptions.erase(owner);
    g_extents_pending.erase(owner);
    g_active.erase(owner);
  }
  for (Subscription& s : mine) Unadvise(s);
}

bool Ignored(DWORD count, WORD flags) { return count == 0 || (flags & NFF_REVERSE); }

DWORD IdParam(const DbnfParam& p) { return p.var.vt == VT_UI4 || p.var.vt == VT_I4 ? DWORD(p.var.ulVal) : 0; }

std::u16string TextParam(const DbnfParam& p) {
  if (p.var.vt == VT_BSTR && p.var.bstrVal) return std::u16string(p.var.bstrVal);
  return {};
}

// ---- drawing defaults: the current-layer name ---------------------------------------------------

std::u16string CurrentLayer(HTABLE defaults) {
  char buf[1024] = {};
  LONG n = TableGetStringVar(defaults, kCurrentLayer, buf, sizeof buf, 1);
  return n > 0 ? platform::Utf8ToUtf16(buf) : std::u16string();
}

void SetCurrentLayer(HTABLE defaults, std::u16string_view name, bool quiet) {
  BOOL was = TableGetIsNotifyChanges(defaults);
  if (quiet && was) TableSetIsNotifyChanges(defaults, 0);
  TableSetStringVar(defaults, kCurrentLayer, platform::Utf16ToUtf8(name).c_str());
  if (quiet && was) TableSetIsNotifyChanges(defaults, 1);
}

LONG OnDefaultsLayer(DWORD code, DB_UINT_PTR user, DWORD count, DbnfParam* params, WORD flags) {
  if (Ignored(count, flags) || count < 2) return 0;
  auto* drawing = reinterpret_cast<DrawingStruct*>(user);
  if (!Active(drawing)) return 0;
  HTABLE defaults = DrawingGetTableEx(drawing, 0);
  if (!defaults) return 0;
  std::u16string current = CurrentLayer(defaults);
  if (current.empty()) return 0;
  if (code == NFE_TBL_PROP_BEFORE_DELETE) {
    WCHAR name[1024] = {};
    LayerGetName(drawing, IdParam(params[1]), name, 1024);
    if (name[0] && platform::CompareNoCase(std::u16string_view(name), current) == 0)
      SetCurrentLayer(defaults, u"0", false);
  } else if (code == NFE_TBL_PROP_RENAME && count >= 4) {
    if (platform::CompareNoCase(TextParam(params[2]), current) == 0)
      SetCurrentLayer(defaults, TextParam(params[3]), true);
  }
  return 0;
}

// ---- drawing content: graphics of layers -----------------------------------------------------------

struct Move {
  int32_t from;
};

int MoveToLayerOne(HGRAPHIC g, void* data) {
  if (g->layer == static_cast<Move*>(data)->from) {
    g->layer = 1;
    GraphicSetExtentsDirty(g, 1);
  }
  return 1;
}

int MarkExtents(HGRAPHIC g, void*) {
  GraphicSetExtentsDirty(g, 1);
  return 1;
}

constexpr uint32_t kEveryTree = DB_WALK_MODEL_ROOT | DB_WALK_PAPER_ROOT | DB_WALK_PRINT_SPACES | DB_WALK_BLOCKS;

// True when two layer records differ in what a graphic shows.
bool DisplayDiffers(const LayerStruct& a, const LayerStruct& b) {
  return ((a.flags ^ b.flags) & kDisplayFlags) || a.color != b.color || a.type != b.type || a.width != b.width ||
         a.order != b.order;
}

bool RecordParam(const DbnfParam& p, LayerStruct* out) {
  if (p.var.vt == DBNF_VT_OBJECT && p.var.byref) {
    std::memcpy(out, p.var.byref, sizeof *out);
    return true;
  }
  const DbSafeArray* a = p.var.vt == DBNF_VT_BYTES ? p.var.parray : nullptr;
  if (a && a->pvData && uint64_t(a->rgsabound[0].cElements) * a->cbElements >= sizeof *out) {
    std::memcpy(out, a->pvData, sizeof *out);
    return true;
  }
  return false;
}

LONG OnContentLayer(DWORD code, DB_UINT_PTR user, DWORD count, DbnfParam* params, WORD flags) {
  if (Ignored(count, flags)) return 0;
  auto* drawing = reinterpret_cast<DrawingStruct*>(user);
  if (!Active(drawing)) return 0;
  if (code == NFE_TBL_PROP_BEFORE_DELETE && count >= 2) {
    DWORD id = IdParam(params[1]);
    if (id <= 1) return 0;
    NotifyRecordScope scope(drawing);
    Move move{int32_t(id)};
    DrawingGraphicWalk(drawing, &MoveToLayerOne, 1, 0xFFFFFFFFu, kEveryTree, &move);
  } else if (code == NFE_TBL_PROP_CHANGE && count >= 4) {
    LayerStruct before{}, after{};
    if (!RecordParam(params[2], &before) || !RecordParam(params[3], &after) || !DisplayDiffers(before, after))
      return 0;
    for (HGRAPHIC root : {DrawingGetModelRoot(drawing), DrawingGetPaperRoot(drawing)})
      if (root) GraphicSetExtentsDirty(root, 1);
    std::lock_guard<std::mutex> hold(g_lock);
    g_extents_pending.insert(drawing);
  } else if (code == NFE_LAST_NOTIFY) {
    {
      std::lock_guard<std::mutex> hold(g_lock);
      if (!g_extents_pending.erase(drawing)) return 0;
    }
    DrawingGraphicWalk(drawing, &MarkExtents, 1, 0xFFFFFFFFu, kEveryTree, nullptr);
  }
  return 0;
}

// ---- the application level -----------------------------------------------------------------------

LONG OnApp(DWORD code, DB_UINT_PTR user, DWORD count, DbnfParam* params, WORD flags) {
  if (Ignored(count, flags)) return 0;
  auto* app = reinterpret_cast<AppStruct*>(user);
  if (code == NFE_APP_BEFORECLOSE) {
    ReleaseLayerFollowers(app);
  } else if (count >= 2) {
    auto* drawing = static_cast<DrawingStruct*>(params[1].Object());
    if (!drawing) return 0;
    std::lock_guard<std::mutex> hold(g_lock);
    if (code == NFE_APP_DWG_ADD) g_active[drawing] = app;
    else if (code == NFE_APP_DWG_DELETE) g_active.erase(drawing);
  }
  return 0;
}

}  // namespace

bool SubscribeLayerFollowers(AppStruct* app) {
  return Subscribe(app, app, app, &OnApp, {NFE_APP_DWG_ADD, NFE_APP_DWG_DELETE, NFE_APP_BEFORECLOSE, kAppCodeNever});
}

void ReleaseLayerFollowers(AppStruct* app) {
  {
    std::lock_guard<std::mutex> hold(g_lock);
    for (auto it = g_active.begin(); it != g_active.end();) it = it->second == app ? g_active.erase(it) : std::next(it);
  }
  Release(app);
}

bool SubscribeDrawingFollowers(DrawingStruct* drawing) {
  HTABLE layers = LayerGetHandle(drawing);
  if (!layers) return false;
  bool ok = Subscribe(nullptr, drawing, layers, &OnDefaultsLayer, {NFE_TBL_PROP_BEFORE_DELETE, NFE_TBL_PROP_RENAME}) &&
            Subscribe(nullptr, drawing, layers, &OnContentLayer,
                      {NFE_TBL_PROP_BEFORE_DELETE, NFE_TBL_PROP_CHANGE, NFE_FIRST_NOTIFY, NFE_LAST_NOTIFY});
  if (!ok) Release(drawing);
  return ok;
}

void ReleaseDrawingFollowers(DrawingStruct* drawing) { Release(drawing); }

}  // namespace drawbase::app
