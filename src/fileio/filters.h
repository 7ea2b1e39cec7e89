// What the file-filter functions share: the application's filter table and its descriptors.
#pragma once

#include "fileio/filter_descriptor.h"

#include <drawbase/app.h>
#include <drawbase/table.h>

#include <string>
#include <string_view>
#include <vector>

namespace drawbase::fileio {

// Application table slot of "_Filters_".
inline constexpr int kFilterSlot = 20;

// The filter table of a live application, or null.
HTABLE FilterTable(HAPP app);
// The descriptor of entry `id`, or null.
DbFilterDescriptor* FilterAt(HTABLE table, uint32_t id);
// Every entry of the table in table order, with its descriptor.
struct FilterEntry {
  uint32_t id;
  DbFilterDescriptor* d;
};
std::vector<FilterEntry> Filters(HTABLE table);
// The filter's name (the entry's name).
std::string FilterName(HTABLE table, uint32_t id);

// The extension of a path (after the last '.' of its last component), or "".
std::string ExtensionOf(std::string_view path);
// Case-insensitive equality of ASCII or Unicode texts.
bool SameText(std::string_view a, std::string_view b);

// The folders scanned for filter modules: "Filters" under each plug-in folder, canonical.
std::vector<std::string> FilterFolders();

}  // namespace drawbase::fileio

namespace drawbase::fileio {

// The candidate filters for a file, highest rank first (CreateFilterList).
std::vector<uint32_t> Candidates(HTABLE table, int for_read, const std::string& path, uint32_t select,
                                 DB_UINT_PTR value, const char* description);
// The first filter for `ext` (and `description`, when given and not empty) whose flags hold
// `need_flags`; hidden ones are passed over with `skip_hidden`.
const DbFilterDescriptor* FirstFor(HTABLE table, const std::string& ext, const char* description,
                                   uint32_t need_flags, bool skip_hidden);

}  // namespace drawbase::fileio
