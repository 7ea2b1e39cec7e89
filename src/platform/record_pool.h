// Fixed-size record pools: one pool per record kind, created when the library loads. A pool
// hands out zero-filled blocks of its record size and takes them back; record creators rely on
// the zero fill for every field they do not set. Allocation goes through the library's failure
// injection like every other allocator.
//
// Blocks are carved from chunks mapped from the system, each aligned to its own size so that a
// block finds its chunk by masking its address. A chunk whose every block has come back gives
// its memory back to the system at once (one empty chunk per pool is kept against the next
// growth; ReleasePoolMemory gives that one back too). The chunk's addresses stay reserved and
// read as zero, so that a handle kept past its record's disposal still reads as no record
// instead of faulting, and the next growth reuses them. The pools of PoolKind are shared by
// every thread: each thread keeps a small cache of free blocks per pool in front of the pool's
// lock, so that the usual allocation and release take no lock.
#pragma once

#include "platform/memory.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

namespace drawbase::platform {

enum class PoolKind : int { Graphic, Vertex, Matrix, Extents, Viewport, Facet, Camera, ACISData, Count };

// Block sizes of the pools. A record type that lives in a pool asserts that it fits:
// static_assert(sizeof(GraphicStruct) <= kPoolBlockSize[int(PoolKind::Graphic)]).
inline constexpr std::size_t kPoolBlockSize[int(PoolKind::Count)] = {
    296,  // Graphic: GraphicStruct
    80,   // Vertex: VertexStruct
    128,  // Matrix: MatrixStruct, 16 doubles
    72,   // Extents: ExtentsStruct
    2176, // Viewport: sizeof the viewport record
    128,  // Facet
    160,  // Camera: sizeof the camera record
    128,  // ACISData
};

// A thread's caches of free blocks, one per pool of PoolKind. A thread keeps up to
// kPoolCacheBlocks blocks per pool and moves kPoolCacheBatch at a time between its cache and the
// pool, so that one lock is taken per batch of allocations or releases.
inline constexpr uint32_t kPoolCacheBlocks = 64;
inline constexpr uint32_t kPoolCacheBatch = 32;
struct PoolCache {
  void* blocks[kPoolCacheBlocks];
  // Written only by the owning thread; read by other threads for the pools' live counts.
  std::atomic<uint32_t> count{0};
};
struct ThreadPoolCaches {
  PoolCache caches[int(PoolKind::Count)];
  ThreadPoolCaches* next = nullptr;  // every thread's caches, for the live counts
  ThreadPoolCaches* prev = nullptr;
};
// The calling thread's caches, reached with a plain load relative to the thread pointer; null
// until the thread's first allocation or release and again once the thread is ending.
extern __attribute__((tls_model("initial-exec"))) constinit thread_local ThreadPoolCaches* t_pool_caches;

class RecordPool {
 public:
  // Blocks of `block_size` rounded up to 8 bytes, in chunks sized for `growth` blocks (a power
  // of two from 64 KiB to 2 MiB).
  RecordPool(const char* name, std::size_t block_size, std::size_t growth);
  // Unmaps every chunk; blocks still handed out become invalid.
  ~RecordPool();
  RecordPool(const RecordPool&) = delete;
  RecordPool& operator=(const RecordPool&) = delete;

  // A zero-filled block, or null (result code 1) when memory is exhausted.
  void* Alloc() {
    void* block = AllocUnfilled();
    if (block) std::memset(block, 0, block_size_);
    return block;
  }
  // A block whose contents are undefined, for records the caller writes whole.
  void* AllocUnfilled() {
    CountAllocation();
    if (FaultShouldFail()) return Refuse();
    ThreadPoolCaches* t = t_pool_caches;
    if (__builtin_expect(t != nullptr && cache_slot_ >= 0, 1)) {
      PoolCache& c = t->caches[cache_slot_];
      uint32_t n = c.count.load(std::memory_order_relaxed);
      if (__builtin_expect(n != 0, 1)) {
        c.count.store(n - 1, std::memory_order_relaxed);
        return c.blocks[n - 1];
      }
    }
    return AllocSlow();
  }
  // Returns a block taken from this pool; null is a no-op.
  void Free(void* block) {
    ThreadPoolCaches* t = t_pool_caches;
    if (__builtin_expect(t != nullptr && cache_slot_ >= 0, 1)) {
      PoolCache& c = t->caches[cache_slot_];
      uint32_t n = c.count.load(std::memory_order_relaxed);
      if (__builtin_expect(n < kPoolCacheBlocks && block != nullptr, 1)) {
        c.blocks[n] = block;
        c.count.store(n + 1, std::memory_order_relaxed);
        return;
      }
    }
    FreeSlow(block);
  }

  const char* name() const { return name_; }
  std::size_t block_size() const { return block_size_; }
  // Blocks handed out and not yet returned. Exact while no other thread works with the pool.
  std::size_t live() const;
  std::size_t capacity() const;    // blocks in the chunks that hold memory
  std::size_t held_bytes() const;  // bytes of memory the chunks hold from the system
  // Gives the memory of the empty chunk kept for the next growth back; the bytes released.
  std::size_t ReleaseSpare();

 private:
  struct Chunk;
  friend struct PoolAccess;

  void* Refuse();                                // null and result code 1
  void* AllocSlow();                             // refills the cache, or takes from the chunks
  void FreeSlow(void* block);                    // spills the cache, or gives to the chunks
  void* Take();                                  // one block from the chunks (locked)
  std::size_t TakeBatch(void** out, std::size_t n);
  void GiveBatch(void* const* blocks, std::size_t n);
  Chunk* ChunkOf(const void* block) const;

  const char* name_;
  std::size_t block_size_;
  std::size_t chunk_bytes_;
  std::size_t first_offset_;      // of the first block in a chunk
  std::size_t blocks_per_chunk_;
  int cache_slot_ = -1;           // index of this pool in the threads' caches, -1: none
  mutable std::mutex mutex_;
  Chunk* room_ = nullptr;         // chunks with a free or never-used block
  Chunk* spare_ = nullptr;        // one empty chunk kept for the next growth
  Chunk* all_ = nullptr;          // every chunk that holds memory, the spare included
  std::size_t chunks_ = 0;        // chunks that hold memory, the spare included
  std::vector<void*> released_;   // chunks whose memory went back, to be used again
  std::atomic<std::size_t> out_{0};  // blocks given to callers and to the threads' caches
};

// The pool of a record kind; the pools exist from library load to unload.
extern std::atomic<RecordPool*> g_pools;
RecordPool* MakePools();
inline RecordPool& Pool(PoolKind kind) {
  RecordPool* pools = g_pools.load(std::memory_order_acquire);
  if (__builtin_expect(pools == nullptr, 0)) pools = MakePools();
  return pools[int(kind)];
}

// Returns the calling thread's cached blocks to their pools.
void FlushPoolCaches();
// Flushes the calling thread's caches and returns every empty chunk of every pool to the
// system. Returns the bytes released.
std::size_t ReleasePoolMemory();
// Bytes of chunks all pools hold from the system.
std::size_t PoolHeldBytes();

}  // namespace drawbase::platform
