#include <drawbase/foundation.h>
#include <drawbase/maps.h>

#include <gtest/gtest.h>

#include "common/fault_sweep.h"

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

void* V(uintptr_t v) { return reinterpret_cast<void*>(v); }

std::vector<std::pair<uint32_t, void*>> Walk(CZrwMap& m) {
  std::vector<std::pair<uint32_t, void*>> out;
  m.GetStartPosition();
  for (uint32_t i = 0; i < m.GetCount(); ++i) {
    uint32_t k;
    void* v;
    m.GetNextAssoc(k, v);
    out.emplace_back(k, v);
  }
  return out;
}

// The byte offset of a virtual function in the vtable, from its member pointer (the
// platform's C++ ABI stores 1 + offset for virtual functions).
template <class F>
long SlotOf(F f) {
  uintptr_t words[2];
  static_assert(sizeof(f) == sizeof(words));
  std::memcpy(words, &f, sizeof words);
  return words[0] & 1 ? long((words[0] - 1) / sizeof(void*)) : -1;
}

struct Probe : CZrwMap {  // reaches the protected slot
  Probe() : CZrwMap(127, 0, 0) {}
  static long ResizeSlot() { return SlotOf(&Probe::Resize); }
};

}  // namespace

TEST(HandleMap, VirtualSlotOrder) {
  EXPECT_EQ(SlotOf(&CZrwMap::Lookup), 0);
  EXPECT_EQ(SlotOf(&CZrwMap::SetAt), 1);
  EXPECT_EQ(SlotOf(&CZrwMap::RemoveKey), 2);
  EXPECT_EQ(SlotOf(&CZrwMap::AddFreeKey), 3);
  EXPECT_EQ(SlotOf(&CZrwMap::DeleteFreeKey), 4);
  EXPECT_EQ(SlotOf(&CZrwMap::GetFirstFreeKey), 5);
  EXPECT_EQ(SlotOf(&CZrwMap::UpdateFreeKeyList), 6);
  EXPECT_EQ(Probe::ResizeSlot(), 7);
  EXPECT_EQ(SlotOf(&CZrwPluralMap::SetAtEx), 8);
  EXPECT_EQ(SlotOf(static_cast<int (CZrwPluralMap::*)(uint32_t, void*&)>(&CZrwPluralMap::Lookup)), 0);
  EXPECT_EQ(SlotOf(&CZrwPluralMap::NextLookup), -1);
  EXPECT_EQ(SlotOf(&CZrwMap::GetCount), -1);
  EXPECT_FALSE(std::is_copy_constructible_v<CZrwMap>);
  EXPECT_FALSE(std::is_copy_assignable_v<CZrwPluralMap>);
}

TEST(HandleMap, SetLookupReplaceRemove) {
  CZrwMap m(1117, 0, 0);
  EXPECT_EQ(m.GetHashTableSize(), 1117u);  // exactly as asked, not a row of the table
  void* v = V(99);
  EXPECT_EQ(m.Lookup(7, v), 0);
  EXPECT_EQ(v, nullptr);
  m.SetAt(7, V(1));
  m.SetAt(7 + 1117, V(2));  // same bucket
  m.SetAt(7, V(3));         // replaces, count unchanged
  EXPECT_EQ(m.GetCount(), 2u);
  ASSERT_EQ(m.Lookup(7, v), 1);
  EXPECT_EQ(v, V(3));
  EXPECT_EQ(m.GetMaxKey(), 7u + 1117);
  g_bZRDebugEnable = g_bZRRWDebugEnable = 1;
  testing::internal::CaptureStderr();
  m.SetAt(0, V(4));  // key 0 is traced, and stored all the same
  std::string trace = testing::internal::GetCapturedStderr();
  g_bZRDebugEnable = g_bZRRWDebugEnable = 0;
  EXPECT_NE(trace.find("CZrwMap("), std::string::npos) << trace;
  EXPECT_NE(trace.find("Key should not be zero \n"), std::string::npos) << trace;
  ASSERT_EQ(m.Lookup(0, v), 1);
  EXPECT_EQ(v, V(4));
  EXPECT_EQ(m.RemoveKey(7 + 1117), 1);
  EXPECT_EQ(m.RemoveKey(7 + 1117), 0);
  EXPECT_EQ(m.GetMaxKey(), 7u + 1117);  // never lowered
  m.RemoveAll(0);
  EXPECT_EQ(m.GetCount(), 0u);
  EXPECT_EQ(m.GetHashTableSize(), 127u);
  EXPECT_EQ(m.GetMaxKey(), 7u + 1117);
  EXPECT_EQ(m.Lookup(0, v), 0);
}

