// The registration cache "FltLoad.inf" in the profile folder: which formats each filter module
// declared, keyed by the module's path, modification time and size, so that unchanged modules
// need not be loaded at start-up.
//
// The file is untrusted input. Its layout is a 16-bit record count and that many 604-byte
// records; the whole cache is invalid (every module is scanned again) when the count is 0, the
// file is short or longer than its records, or any record has a kind other than 0, a text field
// without a NUL inside it, an empty name or prefix, or a prefix that is not an identifier.
#pragma once

#include "fileio/filter_descriptor.h"

#include <cstdint>
#include <string>
#include <vector>

namespace drawbase::fileio {

// Identity of a module file: modification time in FILETIME units (100 ns since 1601) and size.
struct ModuleStamp {
  uint64_t filetime = 0;
  uint64_t size = 0;
  bool exists = false;
};
ModuleStamp StampOfModule(const std::string& path);

// The cache's path: the current profile folder followed by "FltLoad.inf".
std::string CachePath();

// Reads and validates the cache; false (with `*why`) when it is missing or invalid.
bool ReadCache(const std::string& path, std::vector<CacheRecord>* records, std::string* why);
// Parses cache bytes (the reader's second half, for tests and fuzzing).
bool ParseCache(const std::string& bytes, std::vector<CacheRecord>* records, std::string* why);

// The descriptors of `records` that belong to the module at `path` with stamp `stamp`; empty
// when the cache holds no record for it or the module changed.
std::vector<const CacheRecord*> CachedFor(const std::vector<CacheRecord>& records, const std::string& path,
                                          const ModuleStamp& stamp);

// A cache record for a kind-0 descriptor named `name`; false when the module file is gone or
// its path does not fit 260 bytes (such a module is loaded at every start).
bool MakeCacheRecord(const DbFilterDescriptor* d, const std::string& name, CacheRecord* out);

// Writes the records through the atomic writer; on failure the temporary file and the old
// cache are both removed, so the next start scans every module.
bool WriteCache(const std::string& path, const std::vector<CacheRecord>& records);

}  // namespace drawbase::fileio
