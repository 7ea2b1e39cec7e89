// Streams and compound files (structured storage) for file filters and hosts.
//
// A stream (IStream) is a sequence of bytes a filter reads a drawing from or writes it to: a
// stream of a compound file, a block in memory, a file opened for reading, or a file created
// for writing. A file created for writing is written beside its target and put in place only
// by DbStreamCommit: releasing it uncommitted, a failed write or a crash leaves the old file
// untouched. A compound file (IStorage) holds named streams; drawings keep theirs in the
// stream "Contents". Streams and storages have one owner, who releases them.
#ifndef DRAWBASE_STORAGE_H
#define DRAWBASE_STORAGE_H

#include <drawbase/types.h>

typedef struct IStorage IStorage;
typedef struct IStream IStream;

/* Access modes of storages and streams. */
#define DB_STGM_READ 0x00000000u
#define DB_STGM_WRITE 0x00000001u
#define DB_STGM_READWRITE 0x00000002u
#define DB_STGM_SHARE_EXCLUSIVE 0x00000010u
#define DB_STGM_CREATE 0x00001000u
#define DB_STGM_TRANSACTED 0x00010000u

/* Results besides DB_S_OK, DB_S_FALSE and the DB_E_* codes of types.h. */
#define DB_STG_E_FILENOTFOUND ((HRESULT)0x80030002)
#define DB_STG_E_PATHNOTFOUND ((HRESULT)0x80030003)
#define DB_STG_E_ACCESSDENIED ((HRESULT)0x80030005)
#define DB_STG_E_WRITEFAULT ((HRESULT)0x8003001D)
#define DB_STG_E_READFAULT ((HRESULT)0x8003001E)
#define DB_STG_E_FILEALREADYEXISTS ((HRESULT)0x80030050)
#define DB_STG_E_INVALIDHEADER ((HRESULT)0x800300FB)
#define DB_STG_E_DOCFILECORRUPT ((HRESULT)0x80030109)

DRAWBASE_BEGIN_C

/* ---- compound files ----------------------------------------------------------------------- */
/* DB_S_OK when the file is a compound file, DB_S_FALSE when it is not, DB_STG_E_FILENOTFOUND
 * when there is no regular file at the path. */
DRAWBASE_API HRESULT DbStgIsStorageFile(const WCHAR* path);
/* Opens a compound file for reading its streams (DB_STGM_TRANSACTED is accepted and changes
 * nothing: the file is read whole). */
DRAWBASE_API HRESULT DbStgOpenStorage(const WCHAR* path, uint32_t mode, IStorage** storage);
/* A new, empty compound file for `path`; it is written by DbStorageCommit. Without
 * DB_STGM_CREATE an existing file gives DB_STG_E_FILEALREADYEXISTS. */
DRAWBASE_API HRESULT DbStgCreateDocfile(const WCHAR* path, uint32_t mode, IStorage** storage);
/* A stream of the storage: opened for reading (DB_STG_E_FILENOTFOUND when missing), or created
 * for writing (replacing one of the same name). */
DRAWBASE_API HRESULT DbStorageOpenStream(IStorage* storage, const WCHAR* name, uint32_t mode, IStream** stream);
DRAWBASE_API HRESULT DbStorageCreateStream(IStorage* storage, const WCHAR* name, uint32_t mode, IStream** stream);
/* Writes a storage opened for writing to its file, atomically. */
DRAWBASE_API HRESULT DbStorageCommit(IStorage* storage);
/* The storage's file path (UTF-16); text getter rules, returns the full length. */
DRAWBASE_API int DbStorageGetName(IStorage* storage, WCHAR* buffer, int length);
/* Releases the storage; streams taken from it stay usable. Null is a no-op. */
DRAWBASE_API void DbStorageRelease(IStorage* storage);

/* ---- streams ------------------------------------------------------------------------------ */
/* A stream reading the regular file at `path` (UTF-8). */
DRAWBASE_API HRESULT DbStreamOpenFile(const char* path, IStream** stream);
/* A stream writing the file at `path` (UTF-8) through a temporary file beside it; the file is
 * put in place by DbStreamCommit. */
DRAWBASE_API HRESULT DbStreamCreateFile(const char* path, IStream** stream);
/* A stream over a copy of `size` bytes (writable: it grows as it is written). */
DRAWBASE_API HRESULT DbStreamCreateOnMemory(const void* data, uint64_t size, IStream** stream);
/* Reads up to `size` bytes; `*read` (when given) the count read. DB_S_OK when all were read,
 * DB_S_FALSE at the end of the stream, DB_STG_E_READFAULT on failure. */
DRAWBASE_API HRESULT DbStreamRead(IStream* stream, void* buffer, uint32_t size, uint32_t* read);
DRAWBASE_API HRESULT DbStreamWrite(IStream* stream, const void* data, uint32_t size, uint32_t* written);
/* Moves the position: `origin` 0 the start, 1 the current position, 2 the end. */
DRAWBASE_API HRESULT DbStreamSeek(IStream* stream, int64_t offset, uint32_t origin, uint64_t* position);
DRAWBASE_API HRESULT DbStreamGetSize(IStream* stream, uint64_t* size);
/* Makes what was written durable; a file stream puts its file in place. */
DRAWBASE_API HRESULT DbStreamCommit(IStream* stream);
/* The text of the last failure of the stream; text getter rules, returns the full length. */
DRAWBASE_API int DbStreamGetError(IStream* stream, char* buffer, int length);
/* A memory stream's bytes: the block (valid until the next write or the release) and size. */
DRAWBASE_API const void* DbStreamGetMemory(IStream* stream, uint64_t* size);
/* Releases the stream; an uncommitted file stream leaves its target as it was. */
DRAWBASE_API void DbStreamRelease(IStream* stream);

/* ---- test hooks --------------------------------------------------------------------------- */
/* Every step of a file written for the library (creating its temporary file, each write, the
 * flush, the rename) is numbered from this call on; step `step` fails as on a full disk (0:
 * none). DBAPITestFileWriteSteps tells how many steps were taken since. */
DRAWBASE_API void DBAPITestFailFileWriteAt(uint64_t step);
DRAWBASE_API uint64_t DBAPITestFileWriteSteps(void);

DRAWBASE_END_C

#endif /* DRAWBASE_STORAGE_H */
