// Tables in the profile: TableLoadSectionFromINI and TableSaveSectionToINI, through the table
// store module, which is loaded on first use. Calls into the module are serialised by one
// process-wide lock; the profile's own file lock serialises them with other processes.
#include "tables/table_base.h"
#include "tables/table_store_access.h"

#include "platform/boundary.h"
#include "platform/module.h"
#include "platform/text.h"
#include "platform/trace.h"

#include <drawbase/foundation.h>
#include <drawbase/table_store.h>

#include <cstring>
#include <new>
#include <string>
#include <unordered_set>

using drawbase::platform::Guarded;

using namespace drawbase::tables;
using drawbase::platform::Utf16ToUtf8;
using drawbase::platform::Utf8ToUtf16;

namespace drawbase::tables {

std::recursive_mutex& IniLock() {
  static auto* lock = new std::recursive_mutex;
  return *lock;
}

const TableStore* Store() {
  static TableStore* store = [] {
    auto* s = new TableStore;
    std::string error;
    if (!s->module.LoadPlugin(DB_TABLE_STORE_MODULE, &error)) {
      DB_TRACE("table store module %s not available %s", DB_TABLE_STORE_MODULE, error.c_str());
      return s;
    }
    auto entry = [&](auto& fn, const char* name) {
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(s->module.Entry(name, &error));
      return fn != nullptr;
    };
    s->ready = entry(s->get_section, "xmlGetProfileSection") && entry(s->write_section, "xmlWriteProfileSection") &&
               entry(s->entry_get, "xmlTableEntryGet") && entry(s->entry_add, "xmlTableEntryAdd") &&
               entry(s->entry_set, "xmlTableEntrySet") && entry(s->remove_entries, "xmlTableRemoveEntries") &&
               entry(s->dispose, "xmlTableDispose") && entry(s->discard, "xmlTableDiscard");
    if (!s->ready) DB_TRACE("table store module: %s", error.c_str());
    return s;
  }();
  return store->ready ? store : nullptr;
}

bool ProfileCannotBeRead(HPROFILE profile) {
  int state = dbProfileGetState(profile);
  return state == DB_PROFILE_STATE_DAMAGED || state == DB_PROFILE_STATE_NOT_A_FILE ||
         state == DB_PROFILE_STATE_UNREADABLE;
}

namespace {
// Takes the record the store handed out (and clears it for the next one).
StoreRecord TakeStoreRecord(DbPropertyInfo* info) {
  StoreRecord r;
  r.id = info->id;
  r.type = info->vartype;
  r.name = info->label ? std::u16string(info->label) : std::u16string(info->name);
  if (info->valueW)
    r.value = Utf16ToUtf8(info->valueW);
  else if (info->value)
    r.value = info->value;
  DbPropertyInfoClear(info);
  *info = DbPropertyInfo{};
  return r;
}

// Collects every record of an open section; the section stays open.
void CollectRecords(const TableStore* store, DbXmlSection* s, std::vector<StoreRecord>* records) {
  DB_UINT_PTR cursor = 0;
  DbPropertyInfo info{};
  try {
    while (store->entry_get(s, &cursor, &info)) records->push_back(TakeStoreRecord(&info));
  } catch (...) {
    DbPropertyInfoClear(&info);
    throw;
  }
}
}  // namespace

SectionRead ReadSectionRecords(HPROFILE profile, const char* section, std::vector<StoreRecord>* records) {
  records->clear();
  const TableStore* store = Store();
  if (!store || !profile || !section) return SectionRead::Failed;
  std::lock_guard<std::recursive_mutex> lock(IniLock());
  DbXmlSection* s = store->get_section(profile, section, 0);
  if (!s) {
    if (ProfileCannotBeRead(profile)) {
      DB_TRACE("profile cannot be read; section %s not loaded", section);
      return SectionRead::Failed;
    }
    return SectionRead::Missing;
  }
  try {
    CollectRecords(store, s, records);
  } catch (...) {
    store->dispose(s);
    throw;
  }
  store->dispose(s);
  return SectionRead::Ok;
}

SectionWriter::~SectionWriter() {
  if (section_) store_->discard(section_);
}

bool SectionWriter::Open(HPROFILE profile, const char* section, DWORD section_flags, DWORD first_id,
                         DWORD table_flags, bool fresh, bool* is_protected) {
  store_ = Store();
  if (!store_ || !profile || !section) return false;
  lock_ = std::unique_lock<std::recursive_mutex>(IniLock());
  int prot = 0;
  section_ = store_->write_section(profile, section, section_flags, first_id, table_flags, &prot);
  if (!section_) return false;
  *is_protected = prot != 0;
  if (!fresh) CollectRecords(store_, section_, &records);
  return true;
}

bool SectionWriter::Commit() {
  if (!section_) return false;
  store_->remove_entries(section_);
  for (const StoreRecord& r : records) {
    DbPropertyInfo info{};
    info.id = r.id;
    info.vartype = r.type;
    size_t n = r.name.size() < 259 ? r.name.size() : 259;
    std::memcpy(info.name, r.name.data(), n * sizeof(WCHAR));
    info.name[n] = 0;
    if (r.name.size() > 259) info.label = const_cast<WCHAR*>(r.name.c_str());
    // The store keeps narrow values as they stand; the text of every style record is UTF-8.
    info.value = const_cast<char*>(r.value.c_str());
    bool ok = store_->entry_add(section_, &info) != 0;
    if (!ok) return false;
  }
  DbXmlSection* s = section_;
  section_ = nullptr;
  return store_->dispose(s) != 0;
}

}  // namespace drawbase::tables

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// "/*WS*/" followed by upper-case hexadecimal bytes of a little-endian UTF-16 text.
bool DecodeWideHex(std::string_view hex, std::u16string* out) {
  if (hex.size() % 4 != 0) return false;
  out->clear();
  for (size_t i = 0; i < hex.size(); i += 4) {
    int d[4];
    for (int k = 0; k < 4; ++k)
      if ((d[k] = HexDigit(hex[i + k])) < 0) return false;
    out->push_back(char16_t((d[0] << 4 | d[1]) | (d[2] << 4 | d[3]) << 8));
  }
  return true;
}

