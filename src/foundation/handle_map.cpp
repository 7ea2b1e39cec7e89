// The identifier hash maps. Entries live in per-map chunks (one chunk allocation serves many
// entries, and released entries are reused), the bucket array is one zeroed block, and the
// bucket of a key is key % size computed with a multiplication instead of a division.
#include <drawbase/foundation.h>
#include <drawbase/maps.h>

#include "foundation/map_blocks.h"
#include "platform/memory.h"
#include "platform/trace.h"

#include <unistd.h>

#include <cstring>
#include <iterator>
#include <new>

using drawbase::foundation::GiveMapBlock;
using drawbase::foundation::TakeMapBlock;
using drawbase::platform::Alloc;
using drawbase::platform::Free;

struct CZrwMap::Chunk {
  Chunk* next;
  uint64_t capacity;
};

namespace {

using Entry = CZrwMap::Entry;

// Sizes the maps grow and shrink through; each row is a prime about twice the one before.
constexpr uint32_t kSizes[20] = {127,     257,     521,     1049,     2099,     4201,    8419,
                                 16843,   33703,   67409,   134837,   269683,   539389,  1078787,
                                 2157587, 4315183, 8630387, 17260781, 34521589, 69043189};
constexpr int kLastRow = 19;
constexpr uint32_t kSmallest = 127;

// Growth walks the rows upward and shrinking downward: the first row is the smallest map,
// the rows ascend, and the last row is the largest.
constexpr bool Ascending() {
  for (int i = 1; i < int(std::size(kSizes)); ++i)
    if (kSizes[i] <= kSizes[i - 1]) return false;
  return true;
}
static_assert(kSizes[0] == kSmallest);
static_assert(Ascending());
static_assert(kLastRow + 1 == int(std::size(kSizes)));

constexpr size_t kChunkHeader = (sizeof(CZrwMap::Chunk) + alignof(Entry) - 1) & ~(alignof(Entry) - 1);

// Entries per chunk: the first chunk is small so that the many small maps of a drawing stay
// cheap, later chunks double up to a cap. The cap fills one 2 MiB huge page: a map of millions
// of identifiers then keeps its entries in few pages, and a lookup rarely misses the address
// translation cache on top of the entry itself.
constexpr uint32_t kFirstChunk = 16;
constexpr size_t kHugeChunkBytes = size_t(2) << 20;
constexpr uint32_t kLastChunk = uint32_t((kHugeChunkBytes - kChunkHeader) / sizeof(Entry));

// Bytes of a chunk of `entries` entries; a chunk of the cap asks for the whole huge page.
size_t ChunkBytes(uint64_t entries) {
  return entries == kLastChunk ? kHugeChunkBytes : kChunkHeader + entries * sizeof(Entry);
}
// An emptied map gives its chunks back once it has grown past this many entries' worth.
constexpr uint32_t kKeepChunksUpTo = 1024;

// Stands in for the bucket array when it could not be allocated: one bucket, always empty.
// Nothing is ever linked into it; SetAt first replaces it by a real array.
uintptr_t g_no_buckets[1] = {0};

constexpr int kShift = CZrwMap::kFilterShift;
constexpr uintptr_t kMask = CZrwMap::kHeadMask;
inline uintptr_t FilterBit(uint32_t key) { return CZrwMap::FilterBit(key); }
inline Entry* Head(uintptr_t word) { return CZrwMap::HeadOf(word); }
inline uint32_t Fastmod(uint32_t a, uint64_t m, uint32_t d) { return CZrwMap::Fastmod(a, m, d); }
inline uint64_t FastmodFor(uint32_t d) { return UINT64_C(0xFFFFFFFFFFFFFFFF) / d + 1; }

uint64_t MemoryLimitEntries() {
  long pages = sysconf(_SC_PHYS_PAGES);
  long page = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page <= 0) return UINT64_C(1) << 32;
  return static_cast<uint64_t>(pages) * static_cast<uint64_t>(page) / sizeof(Entry);
}

}  // namespace

