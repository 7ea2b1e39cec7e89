// The table classes: CTableBase holds what every table has; CTableGen<Char> implements the
// slot array, the free-slot stack and the name index for one name width; CTableV2 (narrow
// names) and CTableV3 (wide names) add the operations of their generation.
//
// Concrete tables (layers, line styles, defaults, ...) derive from CTableV2 or CTableV3 and
// override the virtual operations; tables that are not derived can still be watched through a
// TableObserver (notifications and undo records of entry changes). Both see every change made
// through any path: the flat functions, ZRTableInvoke and profile loading all end in these
// virtual operations.
#pragma once

#include <drawbase/table.h>

#include "tables/name_index.h"

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct TableHandleStruct {
  uint8_t generation;                // 2 = CTableV2, 3 = CTableV3; anything else: no table
  class CTableBase* table;           // the table object
  TableHandleStruct* next;           // next handle in the process's table list
};

namespace drawbase::tables {

template <typename Char>
struct TableEntry : IndexKeyed {
  std::basic_string<Char> name;
  void* data = nullptr;
  uint32_t slot = 0;
  uint32_t data_length = 0;  // size given when added; the key length of data-keyed entries
  uint32_t is_variant = 0;   // wide tables: data is a DbVariantValue
  DB_UINT_PTR wrapper = 0;
  std::basic_string_view<Char> KeyText() const { return name; }
  const void* KeyData() const { return data; }
  uint32_t KeyLength() const { return data_length; }
};

// What a variant entry's data points at: a count of -1 and a private copy of the value.
struct DbVariantValue {
  int16_t count;
  DbVariant* value;
};

}  // namespace drawbase::tables

class CTableBase;

// Watches one table's entries: told after an entry was added, before it is deleted (still
// live), after its data or name changed (with what it was), and before the table goes. The
// table does not own the observer. All callbacks are optional.
class TableObserver {
 public:
  virtual ~TableObserver() = default;
  virtual void EntryAdded(CTableBase& /*table*/, DWORD /*id*/) {}
  virtual void EntryDeleting(CTableBase& /*table*/, DWORD /*id*/, BOOL /*disposeData*/) {}
  virtual void EntryDataChanged(CTableBase& /*table*/, DWORD /*id*/, void* /*oldData*/, uint16_t /*oldType*/) {}
  virtual void EntryRenamed(CTableBase& /*table*/, DWORD /*id*/, std::u16string_view /*oldName*/) {}
  virtual void TableDisposing(CTableBase& /*table*/) {}
};

class CTableBase {
 public:
  CTableBase(LONG max_name_length, WORD flags, BYTE data_kind, DWORD first_id);
  CTableBase(const CTableBase&) = delete;
  CTableBase& operator=(const CTableBase&) = delete;

  // ---- virtual operations, in the order of the table's operation slots ----
  virtual int EntryDelete(DWORD id, BOOL dispose_data) = 0;
  virtual BOOL EntryExists(DWORD id) = 0;
  virtual BOOL CanNotify(DWORD key);
  virtual LONG EntryGetNameW(DWORD id, WCHAR* buffer, LONG size) = 0;
  virtual LONG EntryGetName(DWORD id, char* buffer, LONG size) = 0;
  virtual DWORD EntryFindDataFirst(const void* data, DWORD length, DWORD* cursor) = 0;
  virtual DWORD EntryFirst(DWORD* cursor) = 0;
  virtual DWORD EntryFindDataNext(const void* data, DWORD length, DWORD* cursor) = 0;
  virtual DWORD EntryNext(DWORD* cursor) = 0;
  virtual DWORD EntrySetDataW(DWORD id, void* data, WORD variable_id);
  virtual DWORD EntrySetData(DWORD id, void* data, WORD variable_id, BOOL wide) = 0;
  virtual void* EntryGetData(DWORD id) = 0;
  // Typed caches answer 1 with the value; the base has none.
  virtual int GetIntVar(DWORD id, LONG* value);
  virtual int GetNumericVar(DWORD id, double* value);
  virtual int GetVertexVar(DWORD id, VertexStruct* value);
  virtual void EntrySetWrapper(DWORD id, DB_UINT_PTR wrapper) = 0;
  virtual DB_UINT_PTR EntryGetWrapper(DWORD id) = 0;
  virtual BOOL GetIsNotifyChanges();
  virtual void SetIsNotifyChanges(BOOL on);
  virtual int GetPropertyInfo(DWORD id, DbPropertyInfo* info, DbPropertyInfo* ui);
  virtual int EntryIsEnabled(DWORD id);
  virtual ~CTableBase();

