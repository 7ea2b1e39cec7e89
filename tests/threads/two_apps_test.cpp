// Applications on different threads of one process. Each thread works on its own application,
// drawings, tables and unit texts, while the process-wide pieces (the table list, the current
// application, the unit sources, the shared scratch graphic and style tables, the companion
// modules, the trace switches) are used from all of them at once.
#include "threads/threads_support.h"

#include <drawbase/app.h>
#include <drawbase/drawing.h>
#include <drawbase/foundation.h>
#include <drawbase/graphic.h>
#include <drawbase/table.h>
#include <drawbase/units.h>

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>

using namespace threadstest;

namespace {

constexpr uint32_t kActiveSpace = 0xFFFFFFFFu;

// One side of the test: an application on its own thread. Only side A's application knows
// the unit "rod", so each side's unit texts show whose unit table a parser read.
struct Side {
  const char* tag;
  bool knows_rod;
  AppStruct* app = nullptr;
};

std::string TableName(const Side& side, int round) {
  return std::string("threads_") + side.tag + "_" + std::to_string(round);
}

// One round of ordinary work on the side's own application.
void Round(Side& side, const Side& other, int round) {
  EXPECT_EQ(AppGetCurrentApp(), side.app) << side.tag;
  EXPECT_EQ(ReadsRod(), side.knows_rod) << side.tag;

  DrawingStruct* d = AppDrawingNewEx(side.app, 1, 0, 0, 1);
  ASSERT_NE(d, nullptr) << side.tag;
  char text[128];
  ASSERT_EQ(DrawingStdNumericToText(d, 1234.5, text, sizeof text, 0), 1) << side.tag;
  double back = 0;
  ASSERT_EQ(DrawingStdTextToNumeric(d, text, &back, 0), 1) << side.tag << " " << text;
  EXPECT_NEAR(back, 1234.5, 1e-3) << side.tag << " " << text;
  // Areas go through the application's own area unit table.
  EXPECT_EQ(DrawingStdNumericToTextAdv(d, kActiveSpace, 2.5, text, sizeof text, 3), 1) << side.tag;

  // Graphics with identified vertices in the model tree: record pools and the notification
  // engine are shared with the other thread, the drawing's maps are not.
  ASSERT_NE(DrawingCreateRootGraphic(d), 0) << side.tag;
  HGRAPHIC root = DrawingGetModelRoot(d);
  ASSERT_NE(root, nullptr) << side.tag;
  for (int i = 0; i < 50; ++i) {
    HGRAPHIC g = GraphicNewEx(d, 0, DB_GRF_TYPE_GENERAL, nullptr, 0);
    ASSERT_NE(g, nullptr) << side.tag;
    VertexStruct v{};
    v.flags = DB_VRT_FLAGS_NEW;
    for (int k = 0; k < 2; ++k) {
      v.x = i + k;
      v.id = DrawingGetNextVertexID(d, 1);
      EXPECT_NE(GraphicVertexAddEx(g, &v, 1, 1), nullptr) << side.tag;
    }
    ASSERT_NE(GraphicAdd(root, g), nullptr) << side.tag;
    EXPECT_EQ(DrawingMapGetGraphic(d, GraphicGetID(g)), g) << side.tag;
  }

  // A table of this thread in the process list, looked up by name while the other thread
  // makes and disposes its own.
  std::string name = TableName(side, round);
  HTABLE t = TableNewEx(name.c_str(), 32, 2, side.app, 2, 2, 1);
  ASSERT_NE(t, nullptr) << side.tag;
  EXPECT_NE(TableEntryNew(t, "entry", nullptr, 0, 0), 0u);
  EXPECT_EQ(TableGetHandle(name.c_str()), t);
  (void)TableGetHandle(TableName(other, round).c_str());  // the other's: there or not
  TableDispose(&t, 1);
  EXPECT_EQ(TableGetHandle(name.c_str()), nullptr);

  if (round % 2) DrawingDispose(&d);  // the others go with the application
}

TEST(TwoApplications, EachThreadWorksOnItsOwnApplication) {
  Side a{"a", true}, b{"b", false};
  RemoveProfile("threads_two_a.xml");
  RemoveProfile("threads_two_b.xml");
  std::barrier sync(2);  // no ASSERT before a barrier: the other thread would wait for ever
  std::atomic<bool> done{false};

  // A third thread walks and searches the table list, reads the current application and flips
  // a trace switch meanwhile (with the other switch off, so nothing is written).
  const int saved_rw = g_bZRRWDebugEnable;
  g_bZRRWDebugEnable = 0;
  std::thread walker([&] {
    int flips = 0;
    while (!done.load()) {
      DB_UINT_PTR cursor = 0;
      int n = 0;
      for (HTABLE h = TableFirst(&cursor); h && n < 100000; h = TableNext(&cursor)) ++n;
      (void)TableGetHandle("threads_a_3");
      // This thread made no application: it borrows the newest, pinned while it reads it.
      (void)AppGetWindow(nullptr);
      g_bZRDebugEnable = ++flips % 2;
    }
    g_bZRDebugEnable = 0;
  });

  const int kRounds = 12;
  const int kRestarts = 4;
  auto run = [&](Side& side, Side& other, const char* profile, bool first) {
    // A starts first, then B: B is the newest application of the process, yet each thread's
    // current application is its own.
    if (!first) sync.arrive_and_wait();
    side.app = NewApp(profile, side.tag);
    EXPECT_NE(side.app, nullptr);
    if (side.app && side.knows_rod) {
      EXPECT_TRUE(AddUnit(side.app, "rod", "5029.2"));
    }
    if (first) sync.arrive_and_wait();
    sync.arrive_and_wait();
    if (!side.app) return;
    for (int i = 0; i < kRounds; ++i) Round(side, other, i);
    AppDispose(&side.app);
    EXPECT_EQ(side.app, nullptr);
    // Both threads start and stop applications at once: the scratch graphic, the style tables
    // and the companion modules are made by whichever comes first and released by whichever
    // goes last. A's unit table went to its profile, so A's restarted application knows "rod".
    for (int k = 0; k < kRestarts; ++k) {
      side.app = NewApp(profile, side.tag);
      ASSERT_NE(side.app, nullptr);
      Round(side, other, kRounds + k);
      AppDispose(&side.app);
    }
  };
  std::thread ta([&] { run(a, b, "threads_two_a.xml", true); });
  std::thread tb([&] { run(b, a, "threads_two_b.xml", false); });
  ta.join();
  tb.join();
  done = true;
  walker.join();
  g_bZRRWDebugEnable = saved_rw;

  EXPECT_EQ(AppGetCurrentApp(), nullptr);
}

// A thread without an application of its own reads the unit table of the process's current
// application; disposing that application on its own thread waits until the read is over.
TEST(TwoApplications, AReaderOnAnotherThreadKeepsTheApplicationUntilItsReadEnds) {
  RemoveProfile("threads_borrow.xml");
  AppStruct* app = nullptr;
  std::atomic<int> stage{0};
  std::atomic<int> reads{0}, known{0};
  std::thread owner([&] {
    app = NewApp("threads_borrow.xml", "Owner");
    const bool ready = app && AddUnit(app, "rod", "5029.2");
    EXPECT_TRUE(ready);
    if (!ready) {  // the reader stops at once
      AppDispose(&app);
      stage = 2;
      return;
    }
    EXPECT_TRUE(ReadsRod());
    stage = 1;
    while (reads.load() < 50) std::this_thread::yield();
    AppDispose(&app);
    stage = 2;
  });
  std::thread reader([&] {
    while (stage.load() == 0) std::this_thread::yield();
    while (stage.load() == 1) {
      known += ReadsRod();
      ++reads;
    }
    EXPECT_FALSE(ReadsRod());  // gone: the built-in units do not know "rod"
  });
  owner.join();
  reader.join();
  EXPECT_GT(known.load(), 0);
}

}  // namespace
