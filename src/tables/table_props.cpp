// Property info: descriptions of entries for user interfaces and the profile, answered by the
// table itself or taken from the process-wide registry (per table, or per defaults key).
#include "tables/table_base.h"

#include "platform/boundary.h"
#include "platform/text.h"
#include "platform/trace.h"

#include <drawbase/foundation.h>

#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

using drawbase::platform::Guarded;

using namespace drawbase::tables;

namespace {

// A registered record with its own copies of every text it points at.
struct StoredInfo {
  // The caller's record with value and valueW set to null; its category and label pointers are not
  // read later, because the owned strings below take their place.
  DbPropertyInfo info{};
  std::string value;
  std::u16string value_w;
  std::u16string category;
  std::u16string label;
  // Each flag records whether the caller gave that pointer, so an empty text stays distinct from a
  // null one.
  bool has_value = false, has_value_w = false, has_category = false, has_label = false;
};

std::mutex g_registry_mutex;
// Maps a table handle or defaults key to its records by ID. The first add creates it and dropping
// the last key deletes it; it is touched only under g_registry_mutex.
std::unordered_map<DB_UINT_PTR, std::unordered_map<uint32_t, StoredInfo>>* g_registry = nullptr;

// Key of the registry map that describes a table: its own, else the defaults key of its owner.
const StoredInfo* Lookup(DB_UINT_PTR key, DWORD id, CTableBase* table) {
  if (!g_registry) return nullptr;
  auto find = [&](DB_UINT_PTR k) -> const StoredInfo* {
    auto m = g_registry->find(k);
    if (m == g_registry->end()) return nullptr;
    auto r = m->second.find(id);
    return r == m->second.end() ? nullptr : &r->second;
  };
  if (const StoredInfo* s = find(key)) return s;
  // A table with no record of its own falls back by the first byte of its owner: 1 selects the
  // application defaults, 2 the drawing defaults, and any other value finds nothing.
  if (table && table->owner()) {
    uint8_t kind = *static_cast<const uint8_t*>(table->owner());
    if (kind == 1) return find(DB_PROPINFO_APP_DEFAULTS);
    if (kind == 2) return find(DB_PROPINFO_DRAWING_DEFAULTS);
  }
  return nullptr;
}

void FillFrom(const StoredInfo& s, DbPropertyInfo* r, bool ui) {
  r->id = s.info.id;
  r->vartype = s.info.vartype;
  std::memcpy(r->name, s.info.name, sizeof r->name);
  // Any value r already holds is freed before the copy replaces it, so r's value pointers must be
  // null or owned blocks; the caller owns the new copy and clears it.
  DbPropertyInfoClear(r);
  if (s.has_value_w)
    r->valueW = CopyTextW(s.value_w);
  else if (s.has_value)
    r->value = CopyText(s.value);
  if (ui) {
    r->editorOption = s.info.editorOption;
    r->editorFlags = s.info.editorFlags;
    r->editorKind = s.info.editorKind;
    // Category and label point into the registry's own strings, not copies: the caller must not
    // free them, and they stay valid only until the record is replaced or its key is dropped.
    r->category = s.has_category ? const_cast<WCHAR*>(s.category.c_str()) : nullptr;
    r->label = s.has_label ? const_cast<WCHAR*>(s.label.c_str()) : nullptr;
  }
}

}  // namespace

namespace drawbase::tables {

void DropPropertyInfo(DB_UINT_PTR table_or_key) {
  std::lock_guard<std::mutex> lock(g_registry_mutex);
  if (!g_registry) return;
  g_registry->erase(table_or_key);
  if (g_registry->empty()) {
    delete g_registry;
    g_registry = nullptr;
  }
}

}  // namespace drawbase::tables

extern "C" {

DRAWBASE_API void DbPropertyInfoClear(DbPropertyInfo* info) {
  if (!info) return;
  // Only the value blocks are freed; name, vartype, category and label keep what they held.
  DBAPIDisposeEx(info->value);
  DBAPIDisposeEx(info->valueW);
  info->value = nullptr;
  info->valueW = nullptr;
  info->valueFlags = 0;
}

DRAWBASE_API int DbPropertyInfoSetValue(DbPropertyInfo* info, const char* value) {
  if (!info) return 0;
  DbPropertyInfoClear(info);
  if (!value) return 1;
  info->value = CopyText(value);
  return info->value ? 1 : 0;
}

DRAWBASE_API int DbPropertyInfoSetValueW(DbPropertyInfo* info, const WCHAR* value) {
  if (!info) return 0;
  DbPropertyInfoClear(info);
  // The type becomes wide text even when value is null and the info ends up with no value.
  info->vartype = DB_TABLE_WIDE_TEXT;
  if (!value) return 1;
  info->valueW = CopyTextW(value);
  return info->valueW ? 1 : 0;
}

DRAWBASE_API int TableGetPropertyInfo(DB_UINT_PTR tableOrKey, DWORD id, DbPropertyInfo* info, DbPropertyInfo* ui,
                                      BOOL* enabled) {
  return Guarded<int>(0, [&]() -> int {
    CTableBase* table = nullptr;
    // Values up to 65535 are registry keys and larger ones are table handles. A handle that names
    // no table fails at once, and the table's own answer wins over the registry.
    if (tableOrKey > 65535) {
      table = TableOf(reinterpret_cast<HTABLE>(tableOrKey));
      if (!table) return 0;
      if (enabled) *enabled = table->EntryIsEnabled(id);
      if (table->GetPropertyInfo(id, info, ui)) return 1;
    }
    std::lock_guard<std::mutex> lock(g_registry_mutex);
    // For a key, table stays null, so only that key's map is searched and there is no owner
    // fallback.
    const StoredInfo* s = Lookup(tableOrKey, id, table);
    if (!s) {
      DB_TRACE("LVR/AVK: No UI info");
      return 0;
    }
    if (info) FillFrom(*s, info, false);
    if (ui) FillFrom(*s, ui, true);
    return 1;
  });
}

DRAWBASE_API int TableAddPropertyInfo(DB_UINT_PTR tableOrKey, const DbPropertyInfo* info) {
  if (!info || !tableOrKey) return 0;
  return Guarded<int>(0, [&] {
    StoredInfo s;
    s.info = *info;
    s.info.value = nullptr;
    s.info.valueW = nullptr;
    if ((s.has_value = info->value != nullptr)) s.value = info->value;
    if ((s.has_value_w = info->valueW != nullptr)) s.value_w = info->valueW;
    if ((s.has_category = info->category != nullptr)) s.category = info->category;
    if ((s.has_label = info->label != nullptr)) s.label = info->label;
    // The stored name always ends within its first 260 characters, however the caller filled it.
    s.info.name[259] = 0;
    std::lock_guard<std::mutex> lock(g_registry_mutex);
    if (!g_registry) g_registry = new std::unordered_map<DB_UINT_PTR, std::unordered_map<uint32_t, StoredInfo>>;
    (*g_registry)[tableOrKey][info->id] = std::move(s);
    return 1;
  });
}

}  // extern "C"
