/*
 * Builds, checks and writes the filter registration cache in the current profile folder.
 * StampOfModule identifies a module file by size and modification time, and CachedFor compares
 * that stamp with the stored one, so cached descriptors are reused only while both match.
 * ParseCache copies raw bytes straight into packed records and rejects the whole file at the first
 * bad record. MakeCacheRecord fills a record from a live descriptor, and WriteCache stores the
 * records or else removes the cache file.
 */
#include "fileio/filter_cache.h"

#include "platform/atomic_file.h"
#include "platform/trace.h"

#include <drawbase/profile.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace drawbase::fileio {

namespace {
// Seconds between 1601-01-01 and 1970-01-01.
constexpr uint64_t kEpochDelta = 11644473600ull;
}  // namespace

// Stat failures and non-regular files give a stamp with exists false. Seconds move to the 1601
// epoch and scale to 100 ns units, and nanoseconds add in 100 ns steps: 0 seconds and 150 ns give
// 11644473600 * 10000000 + 1 = 116444736000000001.
ModuleStamp StampOfModule(const std::string& path) {
  struct stat st{};
  ModuleStamp s;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return s;
  s.exists = true;
  s.size = uint64_t(st.st_size);
  s.filetime = (uint64_t(st.st_mtim.tv_sec) + kEpochDelta) * 10000000ull + uint64_t(st.st_mtim.tv_nsec) / 100;
  return s;
}

std::string CachePath() {
  DWORD n = zrGetCurrentProfilePath(nullptr, 0);
  std::string folder(n + 1, '\0');
  zrGetCurrentProfilePath(folder.data(), n + 1);
  folder.resize(std::strlen(folder.c_str()));
  if (folder.empty()) return {};
  if (folder.back() != '/') folder += '/';
  return folder + "FltLoad.inf";
}

bool ParseCache(const std::string& bytes, std::vector<CacheRecord>* records, std::string* why) {
  records->clear();
  if (bytes.size() < 2) {
    *why = "the cache is shorter than its count";
    return false;
  }
  // The count is two little-endian bytes: 0x03 0x00 means 3 records, so the file must be exactly 2
  // + 3 * 604 = 1814 bytes long.
  uint32_t count = uint8_t(bytes[0]) | uint32_t(uint8_t(bytes[1])) << 8;
  if (count == 0) {
    *why = "the cache holds no record";
    return false;
  }
  if (bytes.size() != 2 + std::size_t(count) * sizeof(CacheRecord)) {
    *why = "the cache's size does not match its record count";
    return false;
  }
  records->resize(count);
  std::memcpy(records->data(), bytes.data() + 2, std::size_t(count) * sizeof(CacheRecord));
  // The first record that is not a module descriptor, has a text field with no NUL, or has an
  // empty name or a non-identifier prefix sets *why. The cleared vector then means no record of
  // the file is used.
  for (const CacheRecord& r : *records) {
    const DbFilterDescriptor& d = r.descriptor;
    if (d.kind != DB_FILTER_KIND_MODULE) {
      *why = "a cache record is not of a module filter";
    } else if (!Terminated(d.extension) || !Terminated(d.prefix) || !Terminated(d.description) ||
               !Terminated(r.name) || !Terminated(r.path)) {
      *why = "a cache record has a text field without its end";
    } else if (r.name[0] == '\0' || d.prefix[0] == '\0' || !IsPlainIdentifier(d.prefix)) {
      *why = "a cache record has no name or a prefix that is not an identifier";
    } else {
      continue;
    }
    records->clear();
    return false;
  }
  return true;
}

bool ReadCache(const std::string& path, std::vector<CacheRecord>* records, std::string* why) {
  std::string bytes;
  platform::FileStamp stamp;
  platform::FileStatus status = platform::ReadRegularFile(path, &bytes, &stamp, why);
  if (status == platform::FileStatus::kMissing) *why = "no cache";
  if (status != platform::FileStatus::kOk) return false;
  return ParseCache(bytes, records, why);
}

std::vector<const CacheRecord*> CachedFor(const std::vector<CacheRecord>& records, const std::string& path,
                                          const ModuleStamp& stamp) {
  std::vector<const CacheRecord*> out;
  for (const CacheRecord& r : records) {
    // Paths compare byte for byte. One matching record with a different time or size empties the
    // whole result, so a changed module is scanned again rather than partly served from the cache.
    if (path != r.path) continue;
    uint64_t time = uint64_t(r.time_high) << 32 | r.time_low;
    uint64_t size = uint64_t(r.size_high) << 32 | r.size_low;
    if (time != stamp.filetime || size != stamp.size) return {};
    out.push_back(&r);
  }
  return out;
}

bool MakeCacheRecord(const DbFilterDescriptor* d, const std::string& name, CacheRecord* out) {
  if (!d || d->kind != DB_FILTER_KIND_MODULE) return false;
  std::string path(DescriptorPath(d));
  if (path.size() >= DB_FILTER_PATH_SIZE || name.size() >= DB_FILTER_NAME_SIZE) return false;
  ModuleStamp stamp = StampOfModule(path);
  if (!stamp.exists) return false;
  // Zeroing first leaves every text field NUL-terminated, which ParseCache later requires of each
  // record.
  std::memset(out, 0, sizeof *out);
  std::memcpy(&out->descriptor, d, offsetof(DbFilterDescriptor, variable));
  // The bytes after the fixed fields hold the path's start, as in the descriptor.
  std::memcpy(out->descriptor.variable, path.data(), std::min<std::size_t>(path.size(), sizeof out->descriptor.variable));
  std::memcpy(out->name, name.data(), name.size());
  std::memcpy(out->path, path.data(), path.size());
  out->time_low = uint32_t(stamp.filetime);
  out->time_high = uint32_t(stamp.filetime >> 32);
  out->size_high = uint32_t(stamp.size >> 32);
  out->size_low = uint32_t(stamp.size);
  return true;
}

bool WriteCache(const std::string& path, const std::vector<CacheRecord>& records) {
  if (path.empty()) return false;
  std::string bytes;
  // The count field has 16 bits, so records past 65535 are left out.
  std::size_t count = std::min<std::size_t>(records.size(), 0xFFFF);
  bytes.push_back(char(count & 0xFF));
  bytes.push_back(char(count >> 8));
  bytes.append(reinterpret_cast<const char*>(records.data()), count * sizeof(CacheRecord));
  std::string error;
  if (count > 0 && platform::WriteFileAtomically(path, bytes, &error)) return true;
  if (count > 0) DB_TRACE("filter cache not written: %s", error.c_str());
  // A failed write (or nothing to keep) leaves no cache: the next start scans every module.
  std::string real, why;
  // Only a path that resolves to a regular file is unlinked. The result is true when there was
  // nothing to keep and false when a write failed.
  if (platform::ResolveRegularFile(path, &real, &why) == platform::FileStatus::kOk) ::unlink(real.c_str());
  return count == 0;
}

}  // namespace drawbase::fileio
