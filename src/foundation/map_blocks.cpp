#include "foundation/map_blocks.h"

#include "platform/memory.h"

#include <cstdlib>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace drawbase::foundation {
namespace {

// Blocks smaller than this are cheap to get from the heap; larger ones are not worth holding.
constexpr std::size_t kSmallest = std::size_t(32) << 10;
constexpr std::size_t kLargest = std::size_t(16) << 20;
// What the process keeps at most, over all sizes.
constexpr std::size_t kBudget = std::size_t(48) << 20;

struct Cache {
  std::mutex mutex;
  std::unordered_map<std::size_t, std::vector<void*>> kept;
  std::size_t bytes = 0;
};

// Blocks of at least this size start on a huge-page boundary and ask for huge pages: a
// lookup in a large map reads one bucket word at a random place, and with small pages most
// of those reads would also miss the address translation cache.
constexpr std::size_t kHugePage = std::size_t(2) << 20;

// They are mapped from the system rather than taken from the heap, so that they go back to it
// when released (the heap keeps large blocks it once mapped for later requests).
void* Fresh(std::size_t bytes) {
  if (bytes < kHugePage) return platform::Alloc(bytes);
  platform::CountAllocation();
  void* block = platform::FaultShouldFail() ? nullptr : platform::MapPages(bytes, kHugePage, true);
  if (!block) platform::SetOutOfMemory();
  return block;
}

void Release(void* block, std::size_t bytes) {
  if (bytes < kHugePage)
    platform::Free(block);
  else
    platform::UnmapPages(block, bytes);
}

Cache& TheCache() {
  // Never destroyed: maps released by static destructors of other modules still find it.
  static Cache* cache = new Cache();
  return *cache;
}

}  // namespace

void* TakeMapBlock(std::size_t bytes) {
  if (bytes >= kSmallest && bytes <= kLargest) {
    platform::CountAllocation();
    if (platform::FaultShouldFail()) {
      platform::SetOutOfMemory();
      return nullptr;
    }
    Cache& c = TheCache();
    std::lock_guard<std::mutex> lock(c.mutex);
    auto it = c.kept.find(bytes);
    if (it != c.kept.end() && !it->second.empty()) {
      void* block = it->second.back();
      it->second.pop_back();
      c.bytes -= bytes;
      return block;
    }
  }
  return Fresh(bytes);
}

void GiveMapBlock(void* block, std::size_t bytes) {
  if (!block) return;
  if (bytes >= kSmallest && bytes <= kLargest) {
    Cache& c = TheCache();
    std::lock_guard<std::mutex> lock(c.mutex);
    if (c.bytes + bytes <= kBudget) {
      try {
        c.kept[bytes].push_back(block);
        c.bytes += bytes;
        return;
      } catch (...) {
        // No room to remember it: release it below.
      }
    }
  }
  Release(block, bytes);
}

std::size_t ReleaseKeptMapBlocks() {
  Cache& c = TheCache();
  std::unordered_map<std::size_t, std::vector<void*>> kept;
  {
    std::lock_guard<std::mutex> lock(c.mutex);
    kept.swap(c.kept);
    c.bytes = 0;
  }
  std::size_t released = 0;
  for (auto& [bytes, blocks] : kept) {
    for (void* block : blocks) Release(block, bytes);
    released += bytes * blocks.size();
  }
  return released;
}

}  // namespace drawbase::foundation
