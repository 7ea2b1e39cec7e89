// Random operations on a map and on a plain model of its rules (buckets, chain order, growth,
// shrinking, reversal on resize, free keys); every observable must agree after every step.
#include <drawbase/maps.h>

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <utility>
#include <vector>

namespace {

// Hash table sizes the model steps through, each roughly double the one before. A table never
// grows past the last entry or shrinks below the first.
constexpr uint32_t kRows[20] = {127,     257,     521,     1049,     2099,     4201,    8419,
                                16843,   33703,   67409,   134837,   269683,   539389,  1078787,
                                2157587, 4315183, 8630387, 17260781, 34521589, 69043189};

// A bucket keeps its entries in insertion order. free_keys is a nested Model without a free list
// of its own, holding the keys counted as free.
struct Model {
  using Chain = std::vector<std::pair<uint32_t, uintptr_t>>;
  uint32_t size;
  std::vector<Chain> buckets;
  uint32_t count = 0, max_key = 0;
  std::unique_ptr<Model> free_keys;

  Model(uint32_t s, bool keep) : size(s), buckets(s) {
    if (keep) free_keys = std::make_unique<Model>(s, false);
  }
  // Rehashes by walking the old buckets in order and putting each entry at the front of its new
  // chain. Entries that share a new bucket therefore come out reversed, and the map's walk must
  // match that.
  void Resize(uint32_t n) {
    std::vector<Chain> fresh(n);
    for (auto& chain : buckets)
      for (auto& e : chain) fresh[e.first % n].insert(fresh[e.first % n].begin(), e);
    buckets = std::move(fresh);
    size = n;
  }
  void Set(uint32_t k, uintptr_t v) {
    // Growth is checked before the insert, once count exceeds size. The new size is the first row
    // of at least twice the size: 127 gives a target of 254 and so 257, while 17 gives a target of
    // 34 and so 127.
    if (count > size) {
      uint64_t target = 2ull * size;
      uint32_t next = kRows[19];
      for (int i = 0; i < 19; ++i)
        if (kRows[i] >= target) {
          next = kRows[i];
          break;
        }
      if (next > size) Resize(next);
    }
    // An existing key gets its value replaced and keeps its place, so count stays the same. A new
    // key goes at the end of its chain. Either way the key stops being free.
    auto& chain = buckets[k % size];
    bool found = false;
    for (auto& e : chain)
      if (e.first == k) e.second = v, found = true;
    if (!found) chain.emplace_back(k, v), ++count;
    if (k > max_key) max_key = k;
    if (free_keys) free_keys->Remove(k);
  }
  bool Find(uint32_t k) const {
    for (auto& e : buckets[k % size])
      if (e.first == k) return true;
    return false;
  }
  int Remove(uint32_t k) {
    auto& chain = buckets[k % size];
    int removed = 0;
    for (size_t i = 0; i < chain.size(); ++i)
      if (chain[i].first == k) {
        chain.erase(chain.begin() + long(i));
        --count;
        removed = 1;
        break;
      }
    // A key becomes free when it is removed, or when it was absent but not above max_key. Key 0 is
    // never free, and max_key is never lowered.
    if (free_keys && k != 0 && (removed || k <= max_key)) free_keys->Set(k, 0);
    // Shrinking is checked after every removal attempt, even one that removed nothing. It picks
    // the largest row no more than half the size: 4201 gives 2100 and so 2099, while 1117 gives
    // 521.
    if (uint64_t(count) * 16 < size && size > 127) {
      int i = 19;
      while (i > 0 && kRows[i] > size / 2) --i;
      Resize(kRows[i]);
    }
    return removed;
  }
  void RemoveAll() {
    buckets.assign(size, {});
    count = 0;
    if (free_keys) free_keys->RemoveAll();
    // Whatever the starting size, clearing leaves the table at the smallest row.
    Resize(127);
  }
  // Counts every absent key from 1 to max_key as free. The cost grows with max_key, which is why
  // the test calls it only while max_key is below 50000.
  void UpdateFree() {
    for (uint32_t k = 1; k <= max_key; ++k)
      if (!Find(k)) free_keys->Set(k, 0);
  }
  // Returns the front of the first non-empty bucket in the free-key model, which is not always the
  // lowest free key. An empty free list gives 0.
  uint32_t FirstFree() const {
    for (auto& chain : free_keys->buckets)
      if (!chain.empty()) return chain.front().first;
    return 0;
  }
  Chain Walk() const {
    Chain out;
    for (auto& chain : buckets) out.insert(out.end(), chain.begin(), chain.end());
    return out;
  }
};

// Calls GetNextAssoc exactly GetCount times after GetStartPosition, collecting pairs in the map's
// own iteration order.
Model::Chain Walk(CZrwMap& m) {
  Model::Chain out;
  m.GetStartPosition();
  for (uint32_t i = 0; i < m.GetCount(); ++i) {
    uint32_t k;
    void* v;
    m.GetNextAssoc(k, v);
    out.emplace_back(k, reinterpret_cast<uintptr_t>(v));
  }
  return out;
}

}  // namespace

TEST(HandleMapModel, RandomOperationsMatchTheRules) {
  // The start sizes cover one that is a row (127), one between rows (1117) and one below the
  // smallest row (17).
  for (uint32_t start : {127u, 1117u, 17u}) {
    std::mt19937 rng(start);
    CZrwMap map(start, 1, 0);
    Model model(start, true);
    for (int phase = 0; phase < 6; ++phase) {
      // Even phases mostly insert (70% sets) and odd phases mostly remove (25% sets). The last two
      // phases widen the keys to 40000, pushing the table through larger rows.
      const bool filling = phase % 2 == 0;
      const uint32_t range = phase < 4 ? 3000 : 40000;
      for (int step = 0; step < 4000; ++step) {
        uint32_t op = rng() % 100;
        uint32_t key = rng() % range;
        if (op < (filling ? 70u : 25u)) {
          map.SetAt(key, reinterpret_cast<void*>(uintptr_t(step)));
          model.Set(key, uintptr_t(step));
        } else if (op < 98) {
          ASSERT_EQ(map.RemoveKey(key), model.Remove(key)) << key;
        } else if (op < 99) {
          uint32_t f = map.GetFirstFreeKey();
          ASSERT_EQ(f, model.FirstFree());
          if (f) {
            // Claiming the first free key with a null value takes it off the free list in both the
            // map and the model.
            map.SetAt(f, nullptr);
            model.Set(f, 0);
          }
        } else if (step % 7 == 0 && model.max_key < 50000) {
          map.UpdateFreeKeyList();
          model.UpdateFree();
        }
        // The counters and the first free key are compared after every step. Full walks, which are
        // costlier, are compared every 500 steps and at the end of each phase.
        ASSERT_EQ(map.GetCount(), model.count);
        ASSERT_EQ(map.GetHashTableSize(), model.size);
        ASSERT_EQ(map.GetMaxKey(), model.max_key);
        ASSERT_EQ(map.GetFreeKeyCount(), model.free_keys->count);
        ASSERT_EQ(map.GetFirstFreeKey(), model.FirstFree());
        if (step % 500 == 0) {
          ASSERT_EQ(Walk(map), model.Walk()) << phase << " " << step;
        }
      }
      ASSERT_EQ(Walk(map), model.Walk());
    }
    map.RemoveAll(0);
    model.RemoveAll();
    ASSERT_EQ(map.GetHashTableSize(), model.size);
    ASSERT_EQ(map.GetFreeKeyCount(), 0u);
  }
}
