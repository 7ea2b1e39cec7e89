#include "platform/sync.h"

#include "platform/atomic_file.h"
#include "platform/trace.h"

#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>

namespace drawbase::platform {

CriticalSection& Lock(LockId id) {
  static CriticalSection* locks = new CriticalSection[int(LockId::Count)];
  return locks[int(id)];
}

namespace {
std::recursive_mutex& NamedProcessLock(const std::string& name) {
  static std::mutex* guard = new std::mutex;
  static auto* locks = new std::map<std::string, std::recursive_mutex>;
  std::lock_guard<std::mutex> g(*guard);
  return (*locks)[name];
}
}  // namespace

SharedFileGuard::SharedFileGuard(const std::string& path) {
  std::string lock_path = path + ".lock";
  process_lock_ = &NamedProcessLock(lock_path);
  process_lock_->lock();
  // The lock file follows the rule of every file the library writes: only a regular file is
  // opened (or created), never a pipe, a device or a link to nothing.
  std::string error;
  fd_ = OpenRegularFileForUpdate(lock_path, &error);
  if (fd_ < 0) {
    DB_TRACE("cannot open the lock file: %s", error.c_str());
    return;
  }
  while (::flock(fd_, LOCK_EX) != 0) {
    if (errno != EINTR) {
      DB_TRACE("cannot lock %s: %s", lock_path.c_str(), std::strerror(errno));
      ::close(fd_);
      fd_ = -1;
      return;
    }
  }
}

SharedFileGuard::~SharedFileGuard() {
  if (fd_ >= 0) {
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
  }
  process_lock_->unlock();
}

}  // namespace drawbase::platform
