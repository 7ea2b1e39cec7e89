// Identifier hash maps: unsigned 32-bit keys to pointers (CZrwMap), to 32-bit words
// (CZrwDWordMap) and to several pointers per key (CZrwPluralMap).
//
// The bucket of a key is key % hash table size. Chains keep insertion order; a resize pushes
// every entry onto the front of its new bucket, so entries that share a bucket after a resize
// come out in reverse. Growth happens in SetAt when the count already exceeds the size (the
// next size is the first row of the size table at least twice the size), shrinking in
// RemoveKey when count * 16 falls below the size (the last row not above half the size).
//
// Entries come from a per-map pool of chunks; the bucket array is one block. Nothing here
// throws. Allocation failure sets the result code 1 (DBAPIResult): after SetAt, result code 1
// means the pair was NOT stored (a failed growth alone is not a failure: the map keeps its
// size and every entry). The maps take no locks.
//
// Notes for the drawing-level map functions built on these classes (the graphic and vertex
// maps, the regulating maps and identifier allocation):
//  - A chain head is the map value: Lookup(id, head); SetAt(id, newHead) replaces it without
//    changing the count; RemoveKey(id) when the chain empties enters the id as a free key.
//  - SetAt never fails silently: clear the result code, call SetAt, and treat result code 1 as
//    "not stored" (release the chain entry you meant to store).
//  - Free keys: GetFirstFreeKey (0 = none), DeleteFreeKey once the key is handed out,
//    AddFreeKey, GetFreeKeyCount, UpdateFreeKeyList (rebuilds from 1 through GetMaxKey; result
//    code 1 and no change when the list would not fit in memory). Key 0 is never free, and a
//    key above GetMaxKey that is removed without being in the map is not entered as free, so
//    a key the identifier counter has not reached yet is never handed out early.
//  - Releasing every chain of a map: GetStartPosition, then GetNextAssoc GetCount() times.
//  - The destructor does not release values even in an owning map: call RemoveAll(1) first.
//  - Maps are not copyable; keep them by pointer in the drawing's maps table: `new` them and
//    destroy them with ZrwMapDelete (below), which a plain `delete` would warn about.
//
// Threads: a map is used from one thread at a time (the thread that owns its drawing);
// different maps may be used on different threads at once.
#ifndef DRAWBASE_MAPS_H
#define DRAWBASE_MAPS_H

#include <drawbase/types.h>

#ifdef __cplusplus

class DRAWBASE_API CZrwMap {
 public:
  // `size` buckets exactly (0 is taken as 127). With `keepFreeKeys` the map keeps a nested
  // CZrwMap(size, 0, 0) whose keys are the free keys; with `ownsValues` the values are
  // library blocks that the map releases when they are replaced (DBAPIfreeEx) or removed
  // (DBAPIDisposeEx).
  CZrwMap(uint32_t size, int keepFreeKeys, int ownsValues);
  // Releases entries, buckets and the free-key map, never the values.
  ~CZrwMap();
  CZrwMap(const CZrwMap&) = delete;
  CZrwMap& operator=(const CZrwMap&) = delete;

  // Virtual slots, in this order.
  // Sets value to null, then to the key's value; 1 when found, else 0. Inline (a call on a
  // map of known class needs no call at all) and exported.
  DRAWBASE_API virtual int Lookup(uint32_t key, void*& value) {
    Entry* e = FindEntry(key);
    value = e ? e->value : nullptr;
    return e != nullptr;
  }
  // Replaces or adds; raises the max key; the key stops being free.
  virtual void SetAt(uint32_t key, void* value);
  // 1 when an entry was removed. The key is entered as free (see the notes above).
  virtual int RemoveKey(uint32_t key);
  virtual void AddFreeKey(uint32_t key);
  virtual void DeleteFreeKey(uint32_t key);
  // The free key in the lowest bucket of the free-key map (first entered within a bucket);
  // 0 without a list or when none is free.
  virtual uint32_t GetFirstFreeKey();
  // Enters as free every key from 1 through the max key that Lookup does not find.
  virtual void UpdateFreeKeyList();

 protected:
  virtual void Resize(uint32_t newSize);

 public:
  // Releases every entry (values too when `owns` or the map owns them), empties the free-key
  // list and goes back to 127 buckets. The max key stays; an iteration in progress ends.
  void RemoveAll(int owns);
  // Iteration by ascending bucket, chain order within a bucket. After a change that may
  // resize, restart with GetStartPosition. At the end GetNextAssoc delivers 0 and null.
  void GetStartPosition();
  // Inline for the common steps (next entry of the chain, next bucket occupied); exported too.
  DRAWBASE_API inline void GetNextAssoc(uint32_t& key, void*& value);
  uint32_t GetCount() const;
  uint32_t GetHashTableSize() const;
  uint32_t GetMaxKey() const;
  uint32_t GetFreeKeyCount() const;

  // An entry of a chain. Entries live in the map's chunks and are reused.
  struct Entry {
    uint32_t key;
    Entry* next;
    void* value;
  };
  struct Chunk;
  friend struct ZrwMapAccess;

