#include "foundation/map_blocks.h"

#include "platform/memory.h"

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
  return platform::Alloc(bytes);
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
  platform::Free(block);
}

}  // namespace drawbase::foundation
