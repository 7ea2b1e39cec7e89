// The exported stream and compound-file functions over the platform's streams and libgsf.
#include "fileio/storage_internal.h"

#include "app/app_state.h"
#include "platform/compound_file.h"
#include "platform/text.h"
#include "platform/trace.h"

#include <drawbase/foundation.h>
#include <drawbase/storage.h>

#include <sys/stat.h>

#include <cstring>
#include <new>

namespace drawbase::fileio {

// Allocates without throwing, so an out-of-memory handle comes back as null for the callers to
// turn into DB_E_OUTOFMEMORY; the implementation is moved in only once the allocation succeeded.
IStream* NewStream(std::shared_ptr<platform::Stream> impl) {
  auto* s = new (std::nothrow) IStream;
  if (s) s->impl = std::move(impl);
  return s;
}

IStorage* NewStorage() { return new (std::nothrow) IStorage; }

}  // namespace drawbase::fileio

using namespace drawbase;

namespace {

// A null text gives an empty string rather than a conversion of a null pointer.
std::string Utf8(const WCHAR* text) { return text ? platform::Utf16ToUtf8(text) : std::string(); }

// Turns any exception thrown by an exported function's body into an HRESULT, so none crosses the C
// boundary: std::bad_alloc becomes DB_E_OUTOFMEMORY after passing 1 to DBAPISetResult, anything
// else DB_E_FAIL.
template <typename F>
HRESULT Guard(F&& f) {
  try {
    return f();
  } catch (const std::bad_alloc&) {
    DBAPISetResult(1);
    return DB_E_OUTOFMEMORY;
  } catch (...) {
    return DB_E_FAIL;
  }
}

}  // namespace

