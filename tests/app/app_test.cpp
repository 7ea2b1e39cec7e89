// The application object: lifecycle, the current application, the drawing ring, settings,
// the progress meter and bad handles.
#include "app/app_support.h"

#include <drawbase/profile.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

using namespace apptest;

// The newest application becomes the current one, and disposing it brings back the one made
// before.
TEST(AppLifecycle, SecondAppIsCurrentAndDisposingItRestoresTheFirst) {
  ScopedApp first("lifecycle_a.xml");
  ASSERT_NE(first.app, nullptr);
  EXPECT_EQ(AppGetCurrentApp(), first.app);
  {
    ScopedApp second("lifecycle_b.xml");
    ASSERT_NE(second.app, nullptr);
    EXPECT_EQ(AppGetCurrentApp(), second.app);
    // Each application has its own identity.
    DbGuid a{}, b{};
    AppGetIdentity(first.app, &a);
    AppGetIdentity(second.app, &b);
    // The identities are compared byte by byte. Two applications must never share one.
    EXPECT_NE(std::memcmp(&a, &b, sizeof a), 0);
  }
  EXPECT_EQ(AppGetCurrentApp(), first.app);
}

TEST(AppLifecycle, AppsDisposedInEitherOrderLeaveNothingBehind) {
  // Both disposal orders are tried: disposing one application invalidates its own ring drawings
  // and leaves the other's intact.
  for (int order = 0; order < 2; ++order) {
    std::u16string pa = u"order_a.xml", pb = u"order_b.xml";
    AppStruct* a = AppNewEx(nullptr, nullptr, pa.c_str(), 0, u"A", 0, 0, nullptr);
    AppStruct* b = AppNewEx(nullptr, nullptr, pb.c_str(), 0, u"B", 0, 0, nullptr);
    ASSERT_TRUE(a && b);
    DrawingStruct* da = AppDrawingNewEx(a, 1, 0, 0, 1);
    DrawingStruct* db = AppDrawingNewEx(b, 1, 0, 0, 1);
    ASSERT_TRUE(da && db);
    EXPECT_EQ(AppDrawingCount(a), 1);
    EXPECT_EQ(AppDrawingCount(b), 1);
    if (order == 0) {
      AppDispose(&a);
      // AppDispose nulls the caller's pointer.
      EXPECT_EQ(a, nullptr);
      EXPECT_EQ(AppGetCurrentApp(), b);
      EXPECT_EQ(DrawingIsValid(da), 0);
      EXPECT_EQ(DrawingIsValid(db), 1);
      AppDispose(&b);
    } else {
      AppDispose(&b);
      EXPECT_EQ(AppGetCurrentApp(), a);
      EXPECT_EQ(DrawingIsValid(db), 0);
      EXPECT_EQ(DrawingIsValid(da), 1);
      AppDispose(&a);
    }
    // Once both are gone, no application is current.
    EXPECT_EQ(AppGetCurrentApp(), nullptr);
  }
}

TEST(AppLifecycle, NamesAreCopiedOutWithTheFullLength) {
  ScopedApp s("names.xml", 0, u"Host Name");
  ASSERT_NE(s.app, nullptr);
  // The full length of "Host Name", 9, is returned whatever the buffer size. A buffer of 5 gets
  // four characters plus the terminator.
  EXPECT_EQ(AppGetAppName(s.app, nullptr, 0), 9);
  WCHAR buf[5];
  EXPECT_EQ(AppGetAppName(s.app, buf, 5), 9);
  EXPECT_EQ(std::u16string(buf), u"Host");
  WCHAR ini[64];
  // The profile name comes back as it was given to AppNewEx.
  EXPECT_EQ(AppGetINIFileName(s.app, ini, 64), 9);
  EXPECT_EQ(std::u16string(ini), u"names.xml");
}

