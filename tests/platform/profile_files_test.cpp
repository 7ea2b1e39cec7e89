// What the profile store does with paths that are not regular files (it reads none of them and
// never writes, renames or replaces them, nor the lock file beside a profile), and what it
// keeps of a file it rewrites (everything it does not own, and every value exactly).
#include <drawbase/foundation.h>
#include <drawbase/profile.h>
#include <drawbase/table.h>

#include "common/files.h"
#include "common/run_cli.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

void WriteFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string StateText(HPROFILE p) {
  std::string text(dbProfileGetStateText(p, nullptr, 0) + 1, '\0');
  text.resize(dbProfileGetStateText(p, text.data(), DWORD(text.size())));
  return text;
}

std::string Get(HPROFILE p, const char* section, const char* key, const char* def = "?") {
  DWORD n = dbGetPrivateProfileString(p, section, key, def, nullptr, 0);
  std::string text(n + 1, '\0');
  dbGetPrivateProfileString(p, section, key, def, text.data(), n + 1);
  text.resize(n);
  return text;
}

// What stands at a path, as lstat tells it, and what a link there points to.
struct Entry {
  mode_t type = 0;
  ino_t inode = 0;
  dev_t rdev = 0;
  std::string link;
  bool operator==(const Entry&) const = default;
};

Entry EntryOf(const fs::path& path) {
  Entry e;
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0) return e;
  e.type = st.st_mode & S_IFMT;
  e.inode = st.st_ino;
  e.rdev = st.st_rdev;
  if (S_ISLNK(st.st_mode)) e.link = fs::read_symlink(path).string();
  return e;
}

std::set<std::string> Listing(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

class ProfileFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* base = std::getenv("DRAWBASE_PROFILE_DIR");
    folder_ = fs::path(base ? base : "/tmp/drawbase-profile-test") /
              ("files-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    alarm(120);  // a read that blocks on a pipe fails the test instead of hanging it
  }
  void TearDown() override {
    alarm(0);
    fs::remove_all(folder_);
  }

 public:
  // A null device of the test's own where the system allows making one (as root), so that a
  // fault could never touch the system's; else a link to the system's.
  fs::path NullDevice() {
    fs::path node = folder_ / "devices" / "null";
    if (fs::symlink_status(node).type() != fs::file_type::not_found) return node;
    fs::create_directories(node.parent_path());
    if (::mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) fs::create_symlink("/dev/null", node);
    return node;
  }
  fs::path folder_;
};

// Each way a profile path can lead to something other than a regular file.
struct NotAFile {
  const char* name;
  const char* said;                                  // in the refusal's text
  std::function<fs::path(ProfileFilesTest*, const fs::path& dir)> make;  // returns the profile path
};

