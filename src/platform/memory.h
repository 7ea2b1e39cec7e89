// Internal allocation helpers: the failure-injection check shared by every allocator of the
// library, and the result code.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace drawbase::platform {

extern std::atomic<int> g_fault_armed;
bool FaultShouldFailSlow();

// True when this allocation must fail because a test armed a fault for it. Costs one
// predictable branch while no fault is armed.
inline bool FaultShouldFail() {
  if (__builtin_expect(g_fault_armed.load(std::memory_order_relaxed) != 0, 0)) return FaultShouldFailSlow();
  return false;
}
extern std::atomic<uint64_t> g_alloc_count;
// Counts one allocation for the test hook's allocation count.
inline void CountAllocation() { g_alloc_count.fetch_add(1, std::memory_order_relaxed); }

// Sets the result code to 1 (out of memory) on the calling thread.
void SetOutOfMemory();

// malloc/calloc/realloc with failure injection and result code; never throw.
void* Alloc(std::size_t size);
void* AllocZero(std::size_t size);
void* Realloc(void* block, std::size_t size);
void Free(void* block);

// Zero-filled pages straight from the system, starting at a multiple of `align` (a power of
// two, at least the page size), and given back to it by UnmapPages; for large blocks that must
// go back to the system when released, which heap blocks do not reliably do. With `huge` the
// system is asked to back them with huge pages. Null on failure; no failure injection and no
// result code here, the callers count their own allocations.
void* MapPages(std::size_t bytes, std::size_t align, bool huge);
// Returns the heap's free pages to the system (those at its top and those inside it).
void TrimHeap();
void UnmapPages(void* pages, std::size_t bytes);
// Gives the memory of mapped pages back to the system but keeps the addresses: the pages read
// as zero afterwards and take memory again when written.
void DecommitPages(void* pages, std::size_t bytes);

}  // namespace drawbase::platform