TEST(AppLifecycle, NullAndDisposedHandlesAreRefused) {
  AppStruct* gone = nullptr;
  {
    ScopedApp s("gone.xml");
    gone = s.app;
  }
  // The handles tried are a null one and one whose application was already disposed. Both must be
  // refused the same way.
  for (AppStruct* bad : {static_cast<AppStruct*>(nullptr), gone}) {
    WCHAR buf[8] = u"x";
    EXPECT_EQ(AppGetAppName(bad, buf, 8), 0);
    // The buffer is emptied even though the call fails.
    EXPECT_EQ(buf[0], 0);
    EXPECT_EQ(AppDrawingCount(bad), 0);
    DB_UINT_PTR pos = 1;
    EXPECT_EQ(AppDrawingFirst(bad, &pos), nullptr);
    EXPECT_EQ(pos, 0u);
    // On bad handles, greeking reads as on (1).
    EXPECT_EQ(AppGetGraphicGreeking(bad), 1);
    EXPECT_EQ(AppGetTextGreeking(bad), 1);
    EXPECT_EQ(AppStartMeter(bad, 10, "x", 0, 0), 0);
    EXPECT_EQ(AppGetClassObject(bad, nullptr, nullptr, nullptr), DB_E_FAIL);
    EXPECT_EQ(AppAddDrawing(bad, nullptr), 0);
    // A null bad handle is swapped for the address of a local buffer, a pointer that never was an
    // application, and drawing creation must refuse that too.
    EXPECT_EQ(AppDrawingNewEx(bad == nullptr ? reinterpret_cast<AppStruct*>(&buf) : bad, 0, 0, 0, 1),
              nullptr);
    AppStruct* h = bad;
    // Disposing a bad handle still nulls the caller's pointer. A null pointer-to-pointer is
    // accepted as well.
    AppDispose(&h);
    EXPECT_EQ(h, nullptr);
  }
  AppDispose(nullptr);
}

// A drawing made for an application but not added to its ring outlives it: its application
// link is cleared with the application, never left pointing at a freed record.
TEST(AppLifecycle, DrawingOutsideTheRingForgetsItsDisposedApplication) {
  std::u16string p = u"outside_ring.xml";
  AppStruct* app = AppNewEx(nullptr, nullptr, p.c_str(), 0, u"A", 0, 0, nullptr);
  ASSERT_NE(app, nullptr);
  // A last argument of 0 keeps the drawing out of the ring while it still links to the
  // application, as the count of 0 shows.
  DrawingStruct* d = AppDrawingNewEx(app, 1, 0, 0, 0);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(DrawingGetApp(d), app);
  EXPECT_EQ(AppDrawingCount(app), 0);
  AppDispose(&app);
  EXPECT_EQ(DrawingIsValid(d), 1);
  // The drawing survives its application, and its link now reads null.
  EXPECT_EQ(DrawingGetApp(d), nullptr);
  DrawingDispose(&d);
  EXPECT_EQ(d, nullptr);
}

TEST(AppLifecycle, GreekingFollowsTheFlags) {
  // The two flags turn both kinds of greeking off; without them both are on.
  ScopedApp off("greek.xml", DB_APP_NO_GRAPHIC_GREEKING | DB_APP_NO_TEXT_GREEKING);
  ScopedApp on("greek2.xml", 0);
  EXPECT_EQ(AppGetGraphicGreeking(off.app), 0);
  EXPECT_EQ(AppGetTextGreeking(off.app), 0);
  EXPECT_EQ(AppGetGraphicGreeking(on.app), 1);
  EXPECT_EQ(AppGetTextGreeking(on.app), 1);
}

namespace {
// A wrapper that counts the references the library takes and gives back.
struct CountedWrapper {
  // base must stay the first member, because Of casts a DbWrapper pointer back to the whole
  // struct.
  DbWrapper base;
  int refs = 0;
  static CountedWrapper* Of(DbWrapper* w) { return reinterpret_cast<CountedWrapper*>(w); }
  static uint32_t AddRef(DbWrapper* w) { return uint32_t(++Of(w)->refs); }
  static uint32_t Release(DbWrapper* w) { return uint32_t(--Of(w)->refs); }
};
// Only AddRef and Release are filled in. The test relies on the library calling nothing else
// through this table.
const DbWrapperVtbl kCountedVtbl = {nullptr, &CountedWrapper::AddRef, &CountedWrapper::Release,
                                    nullptr};
}  // namespace

