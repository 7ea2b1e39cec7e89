/*
 * Writes a table's styles into a profile section with a SectionWriter, and reads a section back as
 * a list of style IDs. SaveStyleSection asks the caller's records_of for each style's records. On
 * a whole save it appends them; otherwise it puts them where that name's earlier records stood.
 * PresetStyleIds maps each record name to an ID with the caller's find.
 */
#include "tables/style_profile.h"

#include "tables/style_host.h"

#include "platform/text.h"
#include "platform/trace.h"

#include <drawbase/foundation.h>

#include <algorithm>

namespace drawbase::tables {

namespace {
// Puts a style's records in place of its earlier ones (where the first of them stood).
void ReplaceRecords(std::vector<StoreRecord>* records, const std::u16string& name, std::vector<StoreRecord>&& mine) {
  size_t at = records->size();
  // Walking backwards keeps lower indices valid while erasing, and the last match erased is the
  // lowest, so at ends on the first one. Example: names A, B, A with name a erases index 2, then
  // 0, and inserts at 0; with no match the records go at the end.
  for (size_t i = records->size(); i-- > 0;) {
    if (platform::CompareNoCase((*records)[i].name, name) != 0) continue;
    records->erase(records->begin() + long(i));
    at = i;
  }
  records->insert(records->begin() + long(at), std::make_move_iterator(mine.begin()),
                  std::make_move_iterator(mine.end()));
}
}  // namespace

LONG SaveStyleSection(CTableBase* t, HPROFILE profile, const char* section, DWORD section_flags,
                      const std::vector<DWORD>* only, bool merge, const StyleRecordsFn& records_of) {
  SectionWriter w;
  bool is_protected = false;
  bool whole = !only && !merge;
  if (!w.Open(profile, section, section_flags, t->first_id(), t->flags(), whole, &is_protected)) return -1;
  // A protected section is left alone only when not merging; a merge still writes into it.
  if (is_protected && !merge) {
    DB_TRACE("style save: section %s is protected", section);
    return 0;
  }
  std::vector<DWORD> all;
  if (!only) {
    DWORD cursor = 0;
    for (DWORD id = t->EntryFirst(&cursor); id; id = t->EntryNext(&cursor)) all.push_back(id);
  }
  LONG n = 0;
  for (DWORD id : only ? *only : all) {
    std::u16string name = t->NameW(id);
    std::vector<StoreRecord> mine;
    if (!records_of(id, name, &mine)) continue;
    n += LONG(mine.size());
    if (whole) {
      for (StoreRecord& r : mine) w.records.push_back(std::move(r));
    } else {
      ReplaceRecords(&w.records, name, std::move(mine));
    }
  }
  if (!w.Commit()) {
    DB_TRACE("style save: section %s could not be written", section);
    return -1;
  }
  return n;
}

uint32_t* PresetStyleIds(HDRAWING drawing, const char* section,
                         const std::function<uint32_t(std::u16string_view)>& find) {
  HPROFILE profile = DrawingProfile(drawing);
  if (!profile) return nullptr;
  std::vector<StoreRecord> records;
  if (ReadSectionRecords(profile, section, &records) != SectionRead::Ok) return nullptr;
  std::vector<uint32_t> ids;
  for (const StoreRecord& r : records) {
    uint32_t id = find(r.name);
    if (id && std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
  }
  if (ids.empty()) return nullptr;
  // One extra slot holds the terminating 0; no ID in the list is 0, because find's 0 results are
  // dropped above.
  auto* out = static_cast<uint32_t*>(DBAPINewEx((ids.size() + 1) * sizeof(uint32_t)));
  if (!out) return nullptr;
  std::copy(ids.begin(), ids.end(), out);
  out[ids.size()] = 0;
  return out;
}

}  // namespace drawbase::tables
