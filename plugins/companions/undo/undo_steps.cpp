// Undoing and redoing the steps of a record.
//
// Undo walks the steps newest first. The changes the notification engine reverses by itself
// (a graphic switched off, a property added or changed) are sent again into a notify record of
// their source closed in reverse mode, consecutive ones of one source together. A step whose
// redo needs the state the undo replaces (a matrix, a reference point, a table entry's data)
// captures it first and goes through the engine alone. The module reverses by itself what the
// engine cannot reverse without losing the redo: an added graphic leaves its parent and the
// identifier maps but stays held by the history (the engine would dispose it), a graphic taken
// out of its parent goes back, and table entries are deleted, put back under their old ID,
// renamed or given their old data. A sink's Undo runs in its place.
//
// Redo walks the steps oldest first and applies each change again the same way (changes the
// engine can apply are sent as their inverse in reverse mode), so subscribers see a redo
// flagged NFF_REVERSE as well: their derived changes are part of the record and come back with
// it.
#include "undo_state.h"

#include <drawbase/foundation.h>
#include <drawbase/matrix.h>
#include <drawbase/table.h>
#include <drawbase/vertex.h>

#include <cstring>
#include <deque>
#include <utility>

namespace undo {

namespace {

using Params = std::vector<DbnfParam>;

HGRAPHIC GraphicOf(const DbnfParam& p) { return static_cast<HGRAPHIC>(p.Object()); }
HTABLE TableOf(const DbnfParam& p) { return static_cast<HTABLE>(p.Object()); }
DWORD UintOf(const DbnfParam& p) { return p.var.vt == VT_UI4 ? p.var.ulVal : 0; }

// The bytes of a byte-block cell, or null.
const void* BytesOf(const DbnfParam& p, size_t* size) {
  if (p.var.vt != DBNF_VT_BYTES || !p.var.parray) return nullptr;
  *size = p.var.parray->rgsabound[0].cElements;
  return p.var.parray->pvData;
}

// The 16 doubles of a matrix cell, or null.
const double* MatrixOf(const DbnfParam& p) {
  if (p.var.vt != DBNF_VT_MATRIX || !p.var.parray || p.var.parray->rgsabound[0].cElements != 16) return nullptr;
  return static_cast<const double*>(p.var.parray->pvData);
}

const WCHAR* TextOf(const DbnfParam& p) { return p.var.vt == VT_BSTR ? p.var.bstrVal : nullptr; }

// A heap block of the library's allocators holding `bytes` (the table takes it).
void* BlockOf(const void* bytes, size_t size) {
  void* block = DBAPINewEx(size ? size : 1);
  if (block && size) std::memcpy(block, bytes, size);
  return block;
}

void Send(DWORD code, Params& p, DWORD mode) {
  DbnfParam* a = p.data();
  switch (p.size()) {
    case 1: NotifyEngineNotify(0, __FILE__, __LINE__, code, mode, 1, &a[0]); break;
    case 2: NotifyEngineNotify(0, __FILE__, __LINE__, code, mode, 2, &a[0], &a[1]); break;
    case 3: NotifyEngineNotify(0, __FILE__, __LINE__, code, mode, 3, &a[0], &a[1], &a[2]); break;
    case 4: NotifyEngineNotify(0, __FILE__, __LINE__, code, mode, 4, &a[0], &a[1], &a[2], &a[3]); break;
    case 5: NotifyEngineNotify(0, __FILE__, __LINE__, code, mode, 5, &a[0], &a[1], &a[2], &a[3], &a[4]); break;
    case 6:
      NotifyEngineNotify(0, __FILE__, __LINE__, code, mode, 6, &a[0], &a[1], &a[2], &a[3], &a[4], &a[5]);
      break;
    default: break;  // no code the module replays has more
  }
}

// Notifications replayed through the engine's reverse mode, gathered per source object so
// that consecutive ones share one notify record.
class ReverseBatch {
 public:
  ~ReverseBatch() { Flush(); }
  void Add(DWORD code, Params params) {
    const void* source = params.empty() ? nullptr : params[0].Object();
    if (!source) return;
    if (source != source_) Flush();
    source_ = source;
    queue_.emplace_back(code, std::move(params));
  }
  void Flush() {
    if (queue_.empty()) return;
    NotifyEngineOpenNotifyRecord(source_, 1);
    for (auto& [code, params] : queue_) Send(code, params, 0);
    NotifyEngineCloseNotifyRecord(source_, 1);
    queue_.clear();
    source_ = nullptr;
  }