  // ---- name-width-neutral helpers used by the flat functions (UTF-8 or UTF-16 names) ----
  virtual DWORD AddNamed(std::string_view name, void* data, DWORD size) = 0;
  virtual DWORD AddNamedW(std::u16string_view name, void* data, DWORD size) = 0;
  virtual DWORD AddWideText(std::string_view name, const WCHAR* text) = 0;
  virtual DWORD RenameTo(DWORD id, std::string_view name) = 0;
  virtual DWORD RenameToW(DWORD id, std::u16string_view name) = 0;
  // Narrow lookups take terminated names so that a narrow table looks up without copying.
  virtual DWORD FindFirst(DWORD* cursor, const char* name) = 0;
  virtual DWORD FindNext(DWORD* cursor, const char* name) = 0;
  virtual DWORD FindFirstW(DWORD* cursor, std::u16string_view name) = 0;
  // The entry's name as UTF-16 / UTF-8; empty for a free ID.
  virtual std::u16string NameW(DWORD id) = 0;
  virtual std::string NameA(DWORD id) = 0;
  // A name not yet taken: `name`, else name(1), name(2) ...
  virtual std::u16string UniqueNameW(std::u16string_view name) = 0;
  virtual std::string TableNameA() const = 0;
  virtual void SetTableNameA(std::string_view name) = 0;
  // Frees a variant entry's private value record (tables make those themselves).
  virtual bool IsVariantEntry(DWORD id) { (void)id; return false; }
  // Tables of tables dispose their member tables here.
  virtual void DisposeChildren() {}
  // Frees (or only forgets) every entry's data and leaves the entries with null data.
  virtual void DropAllData(bool free_data) = 0;
  // Puts back an entry that was deleted, under its old ID (undo of a deletion, redo of an
  // addition): the table takes `data`. 0 when the ID is live or was never handed out.
  virtual DWORD RestoreEntry(DWORD id, std::u16string_view name, void* data, DWORD size, uint16_t type) = 0;

  // ---- plain fields ----
  HTABLE handle() const { return handle_; }
  void set_handle(HTABLE h) { handle_ = h; }
  LONG max_name_length() const { return max_name_length_; }
  WORD flags() const { return flags_; }
  void set_flag(WORD flag, bool on) { flags_ = on ? WORD(flags_ | flag) : WORD(flags_ & ~flag); }
  BYTE data_kind() const { return data_kind_; }
  void* owner() const { return owner_; }
  void set_owner(void* owner) { owner_ = owner; }
  DWORD first_id() const { return first_id_; }
  DWORD changed() const { return changed_; }
  void set_changed(DWORD c) { changed_ = c; }
  DWORD count() const { return count_; }
  void set_dispose_data_on_destroy(BOOL on) { dispose_data_on_destroy_ = on ? 1 : 0; }
  bool locked() const { return (flags_ & DB_TABLE_LOCKED) != 0; }
  bool named() const { return (flags_ & DB_TABLE_NAMED) != 0; }
  bool data_keyed() const { return (flags_ & (DB_TABLE_NAMED | DB_TABLE_DATA_KEYED)) == (DB_TABLE_NAMED | DB_TABLE_DATA_KEYED); }
  // VARTYPE recorded for an entry's data (0 when none).
  uint16_t EntryType(DWORD id) const;
  void SetEntryType(DWORD id, uint16_t type);

  TableObserver* observer() const { return observer_; }
  void set_observer(TableObserver* observer) { observer_ = observer; }

 protected:
  // The slot that the first entry of an empty table takes: slot 0, or slot 1 when the first
  // ID is 0 so that no entry ever gets the ID that means "none".
  uint32_t FirstSlot() const { return first_id_ == 0 ? 1u : 0u; }
  // Runs the owner's variable-change callback for a '$' entry whose data changed.
  void NotifyVariableChange(DWORD id, void* data, WORD variable_id);

  HTABLE handle_ = nullptr;
  LONG max_name_length_;
  WORD flags_;
  BYTE data_kind_;
  void* owner_ = nullptr;
  DWORD first_id_;
  DWORD changed_ = 0;
  LONG index_size_hint_ = 100;
  std::vector<uint32_t> free_slots_;
  uint32_t next_new_slot_;
  uint32_t count_ = 0;
  uint32_t lowest_used_slot_;
  LONG notify_counter_;
  uint32_t dispose_data_on_destroy_ = 0;
  std::unordered_map<uint32_t, uint16_t> entry_types_;
  TableObserver* observer_ = nullptr;
};

