// The slot array, free-slot stack and name index shared by both table generations.
#include "tables/table_base.h"

#include "platform/text.h"
#include "platform/text_copy.h"
#include "platform/trace.h"

#include <drawbase/foundation.h>

#include <cstring>
#include <memory>

namespace drawbase::tables {

using platform::CompareNoCase;
using platform::Utf16ToUtf8;
using platform::Utf8ToUtf16;

namespace {
// Overloads pick the conversion by the view's width, so template code can turn any entry name into
// UTF-8 or UTF-16 without branching on Char.
std::string ToUtf8(std::string_view s) { return std::string(s); }
std::string ToUtf8(std::u16string_view s) { return Utf16ToUtf8(s); }
std::u16string ToUtf16(std::string_view s) { return Utf8ToUtf16(s); }
std::u16string ToUtf16(std::u16string_view s) { return std::u16string(s); }
}  // namespace

// Narrow tables keep UTF-8 as is; wide tables convert. FromUtf16 below is the mirror image.
template <typename Char>
typename CTableGen<Char>::String CTableGen<Char>::FromUtf8(std::string_view s) {
  if constexpr (sizeof(Char) == 1) return String(s);
  else return Utf8ToUtf16(s);
}

template <typename Char>
typename CTableGen<Char>::String CTableGen<Char>::FromUtf16(std::u16string_view s) {
  if constexpr (sizeof(Char) == 1) return Utf16ToUtf8(s);
  else return String(s);
}

template <typename Char>
CTableGen<Char>::CTableGen(View name, LONG max_name_length, WORD flags, BYTE data_kind, DWORD first_id)
    : CTableBase(max_name_length, flags, data_kind, first_id), name_(name) {
  // Only named tables get an index. Data-keyed beats case-sensitive when both flags are set, and a
  // named table without DB_TABLE_CASE_SENSITIVE compares names without case.
  if (flags & DB_TABLE_NAMED) {
    IndexMode mode = (flags & DB_TABLE_DATA_KEYED) ? IndexMode::Data
                     : (flags & DB_TABLE_CASE_SENSITIVE) ? IndexMode::Case
                                                         : IndexMode::NoCase;
    index_ = std::make_unique<NameIndex<Entry, Char>>(mode, index_size_hint_);
  }
}

template <typename Char>
CTableGen<Char>::~CTableGen() {
  // The index goes first, so it never holds a pointer to an entry deleted in the loop below.
  index_.reset();
  for (Entry* e : entries_) {
    if (!e) continue;
    // Variant records belong to the table and are always freed; other data is freed only when the
    // owner asked for it with set_dispose_data_on_destroy.
    if (dispose_data_on_destroy_ || e->is_variant) FreeData(e);
    delete e;
  }
}

template <typename Char>
typename CTableGen<Char>::Entry* CTableGen<Char>::Live(DWORD id) const {
  // Worked numbers: with first_id 1, ID 5 is slot 4 and ID 0 is rejected; with first_id 0, ID 3 is
  // slot 3 and ID 0 is still rejected.
  if (id == 0 || id < first_id_) return nullptr;
  // 64-bit arithmetic so a huge ID cannot wrap into a small slot before the size check.
  uint64_t slot = uint64_t(id) - first_id_;
  if (slot >= entries_.size()) return nullptr;
  return entries_[slot];
}

template <typename Char>
const Char* CTableGen<Char>::NamePtr(DWORD id) const {
  Entry* e = Live(id);
  return e ? e->name.c_str() : nullptr;
}

template <typename Char>
void CTableGen<Char>::FreeData(Entry* e) {
  // A variant entry's data is a DbVariantValue whose value block is cleared and freed here. The
  // record itself is freed by the common dispose below, and is_variant is reset so a second call
  // treats the entry as plain.
  if (e->is_variant) {
    auto* record = static_cast<DbVariantValue*>(e->data);
    if (record) {
      if (record->value) DbVariantClear(record->value);
      DBAPIDisposeEx(record->value);
    }
    e->is_variant = 0;
  }
  DBAPIDisposeEx(e->data);
  e->data = nullptr;
}

template <typename Char>
bool CTableGen<Char>::NameTooLong(View name) const {
  // The limit counts code units of the table's own width: bytes of UTF-8 in narrow tables, UTF-16
  // units in wide ones.
  if (name.size() <= DB_TABLE_NAME_LIMIT) return false;
  DB_TRACE("table %s: a name of %zu characters is longer than %d", TableNameA().c_str(), name.size(),
           DB_TABLE_NAME_LIMIT);
  return true;
}

template <typename Char>
bool CTableGen<Char>::SameName(View a, View b) const {
  // Used by the unindexed scans; indexed tables compare through the index's own mode instead.
  if (flags_ & DB_TABLE_CASE_SENSITIVE) return a == b;
  return CompareNoCase(a, b) == 0;
}

// Order matters: every check that can fail (name length, duplicate key, ID range, index insert)
// runs before the free stack and next_new_slot_ change, so a failed add leaves the slot
// bookkeeping as it was. The unique_ptr frees the new entry, but `data` stays with the caller.
template <typename Char>
DWORD CTableGen<Char>::AddEntry(View name, void* data, DWORD size, uint32_t is_variant, uint16_t type,
                                uint32_t at_slot) {
  if (NameTooLong(name)) return 0;
  uint32_t at = 0;
  IndexKeyed hashes;
  if (index_) {
    // The lookup also returns the insert position `at` and the key's hashes, which the insert
    // below reuses.
    Entry* taken = data_keyed() ? index_->FindData(data, size, &at, &hashes) : index_->FindName(name, &at, &hashes);
    if (taken) return 0;
  }
  auto entry = std::make_unique<Entry>();
  // Data-keyed entries keep an empty name; their key is the data block and its length.
  if (!data_keyed()) entry->name.assign(name);
  entry->data = data;
  entry->data_length = size;
  entry->is_variant = is_variant;
  // Copies the hash fields the lookup filled in into the entry's IndexKeyed base, so the entry
  // carries the key that `at` was found for.
  static_cast<IndexKeyed&>(*entry) = hashes;

  const bool restoring = at_slot != UINT32_MAX;
  // Slot choice: the restore slot, else the most recently freed slot (the stack's top), else a
  // fresh one at next_new_slot_.
  uint32_t slot = restoring ? at_slot : free_slots_.empty() ? next_new_slot_ : free_slots_.back();
  // Example: with first_id 100, slot UINT32_MAX - 50 would give an ID past 32 bits, so the add
  // fails with 0.
  if (uint64_t(slot) + first_id_ > UINT32_MAX) {
    DB_TRACE("table %s: no identifiers left", TableNameA().c_str());
    return 0;
  }
  // A restored slot is always below next_new_slot_, so this only grows the array for fresh slots
  // or sparse restores.
  if (slot >= entries_.size()) entries_.resize(size_t(slot) + 1, nullptr);
  // A restored slot is erased from the free stack wherever it sits (no effect in a
  // DB_TABLE_NO_REUSE table, whose stack stays empty).
  if (index_ && !index_->Insert(entry.get(), at)) return 0;
  if (restoring)
    std::erase(free_slots_, slot);
  else if (free_slots_.empty())
    ++next_new_slot_;
  else
    free_slots_.pop_back();
  entry->slot = slot;
  entries_[slot] = entry.release();
  // Example: with entries in slots 3 and 5, adding at a reused slot 1 lowers lowest_used_slot_ to
  // 1; the first entry of an empty table always sets it.
  if (++count_ == 1 || slot < lowest_used_slot_) lowest_used_slot_ = slot;
  DWORD id = slot + first_id_;
  // Set before EntryAdded so the observer already sees the type; type 0 leaves no record.
  SetEntryType(id, type);
  if (observer_) observer_->EntryAdded(*this, id);
  return id;
}

template <typename Char>
template <typename TextChar>
DWORD CTableGen<Char>::AddTextCopy(View name, const TextChar* text) {
  // A null text is treated as empty, so the entry still gets a one-character block holding only
  // the terminator slot.
  std::basic_string_view<TextChar> t = text ? std::basic_string_view<TextChar>(text) : std::basic_string_view<TextChar>();
  void* copy;
  if constexpr (sizeof(TextChar) == 1)
    copy = CopyText(t);
  else
    copy = CopyTextW(t);
  // The recorded size includes the terminator, in bytes: "ab" as wide text gives (2 + 1) * 2 = 6.
  if (!copy) return 0;
  DWORD id = AddEntry(name, copy, DWORD((t.size() + 1) * sizeof(TextChar)), 0,
                      sizeof(TextChar) == 1 ? DB_TABLE_TEXT : DB_TABLE_WIDE_TEXT);
  // AddEntry does not take the data when it fails, so the copy is freed here.
  if (!id) DBAPIDisposeEx(copy);
  return id;
}

template <typename Char>
DWORD CTableGen<Char>::RestoreEntry(DWORD id, std::u16string_view name, void* data, DWORD size, uint16_t type) {
  // Only IDs already handed out and now free qualify. After the table has emptied, next_new_slot_
  // is back at FirstSlot, so no earlier ID can come back.
  if (id < first_id_ || Live(id)) return 0;
  const uint32_t slot = id - first_id_;
  if (slot < FirstSlot() || slot >= next_new_slot_) return 0;
  return AddEntry(FromUtf16(name), data, size, 0, type, slot);
}

// The observer hears first, while the entry is still live and readable. The result is 0 on every
// path.
template <typename Char>
int CTableGen<Char>::EntryDelete(DWORD id, BOOL dispose_data) {
  Entry* e = Live(id);
  if (!e) return 0;
  if (observer_) observer_->EntryDeleting(*this, id, dispose_data);
  // The entry leaves the index before its data is freed, in case the index keys on the data block.
  if (index_) index_->Remove(e);
  // Variant records are made by the table itself, so they never outlive their entry.
  if (dispose_data || e->is_variant) FreeData(e);
  entry_types_.erase(id);
  uint32_t slot = e->slot;
  delete e;
  entries_[slot] = nullptr;
  // With DB_TABLE_NO_REUSE freed slots are never pushed, so IDs keep growing until the table
  // empties.
  if (!(flags_ & DB_TABLE_NO_REUSE)) free_slots_.push_back(slot);
  // Example: with first_id 1, deleting the last entry makes the next add get ID 1 again.
  if (--count_ == 0) {
    // An empty table numbers from its first ID again.
    free_slots_.clear();
    entries_.clear();
    // Example: with entries in slots 1 and 4, deleting slot 1 moves lowest_used_slot_ forward to
    // 4.
    next_new_slot_ = lowest_used_slot_ = FirstSlot();
  } else if (slot == lowest_used_slot_) {
    while (lowest_used_slot_ < entries_.size() && !entries_[lowest_used_slot_]) ++lowest_used_slot_;
  }
  return 0;
}

// A free ID yields an empty name; negative sizes are passed as 0. The name is converted to the
// caller's width whatever the table's width.
template <typename Char>
LONG CTableGen<Char>::EntryGetNameW(DWORD id, WCHAR* buffer, LONG size) {
  Entry* e = Live(id);
  std::u16string name = e ? ToUtf16(View(e->name)) : std::u16string();
  return LONG(platform::CopyToBuffer(std::u16string_view(name), buffer, size > 0 ? uint32_t(size) : 0));
}

template <typename Char>
LONG CTableGen<Char>::EntryGetName(DWORD id, char* buffer, LONG size) {
  Entry* e = Live(id);
  std::string name = e ? ToUtf8(View(e->name)) : std::string();
  return LONG(platform::CopyToBuffer(std::string_view(name), buffer, size > 0 ? uint32_t(size) : 0));
}

// Data-keyed tables answer from the index (one match at most); other tables scan from the first
// used slot through EntryFindDataNext with the cursor at 0.
template <typename Char>
DWORD CTableGen<Char>::EntryFindDataFirst(const void* data, DWORD length, DWORD* cursor) {
  DWORD local = 0;
  if (!cursor) cursor = &local;
  *cursor = 0;
  if (data_keyed()) {
    uint32_t at;
    IndexKeyed h;
    Entry* e = index_->FindData(data, length, &at, &h);
    if (!e) return 0;
    return *cursor = e->slot + first_id_;
  }
  return EntryFindDataNext(data, length, cursor);
}

// The cursor is the last matched ID; each call resumes one slot past it.
template <typename Char>
DWORD CTableGen<Char>::EntryFindDataNext(const void* data, DWORD length, DWORD* cursor) {
  DWORD local = 0;
  if (!cursor) cursor = &local;
  if (data_keyed()) {
    // Only a fresh cursor can match in a data-keyed table; any later call ends the search.
    if (*cursor == 0) return EntryFindDataFirst(data, length, cursor);
    return 0;  // keys are unique
  }
  // A null block with a nonzero length matches nothing, while length 0 matches every entry that
  // has data, so the first such entry is returned.
  if (!data && length) return 0;
  uint64_t from = lowest_used_slot_;
  // A cursor below first_id_ is treated like 0 and the scan restarts at the lowest used slot.
  if (*cursor != 0 && *cursor >= first_id_) from = uint64_t(*cursor) - first_id_ + 1;
  for (uint64_t slot = from; slot < entries_.size(); ++slot) {
    Entry* e = entries_[slot];
    // Blocks added with a known size are never read past their end.
    if (!e || !e->data || (e->data_length != 0 && e->data_length < length)) continue;
    // memcmp compares only `length` bytes, so a longer stored block whose start equals the key
    // also matches.
    if (length == 0 || std::memcmp(e->data, data, length) == 0) return *cursor = DWORD(slot + first_id_);
  }
  return 0;
}

// When the table is empty the cursor is set to 0; EntryNext instead leaves the cursor alone at the
// end.
template <typename Char>
DWORD CTableGen<Char>::EntryFirst(DWORD* cursor) {
  DWORD local = 0;
  if (!cursor) cursor = &local;
  for (size_t slot = lowest_used_slot_; slot < entries_.size(); ++slot)
    if (entries_[slot]) return *cursor = DWORD(slot + first_id_);
  *cursor = 0;
  return 0;
}

template <typename Char>
DWORD CTableGen<Char>::EntryNext(DWORD* cursor) {
  DWORD local = 0;
  if (!cursor) cursor = &local;
  // A cursor of 0 or below the first ID starts over, so EntryNext can also begin an iteration.
  if (*cursor == 0 || *cursor < first_id_) return EntryFirst(cursor);
  for (uint64_t slot = uint64_t(*cursor) - first_id_ + 1; slot < entries_.size(); ++slot)
    if (entries_[slot]) return *cursor = DWORD(slot + first_id_);
  return 0;
}

// A locked table refuses new data even for existing entries.
template <typename Char>
DWORD CTableGen<Char>::EntrySetData(DWORD id, void* data, WORD variable_id, BOOL wide) {
  Entry* e = Live(id);
  if (!e || locked()) {
    DB_TRACE("table %s: cannot set data of entry %u (%s)", TableNameA().c_str(), id, e ? "locked" : "no such entry");
    return 0;
  }
  void* old = e->data;
  uint16_t old_type = EntryType(id);
  bool was_variant = e->is_variant != 0;
  // After this the record is freed, which is why the observer gets null as the old data of a
  // variant entry.
  if (was_variant) FreeData(e);  // the table's own value record; plain old data stays the caller's
  e->data = data;
  // The recorded type becomes narrow or wide text whatever the data is, and any variant mark was
  // cleared by FreeData.
  SetEntryType(id, wide ? DB_TABLE_WIDE_TEXT : DB_TABLE_TEXT);
  if (observer_) observer_->EntryDataChanged(*this, id, was_variant ? nullptr : old, old_type);
  // Only names starting with '$' trigger the owner's callback, and only while CanNotify holds (a
  // virtual that derived tables may change).
  if (CanNotify(id) && !e->name.empty() && e->name[0] == Char('$')) NotifyVariableChange(id, data, variable_id);
  return id;
}

template <typename Char>
void* CTableGen<Char>::EntryGetData(DWORD id) {
  Entry* e = Live(id);
  return e ? e->data : nullptr;
}

template <typename Char>
void CTableGen<Char>::EntrySetWrapper(DWORD id, DB_UINT_PTR wrapper) {
  if (Entry* e = Live(id)) e->wrapper = wrapper;
}

template <typename Char>
DB_UINT_PTR CTableGen<Char>::EntryGetWrapper(DWORD id) {
  Entry* e = Live(id);
  return e ? e->wrapper : 0;
}

// Data-keyed tables have no names, so renaming there always fails. A rename to a name that differs
// only by case (when case is ignored) reaches the in-place branch below.
template <typename Char>
DWORD CTableGen<Char>::Rename(DWORD id, View name) {
  Entry* e = Live(id);
  if (!e || locked() || data_keyed() || NameTooLong(name)) {
    DB_TRACE("table %s: cannot rename entry %u", TableNameA().c_str(), id);
    return 0;
  }
  // Copied before any change, so EntryRenamed gets the name as it was.
  String old = e->name;
  if (index_) {
    uint32_t at;
    IndexKeyed h;
    Entry* holder = index_->FindName(name, &at, &h);
    if (holder && holder != e) {
      DB_TRACE("table %s: the name of entry %u belongs to entry %u", TableNameA().c_str(), id,
               holder->slot + first_id_);
      return 0;
    }
    if (holder == e) {
      e->name.assign(name);  // same name under the case rule: same hash, same place
    } else {
      // The new name is made before the entry leaves the index, so running out of memory
      // leaves the entry where it was; an entry the index cannot take back under its new name
      // keeps its old one.
      String fresh(name);
      index_->Remove(e);
      IndexKeyed before = static_cast<IndexKeyed&>(*e);
      // Looked up after Remove, so the search does not find this entry and returns the new name's
      // position and hashes.
      index_->FindName(fresh, &at, &h);
      e->name.swap(fresh);
      static_cast<IndexKeyed&>(*e) = h;
      if (!index_->Insert(e, at)) {
        e->name.swap(fresh);
        static_cast<IndexKeyed&>(*e) = before;
        // `at` now holds the new name's position, so the old name's position is looked up again
        // before the entry goes back.
        index_->FindName(e->name, &at, &h);
        index_->Insert(e, at);
        DB_TRACE("table %s: the index cannot take entry %u under its new name", TableNameA().c_str(), id);
        return 0;
      }
    }
  } else {
    e->name.assign(name);
  }
  // The observer always receives UTF-16, even from narrow tables.
  if (observer_) observer_->EntryRenamed(*this, id, ToUtf16(View(old)));
  return id;
}

// Indexed tables keep names unique, so one lookup answers and the cursor stays 0.
template <typename Char>
DWORD CTableGen<Char>::GetIDFirst(View name, DWORD* cursor) {
  DWORD local = 0;
  if (!cursor) cursor = &local;
  if (index_) {
    *cursor = 0;
    // Data-keyed entries have no name, so a name lookup finds nothing.
    if (data_keyed()) return 0;
    uint32_t at;
    IndexKeyed h;
    Entry* e = index_->FindName(name, &at, &h);
    return e ? e->slot + first_id_ : 0;
  }
  *cursor = 0;
  // Unindexed tables may hold duplicate names; the scan walks them in slot order under the case
  // rule of SameName.
  return GetIDNext(name, cursor);
}

template <typename Char>
DWORD CTableGen<Char>::GetIDNext(View name, DWORD* cursor) {
  DWORD local = 0;
  if (!cursor) cursor = &local;
  // With unique names there is never a second match.
  if (index_) return 0;  // names are unique
  uint64_t from = lowest_used_slot_;
  if (*cursor != 0 && *cursor >= first_id_) from = uint64_t(*cursor) - first_id_ + 1;
  for (uint64_t slot = from; slot < entries_.size(); ++slot) {
    Entry* e = entries_[slot];
    if (e && SameName(e->name, name)) return *cursor = DWORD(slot + first_id_);
  }
  return 0;
}

// `first` restarts at the lowest used slot and zeroes the cursor when nothing matches; a next call
// resumes after the cursor and leaves it as it was at the end.
template <typename Char>
DWORD CTableGen<Char>::FindPrefix(View prefix, DWORD* cursor, bool first) {
  DWORD local = 0;
  if (!cursor) cursor = &local;
  uint64_t from = lowest_used_slot_;
  if (!first && *cursor != 0 && *cursor >= first_id_) from = uint64_t(*cursor) - first_id_ + 1;
  bool case_sensitive = (flags_ & DB_TABLE_CASE_SENSITIVE) != 0;
  // Without case, the prefix is folded once and each name is folded per comparison, both as
  // UTF-16.
  std::u16string folded_prefix = case_sensitive ? std::u16string() : platform::FoldCase(ToUtf16(prefix));
  for (uint64_t slot = from; slot < entries_.size(); ++slot) {
    Entry* e = entries_[slot];
    if (!e) continue;
    // substr clamps to the name's length, so a name shorter than the prefix compares unequal.
    bool match = case_sensitive ? View(e->name).substr(0, prefix.size()) == prefix
                                : platform::FoldCase(ToUtf16(View(e->name))).starts_with(folded_prefix);
    if (match) return *cursor = DWORD(slot + first_id_);
  }
  if (first) *cursor = 0;
  return 0;
}

// Example: with "Layer" and "Layer(1)" taken, "Layer" is found, then "Layer(1)" is found, and
// "Layer(2)" is returned. Each suffix is applied to the original name, not added to the last
// candidate.
template <typename Char>
typename CTableGen<Char>::String CTableGen<Char>::MakeUnique(View name) {
  String candidate(name);
  DWORD cursor = 0;
  // GetIDFirst resets the cursor on each call; it returns 0 in data-keyed tables, so the name
  // comes back unchanged there.
  for (uint32_t n = 1; GetIDFirst(candidate, &cursor) != 0; ++n) {
    std::string suffix = "(" + std::to_string(n) + ")";
    candidate.assign(name);
    candidate.append(suffix.begin(), suffix.end());
  }
  return candidate;
}

// ---- width-neutral helpers: convert and call the generation's own virtual operation ----

template <typename Char>
DWORD CTableGen<Char>::FindNext(DWORD* cursor, const char* name) {
  return GetIDNext(FromUtf8(name), cursor);
}
template <typename Char>
std::u16string CTableGen<Char>::NameW(DWORD id) {
  Entry* e = Live(id);
  return e ? ToUtf16(View(e->name)) : std::u16string();
}
template <typename Char>
std::string CTableGen<Char>::NameA(DWORD id) {
  Entry* e = Live(id);
  return e ? ToUtf8(View(e->name)) : std::string();
}
template <typename Char>
std::u16string CTableGen<Char>::UniqueNameW(std::u16string_view name) {
  return ToUtf16(View(MakeUnique(FromUtf16(name))));
}
template <typename Char>
std::string CTableGen<Char>::TableNameA() const {
  return ToUtf8(View(name_));
}
template <typename Char>
void CTableGen<Char>::SetTableNameA(std::string_view name) {
  name_ = FromUtf8(name);
}
template <typename Char>
bool CTableGen<Char>::IsVariantEntry(DWORD id) {
  Entry* e = Live(id);
  return e && e->is_variant;
}
// Entries, names, wrappers and types stay; variant records are always freed because the table made
// them.
template <typename Char>
void CTableGen<Char>::DropAllData(bool free_data) {
  for (Entry* e : entries_) {
    if (!e) continue;
    if (free_data || e->is_variant) FreeData(e);
    e->data = nullptr;
  }
}

// Members are defined only in this file, so both widths and all four name/text width pairs of
// AddTextCopy are instantiated here.
template class CTableGen<char>;
template class CTableGen<char16_t>;
template DWORD CTableGen<char>::AddTextCopy(View, const char*);
template DWORD CTableGen<char>::AddTextCopy(View, const char16_t*);
template DWORD CTableGen<char16_t>::AddTextCopy(View, const char*);
template DWORD CTableGen<char16_t>::AddTextCopy(View, const char16_t*);

}  // namespace drawbase::tables

