#include "platform/record_pool.h"

#include "platform/memory.h"

#include <cstring>
#include <new>

namespace drawbase::platform {

__attribute__((tls_model("initial-exec"))) constinit thread_local ThreadPoolCaches* t_pool_caches = nullptr;

namespace {

constexpr std::size_t kSmallestChunk = std::size_t(64) << 10;
constexpr std::size_t kLargestChunk = std::size_t(2) << 20;
constexpr int kCachedPools = int(PoolKind::Count);
// Blocks are aligned as the records' widest fields (doubles and pointers) need, no further: a
// graphic record then takes 296 bytes of its chunk rather than 304.
constexpr std::size_t kBlockAlign = alignof(double) > alignof(void*) ? alignof(double) : alignof(void*);

std::size_t ChunkBytesFor(std::size_t block_size, std::size_t growth, std::size_t header) {
  const std::size_t wanted = growth * block_size + header;
  std::size_t bytes = kSmallestChunk;
  while (bytes < wanted && bytes < kLargestChunk) bytes *= 2;
  return bytes;
}

// ---- the threads' caches -------------------------------------------------------------------

// Every thread's caches, for the live counts.
struct CacheRegistry {
  std::mutex mutex;
  ThreadPoolCaches* head = nullptr;
};

CacheRegistry& Registry() {
  // Never destroyed: threads that end during the process's exit still unregister.
  static CacheRegistry* registry = new CacheRegistry();
  return *registry;
}

void FlushCaches(ThreadPoolCaches& caches);

// The caches live on the heap, owned by a thread_local owner that returns their blocks when the
// thread ends: the library's thread-local block stays small, as a library loaded with dlopen
// needs. Once the owner is gone, blocks released on that thread (by other thread-exit code) go
// straight to their pool.
struct CacheOwner {
  ThreadPoolCaches* caches = nullptr;
  ~CacheOwner();
};
__attribute__((tls_model("initial-exec"))) constinit thread_local bool t_caches_gone = false;

CacheOwner::~CacheOwner() {
  t_pool_caches = nullptr;
  t_caches_gone = true;
  if (!caches) return;
  FlushCaches(*caches);
  {
    CacheRegistry& r = Registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    if (caches->prev)
      caches->prev->next = caches->next;
    else
      r.head = caches->next;
    if (caches->next) caches->next->prev = caches->prev;
  }
  delete caches;
}

// The calling thread's caches, made on first use; null once the thread is ending or when they
// cannot be made (the pools then work without them).
[[gnu::noinline]] ThreadPoolCaches* MakeCaches() {
  if (t_caches_gone) return nullptr;
  thread_local CacheOwner owner;
  if (!owner.caches) {
    owner.caches = new (std::nothrow) ThreadPoolCaches();
    if (!owner.caches) return nullptr;
    CacheRegistry& r = Registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    owner.caches->next = r.head;
    if (r.head) r.head->prev = owner.caches;
    r.head = owner.caches;
  }
  t_pool_caches = owner.caches;
  return owner.caches;
}

ThreadPoolCaches* Caches() {
  ThreadPoolCaches* caches = t_pool_caches;
  return caches ? caches : MakeCaches();
}

std::size_t CachedBlocks(int slot) {
  CacheRegistry& r = Registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  std::size_t n = 0;
  for (ThreadPoolCaches* c = r.head; c; c = c->next) n += c->caches[slot].count.load(std::memory_order_relaxed);
  return n;
}

}  // namespace

// ---- chunks --------------------------------------------------------------------------------

// The header at the start of every chunk. A chunk is on two lists of its pool: the chunks
// with room, and every chunk that holds memory.
struct RecordPool::Chunk {
  struct Links {
    Chunk* next;
    Chunk* prev;
  };
  Links room;
  Links all;
  void* free;   // released blocks of this chunk, linked through their first word
  char* bump;   // the first block never handed out
  char* end;
  std::size_t used;  // blocks handed out, to callers or to the threads' caches
  bool has_room;
};

// What the pool's lock guards, in one place.
struct PoolAccess {
  using Chunk = RecordPool::Chunk;
  using List = Chunk::Links Chunk::*;

  static void Push(Chunk*& head, Chunk* c, List list) {
    (c->*list).prev = nullptr;
    (c->*list).next = head;
    if (head) (head->*list).prev = c;
    head = c;
  }

  static void Remove(Chunk*& head, Chunk* c, List list) {
    Chunk::Links& l = c->*list;
    if (l.prev)
      (l.prev->*list).next = l.next;
    else
      head = l.next;
    if (l.next) (l.next->*list).prev = l.prev;
    l.next = l.prev = nullptr;
  }

  static void LinkRoom(RecordPool& p, Chunk* c) {
    Push(p.room_, c, &Chunk::room);
    c->has_room = true;
  }