namespace drawbase::tables {

// The slot array, free-slot stack and name index for names of one width.
template <typename Char>
class CTableGen : public CTableBase {
 public:
  using Entry = TableEntry<Char>;
  using String = std::basic_string<Char>;
  using View = std::basic_string_view<Char>;

  CTableGen(View name, LONG max_name_length, WORD flags, BYTE data_kind, DWORD first_id);
  ~CTableGen() override;

  int EntryDelete(DWORD id, BOOL dispose_data) override;
  BOOL EntryExists(DWORD id) override { return Live(id) != nullptr; }
  LONG EntryGetNameW(DWORD id, WCHAR* buffer, LONG size) override;
  LONG EntryGetName(DWORD id, char* buffer, LONG size) override;
  DWORD EntryFindDataFirst(const void* data, DWORD length, DWORD* cursor) override;
  DWORD EntryFirst(DWORD* cursor) override;
  DWORD EntryFindDataNext(const void* data, DWORD length, DWORD* cursor) override;
  DWORD EntryNext(DWORD* cursor) override;
  DWORD EntrySetData(DWORD id, void* data, WORD variable_id, BOOL wide) override;
  void* EntryGetData(DWORD id) override;
  void EntrySetWrapper(DWORD id, DB_UINT_PTR wrapper) override;
  DB_UINT_PTR EntryGetWrapper(DWORD id) override;

  // The name-width-neutral helpers (AddNamed, RenameTo, FindFirst and their wide twins,
  // AddWideText) stay pure here: each generation implements its own width and converts the
  // other, so no two defaults can call each other for ever.
  DWORD FindNext(DWORD* cursor, const char* name) override;
  std::u16string NameW(DWORD id) override;
  std::string NameA(DWORD id) override;
  std::u16string UniqueNameW(std::u16string_view name) override;
  std::string TableNameA() const override;
  void SetTableNameA(std::string_view name) override;
  bool IsVariantEntry(DWORD id) override;
  void DropAllData(bool free_data) override;
  DWORD RestoreEntry(DWORD id, std::u16string_view name, void* data, DWORD size, uint16_t type) override;

  // The live entry of an ID, or null (ID 0, below the first ID, beyond the array, free).
  Entry* Live(DWORD id) const;
  const String& table_name() const { return name_; }
  // Stored name of an entry (null for a free ID).
  const Char* NamePtr(DWORD id) const;

 protected:
  // Adding, renaming and name lookup in this table's own name width.
  // Adds an entry; `type` (DB_TABLE_TEXT / DB_TABLE_WIDE_TEXT or 0) is recorded before the
  // observer hears of the entry.
  // `at_slot` (when given) is the slot of a deleted entry that comes back (RestoreEntry).
  DWORD AddEntry(View name, void* data, DWORD size, uint32_t is_variant, uint16_t type = 0,
                 uint32_t at_slot = UINT32_MAX);
  // Adds an entry holding a copy of `text` (narrow or wide), recorded as that kind of text.
  template <typename TextChar>
  DWORD AddTextCopy(View name, const TextChar* text);
  DWORD Rename(DWORD id, View name);
  DWORD GetIDFirst(View name, DWORD* cursor);
  DWORD GetIDNext(View name, DWORD* cursor);
  DWORD FindPrefix(View prefix, DWORD* cursor, bool first);
  bool NameTooLong(View name) const;
  bool SameName(View a, View b) const;
  String MakeUnique(View name);
  void FreeData(Entry* e);

  static String FromUtf8(std::string_view s);
  static String FromUtf16(std::u16string_view s);

  String name_;
  std::unique_ptr<NameIndex<Entry, Char>> index_;
  std::vector<Entry*> entries_;
};

}  // namespace drawbase::tables

// Narrow-name tables.
class CTableV2 : public drawbase::tables::CTableGen<char> {
 public:
  CTableV2(std::string_view name, LONG max_name_length, WORD flags, BYTE data_kind, DWORD first_id)
      : CTableGen(name, max_name_length, flags, data_kind, first_id) {}
  ~CTableV2() override = default;
  virtual DWORD EntrySetName(DWORD id, const char* name);
  virtual DWORD EntryNewW(const char* name, const WCHAR* text);
  virtual DWORD EntryNewString(const char* name, WORD variable_id, const char* text);
  virtual DWORD EntryNew(const char* name, void* data, DWORD size);
  virtual DWORD EntryGetIDFirst(const char* name, DWORD* cursor);
  virtual DWORD EntryGetIDNext(const char* name, DWORD* cursor);
  virtual const char* EntryGetNamePtr(DWORD id);

