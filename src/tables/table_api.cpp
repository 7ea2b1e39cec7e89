// The flat table functions: creation and disposal, the process's table list, entries.
#include "tables/table_base.h"

#include "notify/subscriptions.h"
#include "platform/boundary.h"
#include "platform/memory.h"
#include "platform/text.h"
#include "platform/text_copy.h"
#include "platform/trace.h"

#include <drawbase/foundation.h>
#include <drawbase/table.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_set>

using drawbase::platform::Guarded;

using namespace drawbase::tables;
using drawbase::platform::CopyToBuffer;

namespace {

// The process's table list, shared by the applications of every thread. The lock guards the
// links, the set of registered handles (so that a walk's cursor is checked before it is read)
// and the tables' names, which TableGetHandle compares.
std::mutex g_list_mutex;
// Head of a singly linked list of registered handles; new tables are pushed at the front, so walks
// meet the newest first.
TableHandleStruct* g_first_table = nullptr;
// Allocated once and never deleted, so the set still exists during static destruction.
std::unordered_set<const TableHandleStruct*>& Registered() {
  static auto* set = new std::unordered_set<const TableHandleStruct*>;
  return *set;
}

void Unlink(HTABLE handle) {
  std::lock_guard<std::mutex> lock(g_list_mutex);
  // A handle that is not in the set was never registered or is already unlinked, so the list is
  // not searched and a second Unlink returns here.
  if (!Registered().erase(handle)) return;
  // Walks with a pointer to the previous link, so the head and an inner node are removed the same
  // way.
  for (TableHandleStruct** p = &g_first_table; *p; p = &(*p)->next) {
    if (*p == handle) {
      *p = handle->next;
      handle->next = nullptr;
      return;
    }
  }
}

// Generation 2 keeps the name as narrow text, and generation 3 converts it from UTF-8 to UTF-16.
// Any other generation is traced and gives null. A null name becomes an empty one.
HTABLE NewTable(const char* name, LONG max_name_length, WORD flags, void* owner, BYTE data_kind, BYTE generation,
                BOOL register_table, DWORD first_id) {
  std::string_view n = name ? std::string_view(name) : std::string_view();
  CTableBase* table = nullptr;
  if (generation == 2) {
    table = new CTableV2(n, max_name_length, flags, data_kind, first_id);
  } else if (generation == 3) {
    table = new CTableV3(drawbase::platform::Utf8ToUtf16(n), max_name_length, flags, data_kind, first_id);
  } else {
    DB_TRACE("table %s: generation %u is neither 2 nor 3; no table made", name ? name : "", unsigned(generation));
    return nullptr;
  }
  table->set_owner(owner);
  return AttachTable(table, generation, register_table != 0);
}

}  // namespace

namespace drawbase::tables {

// The handle's table pointer is read only for generations 2 and 3, the two that NewTable makes;
// any other handle gives null.
CTableBase* TableOf(HTABLE table) {
  if (!table || (table->generation != 2 && table->generation != 3)) return nullptr;
  return table->table;
}

// The handle owns the table from here on. If the handle allocation fails, the table is deleted and
// null is returned. If inserting into the set throws bad_alloc, both are freed before the
// exception goes on.
HTABLE AttachTable(CTableBase* table, BYTE generation, bool register_table) {
  auto* handle = static_cast<TableHandleStruct*>(DBAPINewEx(sizeof(TableHandleStruct)));
  if (!handle) {
    delete table;
    return nullptr;
  }
  handle->generation = generation;
  handle->table = table;
  table->set_handle(handle);
  if (register_table) {
    std::lock_guard<std::mutex> lock(g_list_mutex);
    try {
      // The set is filled before the list is linked, so a failed insert leaves the list untouched.
      Registered().insert(handle);
    } catch (const std::bad_alloc&) {
      delete table;
      DBAPIDisposeEx(handle);
      throw;
    }
    handle->next = g_first_table;
    g_first_table = handle;
  }
  return handle;
}

// Renames under the list lock because TableGetHandle compares table names while holding it.
void RenameTable(CTableBase* table, std::string_view name) {
  std::lock_guard<std::mutex> lock(g_list_mutex);
  table->SetTableNameA(name);
}

}  // namespace drawbase::tables