// Everything the classes share that is not part of their interface.
struct ZrwMapAccess {
  static uint32_t Bucket(const CZrwMap& m, uint32_t key) { return Fastmod(key, m.fastmod_, m.size_); }

  static Entry* Find(const CZrwMap& m, uint32_t key) { return m.FindEntry(key); }

  // A zeroed bucket array. Written here rather than left to calloc: fresh pages that are
  // first read as zero and then written fault twice, pages written once fault once.
  static uintptr_t* NewBuckets(uint32_t size) {
    const size_t bytes = static_cast<size_t>(size) * sizeof(uintptr_t);
    auto* b = static_cast<uintptr_t*>(TakeMapBlock(bytes));
    if (b) std::memset(b, 0, bytes);
    return b;
  }

  static void FreeBuckets(CZrwMap& m) {
    if (m.buckets_ != g_no_buckets) GiveMapBlock(m.buckets_, static_cast<size_t>(m.size_) * sizeof(uintptr_t));
  }

  static bool InitBuckets(CZrwMap& m, uint32_t size) {
    auto* b = NewBuckets(size);
    if (!b) {
      DB_TRACE("map of %u buckets: out of memory", size);
      m.buckets_ = g_no_buckets;
      m.size_ = 1;
      m.fastmod_ = FastmodFor(1);
      m.scan_from_ = 1;
      return false;
    }
    m.buckets_ = b;
    m.size_ = size;
    m.fastmod_ = FastmodFor(size);
    m.scan_from_ = size;
    return true;
  }

  // A map whose bucket array could not be allocated gets a real one before it stores.
  static bool EnsureBuckets(CZrwMap& m) {
    if (m.buckets_ != g_no_buckets) return true;
    m.Resize(kSmallest);
    if (m.buckets_ != g_no_buckets) return true;
    drawbase::platform::SetOutOfMemory();
    return false;
  }

  // ---- the entry pool ----
  static bool AddChunk(CZrwMap& m, uint64_t entries) {
    const size_t bytes = ChunkBytes(entries);
    auto* c = static_cast<CZrwMap::Chunk*>(TakeMapBlock(bytes));
    if (!c) return false;
    // Entry addresses share the bucket words with the key filters: they must fit in 48 bits,
    // as every user-space address does on the platforms the library runs on.
    if ((reinterpret_cast<uintptr_t>(c) + bytes) >> kShift) {
      DB_TRACE("map entries above the 48-bit address range");
      GiveMapBlock(c, bytes);
      drawbase::platform::SetOutOfMemory();
      return false;
    }
    // What is left of the previous chunk goes to the free list.
    for (Entry* e = m.bump_; e != m.bump_end_; ++e) {
      e->next = m.free_entries_;
      m.free_entries_ = e;
      ++m.spare_;
    }
    c->next = m.chunks_;
    c->capacity = entries;
    m.chunks_ = c;
    m.bump_ = reinterpret_cast<Entry*>(reinterpret_cast<char*>(c) + kChunkHeader);
    m.bump_end_ = m.bump_ + entries;
    return true;
  }

  static Entry* NewEntry(CZrwMap& m) {
    if (Entry* e = m.free_entries_) {
      m.free_entries_ = e->next;
      --m.spare_;
      return e;
    }
    if (m.bump_ == m.bump_end_) {
      if (!AddChunk(m, m.next_chunk_)) return nullptr;
      m.next_chunk_ = m.next_chunk_ < kLastChunk / 2 ? m.next_chunk_ * 2 : kLastChunk;
    }
    return m.bump_++;
  }

  static void FreeEntry(CZrwMap& m, Entry* e) {
    e->next = m.free_entries_;
    m.free_entries_ = e;
    ++m.spare_;
  }

  // Makes sure that `n` more entries can be made without another allocation.
  static bool Reserve(CZrwMap& m, uint64_t n) {
    uint64_t have = m.spare_ + static_cast<uint64_t>(m.bump_end_ - m.bump_);
    if (have >= n) return true;
    // AddChunk moves what is left of the current chunk to the free list, so `have` stays.
    return AddChunk(m, n - have);
  }