  static void UnlinkRoom(RecordPool& p, Chunk* c) {
    Remove(p.room_, c, &Chunk::room);
    c->has_room = false;
  }

  static void SetCacheSlot(RecordPool& p, int slot) { p.cache_slot_ = slot; }
  static void Give(RecordPool& p, void* const* blocks, std::size_t n) { p.GiveBatch(blocks, n); }

  static void Reset(RecordPool& p, Chunk* c) {
    c->free = nullptr;
    c->bump = reinterpret_cast<char*>(c) + p.first_offset_;
    c->used = 0;
  }

  static Chunk* NewChunk(RecordPool& p) {
    void* pages = nullptr;
    if (!p.released_.empty()) {
      pages = p.released_.back();
      p.released_.pop_back();
    } else {
      pages = MapPages(p.chunk_bytes_, p.chunk_bytes_, p.chunk_bytes_ >= kLargestChunk);
      if (!pages) return nullptr;
    }
    auto* c = new (pages) Chunk{};
    Reset(p, c);
    c->end = reinterpret_cast<char*>(c) + p.first_offset_ + p.blocks_per_chunk_ * p.block_size_;
    Push(p.all_, c, &Chunk::all);
    ++p.chunks_;
    return c;
  }

  // Takes `c` out of the chunks that hold memory; its memory goes back with Decommit.
  static void Forget(RecordPool& p, Chunk* c) {
    Remove(p.all_, c, &Chunk::all);
    --p.chunks_;
  }

  // Gives the memory of forgotten chunks back, outside the lock. Their addresses are kept for
  // the next growth; a chunk that cannot be remembered is unmapped instead.
  static void Decommit(RecordPool& p, Chunk* const* chunks, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) DecommitPages(chunks[i], p.chunk_bytes_);
    std::lock_guard<std::mutex> lock(p.mutex_);
    for (std::size_t i = 0; i < n; ++i) {
      try {
        p.released_.push_back(chunks[i]);
      } catch (const std::bad_alloc&) {
        UnmapPages(chunks[i], p.chunk_bytes_);
      }
    }
  }
};

RecordPool::RecordPool(const char* name, std::size_t block_size, std::size_t growth)
    : name_(name),
      block_size_((block_size + kBlockAlign - 1) & ~(kBlockAlign - 1)),
      first_offset_((sizeof(Chunk) + 63) & ~std::size_t(63)) {
  if (block_size_ == 0) block_size_ = kBlockAlign;
  chunk_bytes_ = ChunkBytesFor(block_size_, growth ? growth : 1, first_offset_);
  blocks_per_chunk_ = (chunk_bytes_ - first_offset_) / block_size_;
}

RecordPool::~RecordPool() {
  std::lock_guard<std::mutex> lock(mutex_);
  while (Chunk* c = all_) {
    PoolAccess::Forget(*this, c);
    UnmapPages(c, chunk_bytes_);
  }
  for (void* pages : released_) UnmapPages(pages, chunk_bytes_);
  released_.clear();
  room_ = spare_ = nullptr;
}

RecordPool::Chunk* RecordPool::ChunkOf(const void* block) const {
  return reinterpret_cast<Chunk*>(reinterpret_cast<uintptr_t>(block) & ~uintptr_t(chunk_bytes_ - 1));
}

void* RecordPool::Take() {
  Chunk* c = room_;
  if (!c) {
    if (spare_) {
      c = spare_;
      spare_ = nullptr;
    } else {
      c = PoolAccess::NewChunk(*this);
      if (!c) return nullptr;
    }
    PoolAccess::LinkRoom(*this, c);
  }
  void* block;
  if (c->free) {
    block = c->free;
    c->free = *static_cast<void**>(block);
  } else {
    block = c->bump;
    c->bump += block_size_;
  }
  ++c->used;
  if (!c->free && c->bump == c->end) PoolAccess::UnlinkRoom(*this, c);
  return block;
}

std::size_t RecordPool::TakeBatch(void** out, std::size_t n) {
  std::size_t got = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Stored from the top down: the cache hands out from its top, so blocks of a fresh chunk
    // go out in address order.
    for (; got < n; ++got) {
      void* block = Take();
      if (!block) break;
      out[n - 1 - got] = block;
    }
    out_.fetch_add(got, std::memory_order_relaxed);
  }
  if (got && got < n) std::memmove(out, out + (n - got), got * sizeof(void*));
  return got;
}

void RecordPool::GiveBatch(void* const* blocks, std::size_t n) {
  Chunk* release[kPoolCacheBlocks];
  std::size_t released = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (std::size_t i = 0; i < n; ++i) {
      Chunk* c = ChunkOf(blocks[i]);
      *static_cast<void**>(blocks[i]) = c->free;
      c->free = blocks[i];
      if (!c->has_room) PoolAccess::LinkRoom(*this, c);
      if (--c->used != 0) continue;
      // Empty: kept as the spare when there is none, else its memory goes back.
      PoolAccess::UnlinkRoom(*this, c);
      if (!spare_) {
        PoolAccess::Reset(*this, c);
        spare_ = c;
      } else {
        PoolAccess::Forget(*this, c);
        release[released++] = c;
      }
    }
    out_.fetch_sub(n, std::memory_order_relaxed);
  }
  if (released) PoolAccess::Decommit(*this, release, released);
}

