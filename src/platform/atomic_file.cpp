/*
 * Reads and replaces the files the library owns, and refuses any path that does not lead to a
 * regular file. ResolveRegularFile classifies a path with stat and lstat and resolves symbolic
 * links. ReadRegularFile and OpenRegularFileForUpdate build on it and check the kind again with
 * fstat on the open descriptor. AtomicFileWriter is used as Begin, then any number of Write calls,
 * then Commit. Begin records the resolved target and, when it exists, its device and inode. Write
 * fills a temporary file beside the target, and Commit renames it into place only while the target
 * is still absent or still that same file. A shared step counter lets tests make any step fail as
 * a full disk.
 */
#include "platform/atomic_file.h"

#include "platform/file_io.h"
#include "platform/trace.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace drawbase::platform {

// Commit reads this after the temporary file is flushed and closed; when set, Commit returns false
// and leaves the file in place.
bool g_test_atomic_write_fail_before_rename = false;

namespace {

// Builds the wording of NotRegular's message from the S_IFMT bits of a mode.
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

// Device and inode name the same file even after its size or time changed, so Commit compares only
// these plus the regular-file kind.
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
    // A write interrupted by a signal is simply retried.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    // A write that accepts nothing is turned into EIO so the loop cannot spin forever.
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
  // Any stat failure, not only a missing file, gives the default stamp with `exists` false.
  if (::stat(path.c_str(), &st) != 0) return FileStamp{};
  return StampOfStat(st);
}

FileStatus ResolveRegularFile(const std::string& path, std::string* real, std::string* error) {
  struct stat st{};
  // stat follows links; when it reports ENOENT, lstat tells a dangling link apart from an empty
  // path.
  if (::stat(path.c_str(), &st) != 0) {
    int err = errno;
    struct stat link{};
    if (err == ENOENT && ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
      *error = path + " is a symbolic link to nothing, not a regular file; it is left alone";
      return FileStatus::kNotRegular;
    }
    // A missing file keeps the path as given, so a writer creates it exactly there.
    if (err == ENOENT) {
      *real = path;
      return FileStatus::kMissing;
    }
    // ENOTDIR means some component of the path is a file, not a folder.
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
  // stat has already found a regular file; lstat shows whether the path itself is a link, and
  // realpath resolves every level so the writer's temporary file lands beside the real file.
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
  // O_NONBLOCK keeps the open from hanging if a pipe was swapped in after the check; O_NOCTTY
  // keeps a terminal from becoming the controlling one.
  int fd = IoOpen(real.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return FileStatus::kMissing;
    *error = SystemError(path, errno);
    return FileStatus::kFailed;
  }
  struct stat st{};
  // `st` starts zero-filled, so a zero mode after this check means fstat itself failed rather than
  // finding another kind.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    // Swapped for something else between the check and the open.
    *error = st.st_mode ? NotRegular(path, st.st_mode) : SystemError(path, errno);
    ::close(fd);
    return st.st_mode ? FileStatus::kNotRegular : FileStatus::kFailed;
  }
  // The reservation is capped by max_size and by 64 MiB (1 << 26); a 100 MB file read under the
  // default limit reserves 64 MiB and appending grows the rest.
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
    // Checked before appending, so no more than max_size bytes are ever held; with max 100, 90
    // held and a 20-byte chunk, the read is refused.
    if (text->size() + uint64_t(n) > max_size) {
      *error = path + " is larger than " + std::to_string(max_size) + " bytes";
      ::close(fd);
      return FileStatus::kFailed;
    }
    text->append(chunk, std::size_t(n));
  }
  ::close(fd);
  *stamp = StampOfStat(st);
  // The stamp comes from the fstat taken before reading, so it names the file actually opened.
  return FileStatus::kOk;
}

