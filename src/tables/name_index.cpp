/*
 * Hashes names or raw byte keys into two 32-bit words and keeps entry pointers in a prime-sized,
 * open-addressed array probed by double hashing. A lookup (FindName or FindData) fills the
 * caller's IndexKeyed with the key's hashes and records the slot where the key would go. Insert
 * then places an entry that carries those same hashes at that slot. Remove leaves a deleted marker
 * that still counts toward the load limit. Rebuild, started by Insert, re-places the live entries
 * from their stored hashes and grows the array only when enough of them are live.
 */
#include "tables/name_index.h"

#include "platform/text.h"
#include "platform/trace.h"
#include "tables/table_base.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <cstring>
#include <new>

namespace drawbase::tables {

namespace {

// Ascending primes, each about double the last. Capacity is always one of these or 0, so every
// step from 1 to 79 is coprime with it and a probe sequence reaches every slot.
constexpr uint32_t kPrimes[] = {101,      211,      431,       863,       1733,      3467,     6947,
                                13901,    27803,    55609,     111227,    222461,    444929,   889871,
                                1779761,  3559537,  7119103,   14238221,  28476473,  56952947, 113905901,
                                227811809, 455623621, 911247257};

// Reads v as signed and returns its magnitude. Widening to 64 bits first makes INT32_MIN come out
// as 0x80000000 instead of overflowing.
inline uint32_t Abs32(uint32_t v) {
  int64_t s = static_cast<int32_t>(v);
  return static_cast<uint32_t>(s < 0 ? -s : s);
}

// hash1 grows as a base-31 polynomial and hash2 by a 7-bit shift-and-add, both wrapping modulo
// 2^32.
inline void Feed(IndexKeyed* h, uint32_t c) {
  h->hash1 = h->hash1 * 31u + c;
  h->hash2 = (h->hash2 << 7) + c;
}

// UTF-16 view of a name for folding: wide names as they are, narrow ones converted into
// `scratch` (malformed UTF-8 becomes U+FFFD, as in the comparison).
std::u16string_view AsUtf16(std::string_view name, std::vector<char16_t>& scratch) {
  // UTF-8 never needs more UTF-16 units than it has bytes, so name.size() + 1 units hold the
  // conversion in one pass. The buffer only grows and is reused.
  if (scratch.size() < name.size() + 1) scratch.resize(name.size() + 1);
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  u_strFromUTF8WithSub(reinterpret_cast<UChar*>(scratch.data()), static_cast<int32_t>(scratch.size()), &length,
                       name.data(), static_cast<int32_t>(name.size()), 0xFFFD, nullptr, &status);
  // On a conversion error the name is hashed as empty and keeps the seed values 17 and 3.
  if (U_FAILURE(status)) return {};
  return {scratch.data(), static_cast<size_t>(length)};
}
std::u16string_view AsUtf16(std::u16string_view name, std::vector<char16_t>&) { return name; }

}  // namespace

uint32_t IndexCapacityFor(uint64_t wanted) {
  // A want of 150 gives 211. Anything above 911247257 gives 0, which Rebuild reads as "cannot
  // grow".
  for (uint32_t p : kPrimes)
    if (p >= wanted) return p;
  return 0;
}

template <typename Entry, typename Char>
NameIndex<Entry, Char>::NameIndex(IndexMode mode, int size_hint) : mode_(mode) {
  // Allocates half again the hint so the hinted count stays under the load limit. A hint of 100,
  // or any hint of 0 or less, asks for 150 slots and gets 211.
  capacity_ = IndexCapacityFor(static_cast<uint64_t>(size_hint > 0 ? size_hint : 100) * 3 / 2);
  slots_.assign(capacity_, nullptr);
}

template <typename Entry, typename Char>
void NameIndex<Entry, Char>::HashName(std::basic_string_view<Char> name, IndexKeyed* h) {
  h->hash1 = 17;
  h->hash2 = 3;
  if (mode_ == IndexMode::Case) {
    for (Char c : name) Feed(h, static_cast<std::make_unsigned_t<Char>>(c));
    return;
  }
  // Case-insensitive: hash the case-folded UTF-16 code units. ASCII folds to lower case in
  // place; anything else goes through the scratch buffers.
  bool ascii = true;
  for (Char c : name) {
    auto u = static_cast<std::make_unsigned_t<Char>>(c);
    if (u >= 0x80) {
      ascii = false;
      break;
    }
    // 'A' (65) is fed as 'a' (97), so "Name" and "NAME" hash equally.
    Feed(h, (u >= 'A' && u <= 'Z') ? u + 32 : u);
  }
  if (ascii) return;
  // A non-ASCII unit turned up partway, so the partial ASCII hash is dropped and the whole name is
  // hashed again from the seeds after full case folding.
  h->hash1 = 17;
  h->hash2 = 3;
  std::u16string_view text = AsUtf16(name, scratch_);
  for (;;) {
    UErrorCode status = U_ZERO_ERROR;
    int32_t n = u_strFoldCase(reinterpret_cast<UChar*>(folded_.data()), static_cast<int32_t>(folded_.size()),
                              reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()),
                              U_FOLD_CASE_DEFAULT, &status);
    // With folded_ still empty, the first call reports the needed length in n. The buffer grows to
    // n + 1 and the fold is retried, so later names of similar length allocate nothing.
    if (status == U_BUFFER_OVERFLOW_ERROR || n > static_cast<int32_t>(folded_.size())) {
      folded_.resize(static_cast<size_t>(n) + 1);
      continue;
    }
    if (U_FAILURE(status)) n = 0;
    for (int32_t i = 0; i < n; ++i) Feed(h, folded_[i]);
    return;
  }
}

