#include "foundation/map_blocks.h"

#include <drawbase/foundation.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

using drawbase::foundation::GiveMapBlock;
using drawbase::foundation::TakeMapBlock;

TEST(MapBlocks, ReuseFailureInjectionAndHugeAlignment) {
  const size_t mid = 100 << 10, huge = (3 << 20) + 5;
  void* a = TakeMapBlock(mid);
  ASSERT_NE(a, nullptr);
  std::memset(a, 1, mid);
  GiveMapBlock(a, mid);
  EXPECT_EQ(TakeMapBlock(mid), a);  // kept and handed out again for the same size
  // A kept block still fails when a test arms a failure: callers see one allocator.
  GiveMapBlock(a, mid);
  DBAPIResult(1);
  DBAPITestFailAllocAt(1);
  EXPECT_EQ(TakeMapBlock(mid), nullptr);
  EXPECT_EQ(DBAPIResult(1), 1);
  void* again = TakeMapBlock(mid);
  EXPECT_EQ(again, a);
  GiveMapBlock(again, mid);
  void* h = TakeMapBlock(huge);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(h) % (2 << 20), 0u);
  std::memset(h, 2, huge);
  GiveMapBlock(h, huge);
  void* small = TakeMapBlock(64);
  ASSERT_NE(small, nullptr);
  GiveMapBlock(small, 64);  // too small to keep: released
  GiveMapBlock(nullptr, mid);
}
