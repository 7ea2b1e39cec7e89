// Every writer of the library, with each open, read, write, fsync and rename of one save failing
// in turn (ENOSPC, then EIO): the old file stays as it was and reads as before, no temporary
// file is left beside it, and the failure is reported (the result, and a trace line naming the
// file and the system's reason). An interrupted or short read or write is continued: the save
// succeeds with the new content.
#include <drawbase/app.h>
#include <drawbase/brush.h>
#include <drawbase/drawing.h>
#include <drawbase/foundation.h>
#include <drawbase/linestyle.h>
#include <drawbase/profile.h>
#include <drawbase/table.h>

#include "common/files.h"
#include "common/io_fault_sweep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string Folder(const std::string& name) {
  const char* base = std::getenv("DRAWBASE_PROFILE_DIR");
  std::string dir = std::string(base ? base : "/tmp/drawbase-io-faults") + "/" + name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::string Get(HPROFILE p, const char* section, const char* key) {
  char buf[256];
  dbGetPrivateProfileString(p, section, key, "<none>", buf, sizeof buf);
  return buf;
}

// The failure was reported with the file's name and the system's reason.
void ExpectReported(const IoFault& fault, const std::string& trace, const std::string& file) {
  EXPECT_NE(trace.find(std::strerror(fault.error)), std::string::npos) << trace;
  EXPECT_NE(trace.find(file), std::string::npos) << trace;
}

// A profile file with one section of keys and one of table records, as a user has it.
struct ProfileCase {
  std::string folder, path, old_text;
  explicit ProfileCase(const std::string& name) {
    folder = Folder(name);
    path = folder + "/profile.xml";
    HPROFILE p = dbLoadPrivateProfile(0, folder.c_str(), "profile.xml");
    EXPECT_EQ(dbWritePrivateProfileString(p, "Settings", "Colour", "red"), 1);
    HTABLE t = TableNew("io_faults_old", 0, DB_TABLE_NAMED, DB_TABLE_DATA_STRING, 2, FALSE);
    for (const char* name : {"one", "two"}) {
      char* text = static_cast<char*>(DBAPINewEx(8));
      std::strcpy(text, name);
      TableEntryNew(t, name, text, 8, FALSE);
    }
    EXPECT_EQ(TableSaveSectionToINI(t, p, "Records", 0, FALSE), 2);
    TableDispose(&t, TRUE);
    dbDisposePrivateProfile(&p);
    old_text = ReadWholeFile(path);
  }
  // The file as it was, and nothing else in the folder but its lock file.
  void Restore() const {
    for (const std::string& e : FolderEntries(folder))
      if (e != "profile.xml.lock") fs::remove(folder + "/" + e);
    WriteFile(path, old_text);
  }
  // After a failed save: the same bytes, read as before, nothing left beside them.
  void ExpectIntact() const {
    EXPECT_EQ(ReadWholeFile(path), old_text);
    HPROFILE p = dbLoadPrivateProfile(DB_PROFILE_READONLY, folder.c_str(), "profile.xml");
    EXPECT_EQ(dbProfileGetState(p), DB_PROFILE_STATE_LOADED);
    EXPECT_EQ(Get(p, "Settings", "Colour"), "red");
    dbDisposePrivateProfile(&p);
    ExpectNothingBeside();
  }
  // The filter registration cache an application writes when it starts may sit beside them.
  void ExpectNothingBeside() const {
    std::vector<std::string> entries = FolderEntries(folder);
    entries.erase(std::remove(entries.begin(), entries.end(), "FltLoad.inf"), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{"profile.xml", "profile.xml.lock"}));
  }
  HPROFILE Open() const { return dbLoadPrivateProfile(0, folder.c_str(), "profile.xml"); }
  // After a save with a fault: saved with nothing left beside, or failed, reported, and intact.
  void ExpectSavedOrIntact(const IoFault& fault, bool ok, const std::string& trace) const {
    if (ok) {
      ExpectNothingBeside();
      return;
    }
    ExpectIntact();
    ExpectReported(fault, trace, path);
  }
};

}  // namespace

TEST(IoFaults, ProfileKeyWrite) {
  ProfileCase c("key");
  IoSweepCounts n = SweepIoFaults(
      [&] { c.Restore(); },
      [&] {
        HPROFILE p = c.Open();
        int ok = dbWritePrivateProfileString(p, "Settings", "Colour", "blue");
        dbDisposePrivateProfile(&p);
        return ok == 1;
      },
      [&](const IoFault& fault, bool ok, const std::string& trace) {
        if (ok) {
          HPROFILE p = c.Open();
          EXPECT_EQ(Get(p, "Settings", "Colour"), "blue");
          dbDisposePrivateProfile(&p);
          c.ExpectNothingBeside();
          return;
        }
        c.ExpectIntact();
        ExpectReported(fault, trace, c.path);
      });
  // Open (lock, read, temporary), read, write, fsync and rename: every one was failed.
  EXPECT_GE(n.calls, 5u);
  EXPECT_EQ(n.injected, n.attempts);
  EXPECT_GT(n.failed, 0u);
}

