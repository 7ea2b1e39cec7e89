/*
 * Checks that HeapsDumpBlocks writes its report as zr_heaps.txt in the folder named by
 * DRAWBASE_PROFILE_DIR, creating that folder when needed. It also checks that a detailed dump
 * overwrites an earlier summary, and that an unreachable folder leaves no file behind.
 * ProfileFolder sets the variable for one scope, and TempFolder gives each run its own root under
 * /tmp.
 */
#include <drawbase/foundation.h>

#include <dirent.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// If the file cannot be opened, nothing is copied and the result is an empty string, so the checks
// that follow fail instead of crashing.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Points the profile folder at `folder` for the life of the object.
class ProfileFolder {
 public:
  explicit ProfileFolder(const std::string& folder) {
    // Keeps the previous value and whether one existed. The destructor can then restore a variable
    // that was set, even to an empty value, and unset one that was absent.
    if (const char* old = std::getenv("DRAWBASE_PROFILE_DIR")) old_ = old, had_ = true;
    setenv("DRAWBASE_PROFILE_DIR", folder.c_str(), 1);
  }
  ~ProfileFolder() {
    if (had_)
      setenv("DRAWBASE_PROFILE_DIR", old_.c_str(), 1);
    else
      unsetenv("DRAWBASE_PROFILE_DIR");
  }

 private:
  std::string old_;
  bool had_ = false;
};

// mkdtemp rewrites the XXXXXX in the pattern in place. A failure gives an empty string, which the
// test rejects with ASSERT_FALSE.
std::string TempFolder() {
  char pattern[] = "/tmp/drawbase-heaps-XXXXXX";
  const char* made = mkdtemp(pattern);
  return made ? made : "";
}

}  // namespace

TEST(HeapDiagnostics, ReportGoesToTheProfileFolderAndReplacesTheLastOne) {
  std::string root = TempFolder();
  ASSERT_FALSE(root.empty());
  std::string folder = root + "/profile";  // created on demand
  ProfileFolder profile(folder);
  const std::string path = folder + "/zr_heaps.txt";

  HeapsCompactAll();
  HeapsDumpBlocks(0);
  std::string summary = ReadFile(path);
  // rfind with start position 0 can match only at the very beginning, so a result of 0 means the
  // report starts with this header.
  EXPECT_EQ(summary.rfind("The process has 1 heaps.\n\nHeap 1 (0x", 0), 0u) << summary;
  EXPECT_NE(summary.find(") is a regular heap. This the DEFAULT process heap.\n"), std::string::npos);
  EXPECT_NE(summary.find("Heap 1 (0x"), std::string::npos);
  EXPECT_NE(summary.find(", regions: "), std::string::npos);
  EXPECT_NE(summary.find("\nregions: "), std::string::npos);  // the totals close the report
  EXPECT_EQ(summary.back(), '\n');

  HeapsDumpBlocks(1);
  std::string detailed = ReadFile(path);
  EXPECT_NE(detailed.find("Heap 1 (0x"), std::string::npos);
  EXPECT_NE(detailed.find(", blocks "), std::string::npos);
  EXPECT_NE(detailed.find(", empty size "), std::string::npos);
  // The detailed report lacks this text, which shows the file was rewritten rather than appended
  // to.
  EXPECT_EQ(detailed.find(", regions: "), std::string::npos);  // the summary line was replaced

  // Only the report is left in the folder: no temporary files.
  int entries = 0;
  // Skips ".", ".." and any hidden name, so the count covers only visible files left by the dump.
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') ++entries;
    closedir(d);
  }
  EXPECT_EQ(entries, 1);
  std::remove(path.c_str());
  rmdir(folder.c_str());
  rmdir(root.c_str());
}

TEST(HeapDiagnostics, AnUnwritableFolderWritesNothing) {
  // The folder sits under /proc, where it cannot be created, so the dump has nowhere to write.
  ProfileFolder profile("/proc/no-such-folder/profile");
  HeapsDumpBlocks(1);  // nothing to check but that it returns quietly
  struct stat st{};
  // A nonzero result from stat means no report file exists.
  EXPECT_NE(stat("/proc/no-such-folder/profile/zr_heaps.txt", &st), 0);
}