  static void ReleaseChunks(CZrwMap& m) {
    for (CZrwMap::Chunk* c = m.chunks_; c;) {
      CZrwMap::Chunk* next = c->next;
      GiveMapBlock(c, ChunkBytes(c->capacity));
      c = next;
    }
    m.chunks_ = nullptr;
    m.free_entries_ = nullptr;
    m.bump_ = m.bump_end_ = nullptr;
    m.spare_ = 0;
    m.next_chunk_ = kFirstChunk;
  }

  // ---- shared steps of the operations ----
  static Entry* FirstEntry(CZrwMap& m, uint32_t* bucket) {
    if (m.count_ != 0) {
      for (uint32_t b = m.scan_from_; b < m.size_; ++b) {
        if (m.buckets_[b]) {
          m.scan_from_ = b;
          *bucket = b;
          return Head(m.buckets_[b]);
        }
      }
    }
    m.scan_from_ = m.size_;
    *bucket = 0;
    return nullptr;
  }

  // Links `e` after `prev`, or as the head of an empty bucket when `prev` is null.
  static void Link(CZrwMap& m, uint32_t bucket, Entry* prev, Entry* e) {
    uintptr_t& word = m.buckets_[bucket];
    if (prev) {
      e->next = prev->next;
      prev->next = e;
    } else {
      e->next = Head(word);
      word = (word & ~kMask) | reinterpret_cast<uintptr_t>(e);
    }
    word |= FilterBit(e->key);
    ++m.count_;
    if (bucket < m.scan_from_) m.scan_from_ = bucket;
  }

  // Unlinks `e` (the head when `prev` is null) and returns it to the pool. The filter keeps
  // the bit of the key until the chain empties or the map is resized: a stale bit costs a
  // chain walk, never a wrong answer.
  static void Unlink(CZrwMap& m, uint32_t bucket, Entry* prev, Entry* e) {
    uintptr_t& word = m.buckets_[bucket];
    if (prev)
      prev->next = e->next;
    else
      word = (word & ~kMask) | reinterpret_cast<uintptr_t>(e->next);
    if (!Head(word)) word = 0;
    if (m.owns_values_) DBAPIDisposeEx(e->value);
    FreeEntry(m, e);
    --m.count_;
  }

  // A growth or shrink that fails leaves the map as it was; the operation that asked for it
  // still succeeds, so the result code is kept as it was before.
  static void ResizeKeepingResult(CZrwMap& m, uint32_t size) {
    uint16_t saved = DBAPIResult(0);
    m.Resize(size);
    DBAPISetResult(saved);
  }

  static void GrowBeforeAdd(CZrwMap& m) {
    if (m.count_ <= m.size_) return;
    uint64_t target = 2 * static_cast<uint64_t>(m.size_);
    uint32_t next = kSizes[kLastRow];
    for (int i = 0; i < kLastRow; ++i) {
      if (kSizes[i] >= target) {
        next = kSizes[i];
        break;
      }
    }
    // At the last row the map keeps its size (rebuilding it would change nothing but cost).
    if (next <= m.size_) return;
    ResizeKeepingResult(m, next);
  }

  static void ShrinkAfterRemove(CZrwMap& m) {
    if (m.count_ == 0 && m.next_chunk_ > kKeepChunksUpTo && m.chunks_) ReleaseChunks(m);
    if (static_cast<uint64_t>(m.count_) * 16 >= m.size_ || m.size_ <= kSmallest) return;
    uint32_t target = m.size_ / 2;
    int i = kLastRow;
    while (i > 0 && kSizes[i] > target) --i;
    ResizeKeepingResult(m, kSizes[i]);
  }

  static void Trace(const char* what, uint32_t key) { DB_TRACE("%s: key %u", what, key); }
};

using A = ZrwMapAccess;

// ---- CZrwMap ---------------------------------------------------------------------------