// ---- CTableV2 ---------------------------------------------------------------------------------

using drawbase::tables::CopyText;
using drawbase::tables::CopyTextW;

// A null name is treated as empty for every narrow entry point below.
DWORD CTableV2::EntrySetName(DWORD id, const char* name) { return Rename(id, name ? name : ""); }

DWORD CTableV2::EntryNewW(const char* name, const WCHAR* text) { return AddTextCopy(name ? name : "", text); }
// The variable ID is ignored here; text is recorded as narrow text.
DWORD CTableV2::EntryNewString(const char* name, WORD, const char* text) { return AddTextCopy(name ? name : "", text); }

DWORD CTableV2::EntryNew(const char* name, void* data, DWORD size) { return AddEntry(name ? name : "", data, size, 0); }
DWORD CTableV2::EntryGetIDFirst(const char* name, DWORD* cursor) { return GetIDFirst(name ? name : "", cursor); }
DWORD CTableV2::EntryGetIDNext(const char* name, DWORD* cursor) { return GetIDNext(name ? name : "", cursor); }
const char* CTableV2::EntryGetNamePtr(DWORD id) { return NamePtr(id); }

// The std::string gives the view a terminator for the C-string virtual, so an override of EntryNew
// in a concrete table sees additions made through the flat functions.
DWORD CTableV2::AddNamed(std::string_view name, void* data, DWORD size) {
  return EntryNew(std::string(name).c_str(), data, size);
}
DWORD CTableV2::AddWideText(std::string_view name, const WCHAR* text) {
  return EntryNewW(std::string(name).c_str(), text);
}
DWORD CTableV2::RenameTo(DWORD id, std::string_view name) { return EntrySetName(id, std::string(name).c_str()); }
DWORD CTableV2::FindFirst(DWORD* cursor, const char* name) { return EntryGetIDFirst(name, cursor); }
DWORD CTableV2::FindNext(DWORD* cursor, const char* name) { return EntryGetIDNext(name, cursor); }
// Wide names become UTF-8 and go through the narrow virtuals, so narrow tables store them in
// UTF-8.
DWORD CTableV2::AddNamedW(std::u16string_view name, void* data, DWORD size) {
  return AddNamed(drawbase::platform::Utf16ToUtf8(name), data, size);
}
DWORD CTableV2::RenameToW(DWORD id, std::u16string_view name) {
  return RenameTo(id, drawbase::platform::Utf16ToUtf8(name));
}
DWORD CTableV2::FindFirstW(DWORD* cursor, std::u16string_view name) {
  return FindFirst(cursor, drawbase::platform::Utf16ToUtf8(name).c_str());
}

