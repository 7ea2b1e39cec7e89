// The process-wide state that applications share: which application is current on which
// thread, the table list's walk, the shared style tables, the area unit tables, disposal
// while disposing, and the trace switches.
#include "threads/threads_support.h"

#include <drawbase/app.h>
#include <drawbase/dbnfapi.h>
#include <drawbase/drawing.h>
#include <drawbase/foundation.h>
#include <drawbase/table.h>
#include <drawbase/units.h>

#include <gtest/gtest.h>

#include <barrier>
#include <cstdlib>
#include <string>
#include <thread>

using namespace threadstest;

namespace {

// Runs `body` on a thread of its own and waits for it.
template <typename Body>
void OnThread(Body&& body) {
  std::thread t(std::forward<Body>(body));
  t.join();
}

TEST(ProcessState, TheCurrentApplicationIsTheNewestOfTheCallingThread) {
  AppStruct* a = NewApp("state_current_a.xml", "A");
  ASSERT_NE(a, nullptr);
  AppStruct* b = nullptr;
  std::barrier sync(2);
  std::thread other([&] {
    b = NewApp("state_current_b.xml", "B");
    EXPECT_EQ(AppGetCurrentApp(), b);
    sync.arrive_and_wait();  // 1: B made
    sync.arrive_and_wait();  // 2: checked from the other threads
    AppDispose(&b);
    sync.arrive_and_wait();  // 3: B gone
  });
  sync.arrive_and_wait();
  EXPECT_NE(b, nullptr);
  EXPECT_EQ(AppGetCurrentApp(), a);  // B is newer, but this thread made A
  AppStruct* second = NewApp("state_current_a2.xml", "A2");
  EXPECT_EQ(AppGetCurrentApp(), second);  // the newest of this thread
  // A thread that made none sees the newest of the process.
  OnThread([&] { EXPECT_EQ(AppGetCurrentApp(), second); });
  AppDispose(&second);
  OnThread([&] { EXPECT_EQ(AppGetCurrentApp(), b); });
  EXPECT_EQ(AppGetCurrentApp(), a);
  sync.arrive_and_wait();
  sync.arrive_and_wait();
  other.join();
  OnThread([&] { EXPECT_EQ(AppGetCurrentApp(), a); });
  AppDispose(&a);
  EXPECT_EQ(AppGetCurrentApp(), nullptr);
}

TEST(ProcessState, AWalkOfTheTableListEndsAtATableDisposedUnderIt) {
  HTABLE older = TableNewEx("state_walk_older", 32, 2, nullptr, 2, 2, 1);
  HTABLE newer = TableNewEx("state_walk_newer", 32, 2, nullptr, 2, 2, 1);
  ASSERT_TRUE(older && newer);
  DB_UINT_PTR cursor = 0;
  ASSERT_EQ(TableFirst(&cursor), newer);  // newest first; the cursor holds the older one
  TableDispose(&older, 1);
  EXPECT_EQ(TableNext(&cursor), nullptr);
  EXPECT_EQ(cursor, 0u);
  TableDispose(&newer, 1);
}

TEST(ProcessState, SharedStyleTablesPassToARemainingApplication) {
  AppStruct* first = NewApp("state_styles_a.xml", "A");
  AppStruct* second = NewApp("state_styles_b.xml", "B");
  ASSERT_TRUE(first && second);
  HTABLE pens = AppGetTableEx(second, 4);
  ASSERT_NE(pens, nullptr);
  EXPECT_EQ(AppGetTableEx(first, 4), pens);  // one table for the process
  EXPECT_EQ(TableGetOwner(pens), first);     // made by the first application
  AppDispose(&first);
  // Its maker gone, the table names a live owner, and its description still answers.
  EXPECT_EQ(AppGetTableEx(second, 4), pens);
  EXPECT_EQ(TableGetOwner(pens), second);
  DbPropertyInfo info{};
  TableGetPropertyInfo(reinterpret_cast<DB_UINT_PTR>(pens), 1, &info, nullptr, nullptr);
  DbPropertyInfoClear(&info);
  AppDispose(&second);
}

TEST(ProcessState, AreaAndVolumeUnitTablesGoWithTheirApplication) {
  RemoveProfile("state_measure.xml");
  AppStruct* app = NewApp("state_measure.xml", "M");
  ASSERT_NE(app, nullptr);
  DrawingStruct* d = AppDrawingNewEx(app, 1, 0, 0, 1);
  ASSERT_NE(d, nullptr);
  char text[64];
  ASSERT_EQ(DrawingStdNumericToTextAdv(d, 0xFFFFFFFFu, 2.5, text, sizeof text, 3), 1);
  ASSERT_EQ(DrawingStdNumericToTextAdv(d, 0xFFFFFFFFu, 2.5, text, sizeof text, 4), 1);
  EXPECT_NE(TableGetHandle("LAUnit_Table"), nullptr);
  EXPECT_NE(TableGetHandle("LVUnit_Table"), nullptr);
  AppDispose(&app);
  EXPECT_EQ(TableGetHandle("LAUnit_Table"), nullptr);
  EXPECT_EQ(TableGetHandle("LVUnit_Table"), nullptr);
}

// A subscriber of the closing notification that disposes the application again.
struct Redisposer {
  AppStruct* handle = nullptr;
  int calls = 0;
  static LONG Callback(DWORD, DB_UINT_PTR user, DWORD, DbnfParam*, WORD) {
    auto* self = reinterpret_cast<Redisposer*>(user);
    ++self->calls;
    AppStruct* copy = self->handle;
    AppDispose(&copy);  // refused: the application is already being disposed
    EXPECT_EQ(copy, nullptr);
    return 0;
  }
};

TEST(ProcessState, DisposingAnApplicationThatIsBeingDisposedIsRefused) {
  Redisposer sub;
  sub.handle = NewApp("state_redispose.xml", "R");
  ASSERT_NE(sub.handle, nullptr);
  const void* key = sub.handle;
  void** cookies = NotifyEngineAdviseDbNotify(sub.handle, &Redisposer::Callback,
                                              reinterpret_cast<DB_UINT_PTR>(&sub), 1,
                                              DWORD(NFE_APP_BEFORECLOSE));
  ASSERT_NE(cookies, nullptr);
  ASSERT_NE(AppDrawingNewEx(sub.handle, 0, 0, 0, 1), nullptr);
  AppStruct* app = sub.handle;
  AppDispose(&app);
  EXPECT_EQ(app, nullptr);
  EXPECT_EQ(sub.calls, 1);
  EXPECT_EQ(AppGetCurrentApp(), nullptr);
  NotifyEngineUnadviseDbNotify(key, cookies, nullptr, 1, DWORD(NFE_APP_BEFORECLOSE));
}

// Restores DRAWBASE_TRACE and both switches.
struct TraceState {
  std::string env;
  bool had_env;
  int on, rw;
  TraceState() {
    const char* v = std::getenv("DRAWBASE_TRACE");
    had_env = v != nullptr;
    env = v ? v : "";
    on = g_bZRDebugEnable;
    rw = g_bZRRWDebugEnable;
  }
  ~TraceState() {
    if (had_env) setenv("DRAWBASE_TRACE", env.c_str(), 1);
    else unsetenv("DRAWBASE_TRACE");
    g_bZRDebugEnable = on;
    g_bZRRWDebugEnable = rw;
  }
};

TEST(ProcessState, StartingAnApplicationKeepsTheTraceSwitchesTheHostSet) {
  TraceState saved;
  // Host settings that write nothing (one switch off), with the environment asking for the
  // trace or not: starting an application leaves both switches as they are.
  struct Case {
    const char* env;  // null: unset
    int on, rw;
  } cases[] = {{nullptr, 1, 0}, {"0", 1, 0}, {"1", 0, 1}, {"1", 1, 0}, {nullptr, 0, 1}};
  for (const Case& c : cases) {
    if (c.env) setenv("DRAWBASE_TRACE", c.env, 1);
    else unsetenv("DRAWBASE_TRACE");
    g_bZRDebugEnable = c.on;
    g_bZRRWDebugEnable = c.rw;
    AppStruct* app = NewApp("state_trace.xml", "T");
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(g_bZRDebugEnable, c.on) << (c.env ? c.env : "unset");
    EXPECT_EQ(g_bZRRWDebugEnable, c.rw) << (c.env ? c.env : "unset");
    AppDispose(&app);
  }
  // ZRDebugInit turns both on when the environment asks, and never turns one off.
  g_bZRDebugEnable = 1;
  g_bZRRWDebugEnable = 0;
  unsetenv("DRAWBASE_TRACE");
  ZRDebugInit();
  EXPECT_EQ(g_bZRDebugEnable, 1);
  EXPECT_EQ(g_bZRRWDebugEnable, 0);
  setenv("DRAWBASE_TRACE", "1", 1);
  g_bZRDebugEnable = 0;
  ZRDebugInit();
  EXPECT_EQ(g_bZRDebugEnable, 1);
  EXPECT_EQ(g_bZRRWDebugEnable, 1);
  g_bZRRWDebugEnable = 0;  // before the restore, so that nothing is written meanwhile
}

}  // namespace
