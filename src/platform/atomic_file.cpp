#include "platform/atomic_file.h"

#include "platform/file_io.h"
#include "platform/trace.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace drawbase::platform {

bool g_test_atomic_write_fail_before_rename = false;

namespace {

const char* KindOf(mode_t mode) {
  switch (mode & S_IFMT) {
    case S_IFDIR: return "a directory";
    case S_IFIFO: return "a named pipe";
    case S_IFSOCK: return "a socket";
    case S_IFCHR: return "a character device";
    case S_IFBLK: return "a block device";
    case S_IFLNK: return "a symbolic link";
    default: return "not a regular file";
  }
}

std::string NotRegular(const std::string& path, mode_t mode) {
  return path + " is " + KindOf(mode) + ", not a regular file; it is left alone";
}

std::string SystemError(const std::string& path, int err) { return path + ": " + std::strerror(err); }

bool SameFile(const struct stat& st, const FileStamp& stamp) {
  return S_ISREG(st.st_mode) && uint64_t(st.st_dev) == stamp.device && uint64_t(st.st_ino) == stamp.inode;
}

FileStamp StampOfStat(const struct stat& st) {
  FileStamp s;
  s.exists = true;
  s.device = st.st_dev;
  s.inode = st.st_ino;
  s.size = static_cast<uint64_t>(st.st_size);
  s.mtime_sec = st.st_mtim.tv_sec;
  s.mtime_nsec = st.st_mtim.tv_nsec;
  return s;
}

// Writes all of `text` to `fd`; false with errno set when the system refuses.
bool WriteAll(int fd, std::string_view text) {
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = IoWrite(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      errno = EIO;
      return false;
    }
    done += std::size_t(n);
  }
  return true;
}

}  // namespace

FileStamp StampOf(const std::string& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return FileStamp{};
  return StampOfStat(st);
}

FileStatus ResolveRegularFile(const std::string& path, std::string* real, std::string* error) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) {
    int err = errno;
    struct stat link{};
    if (err == ENOENT && ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
      *error = path + " is a symbolic link to nothing, not a regular file; it is left alone";
      return FileStatus::kNotRegular;
    }
    if (err == ENOENT) {
      *real = path;
      return FileStatus::kMissing;
    }
    if (err == ENOTDIR) {
      *error = path + ": a folder on the path is not a directory";
      return FileStatus::kNotRegular;
    }
    *error = SystemError(path, err);
    return FileStatus::kFailed;
  }
  if (!S_ISREG(st.st_mode)) {
    *error = NotRegular(path, st.st_mode);
    return FileStatus::kNotRegular;
  }
  struct stat link{};
  if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    // The file a link leads to is the one read and replaced; the link itself stays.
    char resolved[PATH_MAX];
    if (!::realpath(path.c_str(), resolved)) {
      *error = SystemError(path, errno);
      return FileStatus::kFailed;
    }
    *real = resolved;
  } else {
    *real = path;
  }
  return FileStatus::kOk;
}

FileStatus ReadRegularFile(const std::string& path, std::string* text, FileStamp* stamp, std::string* error,
                           uint64_t max_size) {
  std::string real;
  FileStatus status = ResolveRegularFile(path, &real, error);
  if (status != FileStatus::kOk) return status;
  int fd = IoOpen(real.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return FileStatus::kMissing;
    *error = SystemError(path, errno);
    return FileStatus::kFailed;
  }
  struct stat st{};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    // Swapped for something else between the check and the open.
    *error = st.st_mode ? NotRegular(path, st.st_mode) : SystemError(path, errno);
    ::close(fd);
    return st.st_mode ? FileStatus::kNotRegular : FileStatus::kFailed;
  }
  text->clear();
  // The size is a hint only: the file may grow or shrink while it is read.
  text->reserve(std::min<uint64_t>(std::min<uint64_t>(uint64_t(st.st_size), max_size), uint64_t(1) << 26));
  char chunk[65536];
  for (;;) {
    ssize_t n = IoRead(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = SystemError(path, errno);
      ::close(fd);
      return FileStatus::kFailed;
    }
    if (n == 0) break;
    if (text->size() + uint64_t(n) > max_size) {
      *error = path + " is larger than " + std::to_string(max_size) + " bytes";
      ::close(fd);
      return FileStatus::kFailed;
    }
    text->append(chunk, std::size_t(n));
  }
  ::close(fd);
  *stamp = StampOfStat(st);
  return FileStatus::kOk;
}