TEST(HandleMap, GrowthPointsAndShrinkRows) {
  struct Case {
    uint32_t start;
    uint32_t grown;  // size after the SetAt made while holding start + 1 entries
  } cases[] = {{127, 257}, {1117, 4201}, {17, 127}, {1, 127}, {33712, 134837}};
  for (const Case& c : cases) {
    CZrwMap m(c.start, 0, 0);
    for (uint32_t k = 1; k <= c.start + 1; ++k) m.SetAt(k, V(k));
    EXPECT_EQ(m.GetHashTableSize(), c.start) << c.start;
    m.SetAt(1, V(1));  // even a replacement checks the count first
    EXPECT_EQ(m.GetHashTableSize(), c.grown) << c.start;
    EXPECT_EQ(m.GetCount(), c.start + 1);
  }
  // Shrinking: below a sixteenth, to the last row not above half the size.
  CZrwMap m(4201, 0, 0);
  for (uint32_t k = 1; k <= 300; ++k) m.SetAt(k, V(k));
  for (uint32_t k = 300; k > 263; --k) m.RemoveKey(k);
  EXPECT_EQ(m.GetCount(), 263u);
  EXPECT_EQ(m.GetHashTableSize(), 4201u);  // 263 * 16 >= 4201
  m.RemoveKey(263);                        // 262 * 16 < 4201
  EXPECT_EQ(m.GetHashTableSize(), 2099u);
  for (uint32_t k = 262; k > 1; --k) m.RemoveKey(k);
  EXPECT_EQ(m.GetHashTableSize(), 127u);
  m.RemoveKey(1);
  EXPECT_EQ(m.GetHashTableSize(), 127u);  // 127 never shrinks
  CZrwMap e(257, 0, 0);
  EXPECT_EQ(e.RemoveKey(1), 0);  // a miss shrinks too
  EXPECT_EQ(e.GetHashTableSize(), 127u);
}

TEST(HandleMap, IterationOrderAndResizeReversal) {
  CZrwMap m(127, 0, 0);
  // 5 and 5 + 127 * 257 share a bucket at 127 and at 257 buckets.
  const uint32_t twin = 5 + 127 * 257;
  m.SetAt(twin, V(1));
  m.SetAt(5, V(2));
  m.SetAt(130, V(3));  // bucket 3
  m.SetAt(3, V(4));    // bucket 3, after 130
  auto w = Walk(m);
  ASSERT_EQ(w.size(), 4u);
  EXPECT_EQ(w[0].first, 130u);
  EXPECT_EQ(w[1].first, 3u);
  EXPECT_EQ(w[2].first, twin);
  EXPECT_EQ(w[3].first, 5u);
  uint32_t k;
  void* v;
  m.GetNextAssoc(k, v);  // past the end
  EXPECT_EQ(k, 0u);
  EXPECT_EQ(v, nullptr);
  // Grow: the twins keep sharing bucket 5 and come out reversed.
  for (uint32_t f = 1000; m.GetHashTableSize() == 127; ++f) m.SetAt(f, V(f));
  ASSERT_EQ(m.GetHashTableSize(), 257u);
  std::vector<uint32_t> in_bucket5;
  for (auto& [key, val] : Walk(m))
    if (key == 5 || key == twin) in_bucket5.push_back(key);
  EXPECT_EQ(in_bucket5, (std::vector<uint32_t>{5, twin}));
  // Keys come by ascending bucket.
  auto all = Walk(m);
  for (size_t i = 1; i < all.size(); ++i) EXPECT_LE(all[i - 1].first % 257, all[i].first % 257);
}

TEST(HandleMap, IterationEndsWhenItsEntryGoes) {
  CZrwMap m(127, 0, 0);
  for (uint32_t k = 1; k <= 10; ++k) m.SetAt(k, V(k));
  m.GetStartPosition();
  uint32_t k;
  void* v;
  m.GetNextAssoc(k, v);
  EXPECT_EQ(k, 1u);
  m.RemoveKey(2);  // the entry the iteration returns next
  m.GetNextAssoc(k, v);
  EXPECT_EQ(k, 0u);
  m.GetStartPosition();
  m.GetNextAssoc(k, v);
  m.RemoveAll(0);  // the entries ahead are gone: the iteration is over, not dangling
  m.GetNextAssoc(k, v);
  EXPECT_EQ(k, 0u);
  EXPECT_EQ(v, nullptr);
  CZrwMap empty(127, 0, 0);
  empty.GetStartPosition();
  empty.GetNextAssoc(k, v);
  EXPECT_EQ(k, 0u);
}

