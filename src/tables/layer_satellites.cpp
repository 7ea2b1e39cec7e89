// The two hidden collections that sit beside a drawing's layers: layer filters (a query text
// and a parent per filter) and layer property override sets (per-layer records that viewports
// use in place of the layers' own). Each lives in a table registered under the drawing's
// prefix and goes with the drawing's layers.
#include "tables/layer_filter_undo.h"
#include "tables/layer_table.h"


#include "platform/boundary.h"
#include "platform/text.h"
#include "platform/text_copy.h"
#include "platform/trace.h"

#include <drawbase/dbnfapi.h>
#include <drawbase/drawing.h>
#include <drawbase/foundation.h>
#include <drawbase/undo.h>

#include <cstring>
#include <string>
#include <string_view>
#include <unordered_set>

using drawbase::platform::Guarded;

namespace drawbase::tables {

namespace {

// The drawing's prefix plus one of these suffixes names each table, so a prefix has at most one
// filter table and one override table.
constexpr const char* kFilterSuffix = "\x02_$CT$_LayerFilters_";
constexpr const char* kOverSuffix = "\x02_$CT$_LayerOverProps_";

// "<prefix>" of the drawing's tables, read from its layer table's name.
std::string Prefix(HDRAWING drawing) {
  // The prefix is the layer table's name without a trailing "_Layers_": "Plan_Layers_" gives
  // "Plan". Any other name gives an empty prefix, and Find and Make then give null.
  CLyrTable* t = LayerTableOf(drawing);
  if (!t) return {};
  std::string name = t->TableNameA();
  constexpr std::string_view layers = "_Layers_";
  return name.ends_with(layers) ? name.substr(0, name.size() - layers.size()) : std::string();
}

HTABLE Find(HDRAWING drawing, const char* suffix) {
  std::string prefix = Prefix(drawing);
  return prefix.empty() ? nullptr : TableGetHandle((prefix + suffix).c_str());
}

HTABLE Make(HDRAWING drawing, const char* suffix) {
  // An existing table is returned first, so repeated calls never register a second table under the
  // same name.
  if (HTABLE t = Find(drawing, suffix)) return t;
  std::string prefix = Prefix(drawing);
  if (prefix.empty()) return nullptr;
  return TableNewEx((prefix + suffix).c_str(), 260, DB_TABLE_NAMED | DB_TABLE_CAN_NOTIFY, drawing, DB_TABLE_DATA_SHARED,
                    3, 1);
}

// When the table is missing, the failure is traced with the calling operation's name.
CTableBase* Table(HDRAWING drawing, const char* suffix, const char* operation) {
  CTableBase* t = TableOf(Find(drawing, suffix));
  if (!t) DB_TRACE("%s table == 0", operation);
  return t;
}

// 113 .. 121 (drawing, ID) in a notify record on the drawing, when asked for, followed by the
// action's undo sink (NFE_EXTERNALACTION) when there is one.
void Announce(HDRAWING drawing, DWORD code, DWORD id, int notify, int undo, const LayerFilterUndo* sink = nullptr) {
  // Nothing is sent when both notify and undo are 0. Undo alone still sends the notification,
  // because the sink goes out in the same record.
  if (!notify && !undo) return;
  NotifyRecordScope scope(drawing);
  DbnfParam entry(id);
  DBNF_NOTIFY(0, code, 0, 2, scope.Object(), &entry);
  // The sink is sent after the notification inside the same notify record scope.
  if (sink && sink->sink()) UndoNotifySinkSend(drawing, sink->sink());
}

// A null string becomes an empty view, and every caller treats that as no name.
std::u16string_view View(const WCHAR* s) { return s ? std::u16string_view(s) : std::u16string_view(); }

DWORD FindName(CTableBase* t, std::u16string_view name) {
  DWORD cursor = 0;
  // An empty name gives 0 without a search. The fresh cursor makes FindFirstW return the first
  // match.
  return name.empty() ? 0 : t->FindFirstW(&cursor, name);
}

// ---- filter records: flags, parent, the query and the parent's full name -------------------------

struct FilterHead {
  WORD flags;
  // Always written as 0.
  WORD reserved;
  DWORD parent;
  DWORD query_length;   // characters, without the terminator
  // Characters of the parent's full name, without the terminator.
  DWORD parent_length;
};

// Unpacked form of one filter record. parent_name holds the parent's full name when the record was
// stored, so LayersFiltersUpdateParentIDs can find the parent again by name.
struct Filter {
  WORD flags = 0;
  DWORD parent = 0;
  std::u16string query;
  std::u16string parent_name;
};

void* FilterBlock(const Filter& f) {
  // Layout: head, the query and its terminator, then the parent's full name and its terminator.
  // Query "A*" with parent "X/Y" takes sizeof(FilterHead) + 7 * sizeof(WCHAR) bytes.
  size_t bytes = sizeof(FilterHead) + (f.query.size() + f.parent_name.size() + 2) * sizeof(WCHAR);
  auto* head = static_cast<FilterHead*>(DBAPINewEx(bytes));
  // Throws instead of returning null, so callers need no null check.
  if (!head) throw std::bad_alloc();
  *head = FilterHead{f.flags, 0, f.parent, DWORD(f.query.size()), DWORD(f.parent_name.size())};
  auto* text = reinterpret_cast<WCHAR*>(head + 1);
  std::memcpy(text, f.query.c_str(), (f.query.size() + 1) * sizeof(WCHAR));
  std::memcpy(text + f.query.size() + 1, f.parent_name.c_str(), (f.parent_name.size() + 1) * sizeof(WCHAR));
  return head;
}

const FilterHead* Head(CTableBase* t, DWORD id) {
  // Null for a missing table or entry. Callers use it both as an existence test and to reach the
  // record.
  return t && t->EntryExists(id) ? static_cast<const FilterHead*>(t->EntryGetData(id)) : nullptr;
}

Filter Read(const FilterHead* h) {
  Filter f;
  if (!h) return f;
  const auto* text = reinterpret_cast<const WCHAR*>(h + 1);
  f.flags = h->flags;
  f.parent = h->parent;
  f.query.assign(text, h->query_length);
  // The parent name starts one past the query's terminator.
  f.parent_name.assign(text + h->query_length + 1, h->parent_length);
  return f;
}

std::u16string FullName(CTableBase* t, DWORD id) {
  std::u16string out;
  std::unordered_set<DWORD> seen;
  // Walks parent links upward and puts each name in front with '/': C under B under A gives
  // "A/B/C". The seen set stops at a loop, and a missing entry ends the walk early.
  for (DWORD at = id; at && t->EntryExists(at) && seen.insert(at).second; at = Head(t, at)->parent)
    out = t->NameW(at) + (out.empty() ? u"" : u"/" + out);
  return out;
}

// Replaces a filter's record; the old block is freed.
void Store(CTableBase* t, DWORD id, const Filter& f) {
  void* block = FilterBlock(f);
  void* old = t->EntryGetData(id);
  // The new block is installed before the old one is freed.
  t->EntrySetData(id, block, 0, 0);
  DBAPIDisposeEx(old);
}

bool IsDescendant(CTableBase* t, DWORD candidate, DWORD of) {
  std::unordered_set<DWORD> seen;
  // True when `of` is the candidate itself or an ancestor of it. With A the parent of B, giving A
  // the parent B finds A on B's chain and is refused.
  for (DWORD at = candidate; at && seen.insert(at).second; at = Head(t, at) ? Head(t, at)->parent : 0)
    if (at == of) return true;
  return false;
}

// ---- override sets: one table of layer records per set --------------------------------------------

HTABLE SetTable(CTableBase* t, DWORD id) {
  // Each entry's data is itself a table handle: one table of layer records per set.
  return t && t->EntryExists(id) ? static_cast<HTABLE>(t->EntryGetData(id)) : nullptr;
}

void DisposeSets(HTABLE table) {
  CTableBase* t = TableOf(table);
  if (!t) return;
  DWORD cursor = 0;
  // Each set's own table is disposed before the outer table's data is dropped.
  for (DWORD id = t->EntryFirst(&cursor); id; id = t->EntryNext(&cursor)) {
    HTABLE member = SetTable(t, id);
    TableDispose(&member, 1);
  }
  t->DropAllData(false);
}

}  // namespace

void DisposeLayerSatellites(HDRAWING drawing) {
  // The filter table is disposed directly. The override table is disposed only after the tables of
  // its sets.
  if (HTABLE filters = Find(drawing, kFilterSuffix)) TableDispose(&filters, 1);
  if (HTABLE sets = Find(drawing, kOverSuffix)) {
    DisposeSets(sets);
    TableDispose(&sets, 0);
  }
}

}  // namespace drawbase::tables

