// The hashed index of a named table: open addressing with double hashing over a prime-sized
// array of entry pointers, an 80 % load limit counting deleted markers, and one scratch buffer
// per index for the case-folded key, so a lookup allocates nothing once the buffer is grown.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace drawbase::tables {

// Key of an entry as the index sees it. Entries keep both hash words so the index can be
// rebuilt without re-hashing and probes can skip unequal keys cheaply.
struct IndexKeyed {
  uint32_t hash1 = 0;
  uint32_t hash2 = 0;
};

enum class IndexMode : uint8_t { NoCase, Case, Data };

// The prime capacity for `wanted` slots: the first listed prime >= wanted, 0 when none.
uint32_t IndexCapacityFor(uint64_t wanted);

// Entry must derive from IndexKeyed and provide KeyText() (names) or KeyData()/KeyLength().
template <typename Entry, typename Char>
class NameIndex {
 public:
  enum Error { kOk = 0, kCannotGrow = 2, kNotFound = 8 };

  NameIndex(IndexMode mode, int size_hint);

  // Looks a key up. Returns the entry or null; `*insert_at` receives where the key would go.
  Entry* FindName(std::basic_string_view<Char> name, uint32_t* insert_at, IndexKeyed* hashes);
  Entry* FindData(const void* data, uint32_t length, uint32_t* insert_at, IndexKeyed* hashes);
  // Inserts at the position of the last Find (the entry carries the Find's hashes). False
  // when that element is live. Rebuilds above the load limit.
  bool Insert(Entry* entry, uint32_t at);
  // Removes an entry known to be in the index.
  void Remove(Entry* entry);

  int error() const { return error_; }
  uint32_t capacity() const { return capacity_; }
  uint32_t live() const { return live_; }
  uint32_t used() const { return used_; }

 private:
  static Entry* Deleted() { return reinterpret_cast<Entry*>(uintptr_t(1)); }
  void HashName(std::basic_string_view<Char> name, IndexKeyed* h);
  // Walks the probe sequence of `h` to the live element that `match` accepts, else to where
  // the key would be inserted (the first deleted marker met, or the empty element).
  template <typename Match>
  Entry* Probe(const IndexKeyed& h, uint32_t* insert_at, Match&& match);
  bool Equal(const Entry* e, std::basic_string_view<Char> name) const;
  uint32_t Start(const IndexKeyed& h) const;
  uint32_t Step(const IndexKeyed& h) const;
  void Rebuild();

  std::vector<Entry*> slots_;
  int error_ = kOk;
  uint32_t capacity_ = 0;
  uint32_t last_pos_ = 0;
  uint32_t step_ = 0;
  uint32_t live_ = 0;
  uint32_t used_ = 0;
  IndexMode mode_;
  std::vector<char16_t> scratch_;  // the key as UTF-16, then case-folded
  std::vector<char16_t> folded_;
};

}  // namespace drawbase::tables