TEST(HandleMap, FreeKeys) {
  CZrwMap m(127, 1, 0);
  for (uint32_t k = 1; k <= 300; ++k) m.SetAt(k, V(k));
  EXPECT_EQ(m.GetFirstFreeKey(), 0u);
  m.RemoveKey(200);  // free-map bucket 73
  m.RemoveKey(5);    // bucket 5
  EXPECT_EQ(m.GetFirstFreeKey(), 5u);
  m.RemoveKey(130);  // bucket 3: not the smallest key, but the lowest bucket
  EXPECT_EQ(m.GetFirstFreeKey(), 130u);
  m.RemoveKey(131);  // bucket 4, entered before 4
  m.RemoveKey(4);
  m.SetAt(130, V(1));  // set keys are never free
  EXPECT_EQ(m.GetFirstFreeKey(), 131u);
  EXPECT_EQ(m.GetFreeKeyCount(), 4u);
  m.DeleteFreeKey(131);
  EXPECT_EQ(m.GetFirstFreeKey(), 4u);
  // An absent key at or below the max key is entered as free; above it, or 0, never.
  EXPECT_EQ(m.RemoveKey(299 + 0), 1);
  m.RemoveKey(299);
  EXPECT_EQ(m.RemoveKey(250 + 1000), 0);
  EXPECT_EQ(m.RemoveKey(0), 0);
  m.AddFreeKey(0);
  EXPECT_EQ(m.GetFreeKeyCount(), 4u);  // 4, 5, 200, 299
  m.SetAt(1000, V(1));
  m.RemoveKey(1000);
  EXPECT_EQ(m.RemoveKey(999), 0);  // below the max key now
  EXPECT_EQ(m.GetFreeKeyCount(), 6u);
  // RemoveAll empties the list.
  m.RemoveAll(0);
  EXPECT_EQ(m.GetFreeKeyCount(), 0u);
  EXPECT_EQ(m.GetFirstFreeKey(), 0u);
  // Without a list every free-key request is a no-op.
  CZrwMap plain(127, 0, 0);
  plain.SetAt(9, V(9));
  plain.RemoveKey(9);
  plain.AddFreeKey(3);
  plain.UpdateFreeKeyList();
  EXPECT_EQ(plain.GetFirstFreeKey(), 0u);
  EXPECT_EQ(plain.GetFreeKeyCount(), 0u);
}

TEST(HandleMap, UpdateFreeKeyListStartsAtOne) {
  CZrwMap m(127, 1, 0);
  m.SetAt(2, V(2));
  m.SetAt(5, V(5));
  m.UpdateFreeKeyList();
  EXPECT_EQ(m.GetFreeKeyCount(), 3u);  // 1, 3, 4; never 0
  EXPECT_EQ(m.GetFirstFreeKey(), 1u);
  m.UpdateFreeKeyList();  // idempotent
  EXPECT_EQ(m.GetFreeKeyCount(), 3u);
  // Consuming the free keys the way an identifier allocator does hands each out once.
  std::vector<uint32_t> got;
  for (uint32_t k; (k = m.GetFirstFreeKey()) != 0;) {
    got.push_back(k);
    m.SetAt(k, V(k));
  }
  EXPECT_EQ(got, (std::vector<uint32_t>{1, 3, 4}));
}

TEST(HandleMap, UpdateFreeKeyListThatCannotFitChangesNothing) {
  CZrwMap m(127, 1, 0);
  m.SetAt(1, V(1));
  m.SetAt(0xFFFFFFFFu, V(2));  // max key at the top of the range
  m.RemoveKey(1);
  DBAPIResult(1);
  m.UpdateFreeKeyList();  // ~4 billion keys: cannot fit, must end
  EXPECT_EQ(DBAPIResult(1), 1);
  EXPECT_EQ(m.GetFreeKeyCount(), 1u);
  EXPECT_EQ(m.GetFirstFreeKey(), 1u);

  CZrwMap n(127, 1, 0);
  for (uint32_t k = 10; k <= 2000; k += 10) n.SetAt(k, V(k));
  DBAPITestFailAllocAt(1);
  n.UpdateFreeKeyList();
  EXPECT_TRUE(DBAPITestFaultFired());
  EXPECT_EQ(DBAPIResult(1), 1);
  EXPECT_EQ(n.GetFreeKeyCount(), 0u);
  n.UpdateFreeKeyList();
  EXPECT_EQ(DBAPIResult(1), 0);
  EXPECT_EQ(n.GetFreeKeyCount(), 2000u - 200);
}