constexpr std::string_view kWideMark = "/*WS*/";

// Keeps the notification state of a table while a load runs with notifications off.
class NotifySuspension {
 public:
  NotifySuspension(HTABLE table, bool suspend) : table_(table), suspended_(suspend && TableGetIsNotifyChanges(table)) {
    if (suspended_) TableSetIsNotifyChanges(table_, FALSE);
  }
  ~NotifySuspension() {
    if (suspended_) TableSetIsNotifyChanges(table_, TRUE);
  }

 private:
  HTABLE table_;
  bool suspended_;
};

// Takes one loaded record into the table. The value block goes to the entry, or is released.
// A record whose ID names a live entry gives that entry its value, unless this load has made
// or set that entry already: the ID is then given twice in the section (or is the fresh ID of
// an entry an earlier record made), and the record makes an entry of its own under its name
// instead of overwriting another record's value. `taken` holds the IDs this load made or set.
void TakeRecord(HTABLE table, CTableBase* t, const DbPropertyInfo& rec, bool store_wide,
                std::unordered_set<DWORD>* taken) {
  std::u16string name = rec.label ? std::u16string(rec.label) : std::u16string(rec.name);
  for (char16_t& c : name)
    if (c == u'_') c = u' ';
  void* block = nullptr;
  bool wide = false;
  DWORD size = 0;
  std::u16string decoded;
  if (rec.vartype == DB_TABLE_WIDE_TEXT && rec.valueW) {
    wide = true;
    decoded = rec.valueW;
  } else {
    std::string_view narrow = rec.value ? rec.value : "";
    if (narrow.substr(0, kWideMark.size()) == kWideMark && DecodeWideHex(narrow.substr(kWideMark.size()), &decoded)) {
      wide = true;
    } else if (store_wide) {
      wide = true;
      decoded = Utf8ToUtf16(narrow);
    } else {
      block = CopyText(narrow);
      size = DWORD(narrow.size() + 1);
      if (!block) return;
    }
  }
  if (wide) {
    block = CopyTextW(decoded);
    size = DWORD((decoded.size() + 1) * sizeof(WCHAR));
    if (!block) return;
  }
  if (rec.id && t->EntryExists(rec.id) && !taken->count(rec.id)) {
    taken->insert(rec.id);
    void* old = t->EntryGetData(rec.id);
    bool old_owned = !t->IsVariantEntry(rec.id);
    if (TableEntrySetData(table, rec.id, block, wide)) {
      if (old_owned && old != block) DBAPIDisposeEx(old);
    } else {
      DBAPIDisposeEx(block);  // locked: the entry keeps its value
    }
    return;
  }
  DbTableInvoke add{};
  add.op = DB_TBLOP_ADD;
  add.wide = 1;
  add.field[0] = reinterpret_cast<DB_INT_PTR>(table);
  add.field[1] = reinterpret_cast<DB_INT_PTR>(name.c_str());
  add.field[3] = reinterpret_cast<DB_INT_PTR>(block);
  add.field[4] = DB_INT_PTR(size);
  add.field[5] = wide ? 1 : 0;  // wide text is copied and the block released by the add
  ZRTableInvoke(&add);
  if (!add.field[6]) {
    DB_TRACE("profile record '%s' (id %u) not added: the name is taken", Utf16ToUtf8(name).c_str(), rec.id);
    if (!wide) DBAPIDisposeEx(block);
    return;
  }
  taken->insert(DWORD(add.field[6]));
}