using namespace drawbase;
using namespace drawbase::tables;

extern "C" {

// ---- layer filters ------------------------------------------------------------------------

DRAWBASE_API HTABLE LayersFilterTableNew(HDRAWING drawing) {
  // Returns the existing filter table or creates one.
  return Guarded<HTABLE>(nullptr, [&] { return Make(drawing, kFilterSuffix); });
}

DRAWBASE_API HTABLE LayersFilterGetHandle(HDRAWING drawing) {
  return Guarded<HTABLE>(nullptr, [&] { return Find(drawing, kFilterSuffix); });
}

DRAWBASE_API DWORD LayersFilterNew(HDRAWING drawing, const WCHAR* name, const WCHAR* query, WORD flags, DWORD parent,
                                   int notify, int undo) {
  return Guarded<DWORD>(0, [&]() -> DWORD {
    CTableBase* t = Table(drawing, kFilterSuffix, "ctLayersFilter.get_table");
    // A name is required. An existing filter of that name is returned unchanged, without its
    // query, flags or parent being applied.
    if (!t || View(name).empty()) return 0;
    if (DWORD id = FindName(t, View(name))) return id;
    // A parent that doesn't exist is stored as 0.
    Filter f{flags, Head(t, parent) ? parent : 0, std::u16string(View(query)), {}};
    if (f.parent) f.parent_name = FullName(t, f.parent);
    // For an addition nothing is captured beforehand. Complete then captures the new filter.
    LayerFilterUndo sink(drawing, DB_UNDO_SINK_ADDED, 0, undo);
    void* block = FilterBlock(f);
    DWORD id = t->AddNamedW(View(name), block, 0);
    if (!id) {
      DBAPIDisposeEx(block);
      return 0;
    }
    sink.Complete(id);
    Announce(drawing, NFE_DWG_LAYERSFILTER_ADD, id, notify, undo, &sink);
    return id;
  });
}

DRAWBASE_API int LayersFilterDispose(HDRAWING drawing, DWORD id, int notify, int undo) {
  return Guarded<int>(0, [&]() -> int {
    CTableBase* t = Table(drawing, kFilterSuffix, "ctLayersFilter.get_table");
    if (!Head(t, id)) return 0;
    LayerFilterUndo sink(drawing, DB_UNDO_SINK_DELETED, id, undo);
    // The notification goes out while the entry still exists, before the delete.
    Announce(drawing, NFE_DWG_LAYERSFILTER_DELETE, id, notify, undo, &sink);
    t->EntryDelete(id, 1);
    return 1;
  });
}

DRAWBASE_API LONG LayersFilterGetName(HDRAWING drawing, DWORD id, WCHAR* buffer, LONG size) {
  // Without a buffer the room is 0, which the undo code uses to learn the length first.
  uint32_t room = buffer && size > 0 ? uint32_t(size) : 0;
  return Guarded<LONG>(0, [&]() -> LONG {
    CTableBase* t = Table(drawing, kFilterSuffix, "ctLayersFilter.get_table");
    std::u16string name = Head(t, id) ? t->NameW(id) : std::u16string();
    return LONG(platform::CopyToBuffer(std::u16string_view(name), buffer, room));
  });
}

DRAWBASE_API DWORD LayersFilterSetName(HDRAWING drawing, DWORD id, const WCHAR* name, int notify, int undo) {
  return Guarded<DWORD>(0, [&]() -> DWORD {
    CTableBase* t = Table(drawing, kFilterSuffix, "ctLayersFilter.get_table");
    if (!Head(t, id) || View(name).empty()) return 0;
    DWORD other = FindName(t, View(name));
    // Another filter with that name refuses the rename. The filter's own name passes this check.
    if (other && other != id) return 0;
    LayerFilterUndo sink(drawing, DB_UNDO_SINK_RENAMED, id, undo);
    if (!t->RenameToW(id, View(name))) return 0;
    sink.Complete(id);
    Announce(drawing, NFE_DWG_LAYERSFILTER_RENAME, id, notify, undo, &sink);
    return id;
  });
}

DRAWBASE_API DWORD LayersFilterGetParent(HDRAWING drawing, DWORD id) {
  const FilterHead* h = Head(TableOf(Find(drawing, kFilterSuffix)), id);
  return h ? h->parent : 0;
}

// Fills only the non-null outs. Returns 1 when the filter exists.
DRAWBASE_API int LayersFilterGetData(HDRAWING drawing, DWORD id, WORD* flags, DWORD* parent) {
  const FilterHead* h = Head(TableOf(Find(drawing, kFilterSuffix)), id);
  if (!h) return 0;
  if (flags) *flags = h->flags;
  if (parent) *parent = h->parent;
  return 1;
}

DRAWBASE_API DWORD LayersFilterSetData(HDRAWING drawing, DWORD id, WORD flags, DWORD parent, int notify, int undo) {
  return Guarded<DWORD>(0, [&]() -> DWORD {
    CTableBase* t = Table(drawing, kFilterSuffix, "ctLayersFilter.get_table");
    const FilterHead* h = Head(t, id);
    if (!h) return 0;
    // Parent 0 detaches the filter. A nonzero parent must exist and must not be the filter itself
    // or one of its descendants.
    if (parent && (!Head(t, parent) || IsDescendant(t, parent, id))) {
      DB_TRACE("layer filter %u: parent %u refused", id, parent);
      return 0;
    }
    Filter f = Read(h);
    // An unchanged record returns the ID with no undo sink and no notification.
    if (f.flags == flags && f.parent == parent) return id;
    LayerFilterUndo sink(drawing, DB_UNDO_SINK_DATA_CHANGED, id, undo);
    f.flags = flags;
    f.parent = parent;
    // The parent's full name is refreshed with the new link.
    f.parent_name = parent ? FullName(t, parent) : std::u16string();
    Store(t, id, f);
    sink.Complete(id);
    Announce(drawing, NFE_DWG_LAYERSFILTER_CHANGE, id, notify, undo, &sink);
    return id;
  });
}

DRAWBASE_API DWORD LayersFilterSetParent(HDRAWING drawing, DWORD id, DWORD parent, int notify, int undo) {
  WORD flags = 0;
  // Keeps the current flags and changes only the parent.
  if (!LayersFilterGetData(drawing, id, &flags, nullptr)) return 0;
  return LayersFilterSetData(drawing, id, flags, parent, notify, undo);
}

DRAWBASE_API const WCHAR* LayersFilterGetWildCardPtr(HDRAWING drawing, DWORD id) {
  const FilterHead* h = Head(TableOf(Find(drawing, kFilterSuffix)), id);
  // Points into the stored block. Each Store for this filter replaces that block.
  return h ? reinterpret_cast<const WCHAR*>(h + 1) : nullptr;
}

DRAWBASE_API DWORD LayersFilterSetWildCardPtr(HDRAWING drawing, DWORD id, const WCHAR* query, int notify, int undo) {
  return Guarded<DWORD>(0, [&]() -> DWORD {
    CTableBase* t = Table(drawing, kFilterSuffix, "ctLayersFilter.get_table");
    const FilterHead* h = Head(t, id);
    if (!h) return 0;
    Filter f = Read(h);
    // A null query compares as empty. An equal query returns with no sink or notification.
    if (f.query == View(query)) return id;
    LayerFilterUndo sink(drawing, DB_UNDO_SINK_DATA_CHANGED, id, undo);
    f.query = std::u16string(View(query));
    Store(t, id, f);
    sink.Complete(id);
    Announce(drawing, NFE_DWG_LAYERSFILTER_CHANGE, id, notify, undo, &sink);
    return id;
  });
}

DRAWBASE_API LONG LayersFilterGetFullName(HDRAWING drawing, DWORD id, WCHAR* buffer, LONG size) {
  uint32_t room = buffer && size > 0 ? uint32_t(size) : 0;
  return Guarded<LONG>(0, [&]() -> LONG {
    CTableBase* t = TableOf(Find(drawing, kFilterSuffix));
    std::u16string name = Head(t, id) ? FullName(t, id) : std::u16string();
    return LONG(platform::CopyToBuffer(std::u16string_view(name), buffer, room));
  });
}

DRAWBASE_API DWORD LayersFilterFind(HDRAWING drawing, const WCHAR* fullName) {
  return Guarded<DWORD>(0, [&]() -> DWORD {
    CTableBase* t = TableOf(Find(drawing, kFilterSuffix));
    std::u16string_view want = View(fullName);
    if (!t || want.empty()) return 0;
    // A name without '/' is looked up directly. Otherwise each filter's full name is built and
    // compared ignoring case, so "a/b" matches "A/B".
    if (want.find(u'/') == std::u16string_view::npos) return FindName(t, want);
    DWORD cursor = 0;
    for (DWORD id = t->EntryFirst(&cursor); id; id = t->EntryNext(&cursor))
      if (platform::CompareNoCase(FullName(t, id), want) == 0) return id;
    return 0;
  });
}

DRAWBASE_API LONG LayersFiltersUpdateParentIDs(HDRAWING drawing) {
  return Guarded<LONG>(0, [&]() -> LONG {
    CTableBase* t = TableOf(Find(drawing, kFilterSuffix));
    if (!t) return 0;
    std::vector<DWORD> ids;
    DWORD cursor = 0;
    // IDs are collected first, so records are replaced only after the walk over the table ends.
    for (DWORD id = t->EntryFirst(&cursor); id; id = t->EntryNext(&cursor)) ids.push_back(id);
    LONG changed = 0;
    for (DWORD id : ids) {
      Filter f = Read(Head(t, id));
      DWORD parent = f.parent_name.empty() ? 0 : LayersFilterFind(drawing, f.parent_name.c_str());
      // A parent name that is no longer found gives 0, which differs from a set parent and so
      // detaches it. A name that resolves to the filter itself is left alone.
      if (parent == f.parent || parent == id) continue;
      f.parent = parent;
      Store(t, id, f);
      ++changed;
    }
    // Counts filters whose parent ID changed. Nothing is announced or recorded for undo.
    return changed;
  });
}

// ---- layer property overrides -------------------------------------------------------------------

DRAWBASE_API HTABLE LayersOverPropsTableNew(HDRAWING drawing) {
  return Guarded<HTABLE>(nullptr, [&] { return Make(drawing, kOverSuffix); });
}

DRAWBASE_API HTABLE LayersOverPropsTableHandle(HDRAWING drawing) {
  return Guarded<HTABLE>(nullptr, [&] { return Find(drawing, kOverSuffix); });
}

DRAWBASE_API DWORD LayersOverProps(HDRAWING drawing, const WCHAR* name) {
  return Guarded<DWORD>(0, [&]() -> DWORD {
    CTableBase* t = Table(drawing, kOverSuffix, "LayersOverProps");
    // An empty or null name gives 0.
    return t ? FindName(t, View(name)) : 0;
  });
}

DRAWBASE_API HTABLE LayersOverPropsGetItemData(HDRAWING drawing, DWORD id) {
  return SetTable(TableOf(Find(drawing, kOverSuffix)), id);
}

DRAWBASE_API HTABLE LayersOverPropsHandle(HDRAWING drawing, const WCHAR* name) {
  return LayersOverPropsGetItemData(drawing, LayersOverProps(drawing, name));
}

DRAWBASE_API DWORD LayersOverPropsNew(HDRAWING drawing, const WCHAR* name, DWORD viewportGraphic, int notify, int undo) {
  return Guarded<DWORD>(0, [&]() -> DWORD {
    CTableBase* t = Table(drawing, kOverSuffix, "LayersOverPropsNew");
    if (!t || View(name).empty()) return 0;
    // An existing set of that name is returned as is. A new set gets its own table of layer
    // records, and a failed add disposes it.
    if (DWORD id = FindName(t, View(name))) return id;
    HTABLE values = TableNew("\x02_LayerOverPropsSet_", 260, DB_TABLE_NAMED, DB_TABLE_DATA_BLOCK, 3, 0);
    if (!values) return 0;
    DWORD id = t->AddNamedW(View(name), values, 0);
    if (!id) {
      TableDispose(&values, 1);
      return 0;
    }
    // The viewport graphic is only traced.
    if (viewportGraphic) DB_TRACE("LayersOverPropsNew: viewport graphic %u not attached", viewportGraphic);
    // Override sets have no undo sink; undo only decides, together with notify, whether to
    // announce.
    Announce(drawing, NFE_DWG_LAYERSOVERPROPS_ADD, id, notify, undo);
    return id;
  });
}

DRAWBASE_API int LayersOverPropsDispose(HDRAWING drawing, DWORD id, int notify, int undo) {
  return Guarded<int>(0, [&]() -> int {
    CTableBase* t = Table(drawing, kOverSuffix, "LayersOverPropsDispose");
    HTABLE values = SetTable(t, id);
    if (!values) return 0;
    // Announced while the set still exists. The entry is deleted before its table is disposed.
    Announce(drawing, NFE_DWG_LAYERSOVERPROPS_DELETE, id, notify, undo);
    t->EntryDelete(id, 0);
    TableDispose(&values, 1);
    return 1;
  });
}

DRAWBASE_API LONG LayersOverPropsGetName(HDRAWING drawing, DWORD id, WCHAR* buffer, LONG size) {
  uint32_t room = buffer && size > 0 ? uint32_t(size) : 0;
  return Guarded<LONG>(0, [&]() -> LONG {
    CTableBase* t = Table(drawing, kOverSuffix, "LayersOverPropsGetName");
    std::u16string name = SetTable(t, id) ? t->NameW(id) : std::u16string();
    return LONG(platform::CopyToBuffer(std::u16string_view(name), buffer, room));
  });
}

DRAWBASE_API DWORD LayersOverPropsSetName(HDRAWING drawing, DWORD id, const WCHAR* name, int notify, int undo) {
  return Guarded<DWORD>(0, [&]() -> DWORD {
    CTableBase* t = Table(drawing, kOverSuffix, "LayersOverPropsSetName");
    if (!SetTable(t, id) || View(name).empty()) return 0;
    DWORD other = FindName(t, View(name));
    // Refused when another set has the name or the rename fails.
    if ((other && other != id) || !t->RenameToW(id, View(name))) return 0;
    Announce(drawing, NFE_DWG_LAYERSOVERPROPS_RENAME, id, notify, undo);
    return id;
  });
}

DRAWBASE_API int LayersOverPropsGetDataByName(HDRAWING drawing, DWORD id, const WCHAR* layer, LayerStruct* out) {
  return Guarded<int>(0, [&]() -> int {
    CTableBase* values = TableOf(LayersOverPropsGetItemData(drawing, id));
    DWORD entry = values ? FindName(values, View(layer)) : 0;
    if (!entry) return 0;
    // The whole LayerStruct is copied. A null `out` makes the call a plain existence test.
    if (out) std::memcpy(out, values->EntryGetData(entry), sizeof *out);
    return 1;
  });
}

DRAWBASE_API int LayersOverPropsSetDataByName(HDRAWING drawing, DWORD id, const WCHAR* layer, const LayerStruct* record,
                                              int notify, int undo) {
  return Guarded<int>(0, [&]() -> int {
    CTableBase* values = TableOf(LayersOverPropsGetItemData(drawing, id));
    if (!values || View(layer).empty()) {
      if (!values) DB_TRACE("LayersOverPropsSetDataByName table == 0");
      return 0;
    }
    DWORD entry = FindName(values, View(layer));
    // A null record removes that layer's override, and 0 comes back when there was none.
    if (!record) {
      if (!entry) return 0;
      values->EntryDelete(entry, 1);
    } else {
      auto* block = static_cast<LayerStruct*>(DBAPINewEx(sizeof(LayerStruct)));
      if (!block) return 0;
      *block = *record;
      // The normalised copy replaces the layer's existing record, with the old block freed after
      // the swap, or is added under the layer's name.
      Normalise(block);
      if (entry) {
        void* old = values->EntryGetData(entry);
        values->EntrySetData(entry, block, 0, 0);
        DBAPIDisposeEx(old);
      } else if (!values->AddNamedW(View(layer), block, sizeof(LayerStruct))) {
        DBAPIDisposeEx(block);
        return 0;
      }
    }
    Announce(drawing, NFE_DWG_LAYERSOVERPROPS_CHANGE, id, notify, undo);
    return 1;
  });
}

DRAWBASE_API int LayersOverPropsGetData(HDRAWING drawing, DWORD id, DWORD layer, LayerStruct* out) {
  CLyrTable* t = LayerTableOf(drawing);
  if (!t || !t->Record(layer)) return 0;
  // The layer ID is turned into its name in the drawing's layer table, so override records are
  // keyed by layer name, not ID.
  return LayersOverPropsGetDataByName(drawing, id, t->NameW(layer).c_str(), out);
}

DRAWBASE_API int LayersOverPropsSetData(HDRAWING drawing, DWORD id, DWORD layer, const LayerStruct* record, int notify,
                                        int undo) {
  CLyrTable* t = LayerTableOf(drawing);
  if (!t || !t->Record(layer)) return 0;
  // Same translation by name as LayersOverPropsGetData.
  return LayersOverPropsSetDataByName(drawing, id, t->NameW(layer).c_str(), record, notify, undo);
}

}  // extern "C"
