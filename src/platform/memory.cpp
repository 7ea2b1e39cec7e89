/*
 * Provides the library's heap allocators, with failure injection for tests and a result code for
 * each thread, plus page mappings for large blocks. Alloc, AllocZero and Realloc each count the
 * call. They fail when the armed countdown reaches its last step or when the size exceeds
 * kMaxBlock, and any failure sets the calling thread's result code to 1. A size of 0 is allocated
 * as 1 byte. DBAPITestFailAllocAt arms the countdown and FaultShouldFailSlow consumes it.
 */
#include "platform/memory.h"

#include <drawbase/foundation.h>

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#define DRAWBASE_LSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DRAWBASE_LSAN 1
#endif
#endif
#ifdef DRAWBASE_LSAN
#include <sanitizer/lsan_interface.h>
#endif

namespace drawbase::platform {

// Read on every allocation by the inline FaultShouldFail of memory.h, so it has external linkage.
std::atomic<int> g_fault_armed{0};
std::atomic<uint64_t> g_alloc_count{0};
namespace {
std::atomic<uint64_t> g_fault_countdown{0};
std::atomic<int> g_fault_fired{0};
// One code per thread: an allocation failure on one thread does not show in another thread's
// DBAPIResult.
thread_local uint16_t t_result = 0;
// Allocations larger than this are refused outright: no record or text of the library comes
// near it, and a request that large is a size computed from bad input.
constexpr std::size_t kMaxBlock = std::size_t(1) << 46;
}  // namespace

// Reached only while armed. Armed with n 3, the first two calls take the countdown to 2 and then 1
// and succeed; the third takes it to 0, disarms and fails.
bool FaultShouldFailSlow() {
  uint64_t left = g_fault_countdown.load(std::memory_order_relaxed);
  while (left != 0) {
    if (g_fault_countdown.compare_exchange_weak(left, left - 1, std::memory_order_relaxed)) {
      if (left == 1) {
        g_fault_armed.store(0, std::memory_order_relaxed);
        g_fault_fired.store(1, std::memory_order_relaxed);
        return true;
      }
      return false;
    }
  }
  return false;
}

void SetOutOfMemory() { t_result = 1; }

void* Alloc(std::size_t size) {
  CountAllocation();
  if (FaultShouldFail() || size > kMaxBlock) {
    SetOutOfMemory();
    return nullptr;
  }
  void* p = std::malloc(size ? size : 1);
  if (!p) SetOutOfMemory();
  return p;
}

void* AllocZero(std::size_t size) {
  CountAllocation();
  if (FaultShouldFail() || size > kMaxBlock) {
    SetOutOfMemory();
    return nullptr;
  }
  void* p = std::calloc(1, size ? size : 1);
  if (!p) SetOutOfMemory();
  return p;
}

void* Realloc(void* block, std::size_t size) {
  CountAllocation();
  // When the fault fires or the size is refused, realloc is never called, so the caller's block is
  // left as it was.
  if (FaultShouldFail() || size > kMaxBlock) {
    SetOutOfMemory();
    return nullptr;
  }
  void* p = std::realloc(block, size ? size : 1);
  if (!p) SetOutOfMemory();
  return p;
}

void Free(void* block) { std::free(block); }

void* MapPages(std::size_t bytes, std::size_t align, bool huge) {
  // align & (align - 1) is zero only for powers of two, so any other alignment is refused here.
  if (bytes == 0 || bytes > kMaxBlock || align == 0 || (align & (align - 1)) != 0) return nullptr;
  const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
  if (align < page) align = page;
  bytes = (bytes + page - 1) & ~(page - 1);
  // Map enough to find an aligned start, then give back what lies before and after it.
  const std::size_t span = bytes + align - page;
  void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t aligned = (start + align - 1) & ~uintptr_t(align - 1);
  if (aligned > start) munmap(raw, aligned - start);
  // Whatever remains past the aligned block is unmapped, so only `bytes` stay mapped.
  const uintptr_t tail = start + span - (aligned + bytes);
  if (tail) munmap(reinterpret_cast<void*>(aligned + bytes), tail);
  void* pages = reinterpret_cast<void*>(aligned);
  if (huge) madvise(pages, bytes, MADV_HUGEPAGE);  // advice only: small pages work as well
#ifdef DRAWBASE_LSAN
  // Heap blocks whose only references lie in these pages are not leaks.
  __lsan_register_root_region(pages, bytes);
#endif
  return pages;
}

void TrimHeap() { malloc_trim(0); }

void DecommitPages(void* pages, std::size_t bytes) {
  if (pages) madvise(pages, bytes, MADV_DONTNEED);
}

void UnmapPages(void* pages, std::size_t bytes) {
  if (!pages) return;
  const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
  // Rounds up the way MapPages did, so passing the same size to both unmaps the whole mapping.
  bytes = (bytes + page - 1) & ~(page - 1);
#ifdef DRAWBASE_LSAN
  __lsan_unregister_root_region(pages, bytes);
#endif
  munmap(pages, bytes);
}

uint16_t& ResultRef() { return t_result; }

}  // namespace drawbase::platform

using namespace drawbase::platform;

extern "C" {

DRAWBASE_API void* DBAPINewEx(size_t size) { return AllocZero(size); }
DRAWBASE_API void* DBAPIRenewEx(void* block, size_t size) { return Realloc(block, size); }
DRAWBASE_API void DBAPIDisposeEx(void* block) { Free(block); }
DRAWBASE_API void* DBAPImallocEx(size_t size) { return Alloc(size); }
DRAWBASE_API void DBAPIfreeEx(void* block) { Free(block); }
DRAWBASE_API size_t DBAPIMemSize(const void* block) {
  // The usable size as malloc reports it, which can be larger than the size requested.
  return block ? malloc_usable_size(const_cast<void*>(block)) : 0;
}

// Returns the calling thread's code; a non-zero clear resets it to 0 after reading.
DRAWBASE_API uint16_t DBAPIResult(int clear) {
  uint16_t code = ResultRef();
  if (clear) ResultRef() = 0;
  return code;
}
DRAWBASE_API void DBAPISetResult(uint16_t code) { ResultRef() = code; }

DRAWBASE_API void DBAPITestFailAllocAt(uint64_t n) {
  // The fired flag and the countdown are set before the armed flag; n 0 disarms.
  g_fault_fired.store(0, std::memory_order_relaxed);
  g_fault_countdown.store(n, std::memory_order_relaxed);
  g_fault_armed.store(n != 0, std::memory_order_relaxed);
}
DRAWBASE_API int DBAPITestFaultFired(void) { return g_fault_fired.load(std::memory_order_relaxed); }
DRAWBASE_API uint64_t DBAPITestAllocCount(void) { return g_alloc_count.load(std::memory_order_relaxed); }

}  // extern "C"