// ---- CTableV3 ---------------------------------------------------------------------------------

namespace {
// Gives the wide entry points the same null-as-empty rule as the narrow "" defaults.
const WCHAR* OrEmpty(const WCHAR* s) { return s ? s : u""; }
}  // namespace

DWORD CTableV3::EntrySetName(DWORD id, const WCHAR* name) { return Rename(id, OrEmpty(name)); }

DWORD CTableV3::EntryNewW(const WCHAR* name, const WCHAR* text) { return AddTextCopy(OrEmpty(name), text); }
DWORD CTableV3::EntryNewString(const WCHAR* name, WORD, const char* text) { return AddTextCopy(OrEmpty(name), text); }

// Without is_variant this is a plain add whose data stays the caller's; with it the table owns a
// new record holding a deep copy of the variant.
DWORD CTableV3::EntryNewTyped(const WCHAR* name, BOOL is_variant, void* data, DWORD size) {
  if (!is_variant) return AddEntry(OrEmpty(name), data, size, 0);
  auto* record = static_cast<drawbase::tables::DbVariantValue*>(DBAPINewEx(sizeof(drawbase::tables::DbVariantValue)));
  auto* value = static_cast<DbVariant*>(DBAPINewEx(sizeof(DbVariant)));
  // Any failed allocation, a null source or a failed copy frees both blocks, so nothing is left
  // behind.
  if (!record || !value || !data || DbVariantCopy(value, static_cast<const DbVariant*>(data)) != DB_S_OK) {
    DBAPIDisposeEx(record);
    DBAPIDisposeEx(value);
    return 0;
  }
  // Count -1 marks the record as a single variant value.
  record->count = -1;
  record->value = value;
  DWORD id = AddEntry(OrEmpty(name), record, sizeof(*record), 1);
  // AddEntry does not take the record on failure, so the copied value is cleared and both blocks
  // are freed here.
  if (!id) {
    DbVariantClear(value);
    DBAPIDisposeEx(value);
    DBAPIDisposeEx(record);
  }
  return id;
}