// The application and the drawing hold one reference of their wrapper: setting the same one
// again takes none, replacing it gives the old one back, disposal gives the last one back; the
// custom interface is handed out with a reference for the caller.
TEST(AppLifecycle, WrappersAreReferenceCountedByTheirOwner) {
  for (bool drawing : {false, true}) {
    SCOPED_TRACE(drawing ? "drawing" : "application");
    // The wrappers are declared outside the inner scope, so their counts can be checked after the
    // owner is gone.
    CountedWrapper a{{&kCountedVtbl}}, b{{&kCountedVtbl}}, custom{{&kCountedVtbl}};
    {
      ScopedApp s("wrappers.xml");
      ASSERT_NE(s.app, nullptr);
      DrawingStruct* d = drawing ? AppDrawingNewEx(s.app, 1, 0, 0, 1) : nullptr;
      ASSERT_EQ(drawing, d != nullptr);
      auto set = [&](CountedWrapper* w) {
        DbWrapper* p = w ? &w->base : nullptr;
        if (d) DrawingSetWrapper(d, p);
        else AppSetWrapper(s.app, p);
      };
      auto get = [&] { return d ? DrawingGetWrapper(d) : AppGetWrapper(s.app); };
      set(&a);
      set(&a);
      // a was set twice, but it holds only one reference.
      EXPECT_EQ(get(), &a.base);
      EXPECT_EQ(a.refs, 1);
      set(&b);
      EXPECT_EQ(get(), &b.base);
      // Replacing a with b gave a's reference back and took one on b.
      EXPECT_EQ(a.refs, 0);
      EXPECT_EQ(b.refs, 1);

      if (d) DrawingSetCustomInterface(d, &custom.base);
      else AppSetCustomInterface(s.app, &custom.base);
      DbWrapper* got = d ? DrawingGetCustomInterface(d) : AppGetCustomInterface(s.app);
      EXPECT_EQ(got, &custom.base);
      EXPECT_EQ(custom.refs, 1);
      // The drawing is disposed here; the application goes with ScopedApp's destructor at the
      // closing brace.
      if (d) DrawingDispose(&d);
    }
    // Disposal gave back the owner's last reference on b.
    EXPECT_EQ(b.refs, 0);
    EXPECT_EQ(custom.refs, 1);  // the caller's reference stays the caller's
  }
}