  // A bucket word holds the chain's head in its low 48 bits (0 for an empty bucket) and, in
  // its top 16 bits, a filter of the chain's keys: one bit per key, chosen by a hash of the
  // key that is independent of its bucket, so that most lookups of an absent key stop at the
  // bucket word.
  static constexpr int kFilterShift = 48;
  static constexpr uintptr_t kHeadMask = (uintptr_t(1) << kFilterShift) - 1;
  static Entry* HeadOf(uintptr_t word) { return reinterpret_cast<Entry*>(word & kHeadMask); }
  static uintptr_t FilterBit(uint32_t key) {
    return uintptr_t(1) << (kFilterShift + ((key * 0x9E3779B1u) >> 28));
  }
  // a % d for 32-bit a and d, given m = ceil(2^64 / d): two multiplications, no division.
  static uint32_t Fastmod(uint32_t a, uint64_t m, uint32_t d) {
    __extension__ typedef unsigned __int128 Wide;
    return static_cast<uint32_t>((static_cast<Wide>(m * a) * d) >> 64);
  }

 protected:
  Entry* FindEntry(uint32_t key) const {
    uintptr_t word = buckets_[Fastmod(key, fastmod_, size_)];
    if (!(word & FilterBit(key))) return nullptr;  // empty bucket, or no key with this bit
    for (Entry* e = HeadOf(word); e; e = e->next)
      if (e->key == key) return e;
    return nullptr;
  }

  uint32_t size_;         // number of buckets
  uintptr_t* buckets_;    // chain heads with their key filters
  uint32_t count_;        // number of entries
  int owns_values_;       // release values on replace and remove
  uint32_t iter_bucket_;  // bucket of iter_entry_
  Entry* iter_entry_;     // next entry of the iteration (the plural map's lookup cursor)
  CZrwMap* free_keys_;    // keys are the free keys; null without a list
  uint32_t max_key_;      // greatest key ever set; never lowered

 private:
  void AdvanceFrom(uint64_t bucket);  // the iteration's scan for the next occupied bucket

  uint64_t fastmod_;      // ceil(2^64 / size_): key % size_ without a division
  uint32_t scan_from_;    // no bucket below this one is occupied
  uint32_t spare_;        // entries on the free list
  Entry* free_entries_;   // released entries, ready for reuse
  Entry* bump_;           // unused tail of the newest chunk
  Entry* bump_end_;
  Chunk* chunks_;
  uint32_t next_chunk_;   // entries in the next chunk
};

static_assert(sizeof(uintptr_t) == 8, "the bucket words need 64-bit pointers");

inline void CZrwMap::GetNextAssoc(uint32_t& key, void*& value) {
  Entry* e = iter_entry_;
  if (!e) {
    key = 0;
    value = nullptr;
    return;
  }
  key = e->key;
  value = e->value;
  if (e->next) {
    iter_entry_ = e->next;
    return;
  }
  uint64_t b = uint64_t(iter_bucket_) + 1;
  if (b < size_ && buckets_[b]) {
    iter_bucket_ = uint32_t(b);
    iter_entry_ = HeadOf(buckets_[b]);
    return;
  }
  AdvanceFrom(b);
}

// Key to several pointers. Never resizes on SetAt and keeps no free keys.
class DRAWBASE_API CZrwPluralMap : public CZrwMap {
 public:
  explicit CZrwPluralMap(uint32_t size);

  // The first value of the key; NextLookup delivers the following ones.
  int Lookup(uint32_t key, void*& value) override;
  // Adds a value: after the key's first entry, or at the end of the chain for a new key.
  // Values A, B, C set in that order read back as A, C, B.
  void SetAt(uint32_t key, void* value) override;
  // Removes every value of the key; 1 when any was removed.
  int RemoveKey(uint32_t key) override;
  // SetAt unless the key already holds this value; 1 when added.
  virtual int SetAtEx(uint32_t key, void* value);

  // The next value of the key after Lookup/NextLookup; 0 and null at the end. The cursor is
  // the iteration field: do not interleave lookups with an iteration.
  int NextLookup(uint32_t key, void*& value);
  // Removes one occurrence of `value` under `key`, keeping the order of the others;
  // 0 and no change when the key does not hold the value.
  int RemoveData(uint32_t key, void* value);
};

// Key to unsigned 32-bit value. Never keeps free keys, never owns values.
class DRAWBASE_API CZrwDWordMap : public CZrwMap {
 public:
  CZrwDWordMap();  // 17 buckets
  explicit CZrwDWordMap(uint32_t size);

  int Lookup(uint32_t key, uint32_t& value);
  void SetAt(uint32_t key, uint32_t value);
  void RemoveAll();
  // 1 when the delivered key is non-zero.
  int GetNextAssoc(uint32_t& key, uint32_t& value);

 protected:
  int Lookup(uint32_t key, void*& value) override;  // always 0
  void SetAt(uint32_t key, void* value) override;   // nothing
  void AddFreeKey(uint32_t key) override;
  void DeleteFreeKey(uint32_t key) override;
  uint32_t GetFirstFreeKey() override;  // 0
  void UpdateFreeKeyList() override;
};

// Destroys a map made with new and clears the pointer; null is a no-op. The classes keep
// their slot order and so have no virtual destructor: pass the pointer as the map's own class
// (the classes here add no members, so a CZrwMap pointer to any of them is fine too).
template <class Map>
inline void ZrwMapDelete(Map*& map) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdelete-non-virtual-dtor"
  delete map;
#pragma GCC diagnostic pop
  map = nullptr;
}

#endif /* __cplusplus */

#endif /* DRAWBASE_MAPS_H */
