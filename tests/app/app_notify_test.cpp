// Application start-up, shut-down and the drawing ring as seen through notifications.
#include "app/app_support.h"

#include <drawbase/dbnfapi.h>

using namespace apptest;

namespace {
// Records the codes of the notifications sent about one object.
struct Recorder {
  // The codes are kept in arrival order. second runs in parallel with codes, one entry per
  // notification.
  std::vector<DWORD> codes;
  std::vector<const void*> second;  // parameter 1's object, when there is one
  // user is the Recorder's address, as given when the callback was registered.
  static LONG Callback(DWORD code, DB_UINT_PTR user, DWORD count, DbnfParam* params, WORD) {
    auto* self = reinterpret_cast<Recorder*>(user);
    self->codes.push_back(code);
    // A null is pushed when there is no second parameter, so second stays index-aligned with
    // codes.
    self->second.push_back(count > 1 ? params[1].Object() : nullptr);
    return 0;
  }
};
}  // namespace

TEST(AppNotify, RingChangesAreAnnouncedWithTheDrawing) {
  ScopedApp s("notify_ring.xml");
  ASSERT_NE(s.app, nullptr);
  Recorder rec;
  // The returned cookies are needed later to unregister, and they must go with the same code list.
  void** cookies = NotifyEngineAdviseDbNotify(s.app, &Recorder::Callback,
                                              reinterpret_cast<DB_UINT_PTR>(&rec), 2,
                                              DWORD(NFE_APP_DWG_ADD), DWORD(NFE_APP_DWG_DELETE));
  ASSERT_NE(cookies, nullptr);
  DrawingStruct* d[3];
  for (auto& x : d) {
    // A last argument of 1 makes the drawing join the application's ring, which is what sends the
    // add notification.
    x = AppDrawingNewEx(s.app, 0, 0, 0, 1);
    ASSERT_NE(x, nullptr);
  }
  // A drawing made without joining the ring announces nothing.
  DrawingStruct* loose = AppDrawingNewEx(s.app, 0, 0, 0, 0);
  ASSERT_NE(loose, nullptr);
  EXPECT_EQ(AppDeleteDrawing(s.app, d[1]), 1);
  DrawingDispose(&d[1]);
  DrawingDispose(&loose);
  // Four notifications are expected: three adds and one delete. Disposing d[1] after it left the
  // ring, and disposing the loose drawing, announce nothing more.
  ASSERT_EQ(rec.codes.size(), 4u);
  EXPECT_EQ(rec.codes[0], DWORD(NFE_APP_DWG_ADD));
  // The drawing itself arrives as parameter 1 of the add notification.
  EXPECT_EQ(rec.second[0], d[0]);
  EXPECT_EQ(rec.second[2], d[2]);
  EXPECT_EQ(rec.codes[3], DWORD(NFE_APP_DWG_DELETE));
  NotifyEngineUnadviseDbNotify(s.app, cookies, nullptr, 2, DWORD(NFE_APP_DWG_ADD),
                               DWORD(NFE_APP_DWG_DELETE));
}

