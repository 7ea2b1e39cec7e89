// The undo module: the entries the library's undo forwarders reach ("api" + the forwarder's
// name), its lifecycle entries, and the per-drawing state with its subscriptions.
//
// A drawing gets its undo state on the first record opened on it (or UndoEngineNew): the
// module then subscribes to the graphic codes on the drawing and to the entry codes on each
// of its tables, records every such notification that arrives while a record is open (not
// replays, not while the record lock holds, not while a regeneration runs), and unsubscribes
// when the drawing is disposed (UndoEngineDispose is the first step of DrawingDispose) or the
// module is terminated. A drawing without state has no history: every query answers 0.
#include "undo_state.h"

#include <drawbase/app.h>
#include <drawbase/foundation.h>
#include <drawbase/matrix.h>
#include <drawbase/profile.h>
#include <drawbase/table.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_set>

#define UNDO_API extern "C" __attribute__((visibility("default")))

namespace undo {

namespace {

// The module's state, made by InitApi (or on first need) and dropped by TerminateApi.
struct ModuleState {
  std::map<HDRAWING, std::unique_ptr<DrawingUndo>> drawings;
  std::unordered_set<Record*> records;  // every record the module holds, for handle checks
};
ModuleState* g_state = nullptr;
// The entries run on the drawing's thread; the lock only keeps two drawings used from two
// threads from meeting in the module's maps.
std::recursive_mutex g_lock;

ModuleState& State() {
  if (!g_state) g_state = new ModuleState;
  return *g_state;
}

// Codes recorded on the drawing and on its tables.
#define UNDO_DRAWING_CODES 12, 29u, 30u, 31u, 33u, 34u, 35u, 36u, 41u, 43u, 51u, 83u, 112u
#define UNDO_TABLE_CODES 5, 1u, 3u, 5u, 7u, 83u

void Subscribe(DrawingUndo& du) {
  auto user = reinterpret_cast<DB_UINT_PTR>(&du);
  if (void** c = NotifyEngineAdviseDbNotify(du.drawing, &OnNotify, user, UNDO_DRAWING_CODES))
    du.subscriptions.push_back({du.drawing, c, false});
  std::set<HTABLE> tables;
  for (int i = 0; i < DB_DRAWING_TABLE_SLOTS; ++i)
    if (HTABLE t = DrawingGetTableEx(du.drawing, i)) tables.insert(t);
  for (HTABLE t : tables)
    if (void** c = NotifyEngineAdviseDbNotify(t, &OnNotify, user, UNDO_TABLE_CODES))
      du.subscriptions.push_back({t, c, true});
}

void Unsubscribe(DrawingUndo& du) {
  for (Subscription& s : du.subscriptions) {
    if (s.table)
      NotifyEngineUnadviseDbNotify(s.object, s.cookies, nullptr, UNDO_TABLE_CODES);
    else
      NotifyEngineUnadviseDbNotify(s.object, s.cookies, nullptr, UNDO_DRAWING_CODES);
  }
  du.subscriptions.clear();
}

void Forget(Record* r) {
  if (g_state) g_state->records.erase(r);
  ReleaseRecord(*r);
}

void DropRecords(std::deque<std::unique_ptr<Record>>& records, History& h) {
  for (auto& r : records) {
    h.bytes -= std::min(h.bytes, r->bytes);
    Forget(r.get());
  }
  records.clear();
}

void DropEverything(DrawingUndo& du) {
  Unsubscribe(du);
  if (du.open) {
    Forget(du.open.get());
    du.open.reset();
  }
  du.depth = 0;
  // Redo steps first: graphics they hold out of the tree are disposed with them.
  for (auto& [ps, h] : du.histories) {
    DropRecords(h.redo, h);
    DropRecords(h.undo, h);
  }
  du.histories.clear();
}

// Keeps the history within its cap: oldest undo steps go first (a record larger than the
// whole cap goes too, and no step is kept).
void Trim(DrawingUndo& du, History& h) {
  while (h.bytes > du.cap && !h.undo.empty()) {
    std::unique_ptr<Record> r = std::move(h.undo.front());
    h.undo.pop_front();
    h.bytes -= std::min(h.bytes, r->bytes);
    Forget(r.get());
  }
  while (h.bytes > du.cap && !h.redo.empty()) {
    std::unique_ptr<Record> r = std::move(h.redo.front());
    h.redo.pop_front();
    h.bytes -= std::min(h.bytes, r->bytes);
    Forget(r.get());
  }
}

std::string Title(const Record& r) {
  if (!r.title.empty()) return r.title;
  char text[128] = {};
  DBAPILoadString(DB_STRING_UNDO_TITLE_EDIT, text, sizeof text);
  return text;
}

int CopyOut(const std::string& text, char* buffer, int size) {
  if (buffer && size > 0) {
    size_t n = std::min(text.size(), size_t(size - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
  }
  return int(text.size());
}

int Prompt(HDRAWING drawing, bool redo, char* buffer, int size) {
  std::lock_guard lock(g_lock);
  DrawingUndo* du = Find(drawing, false);
  if (!du) return 0;
  History& h = du->Current();
  auto& stack = redo ? h.redo : h.undo;
  if (stack.empty()) return 0;
  char format[128] = {};
  DBAPILoadString(redo ? DB_STRING_REDO_PROMPT : DB_STRING_UNDO_PROMPT, format, sizeof format);
  std::string title = Title(*stack.back());
  std::string text;
  const char* mark = std::strstr(format, "%s");
  if (mark)
    text = std::string(static_cast<const char*>(format), size_t(mark - format)) + title + (mark + 2);
  else
    text = std::string(format) + " " + title;
  return CopyOut(text, buffer, size);
}

// Undo or redo of the newest step of `drawing`.
int Replay(HDRAWING drawing, bool redo) {
  std::lock_guard lock(g_lock);
  DrawingUndo* du = Find(drawing, false);
  if (!du || du->depth > 0 || du->locks > 0 || du->exercise) return 0;
  History& h = du->Current();
  auto& from = redo ? h.redo : h.undo;
  auto& to = redo ? h.undo : h.redo;
  if (from.empty()) return 0;
  std::unique_ptr<Record> r = std::move(from.back());
  from.pop_back();
  du->exercise = true;
  {
    DbnfParam source(static_cast<const void*>(drawing));
    NotifyEngineNotify(0, __FILE__, __LINE__, NFE_DWG_BEFOREUNDOREDO, 1, 1, &source);
  }
  h.bytes -= std::min(h.bytes, r->bytes);
  if (redo)
    RedoRecord(*du, *r);
  else
    UndoRecord(*du, *r);
  // Captured redo states change the record's size.
  r->bytes = 0;
  for (const Step& s : r->steps) r->bytes += StepBytes(s);
  h.bytes += r->bytes;
  {
    DbnfParam source(static_cast<const void*>(drawing));
    NotifyEngineNotify(0, __FILE__, __LINE__, NFE_DWG_AFTERUNDOREDO, 1, 1, &source);
  }
  du->exercise = false;
  to.push_back(std::move(r));
  Trim(*du, h);
  return 1;
}

DrawingUndo* FindForGraphic(HGRAPHIC g) {
  if (!Usable(g)) return nullptr;
  return Find(GraphicGetDrawing(g), false);
}

}  // namespace

DrawingUndo* Find(HDRAWING drawing, bool make) {
  if (!drawing) return nullptr;
  ModuleState& state = State();
  auto it = state.drawings.find(drawing);
  if (it != state.drawings.end()) return it->second.get();
  if (!make || !DrawingIsValid(drawing)) return nullptr;
  auto du = std::make_unique<DrawingUndo>();
  du->drawing = drawing;
  du->cap = ConfiguredCap();
  Subscribe(*du);
  return state.drawings.emplace(drawing, std::move(du)).first->second.get();
}

bool Drop(HDRAWING drawing) {
  if (!g_state) return false;
  auto it = g_state->drawings.find(drawing);
  if (it == g_state->drawings.end()) return false;
  std::unique_ptr<DrawingUndo> du = std::move(it->second);
  g_state->drawings.erase(it);
  DropEverything(*du);
  return true;
}

void DropAll() {
  if (!g_state) return;
  while (!g_state->drawings.empty()) Drop(g_state->drawings.begin()->first);
  delete g_state;
  g_state = nullptr;
}

Record* LiveRecord(DB_UINT_PTR record) {
  auto* r = reinterpret_cast<Record*>(record);
  return g_state && r && g_state->records.count(r) ? r : nullptr;
}

size_t ConfiguredCap() {
  HPROFILE profile = dbLoadPrivateProfile(0, nullptr, nullptr);
  if (!profile) return kDefaultCap;
  int bytes = dbGetPrivateProfileInt(profile, DB_UNDO_SETTINGS_SECTION, DB_UNDO_SETTINGS_HISTORY_BYTES, 0);
  dbDisposePrivateProfile(&profile);
  return bytes > 0 ? size_t(bytes) : kDefaultCap;
}

LONG OnNotify(DWORD code, DB_UINT_PTR user, DWORD count, DbnfParam* params, WORD flags) {
  if (count == 0 || (flags & NFF_REVERSE)) return 0;
  std::lock_guard lock(g_lock);
  auto* du = reinterpret_cast<DrawingUndo*>(user);
  if (!du->open || du->exercise || du->locks > 0 || !du->active) return 0;
  // A regeneration's own changes are not undo steps.
  if (AppGetInRegen()) return 0;
  Step s;
  s.code = code;
  s.params.assign(params, params + count);
  s.bytes = StepBytes(s);
  Record& r = *du->open;
  if ((code == NFE_DWG_GRF_ADD || code == NFE_DWG_VIEWPORT_EXPLODE_GRF_ADD) && count >= 3)
    r.fresh.insert(static_cast<HGRAPHIC>(params[2].Object()));
  r.bytes += s.bytes;
  r.steps.push_back(std::move(s));
  return 0;
}

}  // namespace undo

using namespace undo;

UNDO_API void InitApi() {
  std::lock_guard lock(g_lock);
  State();
}

UNDO_API void TerminateApi() {
  std::lock_guard lock(g_lock);
  DropAll();
}

UNDO_API int apiUndoRedoIsPossible(HDRAWING drawing, BOOL redo, DWORD* depth) {
  std::lock_guard lock(g_lock);
  DrawingUndo* du = Find(drawing, false);
  size_t n = 0;
  if (du) {
    History& h = du->Current();
    n = redo ? h.redo.size() : h.undo.size();
  }
  if (depth) *depth = DWORD(n);
  return n > 0 && du->depth == 0 && du->locks == 0 ? 1 : 0;
}

UNDO_API int apiUndoEngineNew(HDRAWING drawing) {
  std::lock_guard lock(g_lock);
  return Find(drawing, true) ? 1 : 0;
}

UNDO_API int apiUndoEngineDispose(HDRAWING drawing) {
  std::lock_guard lock(g_lock);
  return Drop(drawing) ? 1 : 0;
}

UNDO_API int apiUndoEngineStartRecord(HDRAWING drawing, const char* title) {
  std::lock_guard lock(g_lock);
  DrawingUndo* du = Find(drawing, true);
  if (!du || du->exercise) return 0;
  if (!du->open) {
    du->open = std::make_unique<Record>();
    State().records.insert(du->open.get());
  }
  if (title && *title && du->open->title.empty()) du->open->title = title;
  return ++du->depth;
}

UNDO_API int apiUndoEngineEndRecord(HDRAWING drawing, DWORD flags) {
  std::lock_guard lock(g_lock);
  DrawingUndo* du = Find(drawing, false);
  if (!du || du->depth == 0) return 0;
  if (flags & DB_UNDO_END_DISCARD) du->open->steps.clear();
  if (--du->depth > 0) return du->depth;
  std::unique_ptr<Record> r = std::move(du->open);
  r->fresh.clear();
  if (r->steps.empty() && r->held.empty()) {
    Forget(r.get());
    return 0;
  }
  History& h = du->Current();
  // A new step: what was undone cannot be redone any more.
  DropRecords(h.redo, h);
  h.bytes += r->bytes;
  h.undo.push_back(std::move(r));
  Trim(*du, h);
  return 0;
}

UNDO_API int apiUndoEngineLockRecord(HDRAWING drawing, BOOL lock_on) {
  std::lock_guard lock(g_lock);
  DrawingUndo* du = Find(drawing, lock_on != 0);
  if (!du) return 0;
  if (lock_on)
    ++du->locks;
  else if (du->locks > 0)
    --du->locks;
  return du->locks;
}

UNDO_API int apiUndoEngineIsRecordLocked(HDRAWING drawing) {
  std::lock_guard lock(g_lock);
  DrawingUndo* du = Find(drawing, false);
  return du ? du->locks : 0;
}

UNDO_API DB_UINT_PTR apiUndoEngineGetCurrentRecord(HDRAWING drawing) {
  std::lock_guard lock(g_lock);
  DrawingUndo* du = Find(drawing, false);
  return du && du->open ? reinterpret_cast<DB_UINT_PTR>(du->open.get()) : 0;
}

UNDO_API int apiUndoEngineGetRecordTitle(DB_UINT_PTR record, char* buffer, int size) {
  std::lock_guard lock(g_lock);
  Record* r = LiveRecord(record);
  return r ? CopyOut(Title(*r), buffer, size) : 0;
}

UNDO_API int apiUndoEngineSetRecordTitle(DB_UINT_PTR record, const char* title, DWORD titleId) {
  std::lock_guard lock(g_lock);
  Record* r = LiveRecord(record);
  if (!r) return 0;
  if (title) {
    r->title = title;
  } else {
    int n = DBAPILoadString(titleId, nullptr, 0);
    std::string text(size_t(n > 0 ? n : 0) + 1, '\0');
    DBAPILoadString(titleId, text.data(), int(text.size()));
    r->title = text.c_str();
  }
  return 1;
}

UNDO_API int apiUndoEngineUndo(HDRAWING drawing) { return Replay(drawing, false); }
UNDO_API int apiUndoEngineRedo(HDRAWING drawing) { return Replay(drawing, true); }
UNDO_API int apiUndoEngineUndoPrompt(HDRAWING drawing, char* buffer, int size) {
  return Prompt(drawing, false, buffer, size);
}
UNDO_API int apiUndoEngineRedoPrompt(HDRAWING drawing, char* buffer, int size) {
  return Prompt(drawing, true, buffer, size);
}

UNDO_API int apiUndoEngineDropLast(HDRAWING drawing) {
  std::lock_guard lock(g_lock);
  DrawingUndo* du = Find(drawing, false);
  if (!du || du->exercise) return 0;
  History& h = du->Current();
  if (h.undo.empty()) return 0;
  std::unique_ptr<Record> r = std::move(h.undo.back());
  h.undo.pop_back();
  h.bytes -= std::min(h.bytes, r->bytes);
  Forget(r.get());
  return 1;
}

UNDO_API int apiUndoEngineClear(HDRAWING drawing, DWORD what) {
  std::lock_guard lock(g_lock);
  DrawingUndo* du = Find(drawing, false);
  if (!du || du->exercise) return 0;
  for (auto& [ps, h] : du->histories) {
    if (ps != du->print_space && !(what & DB_UNDO_CLEAR_ALL)) continue;
    if (what & (DB_UNDO_CLEAR_REDO | DB_UNDO_CLEAR_ALL)) DropRecords(h.redo, h);
    if (what & (DB_UNDO_CLEAR_UNDO | DB_UNDO_CLEAR_ALL)) DropRecords(h.undo, h);
  }
  if ((what & DB_UNDO_CLEAR_ALL) && du->open) {
    Record& r = *du->open;
    std::string title = r.title;
    Forget(&r);
    State().records.insert(&r);  // the record stays open, empty
    r.title = title;
  }
  return 1;
}

UNDO_API int apiUndoEngineSetPS(HDRAWING drawing, DWORD previous, DWORD current, DWORD flags) {
  (void)previous;
  (void)flags;
  std::lock_guard lock(g_lock);
  DrawingUndo* du = Find(drawing, false);
  if (!du) return 0;
  du->print_space = current;
  return 1;
}

UNDO_API int apiUndoEngineActivate(HDRAWING drawing, BOOL active) {
  std::lock_guard lock(g_lock);
  DrawingUndo* du = Find(drawing, active == 0);
  if (!du) return 1;  // no state: recording is on by default
  int was = du->active ? 1 : 0;
  du->active = active != 0;
  return was;
}

UNDO_API int apiUndoEngineIsExercise(HDRAWING drawing, int* exercise) {
  std::lock_guard lock(g_lock);
  DrawingUndo* du = Find(drawing, false);
  int on = du && du->exercise ? 1 : 0;
  if (exercise) *exercise = on;
  return on;
}

namespace {
// Keeps `cell` with the open record of `drawing`; 1, or 0 without one.
int Hold(HDRAWING drawing, DbnfParam cell) {
  DrawingUndo* du = Find(drawing, false);
  if (!du || !du->open) return 0;
  du->open->held.push_back(std::move(cell));
  du->open->bytes += sizeof(DbnfParam);
  return 1;
}

// Records a step that restores a graphic's state when its record is undone.
int AddStep(HDRAWING drawing, DWORD code, std::vector<DbnfParam> params) {
  DrawingUndo* du = Find(drawing, false);
  if (!du || !du->open || du->exercise) return 0;
  Step s;
  s.code = code;
  s.params = std::move(params);
  s.bytes = StepBytes(s);
  du->open->bytes += s.bytes;
  du->open->steps.push_back(std::move(s));
  return 1;
}
}  // namespace

UNDO_API int apiUndoEngineAddGraphic(HDRAWING drawing, HGRAPHIC graphic) {
  std::lock_guard lock(g_lock);
  if (!Usable(graphic)) return 0;
  DrawingUndo* du = Find(drawing, false);
  if (!du || !du->open) return 0;
  du->open->fresh.insert(graphic);
  return Hold(drawing, DbnfParam(graphic));
}

UNDO_API int apiUndoEngineAddLink(HDRAWING drawing, HGRAPHIC from, HGRAPHIC to, DWORD kind) {
  std::lock_guard lock(g_lock);
  if (!Usable(from) || !Usable(to)) return 0;
  return Hold(drawing, DbnfParam(from)) && Hold(drawing, DbnfParam(to)) && Hold(drawing, DbnfParam(kind));
}

UNDO_API int apiUndoEngineAddTie(HDRAWING drawing, HGRAPHIC from, HGRAPHIC to, DWORD kind) {
  return apiUndoEngineAddLink(drawing, from, to, kind);
}

UNDO_API int apiUndoEngineIsFreshGraphic(HGRAPHIC graphic) {
  std::lock_guard lock(g_lock);
  DrawingUndo* du = FindForGraphic(graphic);
  return du && du->open && du->open->fresh.count(graphic) ? 1 : 0;
}

UNDO_API int apiUndoEngineUnFreshGraphic(HGRAPHIC graphic) {
  std::lock_guard lock(g_lock);
  DrawingUndo* du = FindForGraphic(graphic);
  return du && du->open && du->open->fresh.erase(graphic) ? 1 : 0;
}

UNDO_API int apiUndoAddGraphicCS(HDRAWING drawing, HGRAPHIC graphic) {
  std::lock_guard lock(g_lock);
  if (!Usable(graphic)) return 0;
  HMATRIX m = GraphicGetMatrix(graphic);
  return AddStep(drawing, NFE_GRF_TFM_CS,
                 {DbnfParam(static_cast<const void*>(drawing)), DbnfParam(graphic), DbnfParam(DbnfMatrix{m ? m->m : nullptr})});
}

UNDO_API int apiUndoAddGraphicFixCS(HDRAWING drawing, HGRAPHIC graphic) {
  // The fixed coordinate system is the graphic's matrix here as well.
  return apiUndoAddGraphicCS(drawing, graphic);
}

UNDO_API int apiUndoAddGraphicRefPoint(HDRAWING drawing, HGRAPHIC graphic) {
  std::lock_guard lock(g_lock);
  if (!Usable(graphic)) return 0;
  std::vector<DbnfParam> p{DbnfParam(static_cast<const void*>(drawing)), DbnfParam(graphic)};
  if (HVERTEX v = GraphicGetReferencePoint(graphic)) {
    p.emplace_back(v->x);
    p.emplace_back(v->y);
    p.emplace_back(v->z);
  }
  return AddStep(drawing, NFE_GRF_RPT_CHANGE, std::move(p));
}

UNDO_API int apiUndoAddGraphicProp(HDRAWING drawing, HGRAPHIC graphic, DWORD propertyId, DWORD type) {
  (void)drawing;
  (void)type;
  std::lock_guard lock(g_lock);
  if (!Usable(graphic)) return 0;
  // The value is read through the property system when it is there; a graphic whose value
  // cannot be read records nothing (an empty old value would clear the property on undo).
  (void)propertyId;
  return 0;
}

UNDO_API DB_UINT_PTR apiUndoEngineGetHistoryBytes(HDRAWING drawing, DWORD* records) {
  std::lock_guard lock(g_lock);
  DrawingUndo* du = Find(drawing, false);
  size_t bytes = 0, n = 0;
  if (du) {
    for (auto& [ps, h] : du->histories) {
      bytes += h.bytes;
      n += h.undo.size() + h.redo.size();
    }
    if (du->open) {
      bytes += du->open->bytes;
      ++n;
    }
  }
  if (records) *records = DWORD(n);
  return bytes;
}
