// Layer sets: named, zero-terminated lists of distinct layer IDs, changed by replacing the
// whole array so that every change passes through the table's announcements and cache.
#include "tables/layer_table.h"


#include "platform/boundary.h"
#include "platform/trace.h"

#include <drawbase/app.h>
#include <drawbase/drawing.h>
#include <drawbase/foundation.h>

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <unordered_set>
#include <vector>

using drawbase::platform::Guarded;

namespace drawbase::tables {

namespace {

// Returns the stored array as it is, which may be null.
const DWORD* Members(CLSetTable* t, DWORD set) { return static_cast<const DWORD*>(t->EntryGetData(set)); }

// Copying stops at the first 0, and a null array gives an empty list.
std::vector<DWORD> MemberList(const DWORD* members) {
  std::vector<DWORD> out;
  for (size_t i = 0; members && members[i]; ++i) out.push_back(members[i]);
  return out;
}

// A zero-terminated array of exactly the given members, from DBAPINewEx; null when memory runs
// out or the size cannot be expressed.
DWORD* NewArray(const std::vector<DWORD>& members) {
  // The block holds size + 1 words, so that count must fit in size_t.
  if (members.size() >= SIZE_MAX / sizeof(DWORD)) return nullptr;
  // The block comes from DBAPINewEx, so it is released with DBAPIDisposeEx, as Replace and LSetNew
  // do.
  auto* block = static_cast<DWORD*>(DBAPINewEx((members.size() + 1) * sizeof(DWORD)));
  if (!block) return nullptr;
  std::copy(members.begin(), members.end(), block);
  block[members.size()] = 0;
  return block;
}

// Puts `members` in place of the set's array (the old one is freed); false when refused.
bool Replace(CLSetTable* t, DWORD set, const std::vector<DWORD>& members) {
  DWORD* block = NewArray(members);
  if (!block) return false;
  // The old pointer is read before the store. On refusal the new block is freed and the old array
  // stays. On success the old array is freed here.
  void* old = t->EntryGetData(set);
  // EntrySetData does the announcing and the cache rebuild, so every member change goes through
  // it.
  if (!t->EntrySetData(set, block, 0, 0)) {
    DBAPIDisposeEx(block);
    return false;
  }
  DBAPIDisposeEx(old);
  return true;
}

}  // namespace

}  // namespace drawbase::tables

using namespace drawbase;
using namespace drawbase::tables;

extern "C" {

DRAWBASE_API HTABLE LSTableGetHandle(HDRAWING drawing) {
  // With no drawing, the current application's first drawing is used.
  if (!drawing) {
    DB_UINT_PTR pos = 0;
    drawing = AppDrawingFirst(AppGetCurrentApp(), &pos);
  }
  return drawing ? DrawingGetTableEx(drawing, DB_DWG_TABLE_LAYERSETS) : nullptr;
}

DRAWBASE_API DWORD LSetNew(HTABLE table, const WCHAR* name, LONG count, const DWORD* layers) {
  CLSetTable* t = LayerSetTableOf(table);
  if (!t || !name || !*name || count < 0 || (count > 0 && !layers)) {
    DB_TRACE("LSetNew: no table, no name or a bad count");
    return 0;
  }
  // The member array needs count + 1 words, so that product must fit in size_t.
  if (size_t(count) >= SIZE_MAX / sizeof(DWORD) - 1) {
    DB_TRACE("LSetNew: count too large");
    return 0;
  }
  return Guarded<DWORD>(0, [&]() -> DWORD {
    std::vector<DWORD> members;
    std::unordered_set<DWORD> seen;
    for (LONG i = 0; i < count; ++i)
      if (layers[i] && seen.insert(layers[i]).second) members.push_back(layers[i]);
    DWORD cursor = 0;
    // An existing name keeps its ID and only has its members replaced.
    if (DWORD id = t->FindFirstW(&cursor, name)) return Replace(t, id, members) ? id : 0;
    DWORD* block = NewArray(members);
    if (!block) return 0;
    // The stated size includes the terminator. If the add fails, the block is freed here.
    DWORD id = t->AddNamedW(name, block, DWORD((members.size() + 1) * sizeof(DWORD)));
    if (!id) DBAPIDisposeEx(block);
    return id;
  });
}

DRAWBASE_API int LSetDelete(HTABLE table, DWORD set) {
  CLSetTable* t = LayerSetTableOf(table);
  if (!t || !t->EntryExists(set)) return 0;
  return Guarded<int>(0, [&] {
    t->EntryDelete(set, 1);
    // EntryDelete returns 0 even on success, so the outcome is read from whether the set still
    // exists.
    return t->EntryExists(set) ? 0 : 1;
  });
}

DRAWBASE_API int LSetAddItem(HTABLE table, DWORD set, DWORD layer) {
  CLSetTable* t = LayerSetTableOf(table);
  if (!t || !t->EntryExists(set) || !layer) return 0;
  return Guarded<int>(0, [&]() -> int {
    std::vector<DWORD> members = MemberList(Members(t, set));
    // A layer that is already a member returns 1 without a store, so nothing is announced.
    if (std::find(members.begin(), members.end(), layer) != members.end()) return 1;
    members.push_back(layer);
    return Replace(t, set, members) ? 1 : 0;
  });
}

DRAWBASE_API int LSetDeleteItem(HTABLE table, DWORD set, DWORD layer, int deleteWhenEmpty) {
  CLSetTable* t = LayerSetTableOf(table);
  if (!t || !t->EntryExists(set) || !layer) return 0;
  return Guarded<int>(0, [&]() -> int {
    std::vector<DWORD> members = MemberList(Members(t, set));
    auto gone = std::remove(members.begin(), members.end(), layer);
    // A layer that is not a member returns 0 and leaves the set untouched.
    if (gone == members.end()) return 0;
    members.erase(gone, members.end());
    // A set left empty is deleted only when asked. Otherwise it is stored as an empty array.
    if (members.empty() && deleteWhenEmpty) return LSetDelete(table, set);
    return Replace(t, set, members) ? 1 : 0;
  });
}

DRAWBASE_API LONG LSetGetLayersCount(HTABLE table, DWORD set) {
  CLSetTable* t = LayerSetTableOf(table);
  if (!t || !t->EntryExists(set)) return 0;
  const DWORD* m = Members(t, set);
  LONG n = 0;
  while (m && m[n]) ++n;
  return n;
}

DRAWBASE_API DWORD LSetGetItem(HTABLE table, DWORD set, LONG index) {
  // The count is 0 for a missing table or set, so that check also keeps Members from being read
  // for them.
  if (index < 0 || index >= LSetGetLayersCount(table, set)) return 0;
  return Members(LayerSetTableOf(table), set)[index];
}

DRAWBASE_API int IsLayerInLSet(HTABLE table, DWORD set, DWORD layer) {
  CLSetTable* t = LayerSetTableOf(table);
  if (!t || !t->EntryExists(set) || !layer) return 0;
  for (const DWORD* m = Members(t, set); m && *m; ++m)
    if (*m == layer) return 1;
  return 0;
}

DRAWBASE_API const DWORD* LSetGetInvisibleLayers(HTABLE table, DWORD set) {
  CLSetTable* t = LayerSetTableOf(table);
  if (!t) return nullptr;
  // Hidden gives null for a set that does not exist.
  return Guarded<const DWORD*>(nullptr, [&] { return t->Hidden(set); });
}

}  // extern "C"