TEST(HandleMap, AllocationFailureKeepsEveryEntry) {
  for (uint32_t prefill : {16u, 128u}) {
    SweepFirstAllocations(3, [&](const FaultRun& run) {
      const uint64_t nth = run.n;
      CZrwMap m(127, 1, 0);
      for (uint32_t k = 1; k <= prefill; ++k) m.SetAt(k, V(k));
      DBAPIResult(1);
      run.Arm();
      // 17 needs a new chunk of entries; 129 a growth.
      for (uint32_t k = prefill + 1; k <= prefill + 32; ++k) m.SetAt(k, V(k));
      DBAPITestFailAllocAt(0);
      for (uint32_t k = 1; k <= prefill; ++k) {
        void* v;
        ASSERT_EQ(m.Lookup(k, v), 1) << nth;
        ASSERT_EQ(v, V(k));
      }
      uint32_t stored = 0;
      for (uint32_t k = prefill + 1; k <= prefill + 32; ++k) {
        void* v;
        stored += m.Lookup(k, v);
      }
      EXPECT_EQ(m.GetCount(), prefill + stored);
      if (prefill == 16 && nth == 1) {
        EXPECT_EQ(stored, 31u);
      }
      // Only a pair that was not stored leaves the result code set.
      EXPECT_EQ(DBAPIResult(1) != 0, stored != 32) << nth;
    });
  }
  // A failed growth alone: the map keeps its size and takes the entry.
  CZrwMap g(127, 0, 0);
  for (uint32_t k = 1; k <= 128; ++k) g.SetAt(k, V(k));
  DBAPIResult(1);
  DBAPITestFailAllocAt(1);
  g.SetAt(1, V(7));
  EXPECT_TRUE(DBAPITestFaultFired());
  EXPECT_EQ(g.GetHashTableSize(), 127u);
  EXPECT_EQ(DBAPIResult(1), 0);
  g.SetAt(500, V(500));
  EXPECT_EQ(g.GetHashTableSize(), 257u);
  EXPECT_EQ(g.GetCount(), 129u);
}

TEST(HandleMap, OwnedValuesAreReleased) {
  // Under the sanitizers a value left behind is a leak and one released twice a fault.
  CZrwMap m(127, 0, 1);
  m.SetAt(1, DBAPImallocEx(8));
  m.SetAt(1, DBAPImallocEx(8));  // the old value is released
  void* same;
  m.Lookup(1, same);
  m.SetAt(1, same);  // storing the held value again keeps it
  m.SetAt(2, DBAPINewEx(8));
  m.SetAt(3, DBAPINewEx(8));
  EXPECT_EQ(m.RemoveKey(2), 1);
  m.RemoveAll(0);  // owning map: releases 1 and 3
  EXPECT_EQ(m.GetCount(), 0u);
  // A non-owning map releases on RemoveAll(1) only; its destructor never releases.
  std::vector<void*> values;
  {
    CZrwMap n(127, 0, 0);
    for (uint32_t k = 1; k <= 5; ++k) {
      values.push_back(DBAPINewEx(4));
      n.SetAt(k, values.back());
    }
    n.RemoveAll(1);
    n.SetAt(1, values[0] = DBAPINewEx(4));
    CZrwMap* owning = new CZrwMap(127, 1, 1);
    owning->SetAt(1, values[1] = DBAPINewEx(4));
    ZrwMapDelete(owning);
    EXPECT_EQ(owning, nullptr);
  }
  DBAPIDisposeEx(values[0]);
  DBAPIDisposeEx(values[1]);
}

TEST(HandleMap, ZeroSizeAndBadBuckets) {
  CZrwMap m(0, 1, 0);
  EXPECT_EQ(m.GetHashTableSize(), 127u);
  m.SetAt(3, V(3));
  void* v;
  EXPECT_EQ(m.Lookup(3, v), 1);
  // A map whose bucket array could not be made still answers and stores once memory returns.
  DBAPITestFailAllocAt(1);
  CZrwMap f(1117, 0, 0);
  EXPECT_TRUE(DBAPITestFaultFired());
  EXPECT_EQ(f.Lookup(1, v), 0);
  EXPECT_EQ(f.RemoveKey(1), 0);
  f.GetStartPosition();
  f.SetAt(1, V(1));
  EXPECT_EQ(f.Lookup(1, v), 1);
  DBAPIResult(1);
}