TEST(AppRing, DrawingsAreWalkedInOrderAndTitledByTheCounter) {
  ScopedApp s("ring.xml");
  ASSERT_NE(s.app, nullptr);
  DrawingStruct* d[3];
  for (auto& x : d) {
    x = AppDrawingNewEx(s.app, 0, 0, 0, 1);
    ASSERT_NE(x, nullptr);
  }
  char title[32];
  // Titles come from a counter, so the third new drawing is "Drawing 3". The call returns its
  // length, 9.
  EXPECT_EQ(DrawingGetTitle(d[2], title, sizeof title), 9);
  EXPECT_STREQ(title, "Drawing 3");
  EXPECT_EQ(DrawingGetApp(d[0]), s.app);

  // A position of 0 starts the walk. The drawings come in creation order, and the end is marked by
  // nullptr.
  DB_UINT_PTR pos = 0;
  EXPECT_EQ(AppDrawingFirst(s.app, &pos), d[0]);
  EXPECT_EQ(AppDrawingNext(s.app, &pos), d[1]);
  EXPECT_EQ(AppDrawingNext(s.app, &pos), d[2]);
  EXPECT_EQ(AppDrawingNext(s.app, &pos), nullptr);
  EXPECT_EQ(AppDrawingCount(s.app), 3);
  // Adding a drawing that is already in the ring reports success but adds no duplicate.
  EXPECT_EQ(AppAddDrawing(s.app, d[1]), 1);  // already there: unchanged
  EXPECT_EQ(AppDrawingCount(s.app), 3);

  // The first delete succeeds and clears the drawing's application link. A second delete finds
  // nothing and returns 0.
  EXPECT_EQ(AppDeleteDrawing(s.app, d[1]), 1);
  EXPECT_EQ(AppDeleteDrawing(s.app, d[1]), 0);  // no longer in the ring
  EXPECT_EQ(DrawingGetApp(d[1]), nullptr);
  pos = 0;
  EXPECT_EQ(AppDrawingFirst(s.app, &pos), d[0]);
  EXPECT_EQ(AppDrawingNext(s.app, &pos), d[2]);
  EXPECT_EQ(AppDrawingNext(s.app, &pos), nullptr);
  DrawingDispose(&d[1]);
  EXPECT_EQ(d[1], nullptr);
  // Disposing a drawing takes it out of the ring.
  DrawingDispose(&d[0]);
  EXPECT_EQ(AppDrawingCount(s.app), 1);
  // AppDrawingFirst restarts the walk whatever pos held before.
  EXPECT_EQ(AppDrawingFirst(s.app, &pos), d[2]);
  // A drawing of one application cannot join another's ring, and a position at a drawing of
  // another application (or of none) is refused.
  ScopedApp other("ring2.xml");
  EXPECT_EQ(AppAddDrawing(other.app, d[2]), 0);
  DrawingStruct* theirs = AppDrawingNewEx(other.app, 0, 0, 0, 1);
  DrawingStruct* loose = DrawingNewEx(0, 0);
  ASSERT_TRUE(theirs && loose);
  for (DrawingStruct* foreign : {theirs, loose}) {
    // A position set to a drawing outside this ring is refused, and pos is reset to 0.
    pos = reinterpret_cast<DB_UINT_PTR>(foreign);
    EXPECT_EQ(AppDrawingNext(s.app, &pos), nullptr);
    EXPECT_EQ(pos, 0u);
  }
  // theirs stays in the other application's ring and goes when that application is disposed.
  DrawingDispose(&loose);
}

TEST(AppSettings, DefaultsWithoutASectionAndWritesOnlyForKeyedBits) {
  std::string path = ProfilePath("settings.xml");
  // The file is removed so that defaults apply: 0x15.
  std::remove(path.c_str());
  ScopedApp s("settings.xml");
  ASSERT_NE(s.app, nullptr);
  EXPECT_EQ(AppGetSettingsValue(s.app), 0x15u);
  // Bit 0x8 lives only in memory: nothing is written.
  AppSetSettingsValue(s.app, 0x8, 1);
  // 0x15 | 0x8 = 0x1D, and the file still does not exist.
  EXPECT_EQ(AppGetSettingsValue(s.app), 0x1Du);
  EXPECT_EQ(ReadFile(path), "<missing>");
  // A keyed bit that changes is written; one that does not change is not.
  AppSetSettingsValue(s.app, 0x2 | 0x1, 1);
  // Of the two keyed bits asked for, only 0x2 changes (0x1 was already set in 0x15), so only one
  // key is written. The key that reads back -1 was not written.
  EXPECT_EQ(AppGetSettingsValue(s.app), 0x1Fu);
  HPROFILE p = dbLoadPrivateProfile(0, nullptr, "settings.xml");
  EXPECT_EQ(dbGetPrivateProfileInt(p, "App_settings", "ShowDwgAllContent", -1), 1);
  EXPECT_EQ(dbGetPrivateProfileInt(p, "App_settings", "OvershadowInEP", -1), -1);
  dbDisposePrivateProfile(&p);
  // A new application reads the switches back.
  ScopedApp again("settings.xml");
  // 0x15 | 0x2 = 0x17. The memory-only 0x8 did not survive.
  EXPECT_EQ(AppGetSettingsValue(again.app), 0x17u);
}