TEST(IoFaults, TableSectionSave) {
  ProfileCase c("table");
  HTABLE t = TableNew("io_faults_new", 0, DB_TABLE_NAMED, DB_TABLE_DATA_STRING, 2, FALSE);
  char* text = static_cast<char*>(DBAPINewEx(8));
  std::strcpy(text, "three");
  TableEntryNew(t, "three", text, 8, FALSE);
  IoSweepCounts n = SweepIoFaults(
      [&] { c.Restore(); },
      [&] {
        HPROFILE p = c.Open();
        LONG written = TableSaveSectionToINI(t, p, "Records", 0, FALSE);
        dbDisposePrivateProfile(&p);
        return written == 1;
      },
      [&](const IoFault& fault, bool ok, const std::string& trace) { c.ExpectSavedOrIntact(fault, ok, trace); });
  EXPECT_EQ(n.injected, n.attempts);
  EXPECT_GT(n.failed, 0u);
  TableDispose(&t, TRUE);
}

// Line and brush styles write their sections through the same store; a drawing of an
// application gives their tables.
TEST(IoFaults, StyleSectionSaves) {
  std::string app_folder = Folder("styles-app");
  std::u16string app_profile = std::u16string(u"") + std::u16string(app_folder.begin(), app_folder.end()) +
                               u"/app.xml";
  AppStruct* app = AppNewEx(nullptr, nullptr, app_profile.c_str(), 0, u"IoFaults", 0, 0, nullptr);
  ASSERT_NE(app, nullptr);
  HDRAWING d = AppDrawingNewEx(app, 1, 0, 0, 1);
  ASSERT_NE(d, nullptr);
  const double dashes[] = {2.0, -1.0};
  ASSERT_NE(LineStyleNew(LineStyleGetHandle(d), u"Dashed", 0, 1, 2, dashes), 0);
  ASSERT_NE(BrushStyleNew(BrushStyleGetHandle(d), u"Plain", 0), 0u);

  struct Save {
    const char* section;
    std::function<LONG(HPROFILE)> run;
  };
  const Save saves[] = {
      {"LineStyle_Table",
       [&](HPROFILE p) { return LineStyleSaveToINI(LineStyleGetHandle(d), p, "LineStyle_Table", nullptr, 0, 0, 0); }},
      {"BrushStyle_Table",
       [&](HPROFILE p) { return BrushStyleSaveToINI(BrushStyleGetHandle(d), p, "BrushStyle_Table", 0, 0, 0); }},
  };
  for (const Save& save : saves) {
    SCOPED_TRACE(save.section);
    ProfileCase c(std::string("style-") + save.section);
    IoSweepCounts n = SweepIoFaults(
        [&] { c.Restore(); },
        [&] {
          HPROFILE p = c.Open();
          LONG written = save.run(p);
          dbDisposePrivateProfile(&p);
          // The section is new: a save that succeeds changes the file (even with no record).
          return written >= 0 && ReadWholeFile(c.path) != c.old_text;
        },
        [&](const IoFault& fault, bool ok, const std::string& trace) { c.ExpectSavedOrIntact(fault, ok, trace); });
    EXPECT_EQ(n.injected, n.attempts);
    EXPECT_GT(n.failed, 0u);
  }
  AppDispose(&app);
}

// An application that saves its tables when it goes: a failure at any point of its start-up
// reads or of its saves leaves the profile as it was (a section it could not read is not
// overwritten with defaults).
TEST(IoFaults, ApplicationProfileAtDisposal) {
  ProfileCase c("app");
  std::u16string profile(c.path.begin(), c.path.end());
  IoSweepCounts n = SweepIoFaults(
      [&] { c.Restore(); },
      [&] {
        AppStruct* app = AppNewEx(nullptr, nullptr, profile.c_str(), 0, u"IoFaults", DB_APP_SAVE_FLAG, 0, nullptr);
        if (!app) return false;
        AppDispose(&app);
        // The application writes its tables beside what it does not own.
        return ReadWholeFile(c.path) != c.old_text;
      },
      [&](const IoFault&, bool ok, const std::string&) {
        HPROFILE p = c.Open();
        EXPECT_EQ(dbProfileGetState(p), DB_PROFILE_STATE_LOADED);
        EXPECT_EQ(Get(p, "Settings", "Colour"), "red");
        dbDisposePrivateProfile(&p);
        c.ExpectNothingBeside();
        (void)ok;
      });
  EXPECT_EQ(n.injected, n.attempts);
}

TEST(IoFaults, HeapReport) {
  const char* base = std::getenv("DRAWBASE_PROFILE_DIR");
  ASSERT_NE(base, nullptr);
  std::string folder = base, report = folder + "/zr_heaps.txt";
  fs::create_directories(folder);
  const std::string old_report = "an earlier report\n";
  std::vector<std::string> entries;
  IoSweepCounts n = SweepIoFaults(
      [&] {
        WriteFile(report, old_report);
        entries = FolderEntries(folder);
      },
      [&] {
        HeapsDumpBlocks(0);
        return ReadWholeFile(report) != old_report;
      },
      [&](const IoFault& fault, bool ok, const std::string& trace) {
        EXPECT_EQ(FolderEntries(folder), entries);
        if (ok) return;
        EXPECT_EQ(ReadWholeFile(report), old_report);
        ExpectReported(fault, trace, report);
      });
  EXPECT_EQ(n.failed + n.recovered, n.injected);
  EXPECT_EQ(n.injected, n.attempts);
}
