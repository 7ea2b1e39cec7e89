// A write interrupted before its rename (as by a crash) leaves the old profile whole.
#include "platform/atomic_file.h"

#include <drawbase/profile.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using drawbase::platform::g_test_atomic_write_fail_before_rename;

TEST(ProfileStore, InterruptedWriteKeepsTheOldFile) {
  const char* base = std::getenv("DRAWBASE_PROFILE_DIR");
  fs::path folder = fs::path(base ? base : "/tmp/drawbase-profile-test") / "interrupted";
  fs::remove_all(folder);
  fs::create_directories(folder);
  HPROFILE p = dbLoadPrivateProfile(0, folder.c_str(), "p.xml");
  ASSERT_EQ(dbWritePrivateProfileString(p, "S", "K", "old"), 1);
  std::string before;
  {
    std::ifstream in(folder / "p.xml");
    std::stringstream ss;
    ss << in.rdbuf();
    before = ss.str();
  }

  g_test_atomic_write_fail_before_rename = true;
  EXPECT_EQ(dbWritePrivateProfileString(p, "S", "K", "new"), 0);
  EXPECT_EQ(dbWritePrivateProfileString(p, "S", "Other", "x"), 0);
  g_test_atomic_write_fail_before_rename = false;

  std::ifstream in(folder / "p.xml");
  std::stringstream ss;
  ss << in.rdbuf();
  EXPECT_EQ(ss.str(), before);
  // The handle does not pretend the failed write happened.
  char buf[16];
  dbGetPrivateProfileString(p, "S", "K", "", buf, sizeof buf);
  EXPECT_STREQ(buf, "old");
  EXPECT_EQ(dbGetPrivateProfileInt(p, "S", "Other", -1), -1);
  // The next write goes through, over the stale temporary files.
  EXPECT_EQ(dbWritePrivateProfileString(p, "S", "K", "new"), 1);
  HPROFILE q = dbLoadPrivateProfile(0, folder.c_str(), "p.xml");
  dbGetPrivateProfileString(q, "S", "K", "", buf, sizeof buf);
  EXPECT_STREQ(buf, "new");
  dbDisposePrivateProfile(&q);
  dbDisposePrivateProfile(&p);
}