bool WriteFileAtomically(const std::string& path, std::string_view text, std::string* error, FileAccess access) {
  std::string scratch;
  std::string& why = error ? *error : scratch;
  why.clear();
  auto fail = [&](const std::string& reason) {
    why = reason;
    DB_TRACE("not written: %s", reason.c_str());
    return false;
  };

  std::string target;
  FileStatus status = ResolveRegularFile(path, &target, &why);
  if (status != FileStatus::kOk && status != FileStatus::kMissing) return fail(why);
  FileStamp checked = status == FileStatus::kOk ? StampOf(target) : FileStamp{};

  std::string temp = target + ".tmpXXXXXX";
  int fd = IoCreateTemporary(temp.data(), O_CLOEXEC);
  if (fd < 0) return fail("cannot create a temporary file beside " + SystemError(target, errno));
  bool ok = true;
  if (access == FileAccess::kDocument) {
    struct stat old{};
    mode_t mode = checked.exists && ::stat(target.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;
    ok = ::fchmod(fd, mode) == 0;
  }
  ok = ok && WriteAll(fd, text) && IoFsync(fd) == 0;
  int err = errno;
  ok = (::close(fd) == 0) && ok;
  if (!ok) {
    ::unlink(temp.c_str());
    return fail(SystemError(target, err ? err : EIO));
  }
  if (g_test_atomic_write_fail_before_rename) {
    DB_TRACE("write of %s stopped before the rename (test)", target.c_str());
    return false;  // the temporary file stays behind, as after a crash
  }

  // Puts the temporary file in place, provided the target is still what was checked: nothing
  // (then nothing may have appeared) or the same regular file.
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (!checked.exists) {
      if (IoRenameNoReplace(temp.c_str(), target.c_str()) == 0) return true;
      err = errno;
      if (err == EINVAL || err == ENOSYS) {
        // A file system without the no-replace rename: check, then rename.
        struct stat st{};
        if (::lstat(target.c_str(), &st) == 0)
          err = EEXIST;
        else if (errno != ENOENT)
          err = errno;
        else if (IoRename(temp.c_str(), target.c_str()) == 0)
          return true;
        else
          err = errno;
      }
    } else {
      struct stat st{};
      if (::lstat(target.c_str(), &st) == 0 && SameFile(st, checked)) {
        if (IoRename(temp.c_str(), target.c_str()) == 0) return true;
        err = errno;
        ::unlink(temp.c_str());
        return fail(SystemError(target, err));
      }
      err = EEXIST;
    }
    if (err != EEXIST && err != ENOENT) break;
    // Something else was put there meanwhile: check it again.
    std::string again;
    status = ResolveRegularFile(path, &again, &why);
    if (status != FileStatus::kOk && status != FileStatus::kMissing) {
      ::unlink(temp.c_str());
      return fail(why);
    }
    if (again != target) {
      ::unlink(temp.c_str());
      return fail(path + " changed while it was written; it is left alone");
    }
    checked = status == FileStatus::kOk ? StampOf(target) : FileStamp{};
    err = 0;
  }
  ::unlink(temp.c_str());
  return fail(err ? SystemError(target, err) : path + " changed while it was written; it is left alone");
}

int OpenRegularFileForUpdate(const std::string& path, std::string* error) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    std::string real;
    FileStatus status = ResolveRegularFile(path, &real, error);
    if (status != FileStatus::kOk && status != FileStatus::kMissing) return -1;
    // An existing file is opened without following a link swapped in since the check; a
    // missing one is created only if nothing (not even a dangling link) is there.
    int fd = status == FileStatus::kOk
                 ? IoOpen(real.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC)
                 : IoOpen(real.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd < 0) {
      int err = errno;
      if (err == ENOENT || err == EEXIST || err == ELOOP) continue;  // changed meanwhile: check again
      *error = SystemError(path, err);
      return -1;
    }
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      *error = st.st_mode ? NotRegular(path, st.st_mode) : SystemError(path, errno);
      ::close(fd);
      return -1;
    }
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
  }
  *error = path + " changed while it was opened; it is left alone";
  return -1;
}

}  // namespace drawbase::platform
