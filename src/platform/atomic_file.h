// Files the library owns and replaces whole (profiles, their lock files, the heap report,
// caches, drawings): how they are read and written.
//
// The rule every such file follows: the library reads, writes, renames or replaces only a
// regular file. A path that leads to anything else - a directory, a named pipe, a socket, a
// device node (directly or through a symbolic link), or a symbolic link to nothing - is
// refused with an error that says what stands there; it is never opened for writing, renamed
// aside or replaced by a regular file. Reading never blocks on a pipe and never asks for the
// "size" of a directory or a device: the kind is checked with stat before the file is opened
// (so no device is opened at all), and again with fstat on the descriptor, opened with
// O_NONBLOCK, before a byte is read.
//
// A symbolic link to a regular file is followed: the file it leads to is read, and a write
// replaces that file (the temporary file goes beside it), so the link stays a link.
//
// Writes never show a reader half a file: the text goes to a temporary file beside the target,
// is flushed to disk and renamed over the target. A target that did not exist is put in place
// only if nothing appeared there meanwhile; a target that existed is replaced only while it is
// still the regular file that was checked. Every writer of the library goes through
// WriteFileAtomically, so a new kind of file inherits the rule by using it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace drawbase::platform {

// Identity of a file as last read or written: any change of these means another writer.
struct FileStamp {
  uint64_t device = 0, inode = 0, size = 0;
  int64_t mtime_sec = 0, mtime_nsec = 0;
  bool exists = false;
  bool operator==(const FileStamp&) const = default;
};

// The stamp of what `path` leads to now (a cheap stat; opens nothing). `exists` is false when
// nothing is there.
FileStamp StampOf(const std::string& path);

enum class FileStatus {
  kOk,          // done
  kMissing,     // nothing at the path (reads only)
  kNotRegular,  // the path leads to something other than a regular file: refused
  kFailed,      // the system refused (permissions, space, I/O); `error` says why
};

// Checks what `path` leads to. kOk: a regular file, and `*real` is the path of that file with
// every symbolic link resolved; kMissing: nothing there, and `*real` is `path`. Otherwise
// `*error` tells what stands there or why it cannot be checked.
FileStatus ResolveRegularFile(const std::string& path, std::string* real, std::string* error);

// Reads the whole regular file at `path` into `*text`; `*stamp` gets the identity of the file
// read. Never blocks and never opens anything but a regular file. A file larger than
// `max_size` bytes is refused (kFailed) without being read whole.
FileStatus ReadRegularFile(const std::string& path, std::string* text, FileStamp* stamp, std::string* error,
                           uint64_t max_size = UINT64_MAX);

// Who may read a file the library writes: the library's own files (profiles, caches) are the
// user's alone (0600); documents made for the user (pictures) are readable by others (0644
// when new), and a replaced document keeps the permissions it had.
enum class FileAccess { kOwner, kDocument };

// Writes `text` as the whole content of the file at `path` (created with the mode `access`
// gives). True when the file holds `text`; on failure the old file, if any, is left as it
// was, no temporary file remains and `*error` (when given) says why.
bool WriteFileAtomically(const std::string& path, std::string_view text, std::string* error = nullptr,
                         FileAccess access = FileAccess::kOwner);

// The same write in pieces, for files too large to hold in memory: Begin creates the
// temporary file beside the target, Write appends, Commit flushes it to disk and puts it in
// place under the rule above. Any failure, or destruction before Commit, removes the
// temporary file and leaves the old file as it was; `error()` says why.
class AtomicFileWriter {
 public:
  AtomicFileWriter() = default;
  ~AtomicFileWriter();
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  bool Begin(const std::string& path, FileAccess access = FileAccess::kOwner);
  bool Write(const void* data, std::size_t size);
  bool Commit();
  // Drops the temporary file (nothing changes at the target).
  void Abort();
  bool open() const { return fd_ >= 0; }
  const std::string& error() const { return error_; }

 private:
  bool Fail(const std::string& reason);

  std::string path_, target_, temp_, error_;
  int fd_ = -1;
  bool existed_ = false;
  uint64_t device_ = 0, inode_ = 0;
};

// Opens (creating it with mode 0600 when missing) the regular file at `path` for reading and
// writing, under the same rule; a lock file is one. Returns the descriptor (close-on-exec,
// blocking) or -1 with `*error` set.
int OpenRegularFileForUpdate(const std::string& path, std::string* error);

// Test hook: when set, a write stops after writing the temporary file and before putting it
// in place, as a crash at that moment would (the temporary file stays behind).
extern bool g_test_atomic_write_fail_before_rename;
// Test hook: every step of an atomic write (creating the temporary file, each write, the
// flush, the rename) is counted from the last call; the step numbered `step` fails as a full
// disk would (0: none fails). TestWriteSteps tells how many steps were taken since.
void TestFailWriteAt(uint64_t step);
uint64_t TestWriteSteps();

}  // namespace drawbase::platform