template <typename Entry, typename Char>
bool NameIndex<Entry, Char>::Equal(const Entry* e, std::basic_string_view<Char> name) const {
  std::basic_string_view<Char> key = e->KeyText();
  if (mode_ == IndexMode::Case) return key == name;
  return platform::CompareNoCase(key, name) == 0;
}

template <typename Entry, typename Char>
uint32_t NameIndex<Entry, Char>::Start(const IndexKeyed& h) const {
  return Abs32(h.hash1) % capacity_;
}

template <typename Entry, typename Char>
uint32_t NameIndex<Entry, Char>::Step(const IndexKeyed& h) const {
  // The step is always 1 to 79, below the smallest capacity of 101. Data mode clears the sign bit
  // where the other modes take the signed magnitude.
  uint32_t h2 = mode_ == IndexMode::Data ? (h.hash2 & 0x7FFFFFFFu) : Abs32(h.hash2);
  return h2 % 79u + 1u;
}

template <typename Entry, typename Char>
template <typename Match>
Entry* NameIndex<Entry, Char>::Probe(const IndexKeyed& h, uint32_t* insert_at, Match&& match) {
  uint32_t pos = Start(h), step = Step(h);
  uint32_t first_deleted = UINT32_MAX;
  for (uint32_t probes = 0; probes < capacity_; ++probes) {
    Entry* e = slots_[pos];
    if (!e) break;
    // A deleted marker does not end the walk, because the key may lie further along. The first
    // marker seen is remembered as the insert slot.
    if (e == Deleted()) {
      if (first_deleted == UINT32_MAX) first_deleted = pos;
    } else if (e->hash1 == h.hash1 && match(e)) {
      last_pos_ = *insert_at = pos;
      error_ = kOk;
      return e;
    }
    pos += step;
    if (pos >= capacity_) pos -= capacity_;
  }
  last_pos_ = *insert_at = first_deleted != UINT32_MAX ? first_deleted : pos;
  step_ = step;
  error_ = kNotFound;
  return nullptr;
}