TEST(AppSettings, FontsLocationDefaultsToThePlugInFolderAndStoresOthers) {
  ScopedApp s("fonts.xml");
  // An argument of 1 asks for the default location, which ends in "Fonts/".
  std::u16string def = AppGetFontsLocation(s.app, 1);
  ASSERT_GE(def.size(), 6u);
  EXPECT_EQ(def.substr(def.size() - 6), u"Fonts/");
  EXPECT_EQ(std::u16string(AppGetFontsLocation(s.app, 0)), def);
  EXPECT_EQ(AppSetFontsLocation(s.app, u"/opt/fonts/"), 1);
  EXPECT_EQ(std::u16string(AppGetFontsLocation(s.app, 0)), u"/opt/fonts/");
  {
    ScopedApp again("fonts.xml");
    EXPECT_EQ(std::u16string(AppGetFontsLocation(again.app, 0)), u"/opt/fonts/");
  }
  // The default (in any case) is stored as an empty value.
  std::u16string upper = def;
  for (auto& c : upper)
    if (c >= u'a' && c <= u'z') c = char16_t(c - 32);
  EXPECT_EQ(AppSetFontsLocation(s.app, upper.c_str()), 1);
  HPROFILE p = dbLoadPrivateProfile(0, nullptr, "fonts.xml");
  char buf[8] = "x";
  // "?" would come back if the key were missing. The empty result shows that an empty value was
  // written.
  dbGetPrivateProfileString(p, "App_settings", "FontsLocation", "?", buf, sizeof buf);
  EXPECT_STREQ(buf, "");
  dbDisposePrivateProfile(&p);
}

namespace {
struct MeterLog {
  std::vector<std::string> calls;
  int start_result = 1;
};
// The meter callbacks take no user pointer, so the log lives in a global.
MeterLog g_meter;
int MeterStart(int32_t max, const char* text, DB_INT_PTR, DB_INT_PTR) {
  g_meter.calls.push_back("start " + std::to_string(max) + " " + text);
  return g_meter.start_result;
}
int MeterInc(int32_t pos, const char* text) {
  g_meter.calls.push_back("inc " + std::to_string(pos) + " " + (text ? text : ""));
  return 1;
}
int MeterKill() {
  g_meter.calls.push_back("kill");
  return 1;
}
}  // namespace

// Starts nest: only the first start and the kill that brings the count back to 0 reach the
// callbacks, and a kill at count 0 returns 0.
TEST(AppMeter, NestedStartsShowOneMeterAndTheCountNeverGoesNegative) {
  ScopedApp s("meter.xml");
  g_meter = {};
  // Without callbacks nothing happens.
  EXPECT_EQ(AppStartMeter(s.app, 5, "a", 0, 0), 0);
  // Without callbacks, a start returns 0 and opens nothing, so the kill has nothing to close.
  EXPECT_EQ(AppKillMeter(s.app), 0);
  AppSetupMeter(s.app, &MeterStart, &MeterInc, &MeterKill);
  EXPECT_EQ(AppKillMeter(s.app), 0);
  EXPECT_EQ(AppGetMeterCount(s.app), 0);
  EXPECT_EQ(AppStartMeter(s.app, 5, "a", 0, 0), 1);
  EXPECT_EQ(AppStartMeter(s.app, 7, "b", 0, 0), 1);
  EXPECT_EQ(AppGetMeterCount(s.app), 2);
  EXPECT_EQ(AppIncMeter(s.app, 3, "c"), 1);
  EXPECT_EQ(AppKillMeter(s.app), 1);
  EXPECT_EQ(AppKillMeter(s.app), 1);
  EXPECT_EQ(AppKillMeter(s.app), 0);
  EXPECT_EQ(AppGetMeterCount(s.app), 0);
  // There were two starts and two effective kills, but only one start and one kill reached the
  // callbacks.
  std::vector<std::string> expect = {"start 5 a", "inc 3 c", "kill"};
  EXPECT_EQ(g_meter.calls, expect);
  // A declined start opens nothing.
  g_meter = {};
  g_meter.start_result = 0;
  // The callback declined, so the start fails and the count stays at 0.
  EXPECT_EQ(AppStartMeter(s.app, 5, "a", 0, 0), 0);
  EXPECT_EQ(AppGetMeterCount(s.app), 0);
}

