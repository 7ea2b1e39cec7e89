// Every allocation of AppNewEx and of DrawingNewEx made to fail in turn: no crash, no leak
// (the sanitizer build checks), a null result with result code 1, nothing half-made left
// behind, and an untouched profile file.
#include "app/app_support.h"
#include "common/fault_sweep.h"

#include <drawbase/profile.h>

#include <cstdio>

using namespace apptest;

namespace {
// Deletes any earlier file first so the profile holds only the two keys written here, then returns
// the path whose contents the sweep compares before and after.
std::string SeedProfile(const char* name) {
  std::string path = ProfilePath(name);
  std::remove(path.c_str());
  HPROFILE p = dbLoadPrivateProfile(0, nullptr, name);
  EXPECT_EQ(dbWritePrivateProfileString(p, "App_settings", "ShowDwgAllContent", "1"), 1);
  EXPECT_EQ(dbWritePrivateProfileString(p, "DBAPI_General_Data", "GENERAL_SelColor", "255"), 1);
  dbDisposePrivateProfile(&p);
  return path;
}
}  // namespace

TEST(FaultSweep, EveryAllocationOfAppNewExFailsCleanly) {
  std::string path = SeedProfile("fault_app.xml");
  const std::string before = ReadFile(path);
  std::u16string name = u"fault_app.xml";
  // The lambda answers true for a run whose armed allocation failure fired and false for a run
  // that got through every allocation; the sweep's count of failing runs must exceed 3.
  int failures = SweepAllocations([&](const FaultRun& run) {
    run.Arm();
    AppStruct* app = AppNewEx(nullptr, nullptr, name.c_str(), 0, u"Fault", DB_APP_SAVE_FLAG, 0,
                              nullptr);
    bool fired = run.Fired();
    // Fired is read before DBAPITestFailAllocAt(0), so the checks and disposal below are not hit
    // by the injected failure.
    DBAPITestFailAllocAt(0);
    if (!fired) {
      // Past the last allocation: a complete application.
      EXPECT_NE(app, nullptr);
      if (!app) return false;
      EXPECT_EQ(AppGetSettingsValue(app), 0x17u);
      AppDispose(&app);
      return false;
    }
    EXPECT_EQ(app, nullptr) << "allocation " << run.n;
    EXPECT_EQ(DBAPIResult(1), 1) << "allocation " << run.n;
    // A failed start-up must not leave itself registered as the current application.
    EXPECT_EQ(AppGetCurrentApp(), nullptr) << "allocation " << run.n;
    // The profile file must be byte-for-byte unchanged even though DB_APP_SAVE_FLAG is passed.
    EXPECT_EQ(ReadFile(path), before) << "allocation " << run.n;
    // Disposes an application that the expectation above reported, so a failing run does not leak
    // into later runs.
    if (app) AppDispose(&app);
    return true;
  });
  EXPECT_GT(failures, 3);
}

TEST(FaultSweep, EveryAllocationOfDrawingNewExFailsCleanly) {
  SeedProfile("fault_dwg.xml");
  // The application is made outside the sweep, so only the drawing's own allocations are armed and
  // failed.
  ScopedApp s("fault_dwg.xml");
  ASSERT_NE(s.app, nullptr);
  int failures = SweepAllocations([&](const FaultRun& run) {
    run.Arm();
    DrawingStruct* d = AppDrawingNewEx(s.app, 1, 0, 0, 1);
    bool fired = run.Fired();
    DBAPITestFailAllocAt(0);
    if (!fired) {
      EXPECT_NE(d, nullptr);
      EXPECT_EQ(AppDrawingCount(s.app), 1);
      // Disposing here returns the application to no drawings, which the count check on failing
      // runs relies on.
      DrawingDispose(&d);
      return false;
    }
    EXPECT_EQ(d, nullptr) << "allocation " << run.n;
    EXPECT_EQ(DBAPIResult(1), 1) << "allocation " << run.n;
    // A failed drawing must not stay registered with the application.
    EXPECT_EQ(AppDrawingCount(s.app), 0) << "allocation " << run.n;
    if (d) DrawingDispose(&d);
    return true;
  });
  EXPECT_GT(failures, 3);
}