CZrwMap::CZrwMap(uint32_t size, int keepFreeKeys, int ownsValues)
    : size_(0),
      buckets_(nullptr),
      count_(0),
      owns_values_(ownsValues),
      iter_bucket_(0),
      iter_entry_(nullptr),
      free_keys_(nullptr),
      max_key_(0),
      fastmod_(0),
      scan_from_(0),
      spare_(0),
      free_entries_(nullptr),
      bump_(nullptr),
      bump_end_(nullptr),
      chunks_(nullptr),
      next_chunk_(kFirstChunk) {
  if (size == 0) {
    DB_TRACE("map of 0 buckets: using %u", kSmallest);
    size = kSmallest;
  }
  A::InitBuckets(*this, size);
  if (keepFreeKeys) {
    void* mem = Alloc(sizeof(CZrwMap));
    if (mem)
      free_keys_ = new (mem) CZrwMap(size, 0, 0);
    else
      DB_TRACE("free-key list of a map: out of memory");
  }
}

CZrwMap::~CZrwMap() {
  A::ReleaseChunks(*this);
  A::FreeBuckets(*this);
  if (free_keys_) {
    free_keys_->CZrwMap::~CZrwMap();
    Free(free_keys_);
  }
}

// The inline members are exported as well, for hosts and plug-ins that look them up by name.
[[gnu::used]] static int (CZrwMap::*const g_export_lookup)(uint32_t, void*&) = &CZrwMap::Lookup;

void CZrwMap::SetAt(uint32_t key, void* value) {
  if (key == 0 && g_bZRDebugEnable) ZRDebugLine("CZrwMap", __LINE__, "Key should not be zero ");
  if (!A::EnsureBuckets(*this)) {
    A::Trace("SetAt: out of memory", key);
    return;
  }
  A::GrowBeforeAdd(*this);
  uint32_t b = A::Bucket(*this, key);
  Entry* last = nullptr;
  Entry* e = HeadOf(buckets_[b]);
  for (; e; last = e, e = e->next) {
    if (e->key == key) {
      // Storing the value it already holds must not release it.
      if (owns_values_ && e->value != value) DBAPIfreeEx(e->value);
      e->value = value;
      break;
    }
  }
  if (!e) {
    e = A::NewEntry(*this);
    if (!e) {
      A::Trace("SetAt: out of memory", key);
      return;
    }
    e->key = key;
    e->value = value;
    A::Link(*this, b, last, e);
  }
  if (key > max_key_) max_key_ = key;
  DeleteFreeKey(key);
}

int CZrwMap::RemoveKey(uint32_t key) {
  int removed = 0;
  uint32_t b = A::Bucket(*this, key);
  if (buckets_[b] & FilterBit(key)) {
    for (Entry *prev = nullptr, *e = HeadOf(buckets_[b]); e; prev = e, e = e->next) {
      if (e->key == key) {
        if (iter_entry_ == e) iter_entry_ = nullptr;
        A::Unlink(*this, b, prev, e);
        removed = 1;
        break;
      }
    }
  }
  // A key above the greatest key ever stored was never handed out through this map: entering
  // it as free would let it be handed out before the identifier counter reaches it, and then
  // a second time by the counter.
  if (removed || key <= max_key_) AddFreeKey(key);
  A::ShrinkAfterRemove(*this);
  return removed;
}

void CZrwMap::AddFreeKey(uint32_t key) {
  // 0 means "no identifier" and "no free key": it is never free.
  if (free_keys_ && key != 0) free_keys_->CZrwMap::SetAt(key, nullptr);
}

void CZrwMap::DeleteFreeKey(uint32_t key) {
  if (free_keys_) free_keys_->CZrwMap::RemoveKey(key);
}

uint32_t CZrwMap::GetFirstFreeKey() {
  if (!free_keys_) return 0;
  uint32_t bucket;
  Entry* e = A::FirstEntry(*free_keys_, &bucket);
  return e ? e->key : 0;
}

