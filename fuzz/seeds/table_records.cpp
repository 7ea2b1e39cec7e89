// Seeds of the table records target: sections saved by the table framework itself. Each seed
// is one byte of options (as the target reads it) and the profile file.
#include "seeds.h"

#include "fuzz_support.h"

#include <drawbase/foundation.h>
#include <drawbase/profile.h>
#include <drawbase/table.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// Bit value 2 of options changes TableNew's fifth argument from 2 to 3: options 4 gives 2 and
// options 7 gives 3. The other bits reach only the seed's first byte.
std::string SavedSection(uint8_t options, const std::vector<std::pair<const char*, const char*>>& entries) {
  HTABLE t = TableNew("seed_records", 0, DB_TABLE_NAMED, DB_TABLE_DATA_STRING, (options & 2) ? 3 : 2, FALSE);
  for (const auto& [name, value] : entries) {
    // The length includes the terminator, so "first" gives n = 6; the copy and the stored length
    // both count it.
    size_t n = std::strlen(value) + 1;
    char* text = static_cast<char*>(DBAPINewEx(n));
    std::memcpy(text, value, n);
    TableEntryNew(t, name, text, LONG(n), FALSE);
  }
  // The profile starts from a removed file, so it holds only this section.
  const std::string path = fuzz::ScratchPath("seed.xml");
  fuzz::RemoveScratchFiles(path);
  HPROFILE p = dbLoadPrivateProfile(0, fuzz::ScratchFolder().c_str(), "seed.xml");
  TableSaveSectionToINI(t, p, "Fuzz_Table", 0, FALSE);
  dbDisposePrivateProfile(&p);
  TableDispose(&t, TRUE);
  // The options byte is put in front of the file, in the form the target reads.
  return std::string(1, char(options)) + fuzz::ReadScratchFile(path);
}

}  // namespace

FUZZ_SEEDS(table_records) {
  const std::vector<std::pair<const char*, const char*>> plain = {{"one", "first"}, {"two", "second"}, {"Three", "3"}};
  const std::vector<std::pair<const char*, const char*>> text = {
      {"quoted", "a \"b\" <c> & d"}, {"unicode \xC3\xA9", "\xE2\x88\x85 \xF0\x9F\x93\x90"}, {"empty", ""}};
  // No bits, each of the three low bits alone, and all three together, with two entry sets each,
  // give ten seeds.
  for (uint8_t options : {0, 1, 2, 4, 7}) {
    seeds.Add("plain-" + std::to_string(options), SavedSection(options, plain));
    seeds.Add("text-" + std::to_string(options), SavedSection(options, text));
  }
}
