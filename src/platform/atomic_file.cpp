#include "platform/atomic_file.h"

#include "platform/trace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace drawbase::platform {

bool g_test_atomic_write_fail_before_rename = false;

bool WriteFileAtomically(const std::string& path, std::string_view text) {
  std::string temp = path + ".tmpXXXXXX";
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    DB_TRACE("cannot create a temporary file beside %s: %s", path.c_str(), std::strerror(errno));
    return false;
  }
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += std::size_t(n);
  }
  bool ok = done == text.size() && ::fsync(fd) == 0;
  int err = errno;
  ok = (::close(fd) == 0) && ok;
  if (ok && g_test_atomic_write_fail_before_rename) {
    DB_TRACE("write of %s stopped before the rename (test)", path.c_str());
    return false;  // the temporary file stays behind, as after a crash
  }
  if (!ok || std::rename(temp.c_str(), path.c_str()) != 0) {
    if (ok) err = errno;
    DB_TRACE("cannot write %s: %s", path.c_str(), std::strerror(err));
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace drawbase::platform