void* RecordPool::Refuse() {
  SetOutOfMemory();
  return nullptr;
}

void* RecordPool::AllocSlow() {
  if (cache_slot_ >= 0) {
    if (ThreadPoolCaches* t = Caches()) {
      PoolCache& c = t->caches[cache_slot_];
      uint32_t n = c.count.load(std::memory_order_relaxed);
      if (n == 0) n = uint32_t(TakeBatch(c.blocks, kPoolCacheBatch));
      if (n == 0) return Refuse();
      c.count.store(n - 1, std::memory_order_relaxed);
      return c.blocks[n - 1];
    }
  }
  void* block = nullptr;
  if (TakeBatch(&block, 1) == 0) return Refuse();
  return block;
}

void RecordPool::FreeSlow(void* block) {
  if (!block) return;
  if (cache_slot_ >= 0) {
    if (ThreadPoolCaches* t = Caches()) {
      PoolCache& c = t->caches[cache_slot_];
      uint32_t n = c.count.load(std::memory_order_relaxed);
      if (n == kPoolCacheBlocks) {
        // The oldest half goes back; the recently released blocks stay warm in the cache.
        GiveBatch(c.blocks, kPoolCacheBatch);
        std::memmove(c.blocks, c.blocks + kPoolCacheBatch, (n - kPoolCacheBatch) * sizeof(void*));
        n -= kPoolCacheBatch;
      }
      c.blocks[n] = block;
      c.count.store(n + 1, std::memory_order_relaxed);
      return;
    }
  }
  GiveBatch(&block, 1);
}

std::size_t RecordPool::live() const {
  std::size_t out = out_.load(std::memory_order_relaxed);
  std::size_t cached = cache_slot_ >= 0 ? CachedBlocks(cache_slot_) : 0;
  return out > cached ? out - cached : 0;
}

std::size_t RecordPool::capacity() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return chunks_ * blocks_per_chunk_;
}

std::size_t RecordPool::held_bytes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return chunks_ * chunk_bytes_;
}

std::size_t RecordPool::ReleaseSpare() {
  Chunk* c;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    c = spare_;
    spare_ = nullptr;
    if (c) PoolAccess::Forget(*this, c);
  }
  if (!c) return 0;
  PoolAccess::Decommit(*this, &c, 1);
  return chunk_bytes_;
}

namespace {

struct PoolSet {
  RecordPool pools[kCachedPools] = {
      {"Graphic", kPoolBlockSize[0], 65536}, {"Vertex", kPoolBlockSize[1], 65536},
      {"Matrix", kPoolBlockSize[2], 8192},   {"Extents", kPoolBlockSize[3], 65536},
      {"Viewport", kPoolBlockSize[4], 8192}, {"Facet", kPoolBlockSize[5], 16384},
      {"Camera", kPoolBlockSize[6], 8192},   {"ACISData", kPoolBlockSize[7], 8192},
  };
  PoolSet() {
    for (int k = 0; k < kCachedPools; ++k) PoolAccess::SetCacheSlot(pools[k], k);
  }
};

void FlushCaches(ThreadPoolCaches& caches) {
  for (int k = 0; k < kCachedPools; ++k) {
    PoolCache& c = caches.caches[k];
    uint32_t n = c.count.load(std::memory_order_relaxed);
    if (!n) continue;
    PoolAccess::Give(Pool(PoolKind(k)), c.blocks, n);
    c.count.store(0, std::memory_order_relaxed);
  }
}

}  // namespace

std::atomic<RecordPool*> g_pools{nullptr};

RecordPool* MakePools() {
  // Created on first use, at the latest by the library's load step, and never destroyed, so
  // that records released by other modules' static destructors still find their pool.
  static PoolSet* set = new PoolSet();
  g_pools.store(set->pools, std::memory_order_release);
  return set->pools;
}



void FlushPoolCaches() {
  if (ThreadPoolCaches* caches = t_pool_caches) FlushCaches(*caches);
}

std::size_t ReleasePoolMemory() {
  FlushPoolCaches();
  std::size_t released = 0;
  for (int k = 0; k < kCachedPools; ++k) released += Pool(PoolKind(k)).ReleaseSpare();
  return released;
}

std::size_t PoolHeldBytes() {
  std::size_t held = 0;
  for (int k = 0; k < kCachedPools; ++k) held += Pool(PoolKind(k)).held_bytes();
  return held;
}

}  // namespace drawbase::platform
