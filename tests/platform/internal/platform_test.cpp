#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/guid.h"
#include "platform/module.h"
#include "platform/record_pool.h"
#include "platform/text.h"

#include <drawbase/foundation.h>

#include <gtest/gtest.h>
#include <time.h>

#include <chrono>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

using namespace drawbase::platform;

TEST(RecordPool, HandsOutZeroFilledDistinctBlocksAndReusesFreed) {
  RecordPool pool("Test", 44, 8);
  EXPECT_EQ(pool.block_size(), 48u);  // rounded up to 8 bytes
  std::set<void*> seen;
  std::vector<void*> blocks;
  for (int i = 0; i < 100; ++i) {
    auto* b = static_cast<unsigned char*>(pool.Alloc());
    ASSERT_NE(b, nullptr);
    for (int j = 0; j < 40; ++j) ASSERT_EQ(b[j], 0);
    b[0] = 0xAB;
    EXPECT_TRUE(seen.insert(b).second);
    blocks.push_back(b);
  }
  EXPECT_EQ(pool.live(), 100u);
  void* last = blocks.back();
  pool.Free(last);
  auto* again = static_cast<unsigned char*>(pool.Alloc());
  EXPECT_EQ(again, last);
  EXPECT_EQ(again[0], 0);  // zero-filled again
  for (void* b : blocks) pool.Free(b);
  EXPECT_EQ(pool.live(), 0u);
}

TEST(RecordPool, EmptiedChunksGiveTheirMemoryBack) {
  RecordPool pool("Test", 1008, 64);  // 64 blocks of 1008 bytes a chunk
  auto fill = [&](std::vector<unsigned char*>& blocks) {
    for (int i = 0; i < 640; ++i) {
      auto* b = static_cast<unsigned char*>(pool.Alloc());
      ASSERT_NE(b, nullptr);
      for (int j = 0; j < 1000; ++j) ASSERT_EQ(b[j], 0);
      std::memset(b, 0xCD, 1000);
      blocks.push_back(b);
    }
  };
  std::vector<unsigned char*> blocks;
  fill(blocks);
  const std::size_t grown = pool.held_bytes();
  EXPECT_EQ(pool.capacity(), 640u);
  EXPECT_EQ(grown, 10u * 65536);
  // Every other block back: no chunk is empty, nothing goes back.
  for (std::size_t i = 0; i < blocks.size(); i += 2) pool.Free(blocks[i]);
  EXPECT_EQ(pool.held_bytes(), grown);
  EXPECT_EQ(pool.live(), 320u);
  // The rest: one empty chunk stays for the next growth, the others go back.
  for (std::size_t i = 1; i < blocks.size(); i += 2) pool.Free(blocks[i]);
  EXPECT_EQ(pool.live(), 0u);
  EXPECT_EQ(pool.held_bytes(), 65536u);
  EXPECT_EQ(pool.ReleaseSpare(), 65536u);
  EXPECT_EQ(pool.held_bytes(), 0u);
  EXPECT_EQ(pool.ReleaseSpare(), 0u);
  // Growing again reuses the addresses given back, zero-filled.
  std::set<unsigned char*> before(blocks.begin(), blocks.end());
  std::vector<unsigned char*> again;
  fill(again);
  for (unsigned char* b : again) EXPECT_TRUE(before.count(b)) << static_cast<void*>(b);
  EXPECT_EQ(pool.held_bytes(), grown);
  for (unsigned char* b : again) pool.Free(b);
}

// The shared pools serve several threads at once: blocks taken on one thread and released on
// another, each handed out to one owner at a time, and every one back in the end.
TEST(RecordPool, ThreadsShareThePools) {
  RecordPool& pool = Pool(PoolKind::Vertex);
  const std::size_t live = pool.live();
  constexpr int kThreads = 4, kBlocks = 20000;
  std::vector<std::vector<uint64_t*>> taken(kThreads);
  auto take = [&](int t) {
    for (int i = 0; i < kBlocks; ++i) {
      auto* b = static_cast<uint64_t*>(pool.Alloc());
      ASSERT_NE(b, nullptr);
      ASSERT_EQ(b[1], 0u);
      b[1] = uint64_t(t) << 32 | uint64_t(i);
      taken[t].push_back(b);
      if (i % 3 == 0) {  // some go back at once, to be taken again
        pool.Free(taken[t].back());
        taken[t].pop_back();
      }
    }
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) threads.emplace_back(take, t);
  for (std::thread& th : threads) th.join();
  threads.clear();
  // Each thread checks and releases the blocks of another.
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      int from = (t + 1) % kThreads;
      for (uint64_t* b : taken[from]) {
        EXPECT_EQ(b[1] >> 32, uint64_t(from));
        pool.Free(b);
      }
    });
  }
  for (std::thread& th : threads) th.join();
  // The threads have ended: their caches went back with them.
  EXPECT_EQ(pool.live(), live);
}

