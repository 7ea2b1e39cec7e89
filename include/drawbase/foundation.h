// Memory, the result code and the test hooks of the library's allocators.
//
// Every block that crosses the library's boundary is allocated and released through these
// functions, so that a host or plug-in can free what the library allocated and the reverse.
// All of them use the one heap of the C runtime.
//
// Threads: every function here may run on any thread. The result code is kept per thread.
// String resources, the heap diagnostics and the trace switches are shared by the process and
// safe to use from several threads; the fault injection hooks are process-wide (a test arms
// them from one thread). A string object (CDbString, CDbString_w, the text buffers) is used
// from one thread at a time.
#ifndef DRAWBASE_FOUNDATION_H
#define DRAWBASE_FOUNDATION_H

#include <drawbase/automation.h>
#include <drawbase/types.h>

#ifdef __cplusplus
#include <atomic>
#endif

DRAWBASE_BEGIN_C

/* A zero-filled block of `size` bytes; null and result code 1 on failure. */
DRAWBASE_API void* DBAPINewEx(size_t size);
/* Resizes a block keeping its contents; null, result code 1 and the old block left valid on
 * failure. A null block behaves as DBAPINewEx without zero-filling. */
DRAWBASE_API void* DBAPIRenewEx(void* block, size_t size);
/* Releases a block of any allocator of this family; null is a no-op. */
DRAWBASE_API void DBAPIDisposeEx(void* block);
/* Plain, not zero-filled allocation and its release. */
DRAWBASE_API void* DBAPImallocEx(size_t size);
DRAWBASE_API void DBAPIfreeEx(void* block);
/* Usable size in bytes of a block from any of the above; 0 for null. */
DRAWBASE_API size_t DBAPIMemSize(const void* block);

/* The result code: 0 when no failure is pending, 1 after an allocation failure. It is kept
 * per thread and is meaningful on the thread that made the failing call, right after it.
 * DBAPIResult returns it and, when `clear` is non-zero, resets it to 0. */
DRAWBASE_API uint16_t DBAPIResult(int clear);
DRAWBASE_API void DBAPISetResult(uint16_t code);

/* Text buffers. The flat interface hands text out through a buffer kept by the caller with
 * its capacity in characters (terminator included) and the block the library allocated for
 * it (`owned`, null when the buffer is the caller's own). The wide twins count UTF-16
 * characters and allocate two bytes per character. Blocks come from DBAPINewEx; release them
 * with DBAPIDisposeEx.
 *
 * DBAPIStrDup: sets *owned to null; with `minimum` 0 and a null or empty source returns null
 * without allocating (and without touching the result code). Otherwise allocates
 * max(length + 1, minimum) characters, copies the source (null counts as empty), sets
 * *capacity and *owned, and returns the buffer.
 * DBAPIStrCpy: copies `source` in place when max(length + 1, minimum) fits the capacity, else
 * into a new block of that size, releasing the old owned block. A null buffer behaves as
 * DBAPIStrDup.
 * DBAPIStrCat: the same, appending: the size needed is max(length(buffer) + length(source) +
 * 1, minimum); a new block receives the old text followed by the source.
 * On allocation failure, and for a size above INT32_MAX characters, they return null, set the
 * result code 1, and leave the buffer, the capacity and the owned block as they were. The
 * source may lie inside the buffer. */
DRAWBASE_API char* DBAPIStrDup(const char* source, uint32_t minimum, uint32_t* capacity, void** owned);
DRAWBASE_API char* DBAPIStrCpy(char* buffer, const char* source, uint32_t minimum, uint32_t* capacity,
                               void** owned);
DRAWBASE_API char* DBAPIStrCat(char* buffer, const char* source, uint32_t minimum, uint32_t* capacity,
                               void** owned);
DRAWBASE_API WCHAR* DBAPIStrDup_w(const WCHAR* source, uint32_t minimum, uint32_t* capacity, void** owned);
DRAWBASE_API WCHAR* DBAPIStrCpy_w(WCHAR* buffer, const WCHAR* source, uint32_t minimum, uint32_t* capacity,
                                  void** owned);
DRAWBASE_API WCHAR* DBAPIStrCat_w(WCHAR* buffer, const WCHAR* source, uint32_t minimum, uint32_t* capacity,
                                  void** owned);