DWORD CTableV3::EntryNew(const WCHAR* name, void* data, DWORD size) { return EntryNewTyped(name, FALSE, data, size); }
DWORD CTableV3::EntryGetIDFirst(const WCHAR* name, DWORD* cursor) { return GetIDFirst(OrEmpty(name), cursor); }
DWORD CTableV3::EntryGetIDNext(const WCHAR* name, DWORD* cursor) { return GetIDNext(OrEmpty(name), cursor); }
DWORD CTableV3::EntryFindPrefixFirst(const WCHAR* prefix, DWORD* cursor) {
  return FindPrefix(OrEmpty(prefix), cursor, true);
}
DWORD CTableV3::EntryFindPrefixNext(const WCHAR* prefix, DWORD* cursor) {
  return FindPrefix(OrEmpty(prefix), cursor, false);
}
const WCHAR* CTableV3::EntryGetNamePtrW(DWORD id) { return NamePtr(id); }

// Always compares with case, whatever the table's case flag; a null prefix matches every live
// entry.
BOOL CTableV3::EntryNameStartsWith(DWORD id, const WCHAR* prefix) {
  Entry* e = Live(id);
  return e && std::u16string_view(e->name).starts_with(OrEmpty(prefix));
}

std::u16string CTableV3::MakeUniqueName(const WCHAR* name) { return MakeUnique(OrEmpty(name)); }