TEST_F(ProfileFilesTest, PathsThatAreNotRegularFilesAreRefusedAndLeftAlone) {
  const NotAFile cases[] = {
      {"fifo", "named pipe",
       [](ProfileFilesTest*, const fs::path& d) {
         EXPECT_EQ(::mkfifo((d / "p.xml").c_str(), 0600), 0);
         return d / "p.xml";
       }},
      {"directory", "directory",
       [](ProfileFilesTest*, const fs::path& d) {
         fs::create_directories(d / "p.xml" / "inside");
         return d / "p.xml";
       }},
      {"link to a device", "character device",
       [](ProfileFilesTest* t, const fs::path& d) {
         fs::create_symlink(t->NullDevice(), d / "p.xml");
         return d / "p.xml";
       }},
      {"link to the system null device", "character device",
       [](ProfileFilesTest*, const fs::path& d) {
         fs::create_symlink("/dev/null", d / "p.xml");
         return d / "p.xml";
       }},
      {"link to nothing", "symbolic link to nothing",
       [](ProfileFilesTest*, const fs::path& d) {
         fs::create_symlink(d / "missing.xml", d / "p.xml");
         return d / "p.xml";
       }},
      {"folder that is a device", "not a directory",
       [](ProfileFilesTest* t, const fs::path& d) {
         fs::create_symlink(t->NullDevice(), d / "folder");
         return d / "folder" / "p.xml";
       }},
  };
  for (const NotAFile& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path dir = folder_ / c.name;
    fs::create_directories(dir);
    fs::path path = c.make(this, dir);
    const std::set<std::string> before = Listing(dir);
    const Entry entry = EntryOf(path.parent_path() == dir ? path : dir / "folder");
    struct stat null_before{};
    ASSERT_EQ(::stat("/dev/null", &null_before), 0);

    HPROFILE p = dbLoadPrivateProfile(0, dir.c_str(), path.lexically_relative(dir).c_str());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(dbProfileGetState(p), DB_PROFILE_STATE_NOT_A_FILE);
    EXPECT_NE(StateText(p).find(c.said), std::string::npos) << StateText(p);
    EXPECT_EQ(Get(p, "S", "K", "dflt"), "dflt");
    EXPECT_EQ(dbGetPrivateProfileInt(p, "S", "K", 7), 7);
    EXPECT_EQ(Get(p, nullptr, nullptr, ""), "");
    // Writes of every kind are refused, through the table store too.
    EXPECT_EQ(dbWritePrivateProfileString(p, "S", "K", "v"), 0);
    EXPECT_EQ(dbWritePrivateProfileString(p, "S", nullptr, nullptr), 0);
    HTABLE t = TableNew("t", 32, DB_TABLE_NAMED, DB_TABLE_DATA_STRING, 2, FALSE);
    char* value = static_cast<char*>(DBAPINewEx(2));
    std::strcpy(value, "1");
    TableEntryNew(t, "One", value, 2, 0);
    EXPECT_LE(TableSaveSectionToINI(t, p, "Table", 0, FALSE), 0);
    EXPECT_EQ(TableLoadSectionFromINI(t, p, "Table", FALSE, FALSE), -1);
    TableDispose(&t, TRUE);
    EXPECT_EQ(dbProfileGetState(p), DB_PROFILE_STATE_NOT_A_FILE);
    dbDisposePrivateProfile(&p);

    // Nothing was renamed, replaced or made beside it (no lock, temporary or ".damaged" file).
    EXPECT_EQ(Listing(dir), before);
    EXPECT_EQ(EntryOf(path.parent_path() == dir ? path : dir / "folder"), entry);
    struct stat null_after{};
    ASSERT_EQ(::stat("/dev/null", &null_after), 0);
    EXPECT_TRUE(S_ISCHR(null_after.st_mode));
    EXPECT_EQ(null_after.st_rdev, null_before.st_rdev);
    EXPECT_EQ(null_after.st_ino, null_before.st_ino);
  }
}

TEST_F(ProfileFilesTest, ALockFileThatIsNotARegularFileRefusesTheWrite) {
  const std::string profile = (folder_ / "p.xml").string();
  WriteFile(profile, "<?xml version=\"1.0\"?>\n<drawbase-profile version=\"1\"/>\n");
  const std::string lock = profile + ".lock";
  const std::function<void()> makers[] = {
      [&] { ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0); },
      [&] { fs::create_directory(lock); },
      [&] { fs::create_symlink(NullDevice(), lock); },
      [&] { fs::create_symlink(folder_ / "nowhere", lock); },
  };
  for (const auto& make : makers) {
    fs::remove_all(lock);
    fs::remove_all(folder_ / "devices");
    make();
    const Entry entry = EntryOf(lock);
    HPROFILE p = dbLoadPrivateProfile(0, folder_.c_str(), "p.xml");
    EXPECT_EQ(dbProfileGetState(p), DB_PROFILE_STATE_LOADED);
    EXPECT_EQ(dbWritePrivateProfileString(p, "S", "K", "v"), 0);
    EXPECT_EQ(Get(p, "S", "K", "none"), "none");
    dbDisposePrivateProfile(&p);
    EXPECT_EQ(EntryOf(lock), entry);
    EXPECT_FALSE(fs::exists(folder_ / "nowhere"));
  }
  // A regular lock file, or none, lets the write through.
  fs::remove_all(lock);
  HPROFILE p = dbLoadPrivateProfile(0, folder_.c_str(), "p.xml");
  EXPECT_EQ(dbWritePrivateProfileString(p, "S", "K", "v"), 1);
  dbDisposePrivateProfile(&p);
  EXPECT_TRUE(fs::is_regular_file(lock));
}