 private:
  const void* source_ = nullptr;
  std::deque<std::pair<DWORD, Params>> queue_;
};

Params Copy(const Params& p, size_t n) { return Params(p.begin(), p.begin() + std::min(n, p.size())); }

// Calls Undo or Redo of the sink in an interface cell.
void RunSink(const DbnfParam& cell, bool redo) {
  if (cell.var.vt != VT_UNKNOWN || !cell.var.punkVal) return;
  void* got = nullptr;
  if (cell.var.punkVal->QueryInterface(IID_IUndoNotifySink, &got) != DB_S_OK || !got) return;
  auto* sink = static_cast<IUndoNotifySink*>(got);
  if (redo)
    sink->Redo();
  else
    sink->Undo();
  sink->Release();
}

bool ChildOf(HGRAPHIC parent, HGRAPHIC g) { return Usable(g) && g->parent == parent; }

// ---- graphics taken in and out of the tree ------------------------------------------------

void UndoAdd(HDRAWING drawing, Step& s) {
  if (s.params.size() < 3) return;
  HGRAPHIC parent = GraphicOf(s.params[1]), g = GraphicOf(s.params[2]);
  if (!Usable(parent) || !ChildOf(parent, g)) return;
  s.after = parent->first_child == g ? nullptr : g->prev;
  GraphicDelete(parent, g);
  DrawingMapDeleteGraphicEx(drawing, g, 0);
  s.held_out = true;
}

void RedoAdd(Step& s) {
  if (!s.held_out || s.params.size() < 3) return;
  HGRAPHIC parent = GraphicOf(s.params[1]), g = GraphicOf(s.params[2]);
  if (!Usable(parent) || !Usable(g) || g->parent) return;
  HGRAPHIC done = (s.after == nullptr || ChildOf(parent, s.after)) ? GraphicInsert(parent, s.after, g)
                                                                   : GraphicAdd(parent, g);
  if (done) s.held_out = false;
  s.after = nullptr;
}

void UndoRemove(Step& s) {
  if (s.params.size() < 3) return;
  HGRAPHIC parent = GraphicOf(s.params[1]), g = GraphicOf(s.params[2]);
  if (Usable(parent) && Usable(g) && !g->parent) GraphicAdd(parent, g);
}

void RedoRemove(Step& s) {
  if (s.params.size() < 3) return;
  HGRAPHIC parent = GraphicOf(s.params[1]), g = GraphicOf(s.params[2]);
  if (Usable(parent) && ChildOf(parent, g)) GraphicDelete(parent, g);
}

// ---- table entries ------------------------------------------------------------------------

// The entry's name and a copy of its data, for putting it back later.
void CaptureEntry(HTABLE table, DWORD id, Step& s) {
  s.redo.clear();
  // The whole name, as UTF-8 through the narrow getter; the cell keeps it as text.
  LONG length = TableEntryGetName(table, id, nullptr, 0);
  std::string narrow(size_t(length > 0 ? length : 0) + 1, '\0');
  TableEntryGetName(table, id, narrow.data(), LONG(narrow.size()));
  s.redo.emplace_back(narrow.c_str());
  BOOL wide = 0;
  const void* data = TableEntryGetData(table, id, &wide);
  s.redo.emplace_back(DbnfBytes{data, data ? DBAPIMemSize(data) : 0});
  s.redo.emplace_back(DWORD(wide ? 1 : 0));
}

bool RestoreEntry(HTABLE table, DWORD id, const WCHAR* name, const DbnfParam& bytes, BOOL wide) {
  size_t size = 0;
  const void* data = BytesOf(bytes, &size);
  if (!data) return false;
  void* block = BlockOf(data, size);
  if (!block) return false;
  if (TableEntryRestore(table, id, name, block, DWORD(size), wide)) return true;
  DBAPIDisposeEx(block);
  return false;
}

// Gives the entry a copy of `bytes`; the block it held before goes.
void SetEntryBytes(HTABLE table, DWORD id, const DbnfParam& bytes) {
  size_t size = 0;
  const void* data = BytesOf(bytes, &size);
  if (!data || !IsTableEntryExists(table, id)) return;
  BOOL wide = 0;
  void* old = TableEntryGetData(table, id, &wide);
  void* block = BlockOf(data, size);
  if (!block) return;
  if (!TableEntrySetData(table, id, block, wide)) {
    DBAPIDisposeEx(block);
    return;
  }
  if (old && old != block) DBAPIDisposeEx(old);
}

void Rename(HTABLE table, DWORD id, const WCHAR* name) {
  if (!name || !IsTableEntryExists(table, id)) return;
  // The narrow setter takes UTF-8.
  std::string text;
  for (const WCHAR* c = name; *c; ++c) {
    uint32_t cp = *c;
    if (cp >= 0xD800 && cp <= 0xDBFF && c[1] >= 0xDC00 && c[1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (uint32_t(c[1]) - 0xDC00);
      ++c;
    }
    if (cp < 0x80) {
      text += char(cp);
    } else if (cp < 0x800) {
      text += char(0xC0 | (cp >> 6));
      text += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      text += char(0xE0 | (cp >> 12));
      text += char(0x80 | ((cp >> 6) & 0x3F));
      text += char(0x80 | (cp & 0x3F));
    } else {
      text += char(0xF0 | (cp >> 18));
      text += char(0x80 | ((cp >> 12) & 0x3F));
      text += char(0x80 | ((cp >> 6) & 0x3F));
      text += char(0x80 | (cp & 0x3F));
    }
  }
  TableEntrySetName(table, id, text.c_str());
}

// The wide form of a captured UTF-8 name cell.
std::u16string WideName(const DbnfParam& p) {
  std::u16string out;
  if (p.var.vt == VT_BSTR && p.var.bstrVal) out = p.var.bstrVal;
  return out;
}

void UndoTableStep(Step& s) {
  if (s.params.size() < 2) return;
  HTABLE table = TableOf(s.params[0]);
  DWORD id = UintOf(s.params[1]);
  if (!table || !id) return;
  switch (s.code) {
    case NFE_TBL_PROP_ADD:
      if (!IsTableEntryExists(table, id)) return;
      CaptureEntry(table, id, s);
      TableEntryDelete(table, id, 1);
      break;
    case NFE_TBL_PROP_DELETE:
      if (s.params.size() >= 4) RestoreEntry(table, id, TextOf(s.params[2]), s.params[3], 0);
      break;
    case NFE_TBL_PROP_CHANGE:
      if (s.params.size() < 3 || !IsTableEntryExists(table, id)) return;
      {
        BOOL wide = 0;
        const void* now = TableEntryGetData(table, id, &wide);
        s.redo.clear();
        s.redo.emplace_back(DbnfBytes{now, now ? DBAPIMemSize(now) : 0});
      }
      SetEntryBytes(table, id, s.params[2]);
      break;
    case NFE_TBL_PROP_RENAME:
      if (s.params.size() >= 4) Rename(table, id, TextOf(s.params[2]));
      break;
    default: break;
  }
}

void RedoTableStep(Step& s) {
  if (s.params.size() < 2) return;
  HTABLE table = TableOf(s.params[0]);
  DWORD id = UintOf(s.params[1]);
  if (!table || !id) return;
  switch (s.code) {
    case NFE_TBL_PROP_ADD:
      if (s.redo.size() == 3) {
        std::u16string name = WideName(s.redo[0]);
        RestoreEntry(table, id, name.c_str(), s.redo[1], UintOf(s.redo[2]));
      }
      break;
    case NFE_TBL_PROP_DELETE:
      if (IsTableEntryExists(table, id)) TableEntryDelete(table, id, 1);
      break;
    case NFE_TBL_PROP_CHANGE:
      if (!s.redo.empty()) SetEntryBytes(table, id, s.redo[0]);
      break;
    case NFE_TBL_PROP_RENAME:
      if (s.params.size() >= 4) Rename(table, id, TextOf(s.params[3]));
      break;
    default: break;
  }
}

bool IsTableCode(DWORD code) {
  return code == NFE_TBL_PROP_ADD || code == NFE_TBL_PROP_DELETE || code == NFE_TBL_PROP_CHANGE ||
         code == NFE_TBL_PROP_RENAME;
}

// ---- states a redo puts back --------------------------------------------------------------

// The graphic's matrix now (identity when it has none).
DbnfParam CurrentMatrix(HGRAPHIC g) {
  HMATRIX m = GraphicGetMatrix(g);
  return DbnfParam(DbnfMatrix{m ? m->m : nullptr});
}

// The graphic's reference point now: x, y, z, or nothing when it has none.
Params CurrentReferencePoint(HGRAPHIC g) {
  Params p;
  if (HVERTEX v = GraphicGetReferencePoint(g)) {
    p.emplace_back(v->x);
    p.emplace_back(v->y);
    p.emplace_back(v->z);
  }
  return p;
}

// The steps the module carries out by itself, in either direction (the batch of engine
// replays before them goes first); false for a step the engine replays.
bool RunDirect(HDRAWING drawing, Step& s, bool redo, ReverseBatch& batch) {
  switch (s.code) {
    case NFE_DWG_GRF_ADD:
    case NFE_DWG_VIEWPORT_EXPLODE_GRF_ADD:
      batch.Flush();
      redo ? RedoAdd(s) : UndoAdd(drawing, s);
      return true;
    case NFE_DWG_GRF_REMOVE:
      batch.Flush();
      redo ? RedoRemove(s) : UndoRemove(s);
      return true;
    case NFE_EXTERNALACTION:
      batch.Flush();
      if (s.params.size() >= 2) RunSink(s.params[1], redo);
      return true;
    default:
      if (!IsTableCode(s.code)) return false;
      batch.Flush();
      redo ? RedoTableStep(s) : UndoTableStep(s);
      return true;
  }
}

}  // namespace

size_t StepBytes(const Step& step) {
  size_t bytes = sizeof(Step) + (step.params.size() + step.redo.size()) * sizeof(DbnfParam);
  auto payload = [](const DbnfParam& p) -> size_t {
    if ((p.var.vt & VT_ARRAY) && p.var.parray)
      return sizeof(DbSafeArray) + size_t(p.var.parray->rgsabound[0].cElements) * p.var.parray->cbElements;
    if (p.var.vt == VT_BSTR && p.var.bstrVal) return 8 + DbSysStringByteLen(p.var.bstrVal);
    return 0;
  };
  for (const DbnfParam& p : step.params) bytes += payload(p);
  for (const DbnfParam& p : step.redo) bytes += payload(p);
  return bytes;
}

void UndoRecord(DrawingUndo& du, Record& record) {
  ReverseBatch batch;
  for (auto it = record.steps.rbegin(); it != record.steps.rend(); ++it) {
    Step& s = *it;
    if (RunDirect(du.drawing, s, false, batch)) continue;
    Params& p = s.params;
    switch (s.code) {
      case NFE_DWG_GRF_DELETE:
      case NFE_LYR_GRF_DELETE:
      case NFE_GRF_PROP_ADD:
      case NFE_GRF_PROP_CHANGE:
        if (p.size() >= 3 && Usable(GraphicOf(p[s.code == NFE_DWG_GRF_DELETE || s.code == NFE_LYR_GRF_DELETE ? 2 : 1])))
          batch.Add(s.code, p);
        break;
      case NFE_GRF_PROP_DELETE:
        // The old value comes back as a change to it.
        if (p.size() >= 4 && Usable(GraphicOf(p[1])))
          batch.Add(NFE_GRF_PROP_CHANGE, Params{p[0], p[1], p[2], DbnfParam(), p[3]});
        break;
      case NFE_GRF_TFM_CSFIX:
        if (p.size() >= 3 && Usable(GraphicOf(p[1]))) batch.Add(s.code, Copy(p, 3));
        break;
      case NFE_GRF_TFM_CS:
        if (p.size() >= 3 && Usable(GraphicOf(p[1]))) {
          batch.Flush();
          s.redo.assign(1, CurrentMatrix(GraphicOf(p[1])));
          batch.Add(s.code, Copy(p, 3));
          batch.Flush();
        }
        break;
      case NFE_GRF_RPT_CHANGE:
        if (p.size() >= 2 && Usable(GraphicOf(p[1]))) {
          batch.Flush();
          s.redo = CurrentReferencePoint(GraphicOf(p[1]));
          batch.Add(s.code, Copy(p, p.size() >= 5 ? 5 : 2));
          batch.Flush();
        }
        break;
      default:
        break;
    }
  }
}

void RedoRecord(DrawingUndo& du, Record& record) {
  ReverseBatch batch;
  for (Step& s : record.steps) {
    if (RunDirect(du.drawing, s, true, batch)) continue;
    Params& p = s.params;
    switch (s.code) {
      case NFE_DWG_GRF_DELETE:
      case NFE_LYR_GRF_DELETE:
        if (p.size() >= 3 && Usable(GraphicOf(p[2]))) {
          batch.Flush();
          GraphicSetNormal(GraphicOf(p[2]), 0);
        }
        break;
      case NFE_GRF_PROP_ADD:
        // Set again: a change whose old value is the one added.
        if (p.size() >= 4 && Usable(GraphicOf(p[1])))
          batch.Add(NFE_GRF_PROP_CHANGE, Params{p[0], p[1], p[2], DbnfParam(), p[3]});
        break;
      case NFE_GRF_PROP_DELETE:
        if (p.size() >= 4 && Usable(GraphicOf(p[1]))) batch.Add(NFE_GRF_PROP_ADD, Copy(p, 4));
        break;
      case NFE_GRF_PROP_CHANGE:
        // The change with its values swapped: the reversal sets the new value.
        if (p.size() >= 5 && Usable(GraphicOf(p[1])))
          batch.Add(NFE_GRF_PROP_CHANGE, Params{p[0], p[1], p[2], p[4], p[3]});
        break;
      case NFE_GRF_TFM_CSFIX:
        if (p.size() >= 3 && Usable(GraphicOf(p[1]))) {
          const double* m = MatrixOf(p[2]);
          MatrixStruct forward{};
          if (m) std::memcpy(forward.m, m, sizeof forward.m);
          // The reversal transforms by the matrix it is given: the inverse of the recorded
          // one (which undid the transformation) applies it again.
          if (MatrixStruct* inverse = m ? MatrixInvert(&forward) : nullptr) {
            batch.Add(s.code, Params{p[0], p[1], DbnfParam(DbnfMatrix{inverse->m})});
            MatrixDispose(&inverse);
          }
        }
        break;
      case NFE_GRF_TFM_CS:
        if (p.size() >= 3 && s.redo.size() == 1 && Usable(GraphicOf(p[1])))
          batch.Add(s.code, Params{p[0], p[1], s.redo[0]});
        break;
      case NFE_GRF_RPT_CHANGE:
        if (p.size() >= 2 && Usable(GraphicOf(p[1]))) {
          Params q{p[0], p[1]};
          for (const DbnfParam& c : s.redo) q.push_back(c);
          batch.Add(s.code, std::move(q));
        }
        break;
      default:
        break;
    }
  }
}

void ReleaseRecord(Record& record) {
  for (Step& s : record.steps) {
    if (!s.held_out || s.params.size() < 3) continue;
    HGRAPHIC g = GraphicOf(s.params[2]);
    s.held_out = false;
    // The history took it out of the tree: nothing else owns it now.
    if (g && g->mark == 3 && !g->parent && !(g->internal_state & DB_GRF_STATE_DISPOSE_PENDING)) {
      s.params.clear();  // the counted cells go first, so that the record is freed at once
      GraphicDispose(&g);
    }
  }
  record.steps.clear();
  record.held.clear();
  record.fresh.clear();
  record.bytes = 0;
}

}  // namespace undo