bool IsSkippedOnSave(const std::u16string& name) { return !name.empty() && (name[0] == u'$' || name[0] == u'\x02'); }

}  // namespace

extern "C" {

DRAWBASE_API LONG TableLoadSectionFromINI(HTABLE table, HPROFILE profile, const char* section, BOOL suspendNotify,
                                          BOOL storeWide) {
  CTableBase* t = TableOf(table);
  if (!t || !profile || !section) {
    DB_TRACE("table load: %s", !t ? "no table" : !profile ? "no profile" : "no section name");
    return 0;
  }
  return Guarded<LONG>(0, [&]() -> LONG {
    const TableStore* store = Store();
    if (!store) return -1;
    std::lock_guard<std::recursive_mutex> lock(IniLock());
    NotifySuspension suspension(table, suspendNotify != 0);
    DbXmlSection* s = store->get_section(profile, section, 0);
    if (!s) {
      if (ProfileCannotBeRead(profile)) {
        DB_TRACE("table load: profile cannot be read; section %s not loaded", section);
        return -1;
      }
      return 0;
    }
    LONG n = 0;
    DB_UINT_PTR cursor = 0;
    DbPropertyInfo rec{};
    std::unordered_set<DWORD> taken;
    while (store->entry_get(s, &cursor, &rec)) {
      ++n;
      try {
        TakeRecord(table, t, rec, storeWide != 0, &taken);
      } catch (...) {
        DbPropertyInfoClear(&rec);
        store->dispose(s);
        throw;
      }
      DbPropertyInfoClear(&rec);
      rec = DbPropertyInfo{};
    }
    store->dispose(s);
    return n;
  });
}

DRAWBASE_API LONG TableSaveSectionToINI(HTABLE table, HPROFILE profile, const char* section, DWORD sectionFlags,
                                        BOOL merge) {
  CTableBase* t = TableOf(table);
  if (!t || !profile || !section) {
    DB_TRACE("table save: %s", !t ? "no table" : !profile ? "no profile" : "no section name");
    return -1;
  }
  return Guarded<LONG>(-1, [&]() -> LONG {
    const TableStore* store = Store();
    if (!store) return -1;
    std::lock_guard<std::recursive_mutex> lock(IniLock());
    int is_protected = 0;
    DbXmlSection* s = store->write_section(profile, section, sectionFlags, t->first_id(), t->flags(), &is_protected);
    if (!s) return -1;
    if (is_protected && !merge) {
      DB_TRACE("table save: section %s is protected", section);
      store->dispose(s);
      return 0;
    }
    // A save that fails half-way writes nothing.
    struct Pending {
      const TableStore* store;
      DbXmlSection* section;
      ~Pending() {
        if (section) store->discard(section);
      }
    } pending{store, s};
    if (!merge) store->remove_entries(s);
    LONG n = 0;
    DWORD cursor = 0;
    for (DWORD id = t->EntryFirst(&cursor); id; id = t->EntryNext(&cursor)) {
      std::u16string name = t->NameW(id);
      if (IsSkippedOnSave(name)) continue;
      DbPropertyInfo info{};
      if (!TableGetPropertyInfo(reinterpret_cast<DB_UINT_PTR>(table), id, &info, nullptr, nullptr)) continue;
      if (t->first_id() == 0) info.id = 0;
      if (name.size() > 259) info.label = name.data();
      void* data = t->EntryGetData(id);
      uint16_t type = t->EntryType(id);
      bool text = type == DB_TABLE_TEXT || (type == 0 && (t->data_kind() == DB_TABLE_DATA_STRING ||
                                                         (t->flags() & DB_TABLE_VARIABLES)));
      if (data && type == DB_TABLE_WIDE_TEXT) {
        if (!DbPropertyInfoSetValueW(&info, static_cast<const WCHAR*>(data))) throw std::bad_alloc();
      } else if (data && text) {
        uint16_t vt = info.vartype;
        if (!DbPropertyInfoSetValue(&info, static_cast<const char*>(data))) throw std::bad_alloc();
        info.vartype = vt == DB_TABLE_WIDE_TEXT ? uint16_t(VT_BSTR) : vt;
      } else if (data || t->IsVariantEntry(id)) {
        // Binary data has no text form here; tables with such data save it themselves.
        DB_TRACE("table save: entry %u of %s holds no text; not written", id, section);
        DbPropertyInfoClear(&info);
        continue;
      }
      bool ok = merge ? (store->entry_set(s, &info) || store->entry_add(s, &info)) : store->entry_add(s, &info);
      DbPropertyInfoClear(&info);
      if (ok) ++n;
    }
    pending.section = nullptr;
    if (!store->dispose(s)) {
      DB_TRACE("table save: section %s could not be written", section);
      return -1;
    }
    return n;
  });
}

}  // extern "C"