TEST(PluralMap, OrderLookupAndRemoval) {
  CZrwPluralMap m(127);
  m.SetAt(9, V('A'));
  m.SetAt(9 + 127, V('X'));  // another key of the bucket
  m.SetAt(9, V('B'));
  m.SetAt(9, V('C'));
  auto values = [&](uint32_t key) {
    std::vector<uintptr_t> out;
    void* v;
    for (int ok = m.Lookup(key, v); ok; ok = m.NextLookup(key, v)) out.push_back(reinterpret_cast<uintptr_t>(v));
    return out;
  };
  EXPECT_EQ(values(9), (std::vector<uintptr_t>{'A', 'C', 'B'}));
  EXPECT_EQ(m.GetCount(), 4u);
  EXPECT_EQ(m.GetMaxKey(), 0u);  // plural SetAt keeps no max key
  EXPECT_EQ(m.SetAtEx(9, V('C')), 0);
  EXPECT_EQ(m.SetAtEx(9, V('D')), 1);
  EXPECT_EQ(values(9), (std::vector<uintptr_t>{'A', 'D', 'C', 'B'}));
  // RemoveData: one value, the others keep their order; a value not held changes nothing.
  EXPECT_EQ(m.RemoveData(9, V('C')), 1);
  EXPECT_EQ(values(9), (std::vector<uintptr_t>{'A', 'D', 'B'}));
  EXPECT_EQ(m.RemoveData(9, V('Q')), 0);
  EXPECT_EQ(m.RemoveData(9 + 127, V('Q')), 0);  // the single-value case too
  EXPECT_EQ(values(9 + 127), (std::vector<uintptr_t>{'X'}));
  EXPECT_EQ(m.RemoveData(77, V('A')), 0);
  EXPECT_EQ(m.GetCount(), 4u);
  // The cursor survives removal of the entry it points at.
  void* v;
  ASSERT_EQ(m.Lookup(9, v), 1);
  EXPECT_EQ(m.RemoveData(9, V('D')), 1);
  ASSERT_EQ(m.NextLookup(9, v), 1);
  EXPECT_EQ(v, V('B'));
  EXPECT_EQ(m.NextLookup(9, v), 0);
  EXPECT_EQ(v, nullptr);
  EXPECT_EQ(m.RemoveKey(9), 1);
  EXPECT_EQ(m.Lookup(9, v), 0);
  EXPECT_EQ(m.NextLookup(9, v), 0);
  EXPECT_EQ(m.GetCount(), 1u);
  // Never resizes on SetAt.
  for (uint32_t i = 0; i < 400; ++i) m.SetAt(i % 50, V(i + 1));
  EXPECT_EQ(m.GetHashTableSize(), 127u);
  EXPECT_EQ(m.GetCount(), 401u);
}

TEST(DWordMap, WordsAndDisabledFreeKeys) {
  CZrwDWordMap m;
  EXPECT_EQ(m.GetHashTableSize(), 17u);
  uint32_t big = 0xFFFFFFFFu, zero = 0;
  m.SetAt(4, big);
  m.SetAt(21, zero);  // bucket 4 as well
  uint32_t v = 1;
  ASSERT_EQ(m.Lookup(4, v), 1);
  EXPECT_EQ(v, 0xFFFFFFFFu);
  ASSERT_EQ(m.Lookup(21, v), 1);
  EXPECT_EQ(v, 0u);
  EXPECT_EQ(m.Lookup(5, v), 0);
  m.GetStartPosition();
  uint32_t k;
  EXPECT_EQ(m.GetNextAssoc(k, v), 1);
  EXPECT_EQ(k, 4u);
  EXPECT_EQ(m.GetNextAssoc(k, v), 1);
  EXPECT_EQ(k, 21u);
  EXPECT_EQ(m.GetNextAssoc(k, v), 0);
  // Through the base interface the pointer and free-key slots do nothing.
  CZrwMap& base = m;
  void* p = V(1);
  EXPECT_EQ(base.Lookup(4, p), 0);
  EXPECT_EQ(p, nullptr);
  base.SetAt(8, V(8));
  base.RemoveKey(4);
  base.AddFreeKey(3);
  base.UpdateFreeKeyList();
  EXPECT_EQ(base.GetFirstFreeKey(), 0u);
  EXPECT_EQ(m.GetCount(), 1u);
  m.RemoveAll();
  EXPECT_EQ(m.GetCount(), 0u);
  CZrwDWordMap sized(1117);
  EXPECT_EQ(sized.GetHashTableSize(), 1117u);
}