TEST(AppNotify, DisposingTheAppAnnouncesClosingThenReleasesEveryDrawing) {
  std::u16string p = u"notify_closing.xml";
  // The application is made directly rather than through ScopedApp, so the test can dispose it
  // midway and check what was sent.
  AppStruct* app = AppNewEx(nullptr, nullptr, p.c_str(), 0, u"C", 0, 0, nullptr);
  ASSERT_NE(app, nullptr);
  // AppDispose nulls app, so the old address is kept to unregister with.
  const void* key = app;
  Recorder rec;
  void** cookies = NotifyEngineAdviseDbNotify(app, &Recorder::Callback,
                                              reinterpret_cast<DB_UINT_PTR>(&rec), 2,
                                              DWORD(NFE_APP_BEFORECLOSE), DWORD(NFE_APP_DWG_DELETE));
  DrawingStruct* a = AppDrawingNewEx(app, 0, 0, 0, 1);
  DrawingStruct* b = AppDrawingNewEx(app, 0, 0, 0, 1);
  ASSERT_TRUE(a && b);
  AppDispose(&app);
  // Closing first, then each drawing leaves the ring, first to last.
  ASSERT_EQ(rec.codes.size(), 3u);
  EXPECT_EQ(rec.codes[0], DWORD(NFE_APP_BEFORECLOSE));
  EXPECT_EQ(rec.codes[1], DWORD(NFE_APP_DWG_DELETE));
  EXPECT_EQ(rec.second[1], a);
  EXPECT_EQ(rec.second[2], b);
  EXPECT_EQ(DrawingIsValid(a), 0);
  EXPECT_EQ(DrawingIsValid(b), 0);
  NotifyEngineUnadviseDbNotify(key, cookies, nullptr, 2, DWORD(NFE_APP_BEFORECLOSE),
                               DWORD(NFE_APP_DWG_DELETE));
}

TEST(AppNotify, ApplicationsAndDrawingsOwnANotificationManager) {
  ScopedApp s("notify_mgr.xml");
  ASSERT_NE(s.app, nullptr);
  EXPECT_NE(NotifyManagerGet(s.app), nullptr);
  DrawingStruct* d = DrawingNewEx(0, 0);
  ASSERT_NE(d, nullptr);
  EXPECT_NE(NotifyManagerGet(d), nullptr);
  const void* key = d;
  DrawingDispose(&d);
  // After disposal, no manager is found under the drawing's old address.
  EXPECT_EQ(NotifyManagerGet(key), nullptr);
}

namespace {
// calls counts deliveries; valid counts how many of them arrived with a drawing that was still
// valid.
struct ValidityProbe {
  int calls = 0;
  int valid = 0;
  static LONG Callback(DWORD, DB_UINT_PTR user, DWORD count, DbnfParam* params, WORD) {
    auto* self = reinterpret_cast<ValidityProbe*>(user);
    ++self->calls;
    if (count > 0)
      self->valid += DrawingIsValid(static_cast<const DrawingStruct*>(params[0].Object()));
    return 0;
  }
};
}  // namespace

TEST(AppNotify, ADrawingDisposedWithAnOpenRecordDeliversItWhileStillWhole) {
  DrawingStruct* d = DrawingNewEx(0, 0);
  ASSERT_NE(d, nullptr);
  const void* key = d;
  ValidityProbe probe;
  void** cookies = NotifyEngineAdviseDbNotify(d, &ValidityProbe::Callback,
                                              reinterpret_cast<DB_UINT_PTR>(&probe), 1,
                                              DWORD(NFE_DWG_MODIFIED));
  ASSERT_NE(cookies, nullptr);
  // The record is opened twice, nested, so notifications are held back until it closes.
  ASSERT_GT(NotifyEngineOpenNotifyRecord(d, 1), 0);
  ASSERT_GT(NotifyEngineOpenNotifyRecord(d, 1), 0);
  DbnfParam p(static_cast<const void*>(d));
  // The notification is queued rather than delivered, because a record is open on the drawing.
  NotifyEngineNotify(0, __FILE__, __LINE__, NFE_DWG_MODIFIED, 0, 1, &p);
  EXPECT_EQ(probe.calls, 0);  // queued
  // Disposal delivers the queued notification before the drawing is torn down, so the probe sees
  // it as valid.
  DrawingDispose(&d);
  EXPECT_EQ(probe.calls, 1);
  EXPECT_EQ(probe.valid, 1);
  // Nothing is left open on the old handle.
  EXPECT_EQ(NotifyEngineCloseNotifyRecord(key, 0), 0);
  NotifyEngineUnadviseDbNotify(key, cookies, nullptr, 1, DWORD(NFE_DWG_MODIFIED));
}
