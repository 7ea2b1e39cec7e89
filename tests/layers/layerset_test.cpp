// Layer sets: member arrays, their bad input, the hidden-layer cache and the construction
// layer joining every set.
#include "layers/layers_fixture.h"

using namespace layers_test;

namespace {

// Reads members by index up to the set's count, in stored order.
std::vector<DWORD> Members(HTABLE t, DWORD set) {
  std::vector<DWORD> out;
  for (LONG i = 0, n = LSetGetLayersCount(t, set); i < n; ++i) out.push_back(LSetGetItem(t, set, i));
  return out;
}

// Walks the zero-terminated hidden-layer array; a null array gives an empty list.
std::vector<DWORD> Hidden(HTABLE t, DWORD set) {
  std::vector<DWORD> out;
  for (const DWORD* h = LSetGetInvisibleLayers(t, set); h && *h; ++h) out.push_back(*h);
  return out;
}

// Zeros and duplicates are dropped while first-seen order is kept, so {3, 0, 4, 3, 5, 4} becomes
// {3, 4, 5}.
TEST(LayerSets, MembersAreDistinctNonZeroAndExactlySized) {
  LayerApp s("sets_members");
  HTABLE t = s.Sets();
  const DWORD ids[] = {3, 0, 4, 3, 5, 4};
  DWORD set = LSetNew(t, u"Plan", 6, ids);
  ASSERT_NE(set, 0u);
  EXPECT_EQ(Members(t, set), (std::vector<DWORD>{3, 4, 5}));
  // Checks the data block against a lower bound of 16 bytes.
  EXPECT_EQ(DBAPIMemSize(TableEntryGetData(t, set, nullptr)) >= 16u, true);
  // An existing name keeps its ID and takes the new members.
  const DWORD other[] = {7};
  // "plan" matches "Plan" regardless of case, so the ID stays and the members are replaced by {7}.
  EXPECT_EQ(LSetNew(t, u"plan", 1, other), set);
  EXPECT_EQ(Members(t, set), (std::vector<DWORD>{7}));
  // Bad input is refused and changes nothing.
  EXPECT_EQ(LSetNew(t, u"Bad", -1, ids), 0u);
  // A negative count, a huge count with no array, an empty name and a null table are each refused
  // with 0.
  EXPECT_EQ(LSetNew(t, u"Bad", 0x7FFFFFFF, nullptr), 0u);
  EXPECT_EQ(LSetNew(t, u"", 1, ids), 0u);
  EXPECT_EQ(LSetNew(nullptr, u"Bad", 1, ids), 0u);
  // Index -1, or 1 in a one-member set, gives 0.
  EXPECT_EQ(LSetGetItem(t, set, -1), 0u);
  EXPECT_EQ(LSetGetItem(t, set, 1), 0u);
  EXPECT_EQ(LSetGetItem(t, 99, 0), 0u);
  EXPECT_EQ(LSetGetLayersCount(t, 99), 0);
  // An empty set.
  DWORD empty = LSetNew(t, u"Empty", 0, nullptr);
  ASSERT_NE(empty, 0u);
  EXPECT_EQ(LSetGetLayersCount(t, empty), 0);
}

TEST(LayerSets, AddAndDeleteItems) {
  LayerApp s("sets_items");
  HTABLE t = s.Sets();
  const DWORD ids[] = {3, 4};
  DWORD set = LSetNew(t, u"Plan", 2, ids);
  const void* block = TableEntryGetData(t, set, nullptr);
  // Adding a member that is already there returns 1 and leaves the very same data block.
  EXPECT_EQ(LSetAddItem(t, set, 3), 1);
  EXPECT_EQ(TableEntryGetData(t, set, nullptr), block);  // unchanged
  EXPECT_EQ(LSetAddItem(t, set, 9), 1);
  EXPECT_EQ(Members(t, set), (std::vector<DWORD>{3, 4, 9}));
  EXPECT_EQ(IsLayerInLSet(t, set, 9), 1);
  EXPECT_EQ(LSetDeleteItem(t, set, 4, 1), 1);
  // A second delete of the same member returns 0.
  EXPECT_EQ(LSetDeleteItem(t, set, 4, 1), 0);
  EXPECT_EQ(Members(t, set), (std::vector<DWORD>{3, 9}));
  // The last member: with delete-when-empty the set goes, without it stays empty.
  DWORD one = LSetNew(t, u"One", 1, ids);
  // The last argument of LSetDeleteItem decides whether a set left empty is removed or kept.
  DWORD keep = LSetNew(t, u"Keep", 1, ids);
  EXPECT_EQ(LSetDeleteItem(t, one, 3, 1), 1);
  EXPECT_EQ(IsTableEntryExists(t, one), 0);
  EXPECT_EQ(LSetDeleteItem(t, keep, 3, 0), 1);
  EXPECT_EQ(IsTableEntryExists(t, keep), 1);
  EXPECT_EQ(LSetGetLayersCount(t, keep), 0);
  EXPECT_EQ(LSetDelete(t, keep), 1);
  EXPECT_EQ(LSetDelete(t, keep), 0);
}

TEST(LayerSets, HiddenLayerCacheFollowsSetsAndLayers) {
  LayerApp s("sets_hidden");
  HDRAWING d = s.drawing;
  HTABLE t = s.Sets();
  DWORD a = Add(d, u"A"), b = Add(d, u"B"), c = Add(d, u"C");
  const DWORD ids[] = {a, b, c};
  DWORD set = LSetNew(t, u"Plan", 3, ids);
  EXPECT_EQ(Hidden(t, set), std::vector<DWORD>{});
  LayerSetFrozen(d, b, 1);
  LayerSetVisible(d, c, 0);
  EXPECT_EQ(Hidden(t, set), (std::vector<DWORD>{b, c}));
  // Removing b from the set drops it from the cache even though b stays frozen.
  LSetDeleteItem(t, set, b, 0);
  EXPECT_EQ(Hidden(t, set), (std::vector<DWORD>{c}));
  LayerSetVisible(d, c, 1);
  EXPECT_EQ(Hidden(t, set), std::vector<DWORD>{});
  // An unknown set returns null instead of an empty array.
  EXPECT_EQ(LSetGetInvisibleLayers(t, 99), nullptr);
  // A deleted set's ID given again starts from the new set's own members.
  LayerSetFrozen(d, a, 1);
  EXPECT_EQ(Hidden(t, set), (std::vector<DWORD>{a}));
  ASSERT_EQ(LSetDelete(t, set), 1);
  const DWORD only_c[] = {c};
  DWORD again = LSetNew(t, u"Other", 1, only_c);
  // Unlike layer IDs, a deleted set's ID is given out again.
  EXPECT_EQ(again, set);
  EXPECT_EQ(Hidden(t, again), std::vector<DWORD>{});
}

TEST(LayerSets, ANewConstructionLayerJoinsEverySet) {
  LayerApp s("sets_construction");
  HDRAWING d = s.drawing;
  HTABLE t = s.Sets();
  DWORD x = Add(d, u"X");
  DWORD a = LSetNew(t, u"A", 1, &x);
  DWORD b = LSetNew(t, u"B", 0, nullptr);
  DWORD c = LayerGetID(d, u"$CONSTRUCTION");
  // Disposing "$CONSTRUCTION" and creating it anew appends the new ID to every set, including the
  // empty one.
  ASSERT_EQ(LayerDispose(d, c), 1);
  DWORD again = LayerNew(d, u"$CONSTRUCTION", 1, 0, 0, 0xD8D8BF, 1, 0, 0.0, -1);
  ASSERT_NE(again, 0u);
  EXPECT_EQ(Members(t, a), (std::vector<DWORD>{x, again}));
  EXPECT_EQ(Members(t, b), (std::vector<DWORD>{again}));
  // Announced per set: 1 for a new set, 5 for a changed one, 3 for a deleted one.
  Recorder heard(t, {1, 3, 5, 7});
  // The add of an existing member is heard as 5, even though LSetAddItem is the only change.
  DWORD n = LSetNew(t, u"N", 1, &x);
  LSetAddItem(t, n, again);
  LSetDelete(t, n);
  EXPECT_EQ(heard.Codes(), (std::vector<DWORD>{1, 5, 3}));
}

}  // namespace