namespace {

// The test hook's step counter: every step of a write (the temporary file's creation, each
// write call, the flush, the rename) takes one number; the step numbered g_test_fail_write_at
// fails as a full disk would.
std::atomic<uint64_t> g_write_steps{0};
std::atomic<uint64_t> g_fail_write_at{0};

// Steps are numbered from 1, and a target of 0 makes none fail; after TestFailWriteAt(2), Begin's
// creation is step 1 and the first non-empty Write fails.
bool StepFails() {
  uint64_t step = g_write_steps.fetch_add(1, std::memory_order_relaxed) + 1;
  uint64_t at = g_fail_write_at.load(std::memory_order_relaxed);
  if (at != 0 && step == at) {
    errno = ENOSPC;
    return true;
  }
  return false;
}

}  // namespace

// Resets the counter so step numbers count from this call.
void TestFailWriteAt(uint64_t step) {
  g_fail_write_at.store(step, std::memory_order_relaxed);
  g_write_steps.store(0, std::memory_order_relaxed);
}

uint64_t TestWriteSteps() { return g_write_steps.load(std::memory_order_relaxed); }

AtomicFileWriter::~AtomicFileWriter() { Abort(); }

// Returns false so every caller can end with `return Fail(...)`.
bool AtomicFileWriter::Fail(const std::string& reason) {
  error_ = reason;
  DB_TRACE("not written: %s", reason.c_str());
  Abort();
  return false;
}

// Repeated calls do nothing once fd_ and temp_ are cleared, so the destructor may call it after
// Fail or Commit.
void AtomicFileWriter::Abort() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
}

bool AtomicFileWriter::Begin(const std::string& path, FileAccess access) {
  // A writer reused before finishing drops its previous temporary file first.
  Abort();
  error_.clear();
  path_ = path;
  FileStatus status = ResolveRegularFile(path, &target_, &error_);
  // kMissing is accepted: the write creates a new file.
  if (status != FileStatus::kOk && status != FileStatus::kMissing) return Fail(error_);
  // Commit later compares the target against this identity.
  FileStamp stamp = status == FileStatus::kOk ? StampOf(target_) : FileStamp{};
  existed_ = stamp.exists;
  device_ = stamp.device;
  inode_ = stamp.inode;
  // The temporary name sits in the target's own directory, so the final rename stays within one
  // file system.
  std::string temp = target_ + ".tmpXXXXXX";
  if (StepFails()) return Fail("cannot create a temporary file beside " + SystemError(target_, errno));
  fd_ = IoCreateTemporary(temp.data(), O_CLOEXEC);
  if (fd_ < 0) return Fail("cannot create a temporary file beside " + SystemError(target_, errno));
  temp_ = temp;
  if (access == FileAccess::kDocument) {
    struct stat old{};
    // A replaced document keeps all its permission bits (07777), a new one gets 0644, and kOwner
    // leaves the mode the temporary file was created with.
    mode_t mode = existed_ && ::stat(target_.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;
    if (::fchmod(fd_, mode) != 0) return Fail(SystemError(target_, errno));
  }
  return true;
}

bool AtomicFileWriter::Write(const void* data, std::size_t size) {
  // Before Begin or after a failure this returns false and leaves error_ unchanged.
  if (fd_ < 0) return false;
  // Empty writes take no test step.
  if (size == 0) return true;
  // An unset errno is reported as EIO so the message never reads as success.
  if (StepFails() || !WriteAll(fd_, std::string_view(static_cast<const char*>(data), size)))
    return Fail(SystemError(target_, errno ? errno : EIO));
  return true;
}

bool AtomicFileWriter::Commit() {
  if (fd_ < 0) return false;
  if (StepFails() || IoFsync(fd_) != 0) return Fail(SystemError(target_, errno ? errno : EIO));
  // fd_ is cleared before close so a failing close is not closed a second time by Abort, while
  // Fail still removes the temporary file.
  int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) return Fail(SystemError(target_, errno ? errno : EIO));
  if (g_test_atomic_write_fail_before_rename) {
    DB_TRACE("write of %s stopped before the rename (test)", target_.c_str());
    // Clearing temp_ keeps the later Abort from unlinking the file.
    temp_.clear();  // the temporary file stays behind, as after a crash
    return false;
  }
  if (StepFails()) return Fail(SystemError(target_, errno));
  FileStamp checked;
  checked.exists = existed_;
  checked.device = device_;
  checked.inode = inode_;

  // Puts the temporary file in place, provided the target is still what was checked: nothing
  // (then nothing may have appeared) or the same regular file.
  std::string why;
  int err = 0;
  // Each lost race rechecks the target; after three attempts the write gives up.
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (!checked.exists) {
      // The no-replace rename fails with EEXIST when something appeared, so another writer's new
      // file is never overwritten.
      if (IoRenameNoReplace(temp_.c_str(), target_.c_str()) == 0) {
        temp_.clear();
        return true;
      }
      err = errno;
      // When the file system rejects the no-replace rename, an lstat check and a plain rename
      // stand in for it.
      if (err == EINVAL || err == ENOSYS) {
        // A file system without the no-replace rename: check, then rename.
        struct stat st{};
        if (::lstat(target_.c_str(), &st) == 0)
          err = EEXIST;
        else if (errno != ENOENT)
          err = errno;
        else if (IoRename(temp_.c_str(), target_.c_str()) == 0) {
          temp_.clear();
          return true;
        } else
          err = errno;
      }
    } else {
      struct stat st{};
      // lstat is used so that a link now standing at the target fails SameFile, which requires a
      // regular file.
      if (::lstat(target_.c_str(), &st) == 0 && SameFile(st, checked)) {
        if (IoRename(temp_.c_str(), target_.c_str()) == 0) {
          temp_.clear();
          return true;
        }
        // A failing rename over the checked file is not retried.
        return Fail(SystemError(target_, errno));
      }
      err = EEXIST;
    }
    // Only EEXIST and ENOENT mean the target changed; any other error ends the loop.
    if (err != EEXIST && err != ENOENT) break;
    // Something else was put there meanwhile: check it again.
    std::string again;
    // The original path is checked again, and the write is refused if it now resolves to a
    // different file.
    FileStatus status = ResolveRegularFile(path_, &again, &why);
    if (status != FileStatus::kOk && status != FileStatus::kMissing) return Fail(why);
    if (again != target_) return Fail(path_ + " changed while it was written; it is left alone");
    // The next attempt works from what is there now: a file that appeared in place of nothing
    // becomes the identity to match, and then it is replaced.
    checked = status == FileStatus::kOk ? StampOf(target_) : FileStamp{};
    err = 0;
  }
  // Reached after three lost races or after a hard rename error.
  return Fail(err ? SystemError(target_, err) : path_ + " changed while it was written; it is left alone");
}

