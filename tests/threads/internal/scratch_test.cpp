// The scratch graphic that every application of the process shares, while applications start
// and stop on several threads at once.
#include <drawbase/app.h>
#include <drawbase/graphic.h>

#include "graphics/graphic_internal.h"
#include "platform/record_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using drawbase::graphics::ScratchAccess;
using drawbase::graphics::ScratchGraphic;
using drawbase::platform::Pool;
using drawbase::platform::PoolKind;

namespace {

TEST(ScratchGraphic, OneForTheProcessWhileApplicationsComeAndGoOnSeveralThreads) {
  const std::size_t graphics = Pool(PoolKind::Graphic).live();
  constexpr int kThreads = 3, kRounds = 6;
  std::atomic<int> seen{0}, whole{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::u16string profile = u"scratch_" + std::u16string(1, char16_t(u'a' + t)) + u".xml";
      for (int r = 0; r < kRounds; ++r) {
        AppStruct* app = AppNewEx(nullptr, nullptr, profile.c_str(), 0, u"S", 0, 0, nullptr);
        EXPECT_NE(app, nullptr);
        {
          // While this application lives the graphic is there, whole, and nobody else's.
          ScratchAccess scratch;
          if (GraphicStruct* g = scratch.graphic()) {
            ++seen;
            whole += GraphicVertexCount(g, 0, DB_VRT_MASK_ALL) == 200;
          }
        }
        AppDispose(&app);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(seen.load(), kThreads * kRounds);
  EXPECT_EQ(whole.load(), kThreads * kRounds);
  // The last application to go took it with it; no second one was left behind.
  EXPECT_EQ(ScratchGraphic(), nullptr);
  EXPECT_EQ(Pool(PoolKind::Graphic).live(), graphics);
}

}  // namespace
