/*
 * Tests of the allocation layer. New blocks come zero-filled and at least the size asked for, and
 * a renew keeps their contents. Null is taken by the size and dispose calls. A failed allocation
 * leaves a result code that only the failing thread sees. An armed fault counts allocations from
 * the arming call and fires once.
 */
#include <drawbase/foundation.h>

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

TEST(Memory, NewIsZeroFilledAndSized) {
  auto* p = static_cast<unsigned char*>(DBAPINewEx(100));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(p[i], 0);
  EXPECT_GE(DBAPIMemSize(p), 100u);
  std::memset(p, 7, 100);
  auto* q = static_cast<unsigned char*>(DBAPIRenewEx(p, 1000));
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q[99], 7);
  DBAPIfreeEx(q);
  EXPECT_EQ(DBAPIMemSize(nullptr), 0u);
  DBAPIDisposeEx(nullptr);
}

TEST(Memory, FailureSetsResultCodeAndKeepsOldBlock) {
  DBAPIResult(1);
  void* p = DBAPImallocEx(16);
  ASSERT_NE(p, nullptr);
  std::memcpy(p, "keep", 5);
  // Arming at 1 fails the very next allocation, here the renew, and the block it was asked to grow
  // must stay valid and unchanged.
  DBAPITestFailAllocAt(1);
  EXPECT_EQ(DBAPIRenewEx(p, 64), nullptr);
  EXPECT_TRUE(DBAPITestFaultFired());
  EXPECT_STREQ(static_cast<char*>(p), "keep");
  // Passing 1 reads the code and clears it, so the read with 0 that follows sees 0.
  EXPECT_EQ(DBAPIResult(1), 1);
  EXPECT_EQ(DBAPIResult(0), 0);
  DBAPIDisposeEx(p);
}

TEST(Memory, HugeRequestFailsCleanly) {
  DBAPIResult(1);
  EXPECT_EQ(DBAPINewEx(SIZE_MAX), nullptr);
  EXPECT_EQ(DBAPIResult(1), 1);
  EXPECT_EQ(DBAPImallocEx(SIZE_MAX / 2), nullptr);
  EXPECT_EQ(DBAPIResult(1), 1);
}

TEST(Memory, FaultInjectionCountsFromNow) {
  DBAPITestFailAllocAt(3);
  void* a = DBAPINewEx(8);
  void* b = DBAPINewEx(8);
  EXPECT_FALSE(DBAPITestFaultFired());
  void* c = DBAPINewEx(8);
  void* d = DBAPINewEx(8);
  EXPECT_NE(a, nullptr);
  EXPECT_NE(b, nullptr);
  EXPECT_EQ(c, nullptr);
  EXPECT_NE(d, nullptr);  // fails once only
  EXPECT_TRUE(DBAPITestFaultFired());
  // Clears the code left by the failed third allocation, so later tests start from zero.
  DBAPIResult(1);
  DBAPIDisposeEx(a);
  DBAPIDisposeEx(b);
  DBAPIDisposeEx(d);
}

TEST(Memory, ResultCodeBelongsToTheFailingThread) {
  DBAPIResult(1);
  uint16_t seen_by_worker = 99;
  std::thread worker([&] {
    DBAPITestFailAllocAt(1);
    EXPECT_EQ(DBAPINewEx(8), nullptr);
    seen_by_worker = DBAPIResult(0);
  });
  worker.join();
  EXPECT_EQ(seen_by_worker, 1);
  EXPECT_EQ(DBAPIResult(0), 0);  // this thread made no failing call
  DBAPISetResult(7);
  EXPECT_EQ(DBAPIResult(1), 7);
  EXPECT_EQ(DBAPIResult(0), 0);
}
