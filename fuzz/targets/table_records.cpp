// The table framework loading a section of table records from a profile file it did not write
// (the generic loader every application table uses), then saving them.
//
// Input: one byte of options (bit 0: load narrow text as wide; bit 1: a table of wide names;
// bit 2: names compare case-sensitively), then the profile file; the section read is
// "Fuzz_Table".
//
// Properties:
//   - a load that fails (the profile cannot be read) leaves the table as it was;
//   - a load reads the same records again into another empty table;
//   - what a load made saves, and the saved section loads into a new table to the same
//     entries: every name with the same text (narrow or wide) - except the entries a save
//     leaves out by design (names starting with '$' or 0x02);
//   - saving that second table writes the same file, byte for byte (when no entry was left
//     out, so that the entries kept their IDs).
#include "fuzz_support.h"

#include <drawbase/foundation.h>
#include <drawbase/profile.h>
#include <drawbase/table.h>

#include <cstring>
#include <map>
#include <string>

namespace {

constexpr const char* kSection = "Fuzz_Table";

struct Entry {
  std::string text;  // UTF-8 of narrow text, UTF-16 bytes of wide text
  bool wide = false;
  bool operator==(const Entry&) const = default;
};
using Entries = std::map<std::string, Entry>;  // by name

std::string Name(HTABLE t, DWORD id) {
  LONG n = TableEntryGetName(t, id, nullptr, 0);
  std::string name(size_t(n > 0 ? n : 0) + 1, '\0');
  TableEntryGetName(t, id, name.data(), LONG(name.size()));
  name.resize(std::strlen(name.c_str()));
  return name;
}

Entries Snapshot(HTABLE t, bool saved_only) {
  Entries out;
  DWORD cursor = 0;
  for (DWORD id = TableEntryFirst(t, &cursor); id; id = TableEntryNext(t, &cursor)) {
    std::string name = Name(t, id);
    if (saved_only && !name.empty() && (name[0] == '$' || name[0] == '\x02')) continue;
    BOOL wide = FALSE;
    const void* data = TableEntryGetData(t, id, &wide);
    Entry e;
    e.wide = wide != 0;
    if (data && wide) {
      const char16_t* w = static_cast<const char16_t*>(data);
      size_t n = 0;
      while (w[n]) ++n;
      e.text.assign(reinterpret_cast<const char*>(w), n * 2);
    } else if (data) {
      e.text = static_cast<const char*>(data);
    }
    FUZZ_CHECK(out.emplace(name, e).second, "two entries named " + fuzz::Printable(name));
  }
  return out;
}

std::string Describe(const Entries& entries) {
  std::string out;
  for (const auto& [name, e] : entries)
    out += fuzz::Printable(name) + (e.wide ? " (wide) = " : " = ") + fuzz::Printable(e.text) + "\n";
  return out;
}

HTABLE NewTable(const char* name, uint8_t options) {
  WORD flags = DB_TABLE_NAMED | ((options & 4) ? DB_TABLE_CASE_SENSITIVE : 0);
  HTABLE t = TableNew(name, 0, flags, DB_TABLE_DATA_STRING, (options & 2) ? 3 : 2, FALSE);
  FUZZ_CHECK(t != nullptr, "no table");
  return t;
}

HPROFILE FreshProfile(const std::string& name) {
  const std::string path = fuzz::ScratchPath(name);
  fuzz::RemoveScratchFiles(path);
  return dbLoadPrivateProfile(0, fuzz::ScratchFolder().c_str(), name.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t options = data[0];
  const BOOL store_wide = (options & 1) ? TRUE : FALSE;
  fuzz::WriteScratchFile(fuzz::ScratchPath("records.xml"), data + 1, size - 1);
  HPROFILE input = dbLoadPrivateProfile(DB_PROFILE_READONLY, fuzz::ScratchFolder().c_str(), "records.xml");

  // A table with an entry of its own: a failed load leaves it as it was. (A record whose ID is
  // a live entry replaces that entry's data under the entry's name: the round trip below starts
  // from an empty table, where every record makes an entry.)
  HTABLE kept_table = NewTable("fuzz_kept", options);
  char* kept = static_cast<char*>(DBAPINewEx(5));
  std::memcpy(kept, "kept", 5);
  TableEntryNew(kept_table, "kept entry", kept, 5, FALSE);
  const Entries before = Snapshot(kept_table, false);
  LONG loaded = TableLoadSectionFromINI(kept_table, input, kSection, TRUE, store_wide);
  if (loaded < 0) FUZZ_CHECK(Snapshot(kept_table, false) == before, "a failed load changed the table");
  TableDispose(&kept_table, TRUE);
  if (loaded < 0) {
    dbDisposePrivateProfile(&input);
    return 0;
  }
  HTABLE first = NewTable("fuzz_first", options);
  FUZZ_CHECK(TableLoadSectionFromINI(first, input, kSection, TRUE, store_wide) == loaded, "a second load of the input");
  dbDisposePrivateProfile(&input);

  HPROFILE saved = FreshProfile("saved.xml");
  LONG written = TableSaveSectionToINI(first, saved, kSection, 0, FALSE);
  const Entries expected = Snapshot(first, true);
  FUZZ_CHECK(written == LONG(expected.size()),
             std::to_string(written) + " records saved of " + std::to_string(expected.size()));
  HTABLE second = NewTable("fuzz_second", options);
  FUZZ_CHECK(TableLoadSectionFromINI(second, saved, kSection, TRUE, store_wide) == written, "the saved section");
  const Entries again = Snapshot(second, true);
  FUZZ_CHECK(again == expected, "loaded:\n" + Describe(expected) + "after a save and a load:\n" + Describe(again));

  // With nothing left out the entries keep their IDs, and the second save writes the same file.
  HPROFILE resaved = FreshProfile("resaved.xml");
  FUZZ_CHECK(TableSaveSectionToINI(second, resaved, kSection, 0, FALSE) == written, "the second save");
  if (Snapshot(first, false).size() == expected.size())
    FUZZ_CHECK(fuzz::ReadScratchFile(fuzz::ScratchPath("resaved.xml")) ==
                   fuzz::ReadScratchFile(fuzz::ScratchPath("saved.xml")),
               "a second save of the same entries writes another file");

  dbDisposePrivateProfile(&saved);
  dbDisposePrivateProfile(&resaved);
  TableDispose(&first, TRUE);
  TableDispose(&second, TRUE);
  return 0;
}