  DWORD AddNamed(std::string_view name, void* data, DWORD size) override;
  DWORD AddWideText(std::string_view name, const WCHAR* text) override;
  DWORD RenameTo(DWORD id, std::string_view name) override;
  DWORD FindFirst(DWORD* cursor, const char* name) override;
  DWORD FindNext(DWORD* cursor, const char* name) override;
  // The wide forms convert the name and call the narrow ones.
  DWORD AddNamedW(std::u16string_view name, void* data, DWORD size) override;
  DWORD RenameToW(DWORD id, std::u16string_view name) override;
  DWORD FindFirstW(DWORD* cursor, std::u16string_view name) override;
};

// Wide-name tables.
class CTableV3 : public drawbase::tables::CTableGen<char16_t> {
 public:
  CTableV3(std::u16string_view name, LONG max_name_length, WORD flags, BYTE data_kind, DWORD first_id)
      : CTableGen(name, max_name_length, flags, data_kind, first_id) {}
  ~CTableV3() override = default;
  virtual DWORD EntrySetName(DWORD id, const WCHAR* name);
  virtual DWORD EntryNewW(const WCHAR* name, const WCHAR* text);
  virtual DWORD EntryNewString(const WCHAR* name, WORD variable_id, const char* text);
  // With `is_variant` the data is a DbVariant*: the table keeps its own copy.
  virtual DWORD EntryNewTyped(const WCHAR* name, BOOL is_variant, void* data, DWORD size);
  virtual DWORD EntryNew(const WCHAR* name, void* data, DWORD size);
  virtual DWORD EntryGetIDFirst(const WCHAR* name, DWORD* cursor);
  virtual DWORD EntryGetIDNext(const WCHAR* name, DWORD* cursor);
  virtual DWORD EntryFindPrefixFirst(const WCHAR* prefix, DWORD* cursor);
  virtual DWORD EntryFindPrefixNext(const WCHAR* prefix, DWORD* cursor);
  virtual const WCHAR* EntryGetNamePtrW(DWORD id);
  virtual BOOL EntryNameStartsWith(DWORD id, const WCHAR* prefix);
  virtual std::u16string MakeUniqueName(const WCHAR* name);

  DWORD AddNamedW(std::u16string_view name, void* data, DWORD size) override;
  DWORD AddWideText(std::string_view name, const WCHAR* text) override;
  DWORD RenameToW(DWORD id, std::u16string_view name) override;
  DWORD FindFirstW(DWORD* cursor, std::u16string_view name) override;
  DWORD FindNext(DWORD* cursor, const char* name) override;
  // The narrow forms convert the name and call the wide ones.
  DWORD AddNamed(std::string_view name, void* data, DWORD size) override;
  DWORD RenameTo(DWORD id, std::string_view name) override;
  DWORD FindFirst(DWORD* cursor, const char* name) override;

  // A word for the concrete table's own use (the line styles keep the invisible style's ID).
  DWORD extra = 0;
};

namespace drawbase::tables {

// The object behind a handle, or null when the handle is null or its generation is not 2/3.
CTableBase* TableOf(HTABLE table);
// Registers a table object made by a concrete table's creator: makes its handle, links it
// into the process's table list when `register_table`. Null (and the object deleted) when
// memory runs out.
HTABLE AttachTable(CTableBase* table, BYTE generation, bool register_table);
// Renames a table under the process list's lock (another thread may be comparing names).
void RenameTable(CTableBase* table, std::string_view name);

// The owner's variable-change callback: set by the application code, called with the table's
// owner (application or drawing record) and the change; returns 1 when a callback ran.
using VariableChangeHandler = int (*)(void* owner, const DbTableVarChange& change);
void SetVariableChangeHandler(VariableChangeHandler handler);
// 1 once a variable-change callback ran; cleared by its reader.
int VariableNotified(bool clear);

// Drops the property info records kept for a table or key (the application drops keys 1, 2).
void DropPropertyInfo(DB_UINT_PTR table_or_key);

// A copy of text in a block from DBAPINewEx; null (result code 1) when memory runs out.
char* CopyText(std::string_view text);
WCHAR* CopyTextW(std::u16string_view text);

}  // namespace drawbase::tables