template <typename Entry, typename Char>
Entry* NameIndex<Entry, Char>::FindName(std::basic_string_view<Char> name, uint32_t* insert_at, IndexKeyed* hashes) {
  HashName(name, hashes);
  return Probe(*hashes, insert_at, [&](const Entry* e) { return Equal(e, name); });
}

template <typename Entry, typename Char>
Entry* NameIndex<Entry, Char>::FindData(const void* data, uint32_t length, uint32_t* insert_at, IndexKeyed* hashes) {
  hashes->hash1 = 17;
  hashes->hash2 = 3;
  const auto* bytes = static_cast<const unsigned char*>(data);
  for (uint32_t i = 0; i < length; ++i) Feed(hashes, bytes[i]);
  return Probe(*hashes, insert_at, [&](const Entry* e) {
    // The length test comes first, so memcmp is never called for an empty key.
    return e->KeyLength() == length && (length == 0 || std::memcmp(e->KeyData(), data, length) == 0);
  });
}

template <typename Entry, typename Char>
bool NameIndex<Entry, Char>::Insert(Entry* entry, uint32_t at) {
  if (at >= capacity_) return false;
  Entry* old = slots_[at];
  if (old && old != Deleted()) return false;
  // used_ counts slots ever filled, whether live or marked deleted. Filling a marker leaves it
  // unchanged.
  if (!old) ++used_;
  slots_[at] = entry;
  ++live_;
  // With 101 slots, the 81st used slot gives 810 > 808 and starts Rebuild, after which positions
  // from earlier Finds no longer hold.
  if (static_cast<uint64_t>(used_) * 10 > static_cast<uint64_t>(capacity_) * 8) Rebuild();
  return true;
}

template <typename Entry, typename Char>
void NameIndex<Entry, Char>::Remove(Entry* entry) {
  uint32_t pos = Start(*entry), step = Step(*entry);
  for (uint32_t probes = 0; probes < capacity_; ++probes) {
    Entry* e = slots_[pos];
    if (!e) break;
    if (e == entry) {
      // A marker instead of null keeps later entries of the same sequence reachable. used_ is not
      // lowered until Rebuild.
      slots_[pos] = Deleted();
      --live_;
      return;
    }
    pos += step;
    if (pos >= capacity_) pos -= capacity_;
  }
  DB_TRACE("name index: entry to remove not found");
}

template <typename Entry, typename Char>
void NameIndex<Entry, Char>::Rebuild() {
  uint32_t capacity = capacity_;
  // The array grows only when at least a quarter of the slots are live. Otherwise the same
  // capacity is rebuilt just to clear markers. For example, 101 slots grow to the first prime at
  // or above 151, which is 211.
  if (live_ >= capacity_ / 4) capacity = IndexCapacityFor(static_cast<uint64_t>(capacity_) * 3 / 2);
  if (capacity == 0) {
    error_ = kCannotGrow;
    DB_TRACE("name index cannot grow beyond %u", capacity_);
    return;
  }
  // The new array is allocated before anything changes, so on failure the old slots stay in use.
  std::vector<Entry*> fresh;
  try {
    fresh.assign(capacity, nullptr);
  } catch (const std::bad_alloc&) {
    error_ = kCannotGrow;
    DB_TRACE("name index: no memory to grow to %u", capacity);
    return;
  }
  std::swap(fresh, slots_);
  capacity_ = capacity;
  live_ = used_ = 0;
  for (Entry* e : fresh) {
    if (!e || e == Deleted()) continue;
    uint32_t pos = Start(*e), step = Step(*e);
    // The new array holds no markers, so each entry lands on the first empty slot of its own
    // sequence without any key comparison.
    while (slots_[pos]) {
      pos += step;
      if (pos >= capacity_) pos -= capacity_;
    }
    slots_[pos] = e;
    ++live_;
    ++used_;
  }
}

template class NameIndex<TableEntry<char>, char>;
template class NameIndex<TableEntry<char16_t>, char16_t>;

}  // namespace drawbase::tables
