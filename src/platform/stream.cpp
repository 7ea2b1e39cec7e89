/*
 * Provides three byte streams: a growable in-memory buffer, a read-only regular file, and a
 * front-to-back file writer that gathers writes in a 1 MiB buffer before passing them to an atomic
 * file writer. Seek's whence is 0 for the start, 1 for the current position and 2 for the end.
 * Failures leave text in error_, or in *error for the Open and Create factories, and an
 * AtomicFileStream stays failed after its first write error so that nothing later reaches the
 * file.
 */
#include "platform/stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace drawbase::platform {

namespace {
constexpr std::size_t kFileBuffer = 1 << 20;

// Rejects an unknown whence, a position before 0 and a sum past INT64_MAX: offset -5 from the end
// of a 3-byte stream fails because 5 > 3.
bool NewPosition(int64_t offset, int whence, uint64_t current, uint64_t size, uint64_t* out) {
  int64_t base = whence == 0 ? 0 : whence == 1 ? int64_t(current) : int64_t(size);
  if (whence < 0 || whence > 2) return false;
  if ((offset < 0 && -offset > base) || (offset > 0 && offset > INT64_MAX - base)) return false;
  *out = uint64_t(base + offset);
  return true;
}
}  // namespace

std::size_t MemoryStream::Read(void* out, std::size_t size) {
  if (pos_ >= bytes_.size()) return 0;
  std::size_t n = std::min(size, bytes_.size() - pos_);
  std::memcpy(out, bytes_.data() + pos_, n);
  pos_ += n;
  return n;
}

// Overwrites the bytes that already exist from pos_ and appends the rest: with 10 bytes and pos_
// 8, a 5-byte write overwrites 2, appends 3 and leaves 11.
bool MemoryStream::Write(const void* data, std::size_t size) {
  if (!writable_) {
    error_ = "the stream is read-only";
    return false;
  }
  try {
    // A Seek may leave pos_ past the end; the gap is filled with zero bytes before the write.
    if (pos_ > bytes_.size()) bytes_.resize(pos_, '\0');
    std::size_t overlap = std::min(size, bytes_.size() - pos_);
    std::memcpy(bytes_.data() + pos_, data, overlap);
    bytes_.append(static_cast<const char*>(data) + overlap, size - overlap);
  } catch (const std::bad_alloc&) {
    error_ = "out of memory";
    return false;
  }
  pos_ += size;
  return true;
}

bool MemoryStream::Seek(int64_t offset, int whence, uint64_t* position) {
  uint64_t to;
  if (!NewPosition(offset, whence, pos_, bytes_.size(), &to)) return false;
  pos_ = std::size_t(to);
  if (position) *position = to;
  return true;
}

std::unique_ptr<FileReadStream> FileReadStream::Open(const std::string& path, std::string* error) {
  std::string real;
  FileStatus status = ResolveRegularFile(path, &real, error);
  if (status == FileStatus::kMissing) *error = path + ": no such file";
  if (status != FileStatus::kOk) return nullptr;
  // O_NONBLOCK keeps the open from waiting when the path is a FIFO with no writer; it is cleared
  // below once fstat has shown a regular file.
  int fd = ::open(real.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    *error = path + ": " + std::strerror(errno);
    return nullptr;
  }
  struct stat st{};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    *error = path + " is not a regular file; it is left alone";
    ::close(fd);
    return nullptr;
  }
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return std::unique_ptr<FileReadStream>(new FileReadStream(fd, uint64_t(st.st_size)));
}

FileReadStream::~FileReadStream() { ::close(fd_); }

// Loops until `size` bytes, end of file or an error; EINTR is retried, and a short count with
// error_ set means a read error rather than the end.
std::size_t FileReadStream::Read(void* out, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = ::read(fd_, static_cast<char*>(out) + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error_ = std::strerror(errno);
      break;
    }
    if (n == 0) break;
    done += std::size_t(n);
  }
  return done;
}

bool FileReadStream::Seek(int64_t offset, int whence, uint64_t* position) {
  off_t to = ::lseek(fd_, offset, whence == 0 ? SEEK_SET : whence == 1 ? SEEK_CUR : SEEK_END);
  if (to < 0) return false;
  if (position) *position = uint64_t(to);
  return true;
}

std::unique_ptr<AtomicFileStream> AtomicFileStream::Create(const std::string& path, std::string* error) {
  std::unique_ptr<AtomicFileStream> s(new AtomicFileStream());
  // Drawing files are documents: readable by others, and a replaced one keeps its permissions.
  if (!s->writer_.Begin(path, FileAccess::kDocument)) {
    *error = s->writer_.error();
    return nullptr;
  }
  s->buffer_.reserve(kFileBuffer);
  return s;
}

bool AtomicFileStream::Flush() {
  if (failed_) return false;
  if (!buffer_.empty() && !writer_.Write(buffer_.data(), buffer_.size())) {
    failed_ = true;
    error_ = writer_.error();
    return false;
  }
  buffer_.clear();
  return true;
}

bool AtomicFileStream::Write(const void* data, std::size_t size) {
  if (failed_) return false;
  // A write that would overflow the buffer first flushes what is buffered, keeping the order: 900
  // KiB buffered plus 200 KiB flushes the 900 KiB, then buffers the 200 KiB.
  if (buffer_.size() + size > kFileBuffer && !Flush()) return false;
  // A write of 1 MiB or more bypasses the buffer and goes straight to the writer.
  if (size >= kFileBuffer) {
    if (!writer_.Write(data, size)) {
      failed_ = true;
      error_ = writer_.error();
      return false;
    }
  } else {
    buffer_.append(static_cast<const char*>(data), size);
  }
  written_ += size;
  return true;
}

bool AtomicFileStream::Seek(int64_t offset, int whence, uint64_t* position) {
  // Only the position itself can be asked for: the file is written front to back.
  if (offset != 0 || whence == 0) return false;
  if (position) *position = written_;
  return true;
}

// The buffered tail must reach the writer before its Commit, or it would be missing from the file.
bool AtomicFileStream::Commit() {
  if (!Flush()) return false;
  if (!writer_.Commit()) {
    failed_ = true;
    error_ = writer_.error();
    return false;
  }
  return true;
}

}  // namespace drawbase::platform
