// The table store module (the profile's table sections) as the tables of this folder reach it:
// its entries, resolved by name once, the lock that serialises every call sequence into it,
// and a whole-section reader and writer for tables that keep their own record format (line
// styles, brush styles).
#pragma once

#include <drawbase/profile.h>
#include <drawbase/table.h>
#include <drawbase/table_store.h>

#include "platform/module.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace drawbase::tables {

struct TableStore {
  platform::Module module;
  DbXmlGetProfileSectionFn get_section = nullptr;
  DbXmlWriteProfileSectionFn write_section = nullptr;
  DbXmlTableEntryGetFn entry_get = nullptr;
  DbXmlTableEntryAddFn entry_add = nullptr;
  DbXmlTableEntrySetFn entry_set = nullptr;
  DbXmlTableRemoveEntriesFn remove_entries = nullptr;
  DbXmlTableDisposeFn dispose = nullptr;
  DbXmlTableDiscardFn discard = nullptr;
  bool ready = false;
};

// The loaded store, or null (traced) when the module or one of its entries is missing.
const TableStore* Store();
// True when the profile's file exists but cannot be read (damaged, not a regular file, or
// refused by the system): a section missing from it is not known to be missing.
bool ProfileCannotBeRead(HPROFILE profile);
// "LOCK_ZR_INI": held around every call sequence into the store.
std::recursive_mutex& IniLock();

// One record of a section as the style tables read and write it: the whole name, the value as
// UTF-8 text (a wide value is converted), its ID and VARTYPE.
struct StoreRecord {
  uint32_t id = 0;
  uint16_t type = 0;
  std::u16string name;
  std::string value;
};

enum class SectionRead { Ok, Missing, Failed };

// Reads every record of `section` under the store lock. Missing: the profile has no such
// section; Failed: no store module, or the profile cannot be read.
SectionRead ReadSectionRecords(HPROFILE profile, const char* section, std::vector<StoreRecord>* records);

// Opens `section` for writing, holding its current records in `records` (unless `fresh`: the
// caller replaces them all); the caller changes the list and commits it, which replaces the
// section's records in one write of the profile. Without a commit nothing is written.
class SectionWriter {
 public:
  SectionWriter() = default;
  ~SectionWriter();
  SectionWriter(const SectionWriter&) = delete;
  SectionWriter& operator=(const SectionWriter&) = delete;

  // False when there is no store or the section cannot be opened; `is_protected` tells whether
  // the section refuses a full save.
  bool Open(HPROFILE profile, const char* section, DWORD section_flags, DWORD first_id, DWORD table_flags,
            bool fresh, bool* is_protected);
  // Writes the records; false when the profile file could not be written.
  bool Commit();

  std::vector<StoreRecord> records;

 private:
  const TableStore* store_ = nullptr;
  DbXmlSection* section_ = nullptr;
  std::unique_lock<std::recursive_mutex> lock_;
};

}  // namespace drawbase::tables