TEST(AppMeter, SmartMeterShowsOnlyAfterItsDelayAndOnlyOnChanges) {
  ScopedApp s("smart.xml");
  AppSetupMeter(s.app, &MeterStart, &MeterInc, &MeterKill);
  g_meter = {};
  {
    // A long delay: the meter is never shown, so neither the increment nor the destructor makes a
    // call.
    GSmartMeter slow(s.app, 100, "slow", 3600);
    EXPECT_EQ(slow.Inc(10), 1);
    EXPECT_FALSE(slow.IsShown());
  }
  EXPECT_TRUE(g_meter.calls.empty());
  {
    // A negative delay shows the meter at once: it starts, then reports position 0 with its text.
    GSmartMeter quick(s.app, 100, "work", -5);
    EXPECT_TRUE(quick.IsShown());
    EXPECT_EQ(quick.Inc(10), 1);
    EXPECT_EQ(quick.Inc(10), 1);  // unchanged: no call
    // A new position with a new text passes that text through.
    EXPECT_EQ(quick.Inc(20, "more"), 1);
    EXPECT_EQ(quick.GetCurPos(), 20);
    EXPECT_EQ(quick.GetMaxPos(), 100);
  }
  std::vector<std::string> expect = {"start 100 work", "inc 0 work", "inc 10 work",
                                     "inc 20 more", "kill"};
  EXPECT_EQ(g_meter.calls, expect);
}

TEST(AppServices, PlugInFolderAndLibraryLoading) {
  char dir[4096];
  // The length returned includes the trailing '/'. A null buffer still returns the full length.
  int n = GetPlugInDir(0, dir, sizeof dir);
  ASSERT_GT(n, 0);
  EXPECT_EQ(dir[n - 1], '/');
  EXPECT_EQ(std::string(dir), std::string(DRAWBASE_LIB_DIR) + "/");
  EXPECT_EQ(GetPlugInDir(0, nullptr, 0), n);
  WCHAR wdir[8];
  // The wide version fills 7 characters into a buffer of 8 but returns the full length.
  EXPECT_EQ(GetPlugInDir_w(0, wdir, 8), n);
  EXPECT_EQ(std::char_traits<char16_t>::length(wdir), 7u);

  EXPECT_EQ(DBLoadLibrary(nullptr), nullptr);
  EXPECT_EQ(DBLoadLibrary("no-such-module.dll"), nullptr);
  void* self = DBLoadLibrary("libdrawbase.so");
  EXPECT_NE(self, nullptr);
  if (self) dlclose(self);
  UseTestModules();
  // LoadLibraryCWD finds the test module from the plug-in path set just above.
  void* nohooks = LoadLibraryCWD("NoHooks.dll");
  ASSERT_NE(nohooks, nullptr);
  EXPECT_NE(dlsym(nohooks, "NoHooksPresent"), nullptr);
  dlclose(nohooks);
  void* by_path = LoadLibraryCWD(DRAWBASE_TEST_MODULE_DIR "/NoHooks.so");
  EXPECT_NE(by_path, nullptr);
  if (by_path) dlclose(by_path);
}

TEST(AppServices, ModuleListStartsWithTheLibraryAndHasNoDescriptions) {
  ScopedApp s("dlls.xml");
  char name[4096], desc[64];
  DB_UINT_PTR pos = 0;
  // The first module listed is the library itself, with an empty description, and no second module
  // follows.
  EXPECT_EQ(AppGetFirstDLL(s.app, &pos, name, desc, sizeof desc), 1);
  EXPECT_NE(std::string(name).find("libdrawbase"), std::string::npos);
  EXPECT_STREQ(desc, "");
  EXPECT_EQ(AppGetNextDLL(s.app, &pos, name, desc, sizeof desc), 0);
  // A zero-sized description buffer or a null name buffer is refused.
  EXPECT_EQ(AppGetFirstDLL(s.app, &pos, name, desc, 0), 0);
  EXPECT_EQ(AppGetFirstDLL(s.app, &pos, nullptr, desc, 10), 0);
}

