// Every allocation of AppNewEx and of DrawingNewEx made to fail in turn: no crash, no leak
// (the sanitizer build checks), a null result with result code 1, nothing half-made left
// behind, and an untouched profile file.
#include "app/app_support.h"

#include <drawbase/profile.h>

#include <cstdio>

using namespace apptest;

namespace {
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
  int failures = 0;
  for (uint64_t n = 1;; ++n) {
    ASSERT_LT(n, 100000u) << "the sweep does not end";
    DBAPIResult(1);
    DBAPITestFailAllocAt(n);
    AppStruct* app = AppNewEx(nullptr, nullptr, name.c_str(), 0, u"Fault", DB_APP_SAVE_FLAG, 0,
                              nullptr);
    bool fired = DBAPITestFaultFired();
    DBAPITestFailAllocAt(0);
    if (!fired) {
      // Past the last allocation: a complete application.
      ASSERT_NE(app, nullptr);
      EXPECT_EQ(AppGetSettingsValue(app), 0x17u);
      AppDispose(&app);
      break;
    }
    ++failures;
    EXPECT_EQ(app, nullptr) << "allocation " << n;
    EXPECT_EQ(DBAPIResult(1), 1) << "allocation " << n;
    EXPECT_EQ(AppGetCurrentApp(), nullptr) << "allocation " << n;
    EXPECT_EQ(ReadFile(path), before) << "allocation " << n;
    if (app) AppDispose(&app);
  }
  EXPECT_GT(failures, 3);
}

TEST(FaultSweep, EveryAllocationOfDrawingNewExFailsCleanly) {
  SeedProfile("fault_dwg.xml");
  ScopedApp s("fault_dwg.xml");
  ASSERT_NE(s.app, nullptr);
  int failures = 0;
  for (uint64_t n = 1;; ++n) {
    ASSERT_LT(n, 100000u) << "the sweep does not end";
    DBAPIResult(1);
    DBAPITestFailAllocAt(n);
    DrawingStruct* d = AppDrawingNewEx(s.app, 1, 0, 0, 1);
    bool fired = DBAPITestFaultFired();
    DBAPITestFailAllocAt(0);
    if (!fired) {
      ASSERT_NE(d, nullptr);
      EXPECT_EQ(AppDrawingCount(s.app), 1);
      DrawingDispose(&d);
      break;
    }
    ++failures;
    EXPECT_EQ(d, nullptr) << "allocation " << n;
    EXPECT_EQ(DBAPIResult(1), 1) << "allocation " << n;
    EXPECT_EQ(AppDrawingCount(s.app), 0) << "allocation " << n;
    if (d) DrawingDispose(&d);
  }
  EXPECT_GT(failures, 3);
}