TEST(RecordPool, InjectedFailureReturnsNullWithResultCode) {
  DBAPIResult(1);
  DBAPITestFailAllocAt(1);
  EXPECT_EQ(Pool(PoolKind::Graphic).Alloc(), nullptr);
  EXPECT_EQ(DBAPIResult(1), 1);
}

TEST(Text, ConversionRoundTripsAndFolding) {
  std::string s = "\xC3\x84rger \xF0\x9F\x98\x80 Stra\xC3\x9F" "e";  // Ärger 😀 Straße
  std::u16string w = Utf8ToUtf16(s);
  EXPECT_EQ(Utf16ToUtf8(w), s);
  EXPECT_EQ(CompareNoCase("\xC3\x84rger", "\xC3\xA4rger"), 0);
  EXPECT_EQ(CompareNoCase(u"\u00C4RGER", u"\u00E4rger"), 0);
  EXPECT_EQ(HashNoCase("\xC3\x84RGER"), HashNoCase("\xC3\xA4rger"));
  EXPECT_EQ(HashNoCase("Layer"), HashNoCase(u"LAYER"));
  EXPECT_LT(CompareNoCase("abc", "ABD"), 0);
  EXPECT_GT(CompareNoCase("abcd", "ABC"), 0);
  // A cut never splits a character.
  EXPECT_EQ(Utf8PrefixLength("a\xC2\xB0", 2), 1u);
  EXPECT_EQ(Utf8PrefixLength("a\xC2\xB0", 3), 3u);
  // Malformed UTF-8 becomes U+FFFD.
  EXPECT_EQ(Utf8ToUtf16("a\xFF" "b"), u"a\uFFFDb");
}

TEST(Module, NamesAndMissingModuleErrors) {
  EXPECT_EQ(ModuleFileName("KOVAGX19.dll"), "KOVAGX19.so");
  EXPECT_EQ(ModuleFileName("Regens\\Thing.DLL"), "Regens/Thing.so");
  EXPECT_EQ(ModuleFileName("plain"), "plain.so");
  Module m;
  std::string error;
  EXPECT_FALSE(m.Load("/nonexistent/nothing.so", &error));
  EXPECT_NE(error.find("cannot load module '/nonexistent/nothing.so'"), std::string::npos);
  EXPECT_EQ(m.Entry("x", &error), nullptr);
  EXPECT_FALSE(LibraryFolder().empty());
}

TEST(Guid, NewIdentifiersAreDistinctAndRoundTripThroughText) {
  DbGuid a = NewGuid(), b = NewGuid();
  EXPECT_NE(std::memcmp(&a, &b, sizeof a), 0);
  EXPECT_EQ((a.Data3 >> 12), 4);  // random version
  std::string text = GuidToString(a);
  ASSERT_EQ(text.size(), 38u);
  DbGuid back{};
  ASSERT_TRUE(GuidFromString(text, &back));
  EXPECT_EQ(std::memcmp(&a, &back, sizeof a), 0);
  ASSERT_TRUE(GuidFromString("00020400-0000-0000-c000-000000000046", &back));
  EXPECT_EQ(back.Data1, 0x00020400u);
  EXPECT_EQ(back.Data4[0], 0xC0);
  EXPECT_EQ(back.Data4[7], 0x46);
  EXPECT_EQ(GuidToString(back), "{00020400-0000-0000-C000-000000000046}");
  for (const char* bad : {"", "{00020400-0000-0000-C000-00000000004}", "00020400x0000-0000-C000-000000000046",
                          "0002040G-0000-0000-C000-000000000046", "{00020400-0000-0000-C000-000000000046"})
    EXPECT_FALSE(GuidFromString(bad, &back)) << bad;
}

TEST(Clock, TicksAdvanceMonotonically) {
  uint64_t t0 = TickCount64();
  uint32_t s0 = TickCount();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // The clock is the kernel's coarse one: a reading may lag the true time by up to one tick.
  timespec res{};
  clock_getres(CLOCK_MONOTONIC_COARSE, &res);
  uint64_t tick = uint64_t(res.tv_sec) * 1000u + uint64_t(res.tv_nsec + 999999) / 1000000u;
  EXPECT_GE(TickCount64() - t0 + tick, 20u);
  EXPECT_GE(uint32_t(TickCount() - s0) + tick, 20u);
}
