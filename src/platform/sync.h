// Locks: critical sections (recursive, in-process) and the cross-process guard of a shared
// file, an flock on "<file>.lock" beside it that the system releases if the holder dies. The
// lock file is opened under the rule of atomic_file.h: a regular file or nothing.
#pragma once

#include <mutex>
#include <string>

namespace drawbase::platform {

using CriticalSection = std::recursive_mutex;
using CriticalSectionLock = std::lock_guard<std::recursive_mutex>;

// The process's named critical sections, created at load.
enum class LockId : int { Notify, Meter, Pens, Brushes, Styles3D, Tables, Misc, Count };
CriticalSection& Lock(LockId id);

// Holds an exclusive lock on `path` + ".lock" for its lifetime (blocking). Within one process
// the guard is also serialised by an in-process mutex per name, since flock does not exclude
// two descriptors of the same process reliably across threads.
class SharedFileGuard {
 public:
  explicit SharedFileGuard(const std::string& path);
  ~SharedFileGuard();
  SharedFileGuard(const SharedFileGuard&) = delete;
  SharedFileGuard& operator=(const SharedFileGuard&) = delete;
  bool locked() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
  std::recursive_mutex* process_lock_ = nullptr;
};

}  // namespace drawbase::platform
