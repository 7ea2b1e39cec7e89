// Memory, the result code and the test hooks of the library's allocators.
//
// Every block that crosses the library's boundary is allocated and released through these
// functions, so that a host or plug-in can free what the library allocated and the reverse.
// All of them use the one heap of the C runtime.
#ifndef DRAWBASE_FOUNDATION_H
#define DRAWBASE_FOUNDATION_H

#include <drawbase/types.h>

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

/* String resources: loads the library's string `id` into `buffer` (UTF-8 for the narrow form,
 * UTF-16 for the wide one), copying at most `size` - 1 characters without splitting one and
 * always terminating. Returns the full length of the string in characters of the form (bytes
 * for the narrow one), or 0 when the library has no string `id`; with a null buffer or a size
 * of 0 only the length is returned. Texts with "%ld" expect a `long` argument. */
DRAWBASE_API int32_t DBAPILoadString(uint32_t id, char* buffer, int32_t size);
DRAWBASE_API int32_t DBAPILoadString_w(uint32_t id, WCHAR* buffer, int32_t size);

/* Fault injection for tests. DBAPITestFailAllocAt(n) makes the n-th allocation from now
 * (1 = the next one) made through the memory functions above or the record pools fail once;
 * 0 disarms. DBAPITestFaultFired() answers 1 when the armed failure has happened since the
 * last arming. DBAPITestAllocCount() counts allocations made through those paths since load. */
DRAWBASE_API void DBAPITestFailAllocAt(uint64_t n);
DRAWBASE_API int DBAPITestFaultFired(void);
DRAWBASE_API uint64_t DBAPITestAllocCount(void);

/* The debug trace: lines "file(line): message" go to standard error while both switches are
 * non-zero. Tracing never changes behaviour. */
DRAWBASE_API extern int g_bZRDebugEnable;
DRAWBASE_API extern int g_bZRRWDebugEnable;
/* Reads DRAWBASE_TRACE (any non-empty value other than "0" turns both switches on). */
DRAWBASE_API void ZRDebugInit(void);
/* Writes one trace line for `file` (its folder and extension are dropped) and `line`. */
DRAWBASE_API void ZRDebugLine(const char* file, int line, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
/* Writes `text` as it stands (no file or line), while both switches are on. */
DRAWBASE_API void ZRDebugTraceEx(const char* text);

DRAWBASE_END_C

#endif /* DRAWBASE_FOUNDATION_H */
