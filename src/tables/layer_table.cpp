// The layer table and the layer-set table: their overridden operations with the changes they
// announce, the hidden-layer cache of the layer sets, and the normalisation of layer records.
#include "tables/layer_table.h"

#include "tables/style_host.h"
#include "tables/style_notify.h"
#include "tables/style_text.h"

#include "platform/text.h"
#include "platform/trace.h"

#include <drawbase/dbnfapi.h>
#include <drawbase/drawing.h>
#include <drawbase/foundation.h>

#include <cmath>
#include <cstring>
#include <string>

namespace drawbase::tables {

namespace {

// The layer-set table's flags below differ from these only by lacking DB_TABLE_NO_REUSE, so only
// the set table can hand out an ID again, which its EntryNewTyped allows for.
constexpr WORD kLayerTableFlags = DB_TABLE_NAMED | DB_TABLE_NO_REUSE | DB_TABLE_CAN_NOTIFY;
constexpr WORD kLayerSetTableFlags = DB_TABLE_NAMED | DB_TABLE_CAN_NOTIFY;
// These are the two bits Shown() reads. A change in either one marks every layer-set cache stale.
// Changes to other fields of a layer record leave the caches as they are.
constexpr WORD kDisplayFlags = DB_LAYER_VISIBLE | DB_LAYER_FROZEN;

// 2 NFE_TBL_PROP_BEFORE_DELETE or 4 NFE_TBL_PROP_BEFORE_CHANGE (table, ID), delivered at once.
void NotifyBefore(HTABLE table, DWORD code, DWORD id) {
  // The scope is held for the whole DBNF_NOTIFY call. The entry carries the record ID as its one
  // parameter.
  NotifyRecordScope scope(table);
  DbnfParam entry(id);
  DBNF_NOTIFY(0, code, 1, 2, scope.Object(), &entry);
}

// Two null pointers, or the same pointer twice, count as equal. Exactly one null counts as
// different. Otherwise every byte of the struct is compared, padding included.
bool SameRecord(const LayerStruct* a, const LayerStruct* b) {
  if (a == b) return true;
  if (!a || !b) return false;
  return std::memcmp(a, b, sizeof(LayerStruct)) == 0;
}

// Members of a set's array, up to its terminator (an array without a block is empty).
size_t MemberCount(const DWORD* members) {
  // For example, {5, 9, 0} gives 2, and a null pointer gives 0.
  size_t n = 0;
  while (members && members[n]) ++n;
  return n;
}

// Renames with `rename` (the table's own operation) and announces 7 when the name changed.
template <class Table, class Rename>
DWORD RenameAnnounced(Table* t, DWORD id, const WCHAR* name, Rename&& rename) {
  // A missing entry returns 0 and an unchanged name returns the ID, and neither calls `rename`, so
  // neither is announced. A null `name` compares as the empty string. `after` views the caller's
  // string, so that string must outlive the call.
  if (!t->EntryExists(id)) return 0;
  std::u16string before = t->NameW(id);
  std::u16string_view after = name ? std::u16string_view(name) : std::u16string_view();
  if (before == after) return id;
  // Whether to announce is decided before renaming, from the entry as it is now.
  bool notify = t->CanNotify(id) != 0;
  NotifyRecordScope scope(t->handle(), notify);
  DWORD got = rename();
  if (got && notify) NotifyStyleRenamed(t->handle(), id, before, after);
  return got;
}

template <class Table>
Table* Cast(HTABLE table) {
  // dynamic_cast yields null when the handle's table is of another class. For example,
  // LayerTableOf on a layer-set handle gives null.
  return dynamic_cast<Table*>(TableOf(table));
}

}  // namespace

// -256 through -1 become 0. For example, -5 gives 0, while 7 and -257 pass unchanged.
LONG NormalColor(LONG color) { return color >= -256 && color <= -1 ? 0 : color; }
DWORD NormalType(DWORD type) {
  // Read as signed, so 0xFFFFFFFF is -1 and maps to 1, as does 0. Values such as 2 or -4 pass
  // unchanged.
  LONG t = LONG(type);
  return t <= 0 && t >= -3 ? 1u : type;
}
double NormalWidth(double width) {
  // Only exact matches are mapped. -1.0 and -2.5 pass unchanged.
  return width == -2.0 || width == -3.0 || width == -4.0 || width == HUGE_VAL ? 0.0 : width;
}
// `r` must not be null.
void Normalise(LayerStruct* r) {
  r->color = NormalColor(r->color);
  r->type = NormalType(r->type);
  r->width = NormalWidth(r->width);
}

const std::u16string& UndefinedLayerName() {
  // The text is fetched once, on the first call, with the given fallback. Every later call returns
  // the same string.
  static const std::u16string name = ResourceTextW(28800, u"UNDEFINED");
  return name;
}

// ---- the layer table ----------------------------------------------------------------------------

CLyrTable::CLyrTable(std::u16string_view name) : CTableV3(name, 260, kLayerTableFlags, DB_TABLE_DATA_BLOCK, 1) {}

bool CLyrTable::Announcing(DWORD id) { return CanNotify(id) != 0; }

// Returns null both for a missing entry and for a variant entry, so callers treat a variant layer
// as having no record.
LayerStruct* CLyrTable::Record(DWORD id) {
  Entry* e = Live(id);
  return e && !e->is_variant ? static_cast<LayerStruct*>(e->data) : nullptr;
}

// Returns 0 on every path, so a caller has to check EntryExists afterwards. The order of steps is:
// leave every set, then the before-delete notice, then a recheck, then copy the record and name,
// then the base delete, and then the announcement.
int CLyrTable::EntryDelete(DWORD id, BOOL dispose_data) {
  if (!Live(id)) return 0;
  // Graphics of a deleted layer move to layer 1: it goes only with the last layer.
  if (id == 1 && count() > 1) {
    DB_TRACE("layer 1 is kept while other layers remain");
    return 0;
  }
  HTABLE table = handle();
  bool notify = Announcing(id);
  NotifyRecordScope scope(table, notify);
  if (CLSetTable* sets = LayerSetTableOf(TableDrawing(table))) {
    DWORD cursor = 0;
    std::vector<DWORD> ids;
    // The IDs are gathered first so that the walk over the set table ends before LSetDeleteItem
    // replaces any set's array.
    for (DWORD s = sets->EntryFirst(&cursor); s; s = sets->EntryNext(&cursor)) ids.push_back(s);
    // deleteWhenEmpty is 0, so a set left with no members stays as an empty set.
    for (DWORD s : ids) LSetDeleteItem(sets->handle(), s, id, 0);
  }
  if (notify) NotifyBefore(table, NFE_TBL_PROP_BEFORE_DELETE, id);
  // A subscriber may have deleted it meanwhile.
  if (!Live(id)) return 0;
  // The copy starts value-initialised, so a variant layer, which has no record, is announced with
  // that empty record.
  LayerStruct copy{};
  if (const LayerStruct* r = Record(id)) copy = *r;
  // The name and record are taken before the base delete, after which they can no longer be read.
  std::u16string name = NameW(id);
  CTableV3::EntryDelete(id, dispose_data);
  if (notify) NotifyStyleDeleted(table, id, name, &copy, sizeof copy);
  return 0;
}

DWORD CLyrTable::EntrySetData(DWORD id, void* data, WORD variable_id, BOOL wide) {
  // A missing entry or a locked table goes straight to the base store, with no announcement and no
  // cache refresh.
  if (!Live(id) || locked()) return CTableV3::EntrySetData(id, data, variable_id, wide);
  LayerStruct* old = Record(id);
  const auto* now = static_cast<const LayerStruct*>(data);
  // A block too small to be a layer record is stored as given, and never read here.
  bool readable = !now || DBAPIMemSize(now) >= sizeof(LayerStruct);
  bool differs = !readable || !SameRecord(old, now);
  // For example, old flags VISIBLE and new flags VISIBLE|FROZEN XOR to FROZEN, which is a display
  // change. A colour change alone is not.
  bool display = differs && (!old || !now || !readable || ((old->flags ^ now->flags) & kDisplayFlags));
  bool notify = differs && Announcing(id);
  NotifyRecordScope scope(handle(), notify);
  if (notify) NotifyBefore(handle(), NFE_TBL_PROP_BEFORE_CHANGE, id);
  // The copy keeps the record as it was before the store, for the changed announcement. No prior
  // record sends null and size 0.
  LayerStruct before{};
  if (old) before = *old;
  DWORD got = CTableV3::EntrySetData(id, data, variable_id, wide);
  if (got && notify)
    NotifyStyleChanged(handle(), id, old ? &before : nullptr, old ? sizeof before : 0, data, NameW(id));
  // The sets are marked stale only after the store succeeds.
  if (got && display)
    if (CLSetTable* sets = LayerSetTableOf(TableDrawing(handle()))) sets->LayersChanged();
  return got;
}

DWORD CLyrTable::EntrySetName(DWORD id, const WCHAR* name) {
  return RenameAnnounced(this, id, name, [&] { return CTableV3::EntrySetName(id, name); });
}

DWORD CLyrTable::EntryNewTyped(const WCHAR* name, BOOL is_variant, void* data, DWORD size) {
  DWORD id = CTableV3::EntryNewTyped(name, is_variant, data, size);
  // EntryNew comes here too: one announcement per new layer.
  if (id && !is_variant && Announcing(id)) NotifyStyleAdded(handle(), id, data);
  return id;
}

// This is for callers that edit a record in place and keep a snapshot. Nothing happens when the
// layer has no record or the snapshot is equal. The caches are marked stale before the Announcing
// check, so silent tables still refresh them.
void LayerChanged(CLyrTable* t, DWORD id, const LayerStruct& before, bool before_change) {
  const LayerStruct* now = t->Record(id);
  if (!now || SameRecord(&before, now)) return;
  if ((before.flags ^ now->flags) & kDisplayFlags)
    if (CLSetTable* sets = LayerSetTableOf(TableDrawing(t->handle()))) sets->LayersChanged();
  if (!t->Announcing(id)) return;
  NotifyRecordScope scope(t->handle());
  if (before_change) NotifyBefore(t->handle(), NFE_TBL_PROP_BEFORE_CHANGE, id);
  NotifyStyleChanged(t->handle(), id, &before, sizeof before, now, t->NameW(id));
}

void MoveBlueprintRef(HDRAWING drawing, LONG from, LONG to) {
  // Blueprint styles are counted by the blueprint-style table of the drawing (table 34); this
  // library does not make that table yet, so there is no count to move.
  (void)drawing;
  (void)from;
  (void)to;
}

// ---- the layer-set table --------------------------------------------------------------------

CLSetTable::CLSetTable(std::u16string_view name)
    : CTableV3(name, 260, kLayerSetTableFlags, DB_TABLE_DATA_SHARED, 1) {}

CLSetTable::~CLSetTable() = default;

// Removes the cached array, so the next Hidden call for this set rebuilds it.
void CLSetTable::Drop(DWORD set) { hidden_.erase(set); }

// A missing set loses its cache. Otherwise the array lists the members that have a record and are
// not Shown, followed by a 0. For example, members {3, 5, 8} with 5 frozen and 8 deleted give {5,
// 0}. With no layer table the array is just {0}.
void CLSetTable::Rebuild(DWORD set) {
  Entry* e = Live(set);
  if (!e) {
    Drop(set);
    return;
  }
  // operator[] creates the entry when the set has none yet.
  std::vector<DWORD>& out = hidden_[set];
  out.clear();
  CLyrTable* layers = LayerTableOf(TableDrawing(handle()));
  const auto* members = static_cast<const DWORD*>(e->data);
  for (size_t i = 0, n = MemberCount(members); i < n && layers; ++i) {
    const LayerStruct* r = layers->Record(members[i]);
    if (r && !Shown(*r)) out.push_back(members[i]);
  }
  out.push_back(0);
}

// The result points into the cached vector, so any later rebuild of this set, or of all sets, can
// move or free it.
const DWORD* CLSetTable::Hidden(DWORD set) {
  if (!Live(set)) return nullptr;
  if (stale_) {
    // The flag is cleared before the loop, and every live set is rebuilt at once.
    stale_ = false;
    DWORD cursor = 0;
    for (DWORD s = EntryFirst(&cursor); s; s = EntryNext(&cursor)) Rebuild(s);
  }
  auto it = hidden_.find(set);
  if (it == hidden_.end()) {
    Rebuild(set);
    it = hidden_.find(set);
  }
  // This is never null here: Rebuild of a live set always stores at least the terminator.
  return it->second.data();
}

// Returns 0 on every path. The members are copied, with a terminator, before the base delete frees
// them, and the cache is dropped after it.
int CLSetTable::EntryDelete(DWORD id, BOOL dispose_data) {
  if (!Live(id)) return 0;
  bool notify = CanNotify(id) != 0;
  NotifyRecordScope scope(handle(), notify);
  std::u16string name = NameW(id);
  const auto* members = static_cast<const DWORD*>(EntryGetData(id));
  std::vector<DWORD> copy(members, members + MemberCount(members));
  copy.push_back(0);
  CTableV3::EntryDelete(id, dispose_data);
  Drop(id);
  if (notify) NotifyStyleDeleted(handle(), id, name, copy.data(), copy.size() * sizeof(DWORD));
  return 0;
}

DWORD CLSetTable::EntrySetData(DWORD id, void* data, WORD variable_id, BOOL wide) {
  if (!Live(id) || locked()) return CTableV3::EntrySetData(id, data, variable_id, wide);
  const auto* old = static_cast<const DWORD*>(EntryGetData(id));
  const auto* now = static_cast<const DWORD*>(data);
  size_t n_old = MemberCount(old), n_new = MemberCount(now);
  // The same pointer counts as unchanged. When the counts match, only the first n_old words are
  // compared. For example, {4, 7, 0} against {4, 9, 0} differs at the second word.
  bool differs = old != now && (n_old != n_new || std::memcmp(old, now, n_old * sizeof(DWORD)) != 0);
  bool notify = differs && CanNotify(id) != 0;
  NotifyRecordScope scope(handle(), notify);
  // The announcement goes out before the base store, carrying a terminated copy of the old
  // members.
  if (notify) {
    std::vector<DWORD> before(old, old + n_old);
    before.push_back(0);
    NotifyStyleChanged(handle(), id, before.data(), before.size() * sizeof(DWORD), data, NameW(id));
  }
  DWORD got = CTableV3::EntrySetData(id, data, variable_id, wide);
  // The cache follows the stored members only when the store succeeded.
  if (got) Rebuild(id);
  return got;
}

DWORD CLSetTable::EntrySetName(DWORD id, const WCHAR* name) {
  return RenameAnnounced(this, id, name, [&] { return CTableV3::EntrySetName(id, name); });
}

DWORD CLSetTable::EntryNewTyped(const WCHAR* name, BOOL is_variant, void* data, DWORD size) {
  DWORD id = CTableV3::EntryNewTyped(name, is_variant, data, size);
  if (!id) return 0;
  // IDs of deleted sets are given again: the new set's cache starts from its own members.
  Rebuild(id);
  if (!is_variant && CanNotify(id)) NotifyStyleAdded(handle(), id, data);
  return id;
}

// ---- finding and making the tables ------------------------------------------------------------

CLyrTable* LayerTableOf(HTABLE table) { return Cast<CLyrTable>(table); }
CLSetTable* LayerSetTableOf(HTABLE table) { return Cast<CLSetTable>(table); }
CLyrTable* LayerTableOf(HDRAWING drawing) {
  // A null drawing gives null without looking up any table.
  return drawing ? LayerTableOf(DrawingGetTableEx(drawing, DB_DWG_TABLE_LAYERS)) : nullptr;
}
CLSetTable* LayerSetTableOf(HDRAWING drawing) {
  return drawing ? LayerSetTableOf(DrawingGetTableEx(drawing, DB_DWG_TABLE_LAYERSETS)) : nullptr;
}

namespace {
template <class Table>
HTABLE Make(HDRAWING drawing, const char* prefix, const char* suffix) {
  // A null prefix reads as empty. For example, prefix "A" gives "A_Layers_".
  std::u16string name = platform::Utf8ToUtf16(std::string(prefix ? prefix : "") + suffix);
  Table* t = nullptr;
  try {
    t = new Table(name);
  } catch (const std::bad_alloc&) {
    // Only bad_alloc is caught here. It sets the API result and returns null before any attach.
    DBAPISetResult(1);
    return nullptr;
  }
  // The owner is set before attaching, since TableDrawing of the table depends on it.
  t->set_owner(drawing);
  return AttachTable(t, 3, true);
}
}  // namespace

HTABLE NewLayerTable(HDRAWING drawing, const char* prefix) { return Make<CLyrTable>(drawing, prefix, "_Layers_"); }
HTABLE NewLayerSetTable(HDRAWING drawing, const char* prefix) {
  return Make<CLSetTable>(drawing, prefix, "_LayerSets_");
}

}  // namespace drawbase::tables