void CZrwMap::UpdateFreeKeyList() {
  if (!free_keys_) return;
  const uint64_t top = max_key_;
  // Fail at once when even the fewest keys that can be missing would not fit in memory.
  uint64_t held = static_cast<uint64_t>(count_) + free_keys_->count_;
  uint64_t fewest = top > held ? top - held : 0;
  if (fewest > MemoryLimitEntries()) {
    DB_TRACE("free-key list up to %u does not fit in memory", max_key_);
    drawbase::platform::SetOutOfMemory();
    return;
  }
  void* value;
  uint64_t missing = 0;
  for (uint64_t k = 1; k <= top; ++k)
    if (!Lookup(static_cast<uint32_t>(k), value) && !A::Find(*free_keys_, static_cast<uint32_t>(k))) ++missing;
  // Every entry the list needs is made first, so the list is either complete or unchanged.
  if (!A::Reserve(*free_keys_, missing)) {
    DB_TRACE("free-key list of %llu keys: out of memory", static_cast<unsigned long long>(missing));
    return;
  }
  for (uint64_t k = 1; k <= top; ++k)
    if (!Lookup(static_cast<uint32_t>(k), value)) AddFreeKey(static_cast<uint32_t>(k));
}

void CZrwMap::Resize(uint32_t newSize) {
  if (newSize == 0) {
    DB_TRACE("Resize to 0 buckets ignored");
    return;
  }
  auto* fresh = A::NewBuckets(newSize);
  if (!fresh) {
    DB_TRACE("Resize to %u buckets: out of memory, keeping %u", newSize, size_);
    return;
  }
  const uint64_t m = FastmodFor(newSize);
  uint32_t lowest = newSize;
  for (uint32_t b = 0; b < size_; ++b) {
    for (Entry* e = Head(buckets_[b]); e;) {
      Entry* next = e->next;
      uint32_t nb = Fastmod(e->key, m, newSize);
      // Onto the front of the new chain.
      e->next = Head(fresh[nb]);
      fresh[nb] = (fresh[nb] & ~kMask) | reinterpret_cast<uintptr_t>(e) | FilterBit(e->key);
      if (nb < lowest) lowest = nb;
      e = next;
    }
  }
  A::FreeBuckets(*this);
  buckets_ = fresh;
  size_ = newSize;
  fastmod_ = m;
  scan_from_ = lowest;
}

void CZrwMap::RemoveAll(int owns) {
  const int saved = owns_values_;
  if (owns) owns_values_ = owns;
  if (owns_values_ && count_ != 0) {
    for (uint32_t b = 0; b < size_; ++b)
      for (Entry* e = Head(buckets_[b]); e; e = e->next) DBAPIDisposeEx(e->value);
  }
  // The entries go with their chunks; the old bucket array is dropped without a walk.
  A::ReleaseChunks(*this);
  A::FreeBuckets(*this);
  buckets_ = g_no_buckets;
  size_ = 1;
  fastmod_ = FastmodFor(1);
  scan_from_ = 1;
  count_ = 0;
  // The entries an iteration would go on with are gone.
  iter_entry_ = nullptr;
  if (free_keys_) free_keys_->CZrwMap::RemoveAll(0);
  owns_values_ = saved;
  Resize(kSmallest);
}

void CZrwMap::GetStartPosition() { iter_entry_ = A::FirstEntry(*this, &iter_bucket_); }

void CZrwMap::AdvanceFrom(uint64_t bucket) {
  for (uint64_t b = bucket; b < size_; ++b) {
    if (uintptr_t word = buckets_[b]) {
      // The entries of the buckets ahead are scattered over the pool: start loading one.
      if (b + 32 < size_) __builtin_prefetch(Head(buckets_[b + 32]));
      iter_bucket_ = static_cast<uint32_t>(b);
      iter_entry_ = Head(word);
      return;
    }
  }
  iter_entry_ = nullptr;
}

[[gnu::used]] static void (CZrwMap::*const g_export_next_assoc)(uint32_t&, void*&) = &CZrwMap::GetNextAssoc;

uint32_t CZrwMap::GetCount() const { return count_; }
uint32_t CZrwMap::GetHashTableSize() const { return size_; }
uint32_t CZrwMap::GetMaxKey() const { return max_key_; }
uint32_t CZrwMap::GetFreeKeyCount() const { return free_keys_ ? free_keys_->count_ : 0; }

// ---- CZrwPluralMap ----------------------------------------------------------------------

CZrwPluralMap::CZrwPluralMap(uint32_t size) : CZrwMap(size, 0, 0) {}