TEST_F(ProfileFilesTest, ALinkToARegularFileIsFollowedAndStaysALink) {
  fs::create_directories(folder_ / "real");
  const fs::path real = folder_ / "real" / "settings.xml";
  WriteFile(real.string(), "<drawbase-profile version=\"1\"><section name=\"S\"><key name=\"K\" value=\"old\"/></section></drawbase-profile>");
  fs::create_symlink(real, folder_ / "p.xml");
  HPROFILE p = dbLoadPrivateProfile(0, folder_.c_str(), "p.xml");
  EXPECT_EQ(Get(p, "S", "K"), "old");
  EXPECT_EQ(dbWritePrivateProfileString(p, "S", "K", "new"), 1);
  EXPECT_TRUE(fs::is_symlink(folder_ / "p.xml"));
  EXPECT_NE(ReadWholeFile(real.string()).find("value=\"new\""), std::string::npos);
  // A damaged file behind the link is set aside beside itself; the link still leads to the
  // fresh profile.
  WriteFile(real.string(), "<drawbase-profile");
  EXPECT_EQ(dbWritePrivateProfileString(p, "S", "K", "newer"), 1);
  EXPECT_EQ(ReadWholeFile(real.string() + ".damaged"), "<drawbase-profile");
  EXPECT_TRUE(fs::is_symlink(folder_ / "p.xml"));
  HPROFILE q = dbLoadPrivateProfile(0, folder_.c_str(), "p.xml");
  EXPECT_EQ(Get(q, "S", "K"), "newer");
  dbDisposePrivateProfile(&q);
  dbDisposePrivateProfile(&p);
}

TEST_F(ProfileFilesTest, CommandsRefuseWhatIsNotARegularFile) {
  const fs::path fifo = folder_ / "pipe.xml";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string env = "DRAWBASE_PROFILE_DIR=" + folder_.string() + " timeout 60";
  ShellRun r = RunHost("profile show " + fifo.string(), env);
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("is a named pipe, not a regular file"), std::string::npos) << r.out;
  r = RunHost("info --profile pipe.xml --drawings 1", env);
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("is a named pipe, not a regular file"), std::string::npos) << r.out;
  EXPECT_TRUE(fs::is_fifo(fifo));

  // The heap report goes nowhere but to a regular file.
  fs::create_directory(folder_ / "zr_heaps.txt");
  r = RunHost("heaps", env);
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_TRUE(fs::is_directory(folder_ / "zr_heaps.txt"));
  fs::remove(folder_ / "zr_heaps.txt");
  ASSERT_EQ(::mkfifo((folder_ / "zr_heaps.txt").c_str(), 0600), 0);
  r = RunHost("heaps", env);
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("not a regular file"), std::string::npos) << r.out;
  EXPECT_TRUE(fs::is_fifo(folder_ / "zr_heaps.txt"));
  fs::remove(folder_ / "zr_heaps.txt");
  r = RunHost("heaps", env);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(fs::is_regular_file(folder_ / "zr_heaps.txt"));
}