extern "C" {

// TableNew and TableNewEx start IDs at 1 and differ only in the owner.
DRAWBASE_API HTABLE TableNew(const char* name, LONG maxNameLength, WORD flags, BYTE dataKind, BYTE generation,
                             BOOL registerTable) {
  return Guarded<HTABLE>(nullptr, [&] {
    return NewTable(name, maxNameLength, flags, nullptr, dataKind, generation, registerTable, 1);
  });
}

DRAWBASE_API HTABLE TableNewEx(const char* name, LONG maxNameLength, WORD flags, void* owner, BYTE dataKind,
                               BYTE generation, BOOL registerTable) {
  return Guarded<HTABLE>(nullptr, [&] {
    return NewTable(name, maxNameLength, flags, owner, dataKind, generation, registerTable, 1);
  });
}

// Variable tables always use DB_TABLE_VAR_FLAGS, are always registered and take their first ID
// from the caller; the two unnamed DWORD parameters are not used.
DRAWBASE_API HTABLE TableNewVar(const char* name, DWORD firstId, DWORD, DWORD, LONG maxNameLength, BYTE dataKind,
                                BYTE generation) {
  return Guarded<HTABLE>(nullptr, [&] {
    return NewTable(name, maxNameLength, DB_TABLE_VAR_FLAGS, nullptr, dataKind, generation, TRUE, firstId);
  });
}

DRAWBASE_API HTABLE TableNewVarEx(const char* name, DWORD firstId, DWORD, DWORD, LONG maxNameLength, BYTE dataKind,
                                  BYTE generation, void* owner) {
  return Guarded<HTABLE>(nullptr, [&] {
    return NewTable(name, maxNameLength, DB_TABLE_VAR_FLAGS, owner, dataKind, generation, TRUE, firstId);
  });
}

// Order matters here. First the caller's handle is cleared and the observer is told, while the
// table is still whole. Then the handle is unlinked and the table is deleted, with disposeData
// passed on to it. Last, the property info and subscriptions keyed by the handle are dropped and
// the handle is freed.
DRAWBASE_API void TableDispose(HTABLE* table, BOOL disposeData) {
  if (!table || !*table) return;
  HTABLE handle = *table;
  *table = nullptr;
  CTableBase* t = TableOf(handle);
  if (TableObserver* o = t ? t->observer() : nullptr) o->TableDisposing(*t);
  // Out of the process list before it is destroyed: another thread's TableGetHandle or walk
  // never meets a table that is being destroyed.
  Unlink(handle);
  if (t) {
    t->set_dispose_data_on_destroy(disposeData);
    delete t;
  }
  DropPropertyInfo(reinterpret_cast<DB_UINT_PTR>(handle));
  drawbase::notify::DropSubscriptions(handle);
  DBAPIDisposeEx(handle);
}

// Only string and block data are disposed by DropAllData. Afterwards the table is disposed without
// disposing data again, and any non-null handle gives 1.
DRAWBASE_API int TableDestroy(HTABLE table, BYTE dataKind) {
  if (!table) return 0;
  if (CTableBase* t = TableOf(table)) t->DropAllData(dataKind == DB_TABLE_DATA_STRING || dataKind == DB_TABLE_DATA_BLOCK);
  TableDispose(&table, FALSE);
  return 1;
}

// The comparison ignores case and the first match in list order wins, so among tables with the
// same name the one registered last is returned.
DRAWBASE_API HTABLE TableGetHandle(const char* name) {
  if (!name) return nullptr;
  return Guarded<HTABLE>(nullptr, [&]() -> HTABLE {
    std::lock_guard<std::mutex> lock(g_list_mutex);
    for (HTABLE h = g_first_table; h; h = h->next) {
      CTableBase* t = TableOf(h);
      if (t && drawbase::platform::CompareNoCase(t->TableNameA(), name) == 0) return h;
    }
    return nullptr;
  });
}

// The cursor holds the handle after the one returned, so the caller may dispose the returned table
// before TableNext.
DRAWBASE_API HTABLE TableFirst(DB_UINT_PTR* cursor) {
  std::lock_guard<std::mutex> lock(g_list_mutex);
  HTABLE h = g_first_table;
  if (cursor) *cursor = reinterpret_cast<DB_UINT_PTR>(h ? h->next : nullptr);
  return h;
}

DRAWBASE_API HTABLE TableNext(DB_UINT_PTR* cursor) {
  if (!cursor) return nullptr;
  std::lock_guard<std::mutex> lock(g_list_mutex);
  auto h = reinterpret_cast<HTABLE>(*cursor);
  // The table at the cursor was disposed since the last step (here or on another thread):
  // the walk ends rather than read it.
  if (h && !Registered().count(h)) {
    DB_TRACE("TableNext: the table at the cursor was disposed; the walk ends");
    h = nullptr;
  }
  *cursor = reinterpret_cast<DB_UINT_PTR>(h ? h->next : nullptr);
  return h;
}

DRAWBASE_API void* TableGetOwner(HTABLE table) {
  CTableBase* t = TableOf(table);
  return t ? t->owner() : nullptr;
}

DRAWBASE_API DWORD TableCount(HTABLE table) {
  CTableBase* t = TableOf(table);
  return t ? t->count() : 0;
}

DRAWBASE_API WORD TableGetFlags(HTABLE table) {
  CTableBase* t = TableOf(table);
  return t ? t->flags() : 0;
}

DRAWBASE_API BYTE TableGetDataKind(HTABLE table) {
  CTableBase* t = TableOf(table);
  return t ? t->data_kind() : 0;
}

// An unknown handle copies an empty name, and a size of 0 or less is treated as a capacity of 0.
DRAWBASE_API LONG TableGetName(HTABLE table, char* buffer, LONG size) {
  return Guarded<LONG>(0, [&]() -> LONG {
    CTableBase* t = TableOf(table);
    std::string name = t ? t->TableNameA() : std::string();
    return LONG(CopyToBuffer(std::string_view(name), buffer, size > 0 ? uint32_t(size) : 0));
  });
}

// Always returns 0 and changes nothing.
DRAWBASE_API int TableSetName(HTABLE, const char*) { return 0; }

DRAWBASE_API BOOL TableGetIsNotifyChanges(HTABLE table) {
  CTableBase* t = TableOf(table);
  // Changes count as announced only when the table allows notification, is not locked and has
  // notification switched on.
  return t && (t->flags() & DB_TABLE_CAN_NOTIFY) && !t->locked() && t->GetIsNotifyChanges() ? TRUE : FALSE;
}

DRAWBASE_API void TableSetIsNotifyChanges(HTABLE table, BOOL on) {
  if (CTableBase* t = TableOf(table)) t->SetIsNotifyChanges(on);
}

DRAWBASE_API void TableSetIsLocked(HTABLE table, BOOL on) {
  if (CTableBase* t = TableOf(table)) t->set_flag(DB_TABLE_LOCKED, on != 0);
}

DRAWBASE_API BOOL TableGetIsLocked(HTABLE table) {
  CTableBase* t = TableOf(table);
  return t && t->locked() ? TRUE : FALSE;
}

DRAWBASE_API void TableSetDropCollisions(HTABLE table, BOOL on) {
  if (CTableBase* t = TableOf(table)) t->set_flag(DB_TABLE_DROP_COLLISIONS, on != 0);
}

DRAWBASE_API DWORD TableGetChanged(HTABLE table) {
  CTableBase* t = TableOf(table);
  return t ? t->changed() : 0;
}

DRAWBASE_API void TableSetChanged(HTABLE table, DWORD changed) {
  if (CTableBase* t = TableOf(table)) t->set_changed(changed);
}

// Adds every source entry to the destination under its name, carrying the data by dataKind. Shared
// data passes as the same pointer and narrow strings are copied. Wide strings pass unchanged to
// AddWideText, and blocks are copied at size bytes. Entries of any other kind are skipped. Gives 1
// whenever both tables exist, even when entries were not added.
DRAWBASE_API int TableCopy(HTABLE source, HTABLE destination, BYTE dataKind, DWORD size) {
  CTableBase* src = TableOf(source);
  CTableBase* dst = TableOf(destination);
  if (!src || !dst) return 0;
  return Guarded<int>(0, [&] {
    // A generation-3 destination gets UTF-16 names; others get narrow names.
    bool wide_names = destination->generation == 3;
    DWORD cursor = 0;
    for (DWORD id = src->EntryFirst(&cursor); id; id = src->EntryNext(&cursor)) {
      void* data = src->EntryGetData(id);
      DWORD length = size;
      bool wide_text = false;
      switch (dataKind) {
        case DB_TABLE_DATA_SHARED:
          break;
        case DB_TABLE_DATA_STRING:
          if (!data) break;
          if (src->EntryType(id) == DB_TABLE_WIDE_TEXT) {
            wide_text = true;  // wide text stays wide
          } else {
            // The length counts the terminating null: for "abc" it is 4.
            length = DWORD(std::strlen(static_cast<const char*>(data)) + 1);
            data = CopyText(std::string_view(static_cast<const char*>(data), length - 1));
            if (!data) continue;
          }
          break;
        case DB_TABLE_DATA_BLOCK: {
          // The copy is `size` bytes; it takes no more than the source block holds, and the
          // bytes beyond stay zero.
          void* copy = DBAPINewEx(size ? size : 1);
          // Example: size 16 with an 8-byte source copies 8 bytes. A size of 0 still allocates 1
          // byte and copies nothing.
          if (!copy) continue;
          if (data && size) std::memcpy(copy, data, std::min<size_t>(size, DBAPIMemSize(data)));
          data = copy;
          break;
        }
        default:
          continue;
      }
      DWORD added;
      if (wide_text)
        added = dst->AddWideText(src->NameA(id), static_cast<const WCHAR*>(data));
      else
        added = wide_names ? dst->AddNamedW(src->NameW(id), data, length) : dst->AddNamed(src->NameA(id), data, length);
      if (!added) {
        DB_TRACE("table copy: entry %u not added (name taken)", id);
        // Only a copy made in this loop is freed when its entry is not added; shared data and wide
        // text still belong to the source.
        if (!wide_text && dataKind != DB_TABLE_DATA_SHARED) DBAPIDisposeEx(data);
      }
    }
    return 1;
  });
}

// With wideText the data is disposed after the add whether or not the add succeeded, so the caller
// must not use or free it afterwards.
DRAWBASE_API DWORD TableEntryNew(HTABLE table, const char* name, void* data, DWORD size, BOOL wideText) {
  CTableBase* t = TableOf(table);
  DWORD id = Guarded<DWORD>(0, [&]() -> DWORD {
    if (!t) return 0;
    std::string_view n = name ? std::string_view(name) : std::string_view();
    return wideText ? t->AddWideText(n, static_cast<const WCHAR*>(data)) : t->AddNamed(n, data, size);
  });
  if (wideText) DBAPIDisposeEx(data);
  return id;
}

DRAWBASE_API void TableEntryDelete(HTABLE table, DWORD id, BOOL disposeData) {
  if (CTableBase* t = TableOf(table)) t->EntryDelete(id, disposeData);
}

DRAWBASE_API DWORD TableEntryRestore(HTABLE table, DWORD id, const WCHAR* name, void* data, DWORD size,
                                     BOOL wideText) {
  CTableBase* t = TableOf(table);
  if (!t) return 0;
  return Guarded(DWORD(0), [&] {
    return t->RestoreEntry(id, name ? std::u16string_view(name) : std::u16string_view(), data, size,
                           wideText ? DB_TABLE_WIDE_TEXT : 0);
  });
}

DRAWBASE_API DWORD TableEntryFirst(HTABLE table, DWORD* cursor) {
  CTableBase* t = TableOf(table);
  return t ? t->EntryFirst(cursor) : 0;
}

DRAWBASE_API DWORD TableEntryNext(HTABLE table, DWORD* cursor) {
  CTableBase* t = TableOf(table);
  return t ? t->EntryNext(cursor) : 0;
}

DRAWBASE_API DWORD TableEntryGetIDFirst(HTABLE table, DWORD* cursor, const char* name) {
  CTableBase* t = TableOf(table);
  if (!t) return 0;
  // A null name searches for the empty name, and TableEntryGetIDNext does the same.
  return Guarded<DWORD>(0, [&] { return t->FindFirst(cursor, name ? name : ""); });
}

DRAWBASE_API DWORD TableEntryGetIDNext(HTABLE table, DWORD* cursor, const char* name) {
  CTableBase* t = TableOf(table);
  if (!t) return 0;
  return Guarded<DWORD>(0, [&] { return t->FindNext(cursor, name ? name : ""); });
}

DRAWBASE_API void* TableEntryGetData(HTABLE table, DWORD id, BOOL* wide) {
  CTableBase* t = TableOf(table);
  // For an unknown handle, wide is still written, as FALSE, and the result is null.
  if (wide) *wide = t && t->EntryType(id) == DB_TABLE_WIDE_TEXT ? TRUE : FALSE;
  return t ? t->EntryGetData(id) : nullptr;
}

DRAWBASE_API DWORD TableEntrySetData(HTABLE table, DWORD id, void* data, BOOL wide) {
  CTableBase* t = TableOf(table);
  if (!t) return 0;
  return Guarded<DWORD>(0, [&] { return wide ? t->EntrySetDataW(id, data, 0) : t->EntrySetData(id, data, 0, FALSE); });
}

DRAWBASE_API LONG TableEntryGetName(HTABLE table, DWORD id, char* buffer, LONG size) {
  CTableBase* t = TableOf(table);
  // An unknown handle still writes an empty name into buffer.
  if (!t) return LONG(CopyToBuffer(std::string_view(), buffer, size > 0 ? uint32_t(size) : 0));
  return Guarded<LONG>(0, [&] { return t->EntryGetName(id, buffer, size); });
}

DRAWBASE_API DWORD TableEntrySetName(HTABLE table, DWORD id, const char* name) {
  CTableBase* t = TableOf(table);
  if (!t) return 0;
  return Guarded<DWORD>(0, [&] { return t->RenameTo(id, name ? name : ""); });
}

DRAWBASE_API BOOL IsTableEntryExists(HTABLE table, DWORD id) {
  CTableBase* t = TableOf(table);
  return t ? t->EntryExists(id) : FALSE;
}

DRAWBASE_API DB_UINT_PTR TableEntryGetWrapper(HTABLE table, DWORD id) {
  CTableBase* t = TableOf(table);
  return t ? t->EntryGetWrapper(id) : 0;
}

DRAWBASE_API void TableEntrySetWrapper(HTABLE table, DWORD id, DB_UINT_PTR wrapper) {
  if (CTableBase* t = TableOf(table)) t->EntrySetWrapper(id, wrapper);
}

}  // extern "C"