// Goes through EntryNew, then EntryNewTyped, so overrides of either see additions from the flat
// functions.
DWORD CTableV3::AddNamedW(std::u16string_view name, void* data, DWORD size) {
  return EntryNew(std::u16string(name).c_str(), data, size);
}
DWORD CTableV3::AddWideText(std::string_view name, const WCHAR* text) {
  return EntryNewW(drawbase::platform::Utf8ToUtf16(name).c_str(), text);
}
DWORD CTableV3::RenameToW(DWORD id, std::u16string_view name) { return EntrySetName(id, std::u16string(name).c_str()); }
DWORD CTableV3::FindFirstW(DWORD* cursor, std::u16string_view name) {
  return EntryGetIDFirst(std::u16string(name).c_str(), cursor);
}
DWORD CTableV3::FindNext(DWORD* cursor, const char* name) {
  return EntryGetIDNext(drawbase::platform::Utf8ToUtf16(name).c_str(), cursor);
}
// Narrow names become UTF-16 and take the wide path, so a wide table never stores UTF-8.
DWORD CTableV3::AddNamed(std::string_view name, void* data, DWORD size) {
  return AddNamedW(drawbase::platform::Utf8ToUtf16(name), data, size);
}
DWORD CTableV3::RenameTo(DWORD id, std::string_view name) {
  return RenameToW(id, drawbase::platform::Utf8ToUtf16(name));
}
DWORD CTableV3::FindFirst(DWORD* cursor, const char* name) {
  return FindFirstW(cursor, drawbase::platform::Utf8ToUtf16(name));
}