/* String resources: loads the library's string `id` into `buffer` (UTF-8 for the narrow form,
 * UTF-16 for the wide one), copying at most `size` - 1 characters without splitting one and
 * always terminating. Returns the full length of the string in characters of the form (bytes
 * for the narrow one), or 0 when the library has no string `id`; with a null buffer or a size
 * of 0 only the length is returned. Texts with "%ld" expect a `long` argument. */
DRAWBASE_API int32_t DBAPILoadString(uint32_t id, char* buffer, int32_t size);
DRAWBASE_API int32_t DBAPILoadString_w(uint32_t id, WCHAR* buffer, int32_t size);

/* Heap diagnostics. The library allocates from the one heap of the C runtime.
 * HeapsCompactAll returns free memory to the system: the record pools' empty chunks, the
 * blocks the identifier maps keep for reuse and the heap's free pages. It answers the bytes
 * the heap still holds free afterwards.
 * HeapsDumpBlocks writes a report on the heap to "zr_heaps.txt" in the profile folder,
 * replacing an earlier report at once (never half-written); nothing is written when the
 * folder cannot be created or written, or when "zr_heaps.txt" there is not a regular file (a
 * directory, pipe, device or link to nothing is left alone). */
DRAWBASE_API size_t HeapsCompactAll(void);
DRAWBASE_API void HeapsDumpBlocks(int detailed);

/* Fault injection for tests. DBAPITestFailAllocAt(n) makes the n-th allocation from now
 * (1 = the next one) made through the memory functions above or the record pools fail once;
 * 0 disarms. DBAPITestFaultFired() answers 1 when the armed failure has happened since the
 * last arming. DBAPITestAllocCount() counts allocations made through those paths since load. */
DRAWBASE_API void DBAPITestFailAllocAt(uint64_t n);
DRAWBASE_API int DBAPITestFaultFired(void);
DRAWBASE_API uint64_t DBAPITestAllocCount(void);

/* File system fault injection for tests. DBAPITestFailIoAt(call, n, error) makes the n-th call
 * of one kind from now (1 = the next one) that the library's file readers and writers make
 * fail once with errno `error` (ENOSPC, EIO, EINTR, ...), as the system would; with `error` 0
 * the n-th read or write is short instead (it transfers half of what was asked). n 0 disarms.
 * The kinds: every open (reading, writing, the temporary file of a save, a lock file), every
 * write, every fsync, every rename (putting a saved file in place, setting a damaged one
 * aside), every read.
 * DBAPITestIoFaultFired() answers 1 when the armed failure has happened since the last arming;
 * DBAPITestIoCount(call) counts the calls of a kind made since load. Every writer of the library
 * replaces a file through one temporary file renamed over it, so after any such failure the old
 * file is as it was and no temporary file is left. */
#define DB_TEST_IO_OPEN 1u
#define DB_TEST_IO_WRITE 2u
#define DB_TEST_IO_FSYNC 3u
#define DB_TEST_IO_RENAME 4u
#define DB_TEST_IO_READ 5u
DRAWBASE_API void DBAPITestFailIoAt(uint32_t call, uint64_t n, int error);
DRAWBASE_API int DBAPITestIoFaultFired(void);
DRAWBASE_API uint64_t DBAPITestIoCount(uint32_t call);

/* The debug trace: lines "file(line): message" go to standard error while both switches are
 * non-zero. Tracing never changes behaviour. The switches are atomic ints (the size and
 * representation of an int): a host may turn them on and off from any thread at any time, by
 * plain assignment. Both start at 0; the library turns them on once, when it is loaded, if
 * DRAWBASE_TRACE asks for it, and starting an application leaves them as they stand. */
#ifdef __cplusplus
DRAWBASE_API extern std::atomic<int> g_bZRDebugEnable;
DRAWBASE_API extern std::atomic<int> g_bZRRWDebugEnable;
#else
DRAWBASE_API extern _Atomic int g_bZRDebugEnable;
DRAWBASE_API extern _Atomic int g_bZRRWDebugEnable;
#endif
/* Reads DRAWBASE_TRACE: any non-empty value other than "0" turns both switches on; otherwise
 * they keep their values (this call never turns a switch off). Any thread. */