// A profile as a user may write it by hand: an encoding mark, declaration, document type,
// comments and processing instructions around and inside the root, elements the library does
// not know with odd white space (tabs, CR LF, blank lines), CDATA, and keys and records. A write
// changes only what it must: the file afterwards is the file before with the changes spliced in.
TEST_F(ProfileFilesTest, AWriteKeepsEverythingItDoesNotOwn) {
  const std::string head =
      "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
      "<!DOCTYPE drawbase-profile [\n  <!ELEMENT note ANY>\n]>\n"
      "<!-- my settings, edited by hand -->\n"
      "<?editor fold=\"on\"?>\n\n"
      "<drawbase-profile version=\"1\">\r\n"
      "\t<!-- tools -->\r\n"
      "\t<section name=\"Tools\">\r\n"
      "\t\t<key name=\"Pen\" value=\" 0.5 \"/>";
  const std::string middle =
      "\r\n\t\t<?hint keep?>\r\n"
      "\t\t<note lang=\"en\">  two  spaces,\ta tab,\r\n   and a CR LF  </note>\r\n"
      "\t</section>\r\n"
      "\t<foreign a=\"1\">\n\n\t  <inner>   </inner><![CDATA[ raw <text> ]]>\n \t</foreign>\r\n"
      "\t<section name=\"Layers\" first-id=\"1\" table-flags=\"2\" flags=\"0\">\r\n"
      "\t\t<!-- layer records -->\r\n"
      "\t\t<record id=\"1\" name=\"Old\" type=\"8\">old</record>";
  const std::string tail = "\r\n\t</section>\r\n</drawbase-profile>\r\n<!-- end -->\r\n";
  const std::string file = (folder_ / "p.xml").string();
  WriteFile(file, head + middle + tail);

  HPROFILE p = dbLoadPrivateProfile(0, folder_.c_str(), "p.xml");
  ASSERT_EQ(dbProfileGetState(p), DB_PROFILE_STATE_LOADED);
  EXPECT_EQ(Get(p, "Tools", "Pen"), " 0.5 ");
  // A new key goes after the last key of its section, indented like it.
  ASSERT_EQ(dbWritePrivateProfileString(p, "Tools", "Eraser", "soft"), 1);
  const std::string key_line = "\r\n\t\t<key name=\"Eraser\" value=\"soft\"/>";
  EXPECT_EQ(ReadWholeFile(file), head + key_line + middle + tail);

  // A table saved to a section replaces its records and nothing else in it.
  HTABLE t = TableNew("t", 32, DB_TABLE_NAMED, DB_TABLE_DATA_STRING, 2, FALSE);
  for (const char* name : {"A", "B"}) {
    char* value = static_cast<char*>(DBAPINewEx(2));
    std::strcpy(value, name);
    TableEntryNew(t, name, value, 2, 0);
  }
  ASSERT_EQ(TableSaveSectionToINI(t, p, "Layers", 0, FALSE), 2);
  TableDispose(&t, TRUE);
  const std::string new_records =
      "\r\n\t\t<record id=\"1\" name=\"A\" type=\"8\">A</record>"
      "\r\n\t\t<record id=\"2\" name=\"B\" type=\"8\">B</record>";
  const std::string middle_after = middle.substr(0, middle.find("\r\n\t\t<record"));
  EXPECT_EQ(ReadWholeFile(file), head + key_line + middle_after + new_records + tail);

  // Removing what was added gives the hand-written text back, apart from the records.
  ASSERT_EQ(dbWritePrivateProfileString(p, "Tools", "Eraser", nullptr), 1);
  EXPECT_EQ(ReadWholeFile(file), head + middle_after + new_records + tail);
  dbDisposePrivateProfile(&p);
}

TEST_F(ProfileFilesTest, ANewProfileIsLaidOutOneElementALine) {
  HPROFILE p = dbLoadPrivateProfile(0, folder_.c_str(), "p.xml");
  ASSERT_EQ(dbWritePrivateProfileString(p, "One", "a", "1"), 1);
  ASSERT_EQ(dbWritePrivateProfileString(p, "Two", "b", "2"), 1);
  ASSERT_EQ(dbWritePrivateProfileString(p, "One", "c", "3"), 1);
  EXPECT_EQ(ReadWholeFile((folder_ / "p.xml").string()),
            "<?xml version=\"1.0\"?>\n"
            "<drawbase-profile version=\"1\">\n"
            "  <section name=\"One\">\n"
            "    <key name=\"a\" value=\"1\"/>\n"
            "    <key name=\"c\" value=\"3\"/>\n"
            "  </section>\n"
            "  <section name=\"Two\">\n"
            "    <key name=\"b\" value=\"2\"/>\n"
            "  </section>\n"
            "</drawbase-profile>\n");
  // Removing keys and sections leaves no empty lines behind.
  ASSERT_EQ(dbWritePrivateProfileString(p, "One", "a", nullptr), 1);
  ASSERT_EQ(dbWritePrivateProfileString(p, "Two", nullptr, nullptr), 1);
  EXPECT_EQ(ReadWholeFile((folder_ / "p.xml").string()),
            "<?xml version=\"1.0\"?>\n"
            "<drawbase-profile version=\"1\">\n"
            "  <section name=\"One\">\n"
            "    <key name=\"c\" value=\"3\"/>\n"
            "  </section>\n"
            "</drawbase-profile>\n");
  dbDisposePrivateProfile(&p);
}