TEST(AppServices, SmallSwitches) {
  AppSetInRegen(1);
  EXPECT_EQ(AppGetInRegen(), 1);
  AppSetInRegen(0);
  EXPECT_EQ(AppGetInRegen(), 0);
  DB_UINT_PTR prev = DBAPIWaitCursor();
  DBAPIEndWaitCursor(prev);
  uint32_t state = 0;
  RUNASSERT(0, 2, &state);
  EXPECT_EQ(state, 4u);
  RUNASSERT(0, 1, &state);
  EXPECT_EQ(state, 7u);
  RUNASSERT(1, 3, &state);
  EXPECT_EQ(state, 7u);
  ScopedApp s("update.xml");
  EXPECT_EQ(AppUpdate(s.app), 1);
  EXPECT_EQ(AppGetSelectionColor(s.app, 3), 0xFF0000);
  EXPECT_EQ(AppGetSelectionColor(s.app, 9), 0xFF0000);
  EXPECT_EQ(AppOnIdle(s.app, 0), 0);
}

TEST(AppCompanions, LoadedWithTheFirstApplicationAndTerminatedWithTheLast) {
  UseTestModules();
  // The test takes its own handle to reach the module's counters.
  void* own = dlopen(DRAWBASE_TEST_MODULE_DIR "/dbCompanion3.so", RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(own, nullptr);
  int& init = *static_cast<int*>(dlsym(own, "g_companion_init"));
  int& term = *static_cast<int*>(dlsym(own, "g_companion_term"));
  init = term = 0;
  std::u16string pa = u"comp_a.xml", pb = u"comp_b.xml";
  AppStruct* a = AppNewEx(nullptr, nullptr, pa.c_str(), 0, u"A", 0, 0, nullptr);
  // The first application loads the companion and initialises it. The second application does not
  // initialise it again.
  EXPECT_EQ(init, 1);
  AppStruct* b = AppNewEx(nullptr, nullptr, pb.c_str(), 0, u"B", 0, 0, nullptr);
  EXPECT_EQ(init, 1);
  AppDispose(&a);
  // The second application still uses the module.
  EXPECT_EQ(term, 0);
  AppDispose(&b);
  EXPECT_EQ(term, 1);
  dlclose(own);
}

TEST(AppProfile, MissingEmptyAndDamagedProfilesStartWithDefaults) {
  // This is a truncated XML profile.
  const std::string garbage = "<profile><section name=\"App_settings\"><key";  // cut short
  struct Case {
    const char* file;
    const char* content;  // null: no file
  } cases[] = {{"bad_missing.xml", nullptr}, {"bad_empty.xml", ""}, {"bad_damaged.xml", garbage.c_str()}};
  for (const Case& c : cases) {
    std::string path = ProfilePath(c.file);
    std::remove(path.c_str());
    // Leftovers from earlier runs are removed, so each case starts from its own content.
    std::remove((path + ".damaged").c_str());
    if (c.content) WriteFile(path, c.content);
    {
      ScopedApp s(c.file);
      ASSERT_NE(s.app, nullptr) << c.file;
      EXPECT_EQ(AppGetSettingsValue(s.app), 0x15u) << c.file;
      DrawingStruct* d = AppDrawingNewEx(s.app, 1, 0, 0, 1);
      EXPECT_NE(d, nullptr) << c.file;
      // A change is written; a damaged file is kept aside, never overwritten.
      AppSetSettingsValue(s.app, 0x20, 1);
    }
    HPROFILE p = dbLoadPrivateProfile(0, nullptr, c.file);
    // In all three cases the 0x20 change reached the profile file.
    EXPECT_EQ(dbGetPrivateProfileInt(p, "App_settings", "ShowPartTreeMode", -1), 1) << c.file;
    dbDisposePrivateProfile(&p);
    // An empty file is not kept aside; only real content is, under the ".damaged" name.
    if (c.content && *c.content) {
      EXPECT_EQ(ReadFile(path + ".damaged"), c.content);
    }
  }
}

TEST(AppProfile, AProfileFolderThatIsAFileStopsNothing) {
  // A file stands where the profile's folder should be: nothing can be written there, whoever
  // runs the test (permissions do not bind the superuser).
  const std::string blocker = ProfileDir() + "/not-a-folder";
  WriteFile(blocker, "kept");
  std::u16string name = W(blocker + "/ro.xml");
  // Even with the save flag and no way to write, the application still starts.
  AppStruct* app = AppNewEx(nullptr, nullptr, name.c_str(), 0, u"RO", DB_APP_SAVE_FLAG, 0, nullptr);
  ASSERT_NE(app, nullptr);
  const uint32_t settings = AppGetSettingsValue(app);
  AppSetSettingsValue(app, 0x20, 1);  // cannot be written: kept in memory
  EXPECT_EQ(AppGetSettingsValue(app), settings | 0x20u);
  EXPECT_NE(AppDrawingNewEx(app, 1, 0, 0, 1), nullptr);
  AppDispose(&app);
  EXPECT_EQ(app, nullptr);
  EXPECT_EQ(ReadFile(blocker), "kept");
}

TEST(AppProfile, AnUnwritableProfileFolderLosesNothingAndStopsNothing) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser (the test above runs)";
  std::string dir = ProfileDir() + "/readonly";
  mkdir(dir.c_str(), 0700);
  std::string path = dir + "/ro.xml";
  std::remove(path.c_str());
  // The profile is seeded with one key, so the application starts at 0x17 instead of 0x15.
  HPROFILE seed = dbLoadPrivateProfile(0, dir.c_str(), "ro.xml");
  ASSERT_EQ(dbWritePrivateProfileString(seed, "App_settings", "ShowDwgAllContent", "1"), 1);
  dbDisposePrivateProfile(&seed);
  const std::string before = ReadFile(path);
  // The folder is made read-only only after the seed file is written.
  chmod(dir.c_str(), 0500);
  {
    std::u16string name = W(path);
    AppStruct* app = AppNewEx(nullptr, nullptr, name.c_str(), 0, u"RO", DB_APP_SAVE_FLAG, 0, nullptr);
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(AppGetSettingsValue(app), 0x17u);
    AppSetSettingsValue(app, 0x20, 1);  // cannot be written: kept in memory
    // 0x17 | 0x20 = 0x37, held in memory only.
    EXPECT_EQ(AppGetSettingsValue(app), 0x37u);
    EXPECT_NE(AppDrawingNewEx(app, 1, 0, 0, 1), nullptr);
    AppDispose(&app);
  }
  chmod(dir.c_str(), 0700);
  // The file kept exactly its seeded content.
  EXPECT_EQ(ReadFile(path), before);
}