DRAWBASE_API void ZRDebugInit(void);
/* Writes one trace line for `file` (its folder and extension are dropped) and `line`. */
DRAWBASE_API void ZRDebugLine(const char* file, int line, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
/* Writes `text` as it stands (no file or line), while both switches are on. */
DRAWBASE_API void ZRDebugTraceEx(const char* text);

DRAWBASE_END_C

#ifdef __cplusplus

/* The library's string classes: CDbString holds narrow (UTF-8) text, CDbString_w wide
 * (UTF-16) text. Both keep three fields: the block they own, the text (null for the empty
 * string) and the capacity in characters before the terminator. c_str() and the conversion
 * never return null. Comparisons ignore case in every script ("\xC3\x84rger" equals
 * "\xC3\xA4rger"). Text is allocated with the library's memory functions; when an allocation
 * fails the string keeps the text it had and the result code is 1. */
class DRAWBASE_API CDbString {
 public:
  CDbString();
  CDbString(const char* text);
  CDbString(const WCHAR* text);  // converted to UTF-8
  CDbString(const CDbString& other);
  ~CDbString();

  CDbString& operator=(const CDbString& other);
  CDbString& operator=(const char* text);
  CDbString& operator=(const WCHAR* text);

  // A buffer of at least n + 1 characters holding the current text; null while the string is
  // empty and n is within its capacity, or when growing fails.
  char* GetBuffer(int32_t n);
  // Terminates the text at n when 0 <= n < capacity.
  void ReleaseBuffer(int32_t n = -1);
  // GetBuffer(n), then a terminator at n.
  char* GetBufferSetLength(int32_t n);
  // Takes over a DBAPINewEx block holding terminated text; the old text is released.
  void Adopt(void* block);
  // A new automation string with the text as UTF-16; null when allocation fails.
  BSTR AllocSysString() const;
  bool IsEmpty() const;
  void Empty();
  const char* c_str() const;
  operator const char*() const;

  bool operator==(const CDbString& other) const;
  bool operator==(const char* text) const;
  bool operator!=(const CDbString& other) const;
  bool operator!=(const char* text) const;
  bool operator<(const CDbString& other) const;
  bool operator<(const char* text) const;

 private:
  void* m_owned;
  char* m_text;
  uint32_t m_capacity;
};

class DRAWBASE_API CDbString_w {
 public:
  CDbString_w();
  CDbString_w(const char* text);  // converted from UTF-8
  CDbString_w(const WCHAR* text);
  CDbString_w(const CDbString_w& other);
  ~CDbString_w();

  CDbString_w& operator=(const CDbString_w& other);
  CDbString_w& operator=(const char* text);
  CDbString_w& operator=(const WCHAR* text);

  WCHAR* GetBuffer(int32_t n);
  void ReleaseBuffer(int32_t n = -1);
  WCHAR* GetBufferSetLength(int32_t n);
  void Adopt(void* block);
  BSTR AllocSysString() const;
  bool IsEmpty() const;
  void Empty();
  const WCHAR* c_str() const;
  operator const WCHAR*() const;

  bool operator==(const CDbString_w& other) const;
  bool operator==(const WCHAR* text) const;
  bool operator!=(const CDbString_w& other) const;
  bool operator!=(const WCHAR* text) const;
  bool operator<(const CDbString_w& other) const;
  bool operator<(const WCHAR* text) const;

 private:
  void* m_owned;
  WCHAR* m_text;
  uint32_t m_capacity;
};

/* Text on the left compares the same way (and never as two pointers). */
inline bool operator==(const char* a, const CDbString& b) { return b == a; }
inline bool operator!=(const char* a, const CDbString& b) { return b != a; }
inline bool operator<(const char* a, const CDbString& b) { return !(b < a) && !(b == a); }
inline bool operator==(const WCHAR* a, const CDbString_w& b) { return b == a; }
inline bool operator!=(const WCHAR* a, const CDbString_w& b) { return b != a; }
inline bool operator<(const WCHAR* a, const CDbString_w& b) { return !(b < a) && !(b == a); }

#endif /* __cplusplus */

#endif /* DRAWBASE_FOUNDATION_H */
