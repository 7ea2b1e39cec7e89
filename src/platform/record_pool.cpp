#include "platform/record_pool.h"

#include "platform/memory.h"

#include <cstdlib>
#include <cstring>

namespace drawbase::platform {

RecordPool::RecordPool(const char* name, std::size_t block_size, std::size_t growth)
    : name_(name),
      block_size_((block_size + 15) & ~std::size_t(15)),
      growth_(growth ? growth : 1) {}

RecordPool::~RecordPool() {
  for (void* c : chunks_) std::free(c);
}

bool RecordPool::Grow() {
  // Chunks start small and double up to the configured growth count, so that a process that
  // uses few records of a kind does not pay for a full chunk of them.
  std::size_t count = chunks_.empty() ? 64 : capacity_;
  if (count > growth_) count = growth_;
  void* chunk = std::malloc(count * block_size_);
  if (!chunk) return false;
  try {
    chunks_.push_back(chunk);
  } catch (...) {
    std::free(chunk);
    return false;
  }
  char* base = static_cast<char*>(chunk);
  for (std::size_t i = count; i-- > 0;) {
    auto* node = reinterpret_cast<FreeNode*>(base + i * block_size_);
    node->next = free_;
    free_ = node;
  }
  capacity_ += count;
  return true;
}

void* RecordPool::Alloc() {
  CountAllocation();
  if (FaultShouldFail()) {
    SetOutOfMemory();
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  if (!free_ && !Grow()) {
    SetOutOfMemory();
    return nullptr;
  }
  FreeNode* node = free_;
  free_ = node->next;
  ++live_;
  std::memset(node, 0, block_size_);
  return node;
}

void RecordPool::Free(void* block) {
  if (!block) return;
  std::lock_guard<std::mutex> lock(mutex_);
  auto* node = static_cast<FreeNode*>(block);
  node->next = free_;
  free_ = node;
  --live_;
}

std::size_t RecordPool::live() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return live_;
}

std::size_t RecordPool::capacity() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return capacity_;
}

namespace {
struct PoolSet {
  RecordPool pools[int(PoolKind::Count)] = {
      {"Graphic", kPoolBlockSize[0], 65536}, {"Vertex", kPoolBlockSize[1], 65536},
      {"Matrix", kPoolBlockSize[2], 8192},   {"Extents", kPoolBlockSize[3], 65536},
      {"Viewport", kPoolBlockSize[4], 8192}, {"Facet", kPoolBlockSize[5], 16384},
      {"Camera", kPoolBlockSize[6], 8192},   {"ACISData", kPoolBlockSize[7], 8192},
  };
};
PoolSet& Pools() {
  // Created on first use, at the latest by the library's load step, and never destroyed, so
  // that records released by other modules' static destructors still find their pool.
  static PoolSet* set = new PoolSet();
  return *set;
}
}  // namespace

RecordPool& Pool(PoolKind kind) { return Pools().pools[int(kind)]; }

}  // namespace drawbase::platform
