// Filter descriptors: made from registration strings or cache records, kept as the data of the
// application's "_Filters_" entries, and the record layout of the registration cache.
#pragma once

#include <drawbase/filter.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace drawbase::fileio {

// One record of "FltLoad.inf": the descriptor's first 296 bytes, the filter's name, the module
// path, and the module file's modification time (FILETIME units) and size.
#pragma pack(push, 1)
struct CacheRecord {
  DbFilterDescriptor descriptor;
  char name[DB_FILTER_NAME_SIZE];
  char path[DB_FILTER_PATH_SIZE];
  uint32_t time_low, time_high;
  uint32_t size_high;
  uint32_t size_low;
};
#pragma pack(pop)
static_assert(sizeof(CacheRecord) == 604, "cache record layout");
static_assert(offsetof(CacheRecord, name) == 296 && offsetof(CacheRecord, path) == 328 &&
                  offsetof(CacheRecord, time_low) == 588 && offsetof(CacheRecord, size_high) == 596 &&
                  offsetof(CacheRecord, size_low) == 600,
              "cache record offsets");

// The parsed fields of a registration string.
struct Registration {
  std::string name, description, prefix, extension;
  uint32_t group_mask = 0, rank = 0;
  uint32_t flags = 0;  // 0x10 / 0x20 from the description's leading marks
};

// Parses "name,description,group mask,rank,prefix,extension". False (traced) when a field is
// missing, a number does not read, or a field does not fit its descriptor field.
bool ParseRegistration(std::string_view text, Registration* out);

// True when `text` is a plain identifier: a letter or '_' then letters, digits and '_'.
bool IsPlainIdentifier(std::string_view text);

// A new kind-0 descriptor (DBAPINewEx) with the registration's fields and `path` at offset 288;
// null when memory runs out.
DbFilterDescriptor* NewModuleDescriptor(const Registration& reg, uint32_t flags, const std::string& path);
// A new kind-0 descriptor from a validated cache record.
DbFilterDescriptor* NewDescriptorFromCache(const CacheRecord& record);
// The module path of a kind-0 or kind-2 descriptor ("" for kind 1).
std::string_view DescriptorPath(const DbFilterDescriptor* d);
// Releases a descriptor (a kind-1 descriptor's interface pointer first).
void DisposeDescriptor(DbFilterDescriptor* d);

// A fixed text field holds a NUL.
template <std::size_t N>
bool Terminated(const char (&field)[N]) {
  for (std::size_t i = 0; i < N; ++i)
    if (field[i] == '\0') return true;
  return false;
}

}  // namespace drawbase::fileio
