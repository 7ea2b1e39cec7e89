/*
 * Reads and writes compound files through libgsf. Reading loads the whole file into memory, checks
 * its size and signature, opens it as an MSOLE infile and copies the named child stream out in
 * pieces. Building opens an MSOLE outfile over a memory output, writes each map entry as a child
 * stream, then copies the finished bytes out; writing adds the atomic file writer on top. Every
 * GObject is held in a GPtr, and libgsf is initialised once before any of it is used.
 */
#include "platform/compound_file.h"

#include "platform/atomic_file.h"
#include "platform/stream.h"

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-output-memory.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-utils.h>

#include <cstring>
#include <memory>

namespace drawbase::platform {

namespace {

// The eight bytes every accepted compound file starts with, compared by both IsCompoundFile and
// ReadCompoundStreamFromBytes.
constexpr unsigned char kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

// Deleter for GPtr: drops the GObject reference and skips null, so an empty GPtr can be destroyed
// on every early return.
struct Unref {
  void operator()(void* object) const {
    if (object) g_object_unref(object);
  }
};
template <typename T>
using GPtr = std::unique_ptr<T, Unref>;

// Takes ownership of `err`: copies its message (or `fallback` when there is no error or no
// message) and frees it, so callers never free a GError themselves.
std::string TakeError(GError* err, const char* fallback) {
  std::string text = err && err->message ? err->message : fallback;
  if (err) g_error_free(err);
  return text;
}

// The lambda runs once per process, on the first call from any thread, because a function-local
// static is initialised exactly once; later calls only read `done`.
void EnsureGsf() {
  static const bool done = [] {
    gsf_init();
    return true;
  }();
  (void)done;
}

}  // namespace

bool IsCompoundFile(const std::string& path) {
  std::string error;
  auto in = FileReadStream::Open(path, &error);
  if (!in) return false;
  unsigned char head[8] = {};
  return in->Read(head, sizeof head) == sizeof head && std::memcmp(head, kSignature, 8) == 0;
}

StreamLookup ReadCompoundStreamFromBytes(const std::string& file, const std::string& name, std::string* bytes,
                                         std::string* error) {
  EnsureGsf();
  // Checked before libgsf sees the bytes: a file shorter than 512 bytes, or one without the
  // signature, fails here with kBadFile.
  if (file.size() < 512 || std::memcmp(file.data(), kSignature, 8) != 0) {
    *error = "not a compound file";
    return StreamLookup::kBadFile;
  }
  // FALSE leaves the buffer owned by `file`; `input` is destroyed before this function returns, so
  // the bytes outlive it.
  GPtr<GsfInput> input(gsf_input_memory_new(reinterpret_cast<const guint8*>(file.data()), gsf_off_t(file.size()),
                                            FALSE));
  if (!input) {
    *error = "out of memory";
    return StreamLookup::kBadFile;
  }
  GError* err = nullptr;
  GPtr<GsfInfile> ole(gsf_infile_msole_new(input.get(), &err));
  if (!ole) {
    *error = "damaged compound file: " + TakeError(err, "unreadable directory");
    return StreamLookup::kBadFile;
  }
  GPtr<GsfInput> child(gsf_infile_child_by_name(ole.get(), name.c_str()));
  if (!child) return StreamLookup::kNoStream;
  gsf_off_t size = gsf_input_size(child.get());
  // Bound on the claimed size, e.g. a 10,000-byte file admits a stream of at most 24,096 bytes; a
  // negative size also fails.
  if (size < 0 || uint64_t(size) > file.size() * 2 + 4096) {
    // A stream cannot hold more than the file around it.
    *error = "damaged compound file: stream \"" + name + "\" claims more bytes than the file has";
    return StreamLookup::kBadFile;
  }
  bytes->clear();
  bytes->reserve(std::size_t(size));
  gsf_off_t left = size;
  // Copies at most 65536 bytes per read, e.g. a 150,000-byte stream takes 65536, 65536 and 18928;
  // a null piece means the stream ended early.
  while (left > 0) {
    std::size_t n = std::size_t(std::min<gsf_off_t>(left, 65536));
    const guint8* piece = gsf_input_read(child.get(), n, nullptr);
    if (!piece) {
      *error = "damaged compound file: stream \"" + name + "\" is cut short";
      return StreamLookup::kBadFile;
    }
    bytes->append(reinterpret_cast<const char*>(piece), n);
    left -= gsf_off_t(n);
  }
  return StreamLookup::kFound;
}

StreamLookup ReadCompoundStream(const std::string& path, const std::string& name, std::string* bytes,
                                std::string* error) {
  std::string file;
  FileStamp stamp;
  FileStatus status = ReadRegularFile(path, &file, &stamp, error);
  // Only a missing file gets its message here; any other non-OK status returns kBadFile with
  // `*error` as ReadRegularFile left it.
  if (status == FileStatus::kMissing) *error = path + ": no such file";
  if (status != FileStatus::kOk) return StreamLookup::kBadFile;
  return ReadCompoundStreamFromBytes(file, name, bytes, error);
}

bool BuildCompoundFile(const std::map<std::string, std::string>& streams, std::string* file, std::string* error) {
  EnsureGsf();
  GPtr<GsfOutput> memory(gsf_output_memory_new());
  if (!memory) {
    *error = "out of memory";
    return false;
  }
  {
    // The inner scope drops the outfile and its children before the memory output's bytes are read
    // below.
    GPtr<GsfOutfile> ole(gsf_outfile_msole_new(memory.get()));
    if (!ole) {
      *error = "cannot make a compound file";
      return false;
    }
    for (const auto& [name, bytes] : streams) {
      GPtr<GsfOutput> child(gsf_outfile_new_child(ole.get(), name.c_str(), FALSE));
      bool ok = child && gsf_output_write(child.get(), bytes.size(), reinterpret_cast<const guint8*>(bytes.data()));
      // The close is evaluated before `&& ok`, so a child that failed to write is still closed;
      // `ok` stays false if either step failed.
      ok = child && gsf_output_close(child.get()) && ok;
      if (!ok) {
        *error = "cannot write stream \"" + name + "\" of a compound file";
        return false;
      }
    }
    // The bytes in `memory` are only read after the outfile itself has closed successfully.
    if (!gsf_output_close(GSF_OUTPUT(ole.get()))) {
      *error = "cannot close a compound file";
      return false;
    }
  }
  const guint8* data = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(memory.get()));
  gsf_off_t size = gsf_output_size(memory.get());
  // Copies the bytes into `*file` before the memory output is closed, so `*file` holds its own
  // copy of the whole compound file.
  file->assign(reinterpret_cast<const char*>(data), std::size_t(size));
  gsf_output_close(memory.get());
  return true;
}

bool WriteCompoundFile(const std::string& path, const std::map<std::string, std::string>& streams,
                       std::string* error) {
  std::string file;
  if (!BuildCompoundFile(streams, &file, error)) return false;
  return WriteFileAtomically(path, file, error);
}

}  // namespace drawbase::platform