extern "C" DRAWBASE_API HRESULT DbStgIsStorageFile(const WCHAR* path) {
  if (!path) return DB_E_POINTER;
  return Guard([&] {
    std::string p = Utf8(path);
    struct stat st{};
    // A directory or any other non-regular path counts as not found. Only a regular file goes on
    // to the compound-file test, which gives DB_S_OK for a compound file and DB_S_FALSE for any
    // other file.
    if (::stat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return DB_STG_E_FILENOTFOUND;
    return platform::IsCompoundFile(p) ? DB_S_OK : DB_S_FALSE;
  });
}

extern "C" DRAWBASE_API HRESULT DbStgOpenStorage(const WCHAR* path, uint32_t mode, IStorage** storage) {
  if (!storage) return DB_E_POINTER;
  *storage = nullptr;
  if (!path) return DB_E_POINTER;
  // The storage is read-only here: any write bit is refused before the file is touched, and
  // *storage stays null on every failure because it was cleared first.
  if (mode & (DB_STGM_WRITE | DB_STGM_READWRITE)) return DB_STG_E_ACCESSDENIED;
  return Guard([&] {
    std::string p = Utf8(path);
    std::string file, error;
    platform::FileStamp stamp;
    // The whole file is read into memory once; every later DbStorageOpenStream parses this copy,
    // so changes made on disk afterwards are not seen.
    platform::FileStatus status = platform::ReadRegularFile(p, &file, &stamp, &error);
    if (status == platform::FileStatus::kMissing) return DB_STG_E_FILENOTFOUND;
    if (status != platform::FileStatus::kOk) {
      DB_TRACE("%s", error.c_str());
      return DB_STG_E_ACCESSDENIED;
    }
    // Files under 8 bytes are rejected before the compound-file test runs; that test is given the
    // path, not the bytes just read.
    if (file.size() < 8 || !platform::IsCompoundFile(p)) return DB_STG_E_INVALIDHEADER;
    IStorage* s = fileio::NewStorage();
    if (!s) return DB_E_OUTOFMEMORY;
    s->path = p;
    s->file = std::move(file);
    *storage = s;
    return DB_S_OK;
  });
}

extern "C" DRAWBASE_API HRESULT DbStgCreateDocfile(const WCHAR* path, uint32_t mode, IStorage** storage) {
  if (!storage) return DB_E_POINTER;
  *storage = nullptr;
  if (!path || !*path) return DB_E_POINTER;
  return Guard([&] {
    std::string p = Utf8(path);
    struct stat st{};
    // Without DB_STGM_CREATE, anything already at the path (file or folder) is refused. Nothing is
    // written to disk here: the streams live in memory until DbStorageCommit.
    if (!(mode & DB_STGM_CREATE) && ::stat(p.c_str(), &st) == 0) return DB_STG_E_FILEALREADYEXISTS;
    IStorage* s = fileio::NewStorage();
    if (!s) return DB_E_OUTOFMEMORY;
    s->path = p;
    s->writing = true;
    *storage = s;
    return DB_S_OK;
  });
}

extern "C" DRAWBASE_API HRESULT DbStorageOpenStream(IStorage* storage, const WCHAR* name, uint32_t mode,
                                                    IStream** stream) {
  (void)mode;
  if (!stream) return DB_E_POINTER;
  *stream = nullptr;
  if (!storage || !name) return DB_E_POINTER;
  return Guard([&] {
    std::string n = Utf8(name);
    // A storage being written can only reopen streams created earlier in it. The new handle shares
    // the same MemoryStream, so writes through either handle land in the same bytes that Commit
    // saves. The mode is ignored in both branches.
    if (storage->writing) {
      auto it = storage->streams.find(n);
      if (it == storage->streams.end()) return DB_STG_E_FILENOTFOUND;
      IStream* s = fileio::NewStream(it->second);
      if (!s) return DB_E_OUTOFMEMORY;
      *stream = s;
      return DB_S_OK;
    }
    std::string bytes, error;
    switch (platform::ReadCompoundStreamFromBytes(storage->file, n, &bytes, &error)) {
      case platform::StreamLookup::kNoStream: return DB_STG_E_FILENOTFOUND;
      case platform::StreamLookup::kBadFile:
        DB_TRACE("%s: %s", storage->path.c_str(), error.c_str());
        return DB_STG_E_DOCFILECORRUPT;
      case platform::StreamLookup::kFound: break;
    }
    // A storage opened for reading hands out a fresh copy of the stream's bytes each time, so
    // handles to the same name never see each other's changes.
    IStream* s = fileio::NewStream(std::make_shared<platform::MemoryStream>(std::move(bytes), false));
    if (!s) return DB_E_OUTOFMEMORY;
    *stream = s;
    return DB_S_OK;
  });
}

extern "C" DRAWBASE_API HRESULT DbStorageCreateStream(IStorage* storage, const WCHAR* name, uint32_t mode,
                                                      IStream** stream) {
  (void)mode;
  if (!stream) return DB_E_POINTER;
  *stream = nullptr;
  if (!storage || !name || !*name) return DB_E_POINTER;
  if (!storage->writing) return DB_STG_E_ACCESSDENIED;
  return Guard([&] {
    auto bytes = std::make_shared<platform::MemoryStream>();
    // The handle is made before the map entry, so running out of memory leaves the storage
    // unchanged. A second stream of the same name replaces the first in the map; an older handle
    // keeps its bytes alive, but Commit no longer saves them.
    IStream* s = fileio::NewStream(bytes);
    if (!s) return DB_E_OUTOFMEMORY;
    storage->streams[Utf8(name)] = bytes;
    *stream = s;
    return DB_S_OK;
  });
}

extern "C" DRAWBASE_API HRESULT DbStorageCommit(IStorage* storage) {
  if (!storage) return DB_E_POINTER;
  // Committing a storage opened for reading succeeds without doing anything.
  if (!storage->writing) return DB_S_OK;
  return Guard([&] {
    std::map<std::string, std::string> streams;
    // Takes a snapshot of every stream's current bytes; each Commit rewrites the whole file, so it
    // may be called again after further writes.
    for (const auto& [name, bytes] : storage->streams) streams[name] = bytes->bytes();
    std::string error;
    if (!platform::WriteCompoundFile(storage->path, streams, &error)) {
      DB_TRACE("%s", error.c_str());
      return DB_STG_E_WRITEFAULT;
    }
    return DB_S_OK;
  });
}

extern "C" DRAWBASE_API int DbStorageGetName(IStorage* storage, WCHAR* buffer, int length) {
  // A null storage copies out an empty name; a conversion failure returns 0 after passing 1 to
  // DBAPISetResult.
  if (!storage) return app::CopyOutFull(u"", buffer, length);
  try {
    return app::CopyOutFull(platform::Utf8ToUtf16(storage->path).c_str(), buffer, length);
  } catch (...) {
    DBAPISetResult(1);
    return 0;
  }
}

// Stream handles each hold their own shared reference to their bytes, so they stay usable after
// their storage is released.
extern "C" DRAWBASE_API void DbStorageRelease(IStorage* storage) { delete storage; }

// Unlike the storage functions, this takes a narrow path. Every open failure is reported as not
// found, with the platform's reason traced.
extern "C" DRAWBASE_API HRESULT DbStreamOpenFile(const char* path, IStream** stream) {
  if (!stream) return DB_E_POINTER;
  *stream = nullptr;
  if (!path) return DB_E_POINTER;
  return Guard([&] {
    std::string error;
    std::shared_ptr<platform::Stream> in = platform::FileReadStream::Open(path, &error);
    if (!in) {
      DB_TRACE("%s", error.c_str());
      return DB_STG_E_FILENOTFOUND;
    }
    IStream* s = fileio::NewStream(std::move(in));
    if (!s) return DB_E_OUTOFMEMORY;
    *stream = s;
    return DB_S_OK;
  });
}

extern "C" DRAWBASE_API HRESULT DbStreamCreateFile(const char* path, IStream** stream) {
  if (!stream) return DB_E_POINTER;
  *stream = nullptr;
  if (!path || !*path) return DB_E_POINTER;
  return Guard([&] {
    std::string error;
    // Every creation failure is reported as access denied; the reason goes only to the trace.
    std::shared_ptr<platform::Stream> out = platform::AtomicFileStream::Create(path, &error);
    if (!out) {
      DB_TRACE("%s", error.c_str());
      return DB_STG_E_ACCESSDENIED;
    }
    IStream* s = fileio::NewStream(std::move(out));
    if (!s) return DB_E_OUTOFMEMORY;
    *stream = s;
    return DB_S_OK;
  });
}

extern "C" DRAWBASE_API HRESULT DbStreamCreateOnMemory(const void* data, uint64_t size, IStream** stream) {
  if (!stream) return DB_E_POINTER;
  *stream = nullptr;
  // Null data is accepted only with a size of 0. The bytes are copied, so the caller may free its
  // buffer once this returns.
  if (!data && size) return DB_E_POINTER;
  return Guard([&] {
    std::string bytes(data ? static_cast<const char*>(data) : "", std::size_t(size));
    IStream* s = fileio::NewStream(std::make_shared<platform::MemoryStream>(std::move(bytes)));
    if (!s) return DB_E_OUTOFMEMORY;
    *stream = s;
    return DB_S_OK;
  });
}

extern "C" DRAWBASE_API HRESULT DbStreamRead(IStream* stream, void* buffer, uint32_t size, uint32_t* read) {
  if (read) *read = 0;
  if (!stream || (!buffer && size)) return DB_E_POINTER;
  std::size_t n = stream->impl->Read(buffer, size);
  if (read) *read = uint32_t(n);
  // A short read is DB_S_FALSE when the stream records no error (the end was reached) and
  // DB_STG_E_READFAULT when it does. *read always reports the bytes actually copied.
  if (n == size) return DB_S_OK;
  return stream->impl->error().empty() ? DB_S_FALSE : DB_STG_E_READFAULT;
}

extern "C" DRAWBASE_API HRESULT DbStreamWrite(IStream* stream, const void* data, uint32_t size, uint32_t* written) {
  if (written) *written = 0;
  if (!stream || (!data && size)) return DB_E_POINTER;
  // Writes are all or nothing as reported: *written stays 0 on failure and becomes the full size
  // on success.
  if (!stream->impl->Write(data, size)) return DB_STG_E_WRITEFAULT;
  if (written) *written = size;
  return DB_S_OK;
}

extern "C" DRAWBASE_API HRESULT DbStreamSeek(IStream* stream, int64_t offset, uint32_t origin, uint64_t* position) {
  if (!stream) return DB_E_POINTER;
  // The origin is passed to the stream unchanged; any seek it refuses is reported as an invalid
  // argument.
  return stream->impl->Seek(offset, int(origin), position) ? DB_S_OK : DB_E_INVALIDARG;
}

extern "C" DRAWBASE_API HRESULT DbStreamGetSize(IStream* stream, uint64_t* size) {
  if (!stream || !size) return DB_E_POINTER;
  *size = stream->impl->Size();
  return DB_S_OK;
}

extern "C" DRAWBASE_API HRESULT DbStreamCommit(IStream* stream) {
  if (!stream) return DB_E_POINTER;
  return stream->impl->Commit() ? DB_S_OK : DB_STG_E_WRITEFAULT;
}

extern "C" DRAWBASE_API int DbStreamGetError(IStream* stream, char* buffer, int length) {
  return app::CopyOutFull(stream ? stream->impl->error().c_str() : "", buffer, length);
}

extern "C" DRAWBASE_API const void* DbStreamGetMemory(IStream* stream, uint64_t* size) {
  // Only memory-backed streams, from DbStreamCreateOnMemory or from a storage, expose their bytes.
  // File streams give null and a size of 0, as does a null stream.
  auto* memory = stream ? dynamic_cast<platform::MemoryStream*>(stream->impl.get()) : nullptr;
  if (size) *size = memory ? memory->bytes().size() : 0;
  return memory ? memory->bytes().data() : nullptr;
}

extern "C" DRAWBASE_API void DbStreamRelease(IStream* stream) { delete stream; }

extern "C" DRAWBASE_API void DBAPITestFailFileWriteAt(uint64_t step) { platform::TestFailWriteAt(step); }

extern "C" DRAWBASE_API uint64_t DBAPITestFileWriteSteps(void) { return platform::TestWriteSteps(); }