TEST(AppServices, CalculatorsAreLoadedOnDemandAndReleasedWithTheirOwner) {
  UseTestModules();
  void* own = dlopen(DRAWBASE_TEST_MODULE_DIR "/dbCalculator.so", RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(own, nullptr);
  int& live = *static_cast<int*>(dlsym(own, "g_calc_live"));
  {
    ScopedApp s("calc.xml");
    // The calculator is loaded on the first request and the same one is returned afterwards.
    void* calc = AppGetExprCalculator(s.app);
    ASSERT_NE(calc, nullptr);
    EXPECT_EQ(AppGetExprCalculator(s.app), calc);
    DrawingStruct* d = AppDrawingNewEx(s.app, 0, 0, 0, 1);
    void* dcalc = DrawingGetCalculator(d);
    ASSERT_NE(dcalc, nullptr);
    // The drawing's calculator starts with a pointer to its drawing.
    EXPECT_EQ(*static_cast<void**>(dcalc), d);
    // Two calculators are live: the application's and the drawing's.
    EXPECT_EQ(live, 2);
    DrawingDispose(&d);
    EXPECT_EQ(live, 1);
    // No modeler bridge is installed.
    EXPECT_EQ(AppIs3DModelerEnable(s.app), 0);
    EXPECT_EQ(AppGet3DModeler(s.app, 1), nullptr);
  }
  // The application's calculator was released with the application.
  EXPECT_EQ(live, 0);
  dlclose(own);
}
