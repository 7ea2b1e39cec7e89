// Allocation failures inside the engine: the call fails cleanly, sets the result code, and
// leaves nothing half-made behind.
#include "notify_fixture.h"

using namespace notify_test;

namespace {
int kDrawing;
const void* const D = &kDrawing;
}  // namespace

TEST_F(NotifyTest, AdviseWithoutMemoryReturnsNullAndSubscribesNothing) {
  Sub s("s");
  DBAPIResult(1);
  DBAPITestFailAllocAt(1);
  void** cookies = NotifyEngineAdviseDbNotify(D, &Callback, reinterpret_cast<DB_UINT_PTR>(&s), 1,
                                              DWORD(NFE_DWG_MODIFIED));
  EXPECT_TRUE(DBAPITestFaultFired());
  EXPECT_EQ(cookies, nullptr);
  EXPECT_EQ(DBAPIResult(1), 1);
  // The failed advise left no subscription behind, so this send reaches nobody.
  Send(D, NFE_DWG_MODIFIED);
  EXPECT_TRUE(Log().empty());
}

TEST_F(NotifyTest, QueueingWithoutMemoryDropsOnlyThatNotification) {
  Sub s("s");
  Advise(D, NFE_DWG_MODIFIED, &s);
  Advise(D, NFE_DWG_ACTIVATE, &s);
  NotifyEngineOpenNotifyRecord(D, 1);
  DBAPIResult(1);
  DBAPITestFailAllocAt(1);  // the record's first parameter storage
  Send(D, NFE_DWG_MODIFIED);
  EXPECT_TRUE(DBAPITestFaultFired());
  EXPECT_EQ(DBAPIResult(1), 1);
  Send(D, NFE_DWG_ACTIVATE);
  NotifyEngineCloseNotifyRecord(D, 0);
  // Only ACTIVATE arrives when the record closes. MODIFIED, whose queueing failed, is dropped, and
  // the record keeps working after the failure.
  EXPECT_EQ(Trail(), (std::vector<std::string>{"s:19"}));
}

// This test uses no fixture, so it arms and disarms the fault by hand.
TEST(DbnfParamFaults, StringCellWithoutMemoryIsANullString) {
  DBAPIResult(1);
  DBAPITestFailAllocAt(1);
  DbnfParam p(u"text");
  EXPECT_TRUE(DBAPITestFaultFired());
  // The cell keeps its string type but holds a null string. Code that reads it must therefore
  // check the pointer and not only the type.
  EXPECT_EQ(p.var.vt, VT_BSTR);
  EXPECT_EQ(p.var.bstrVal, nullptr);
  EXPECT_EQ(DBAPIResult(1), 1);
  DBAPITestFailAllocAt(0);
}
