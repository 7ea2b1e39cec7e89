// The regeneration lock: counts per graphic, a drawing frozen while any of its graphics is
// locked, shares given back by disposal and by leaving the drawing, and a thaw that undoes
// exactly the freeze the lock made.
#include "regen/regen_fixture.h"

#include <drawbase/dbnfapi.h>

namespace regentest {
namespace {

LONG Count(DWORD, DB_UINT_PTR user, DWORD, DbnfParam*, WORD) {
  ++*reinterpret_cast<int*>(user);
  return 0;
}

class Lock : public RegenFixture {
 protected:
  void SetUp() override {
    RegenFixture::SetUp();
    Start();
    cookies = NotifyEngineAdviseDbNotify(drawing, Count, reinterpret_cast<DB_UINT_PTR>(&received), 1,
                                         DWORD(NFE_DWG_MODIFIED));
    ASSERT_NE(cookies, nullptr);
  }
  void TearDown() override {
    NotifyEngineUnadviseDbNotify(drawing, cookies, nullptr, 1, DWORD(NFE_DWG_MODIFIED));
    RegenFixture::TearDown();
  }
  // Sends a notification on the drawing (`mode` 1 at once, 0 into its open record) and tells
  // whether the subscriber received it.
  bool Delivered(DWORD mode = 1) {
    int before = received;
    DbnfParam object(static_cast<const void*>(drawing));
    NotifyEngineNotify(0, __FILE__, __LINE__, NFE_DWG_MODIFIED, mode, 1, &object);
    return received > before;
  }
  HGRAPHIC Child() {
    HGRAPHIC g = GraphicNewEx(app, 0, DB_GRF_TYPE_GENERAL, nullptr, 0);
    GraphicAdd(model, g);
    return g;
  }

  int received = 0;
  void** cookies = nullptr;
};

TEST_F(Lock, CountsAndReturnValues) {
  HGRAPHIC loose = GraphicNewEx(app, 0, DB_GRF_TYPE_GENERAL, nullptr, 0);
  // A graphic outside a drawing only counts.
  EXPECT_EQ(GraphicRegenLock(loose), 0);
  EXPECT_EQ(GraphicRegenLock(loose), 1);
  EXPECT_EQ(GraphicRegenUnlock(loose, -1), 1);
  EXPECT_EQ(GraphicRegenUnlock(loose, -1), 0);
  EXPECT_EQ(GraphicRegenUnlock(loose, -1), 0) << "never below 0";
  EXPECT_EQ(GraphicRegenUnlock(loose, 5), 5);
  EXPECT_EQ(GraphicRegenLock(loose), 5);
  EXPECT_TRUE(Delivered());
  GraphicDispose(&loose);
  EXPECT_EQ(GraphicRegenLock(nullptr), 0);
}

TEST_F(Lock, TwiceLockedOnceUnlockedStaysFrozen) {
  HGRAPHIC g = Child();
  EXPECT_TRUE(Delivered());
  GraphicRegenLock(g);
  GraphicRegenLock(g);
  EXPECT_FALSE(Delivered());
  GraphicRegenUnlock(g, -1);
  EXPECT_FALSE(Delivered());
  GraphicRegenUnlock(g, -1);
  EXPECT_TRUE(Delivered());
}

TEST_F(Lock, TheDrawingThawsWithItsLastLockedGraphic) {
  HGRAPHIC a = Child(), b = Child();
  GraphicRegenLock(a);
  GraphicRegenLock(b);
  GraphicRegenUnlock(a, -1);
  EXPECT_FALSE(Delivered()) << "b is still locked";
  // Unlocking a graphic that holds no lock thaws nothing.
  HGRAPHIC c = Child();
  GraphicRegenUnlock(c, 0);
  GraphicRegenUnlock(c, -1);
  EXPECT_FALSE(Delivered());
  GraphicRegenUnlock(b, 0);
  EXPECT_TRUE(Delivered());
  // Unlock with a count applies the same transitions.
  GraphicRegenUnlock(c, 2);
  EXPECT_FALSE(Delivered());
  GraphicRegenUnlock(c, 0);
  EXPECT_TRUE(Delivered());
}

TEST_F(Lock, DisposalAndLeavingTheDrawingGiveTheShareBack) {
  HGRAPHIC group = Child();
  HGRAPHIC inner = GraphicNewEx(app, 0, DB_GRF_TYPE_GENERAL, nullptr, 0);
  GraphicAdd(group, inner);
  GraphicRegenLock(inner);
  EXPECT_FALSE(Delivered());
  // The group leaves the drawing with the locked graphic inside, and comes back.
  GraphicDelete(model, group);
  EXPECT_TRUE(Delivered());
  GraphicAdd(model, group);
  EXPECT_FALSE(Delivered());
  GraphicDispose(&group);
  EXPECT_TRUE(Delivered());
}

TEST_F(Lock, ThawUndoesExactlyTheFreeze) {
  HGRAPHIC g = Child();
  // Locked while a record is open: the freeze goes to that record and ends with it.
  NotifyEngineOpenNotifyRecord(drawing, 1);
  GraphicRegenLock(g);
  int before = received;
  Delivered(0);
  NotifyEngineCloseNotifyRecord(drawing, 0);
  EXPECT_EQ(received, before) << "the frozen record dropped it";
  EXPECT_TRUE(Delivered()) << "the lists were never frozen";
  // A later record frozen by someone else stays frozen when the lock ends.
  NotifyEngineOpenNotifyRecord(drawing, 1);
  NotifyEngineFreezeDbNotify(drawing, 1, 0);
  GraphicRegenUnlock(g, -1);
  Delivered(0);
  before = received;
  NotifyEngineCloseNotifyRecord(drawing, 0);
  EXPECT_EQ(received, before) << "the other freeze of the open record was taken back";

  // Locked without a record: the lists freeze, and thaw even when a record is open at unlock.
  GraphicRegenLock(g);
  EXPECT_FALSE(Delivered());
  NotifyEngineOpenNotifyRecord(drawing, 1);
  GraphicRegenUnlock(g, -1);
  NotifyEngineCloseNotifyRecord(drawing, 0);
  EXPECT_TRUE(Delivered());
}

}  // namespace
}  // namespace regentest