bool WriteFileAtomically(const std::string& path, std::string_view text, std::string* error, FileAccess access) {
  AtomicFileWriter writer;
  // Stops at the first failed step; the writer's destructor then removes the temporary file.
  bool ok = writer.Begin(path, access) && writer.Write(text.data(), text.size()) && writer.Commit();
  // The error text is cleared on success and set only when a pointer is given.
  if (error) *error = ok ? std::string() : writer.error();
  return ok;
}

int OpenRegularFileForUpdate(const std::string& path, std::string* error) {
  // Each retry starts over from ResolveRegularFile.
  for (int attempt = 0; attempt < 3; ++attempt) {
    std::string real;
    FileStatus status = ResolveRegularFile(path, &real, error);
    if (status != FileStatus::kOk && status != FileStatus::kMissing) return -1;
    // An existing file is opened without following a link swapped in since the check; a
    // missing one is created only if nothing (not even a dangling link) is there.
    int fd = status == FileStatus::kOk
                 ? IoOpen(real.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC)
                 : IoOpen(real.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    // An existing file is opened with O_NOFOLLOW on its resolved path, and a missing one with
    // O_CREAT|O_EXCL, which fails if anything, even a dangling link, now stands there.
    if (fd < 0) {
      int err = errno;
      // ENOENT means the file vanished, EEXIST that one appeared, and ELOOP that a link was put in
      // its place.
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
    // O_NONBLOCK is dropped once the kind is confirmed, so callers get a blocking descriptor; if
    // F_GETFL fails, the flags stay as they are.
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
  }
  *error = path + " changed while it was opened; it is left alone";
  // Three lost races in a row refuse the file.
  return -1;
}

}  // namespace drawbase::platform