int CZrwPluralMap::Lookup(uint32_t key, void*& value) {
  value = nullptr;
  iter_entry_ = nullptr;
  Entry* e = A::Find(*this, key);
  if (!e) return 0;
  value = e->value;
  iter_entry_ = e->next;
  return 1;
}

void CZrwPluralMap::SetAt(uint32_t key, void* value) {
  if (!A::EnsureBuckets(*this)) {
    A::Trace("plural SetAt: out of memory", key);
    return;
  }
  Entry* n = A::NewEntry(*this);
  if (!n) {
    A::Trace("plural SetAt: out of memory", key);
    return;
  }
  n->key = key;
  n->value = value;
  uint32_t b = A::Bucket(*this, key);
  Entry* last = nullptr;
  Entry* e = HeadOf(buckets_[b]);
  for (; e; last = e, e = e->next)
    if (e->key == key) break;
  // After the key's first value, or at the end of the chain for a new key.
  A::Link(*this, b, e ? e : last, n);
}

int CZrwPluralMap::RemoveKey(uint32_t key) {
  int any = 0;
  while (CZrwMap::RemoveKey(key)) any = 1;
  return any;
}

int CZrwPluralMap::SetAtEx(uint32_t key, void* value) {
  void* held;
  if (Lookup(key, held)) {
    do {
      if (held == value) return 0;
    } while (NextLookup(key, held));
  }
  uint32_t before = count_;
  SetAt(key, value);
  return count_ != before;
}

int CZrwPluralMap::NextLookup(uint32_t key, void*& value) {
  value = nullptr;
  for (Entry* e = iter_entry_; e; e = e->next) {
    if (e->key == key) {
      value = e->value;
      iter_entry_ = e->next;
      return 1;
    }
  }
  iter_entry_ = nullptr;
  return 0;
}

int CZrwPluralMap::RemoveData(uint32_t key, void* value) {
  uint32_t b = A::Bucket(*this, key);
  Entry* found_prev = nullptr;
  Entry* found = nullptr;
  bool others = false;
  for (Entry *prev = nullptr, *e = HeadOf(buckets_[b]); e; prev = e, e = e->next) {
    if (e->key != key) continue;
    if (!found && e->value == value) {
      found = e;
      found_prev = prev;
    } else {
      others = true;
    }
  }
  if (!found) {
    A::Trace("RemoveData: value not held", key);
    return 0;
  }
  // A lookup cursor on the removed entry moves on to the entry after it.
  if (iter_entry_ == found) iter_entry_ = found->next;
  A::Unlink(*this, b, found_prev, found);
  if (!others) AddFreeKey(key);
  A::ShrinkAfterRemove(*this);
  return 1;
}

// ---- CZrwDWordMap -----------------------------------------------------------------------

CZrwDWordMap::CZrwDWordMap() : CZrwMap(17, 0, 0) {}
CZrwDWordMap::CZrwDWordMap(uint32_t size) : CZrwMap(size, 0, 0) {}

int CZrwDWordMap::Lookup(uint32_t key, uint32_t& value) {
  void* p;
  int found = CZrwMap::Lookup(key, p);
  value = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
  return found;
}

void CZrwDWordMap::SetAt(uint32_t key, uint32_t value) {
  CZrwMap::SetAt(key, reinterpret_cast<void*>(static_cast<uintptr_t>(value)));
}

void CZrwDWordMap::RemoveAll() { CZrwMap::RemoveAll(0); }

int CZrwDWordMap::GetNextAssoc(uint32_t& key, uint32_t& value) {
  void* p;
  CZrwMap::GetNextAssoc(key, p);
  value = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
  return key != 0;
}

int CZrwDWordMap::Lookup(uint32_t, void*& value) {
  value = nullptr;
  return 0;
}
void CZrwDWordMap::SetAt(uint32_t, void*) {}
void CZrwDWordMap::AddFreeKey(uint32_t) {}
void CZrwDWordMap::DeleteFreeKey(uint32_t) {}
uint32_t CZrwDWordMap::GetFirstFreeKey() { return 0; }
void CZrwDWordMap::UpdateFreeKeyList() {}
