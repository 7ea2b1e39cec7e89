// Byte streams: what file filters read drawings from and write them to. A stream is a memory
// block (the streams of a compound file, a caller's own data), a regular file read in pieces,
// or a file written through the atomic writer (a temporary file beside the target, put in
// place only by Commit, so an interrupted save never leaves a broken file where the old one
// was).
#pragma once

#include "platform/atomic_file.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace drawbase::platform {

class Stream {
 public:
  virtual ~Stream() = default;
  // Reads up to `size` bytes; the count read, 0 at the end (or after a failure).
  virtual std::size_t Read(void* out, std::size_t size) = 0;
  // Appends or overwrites at the position; false on failure (see error()).
  virtual bool Write(const void* data, std::size_t size) = 0;
  // Moves the position (whence 0 start, 1 current, 2 end); false when it cannot.
  virtual bool Seek(int64_t offset, int whence, uint64_t* position) = 0;
  virtual uint64_t Size() const = 0;
  // Makes what was written durable (a file stream puts its file in place). True for streams
  // that need nothing.
  virtual bool Commit() { return true; }
  virtual bool writable() const = 0;
  const std::string& error() const { return error_; }

 protected:
  std::string error_;
};

// A stream over bytes held in memory; writable unless made read-only.
class MemoryStream : public Stream {
 public:
  explicit MemoryStream(std::string bytes = {}, bool writable = true)
      : bytes_(std::move(bytes)), writable_(writable) {}
  std::size_t Read(void* out, std::size_t size) override;
  bool Write(const void* data, std::size_t size) override;
  bool Seek(int64_t offset, int whence, uint64_t* position) override;
  uint64_t Size() const override { return bytes_.size(); }
  bool writable() const override { return writable_; }
  const std::string& bytes() const { return bytes_; }
  std::string& bytes() { return bytes_; }

 private:
  std::string bytes_;
  std::size_t pos_ = 0;
  bool writable_;
};

// A regular file read in pieces (the rule of atomic_file.h: nothing but a regular file is
// opened, and nothing blocks). Open returns null with `*error` set when the file cannot be read.
class FileReadStream : public Stream {
 public:
  static std::unique_ptr<FileReadStream> Open(const std::string& path, std::string* error);
  ~FileReadStream() override;
  std::size_t Read(void* out, std::size_t size) override;
  bool Write(const void*, std::size_t) override { return false; }
  bool Seek(int64_t offset, int whence, uint64_t* position) override;
  uint64_t Size() const override { return size_; }
  bool writable() const override { return false; }

 private:
  FileReadStream(int fd, uint64_t size) : fd_(fd), size_(size) {}
  int fd_;
  uint64_t size_;
};

// A file written through the atomic writer, buffered. Nothing appears at the target until
// Commit; destroying it uncommitted leaves the old file as it was.
class AtomicFileStream : public Stream {
 public:
  static std::unique_ptr<AtomicFileStream> Create(const std::string& path, std::string* error);
  std::size_t Read(void*, std::size_t) override { return 0; }
  bool Write(const void* data, std::size_t size) override;
  bool Seek(int64_t offset, int whence, uint64_t* position) override;
  uint64_t Size() const override { return written_; }
  bool Commit() override;
  bool writable() const override { return true; }

 private:
  AtomicFileStream() = default;
  bool Flush();

  AtomicFileWriter writer_;
  std::string buffer_;
  uint64_t written_ = 0;
  bool failed_ = false;
};

}  // namespace drawbase::platform