// Values come back exactly, as keys and as table records, read by another handle from the file.
TEST_F(ProfileFilesTest, ValuesRoundTripExactly) {
  const std::vector<std::string> values = {
      "",       " ",          "   ",           "  lead",       "trail  ",     "\t",
      "a\tb",   "a\rb",       "a\r\nb",        "\r\n",         "\n",          " \t\r\n \r",
      "x\n\ny", "two  inner", "\xC3\x84rger \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80",
      "<&>\"'", "&amp; &#13;", "]]>",          "\x01\x1F"};
  HPROFILE p = dbLoadPrivateProfile(0, folder_.c_str(), "p.xml");
  HTABLE t = TableNew("src", 32, DB_TABLE_NAMED, DB_TABLE_DATA_STRING, 2, FALSE);
  for (std::size_t i = 0; i < values.size(); ++i) {
    std::string name = "v" + std::to_string(i);
    ASSERT_EQ(dbWritePrivateProfileString(p, "Keys", name.c_str(), values[i].c_str()), 1);
    char* data = static_cast<char*>(DBAPINewEx(values[i].size() + 1));
    std::memcpy(data, values[i].c_str(), values[i].size() + 1);
    ASSERT_NE(TableEntryNew(t, name.c_str(), data, DWORD(values[i].size() + 1), 0), 0u);
  }
  ASSERT_EQ(TableSaveSectionToINI(t, p, "Records", 0, FALSE), LONG(values.size()));
  TableDispose(&t, TRUE);
  dbDisposePrivateProfile(&p);

  HPROFILE q = dbLoadPrivateProfile(0, folder_.c_str(), "p.xml");
  ASSERT_EQ(dbProfileGetState(q), DB_PROFILE_STATE_LOADED);
  HTABLE back = TableNew("dst", 32, DB_TABLE_NAMED, DB_TABLE_DATA_STRING, 2, FALSE);
  ASSERT_EQ(TableLoadSectionFromINI(back, q, "Records", FALSE, FALSE), LONG(values.size()));
  for (std::size_t i = 0; i < values.size(); ++i) {
    std::string name = "v" + std::to_string(i);
    SCOPED_TRACE(name);
    EXPECT_EQ(Get(q, "Keys", name.c_str()), values[i]);
    char text[256];
    LONG n = TableGetStringVarEx(back, name.c_str(), text, sizeof text, 1);
    ASSERT_GE(n, 0);
    EXPECT_EQ(std::string(text, std::size_t(n)), values[i]);
  }
  TableDispose(&back, TRUE);
  // A save of the same records leaves the file as it is.
  const std::string before = ReadWholeFile((folder_ / "p.xml").string());
  struct stat st_before{};
  ::stat((folder_ / "p.xml").c_str(), &st_before);
  HTABLE again = TableNew("again", 32, DB_TABLE_NAMED, DB_TABLE_DATA_STRING, 2, FALSE);
  TableLoadSectionFromINI(again, q, "Records", FALSE, FALSE);
  EXPECT_EQ(TableSaveSectionToINI(again, q, "Records", 0, FALSE), LONG(values.size()));
  TableDispose(&again, TRUE);
  struct stat st_after{};
  ::stat((folder_ / "p.xml").c_str(), &st_after);
  EXPECT_EQ(st_after.st_ino, st_before.st_ino);
  EXPECT_EQ(ReadWholeFile((folder_ / "p.xml").string()), before);
  dbDisposePrivateProfile(&q);
}

}  // namespace
