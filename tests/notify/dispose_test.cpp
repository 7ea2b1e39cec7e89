// Disposing an object drops the subscriptions made on it: a new object that the allocator
// puts at the same address starts with no subscriber.
#include "notify_fixture.h"

#include <drawbase/app.h>
#include <drawbase/drawing.h>
#include <drawbase/foundation.h>
#include <drawbase/graphic.h>
#include <drawbase/table.h>

#include <functional>
#include <string>

using namespace notify_test;

namespace {

constexpr DWORD kCode = 4242;

struct Kind {
  const char* name;
  std::function<void*()> make;
  std::function<void(void*)> dispose;
};

const Kind kKinds[] = {
    {"application",
     [] { return static_cast<void*>(AppNewEx(nullptr, nullptr, u"dispose_test.xml", 0, u"Test", 0, 0, nullptr)); },
     [](void* p) {
       auto* app = static_cast<AppStruct*>(p);
       AppDispose(&app);
     }},
    {"drawing", [] { return static_cast<void*>(DrawingNewEx(0, 0)); },
     [](void* p) {
       auto* d = static_cast<DrawingStruct*>(p);
       DrawingDispose(&d);
     }},
    {"graphic", [] { return static_cast<void*>(GraphicNewEx(nullptr, 0, DB_GRF_TYPE_GENERAL, nullptr, 1)); },
     [](void* p) {
       auto* g = static_cast<GraphicStruct*>(p);
       GraphicDispose(&g);
     }},
    {"table", [] { return static_cast<void*>(TableNew("dispose_test", 32, DB_TABLE_NAMED, 1, 2, TRUE)); },
     [](void* p) {
       auto* t = static_cast<HTABLE>(p);
       TableDispose(&t, TRUE);
     }},
};

TEST(DisposedObjects, LeaveNoSubscriberBehind) {
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    Log().clear();
    Sub gone("gone"), kept("kept");
    void* object = kind.make();
    void* witness = kind.make();  // another object of the kind keeps its subscriber
    ASSERT_TRUE(object && witness);
    void** cookies = NotifyEngineAdviseDbNotify(object, Callback, reinterpret_cast<DB_UINT_PTR>(&gone), 1, kCode);
    void** witness_cookies =
        NotifyEngineAdviseDbNotify(witness, Callback, reinterpret_cast<DB_UINT_PTR>(&kept), 1, kCode);
    ASSERT_TRUE(cookies && witness_cookies);
    Send(object, kCode);
    ASSERT_EQ(Trail(), std::vector<std::string>{"gone:4242"});

    kind.dispose(object);
    Log().clear();
    // What a new object at that address would be sent reaches nobody.
    Send(object, kCode);
    EXPECT_TRUE(Log().empty());
    // A new object of the kind, wherever the allocator puts it, has no subscriber either.
    void* again = kind.make();
    ASSERT_NE(again, nullptr);
    Send(again, kCode);
    EXPECT_TRUE(Log().empty()) << (again == object ? "at the same address" : "elsewhere");
    kind.dispose(again);
    // The cookies of the dropped subscriptions are refused, and their array is still taken.
    NotifyEngineUnadviseDbNotify(object, cookies, nullptr, 1, kCode);

    Send(witness, kCode);
    EXPECT_EQ(Trail(), std::vector<std::string>{"kept:4242"});
    NotifyEngineUnadviseDbNotify(witness, witness_cookies, nullptr, 1, kCode);
    kind.dispose(witness);
  }
}

// Graphic records come back from their pool, most recently freed first: a graphic made right
// after another is disposed takes its address, and still receives nothing.
TEST(DisposedObjects, AGraphicAtTheSameAddressStartsClean) {
  Log().clear();
  Sub old_sub("old");
  GraphicStruct* g = GraphicNewEx(nullptr, 0, DB_GRF_TYPE_GENERAL, nullptr, 1);
  ASSERT_NE(g, nullptr);
  void** cookies = NotifyEngineAdviseDbNotify(g, Callback, reinterpret_cast<DB_UINT_PTR>(&old_sub), 1, kCode);
  ASSERT_NE(cookies, nullptr);
  void* address = g;
  GraphicDispose(&g);
  GraphicStruct* next = GraphicNewEx(nullptr, 0, DB_GRF_TYPE_GENERAL, nullptr, 1);
  ASSERT_NE(next, nullptr);
  if (static_cast<void*>(next) != address) {
    GraphicDispose(&next);
    DBAPIDisposeEx(cookies);
    GTEST_SKIP() << "the pool gave the new graphic another address";
  }
  Send(next, kCode);
  EXPECT_TRUE(Log().empty());
  GraphicDispose(&next);
  DBAPIDisposeEx(cookies);
}

}  // namespace
