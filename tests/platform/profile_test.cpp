// The profile store as a host uses it: keys written and read back through separate handles,
// the file format, damaged files, several processes writing at once.
#include <drawbase/foundation.h>
#include <drawbase/profile.h>
#include <drawbase/table.h>

#include "common/run_cli.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// A fresh folder per test under the test's profile folder.
class ProfileTest : public ::testing::Test {
 protected:
  // Each test gets its own folder, named after the test, under DRAWBASE_PROFILE_DIR or else under
  // /tmp. Clearing the folder first keeps files from an earlier run from changing the results,
  // such as the NEW state check or the .damaged copies.
  void SetUp() override {
    const char* base = std::getenv("DRAWBASE_PROFILE_DIR");
    folder_ = fs::path(base ? base : "/tmp/drawbase-profile-test") /
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  // Each call returns a separate handle over the same file. Two handles therefore act like two
  // hosts sharing one profile.
  HPROFILE Open(const char* name = "p.xml", DWORD flags = 0) {
    return dbLoadPrivateProfile(flags, folder_.c_str(), name);
  }
  // This is the full path the store writes to, so tests can read the file's bytes or plant a file
  // before opening it.
  std::string File(const char* name = "p.xml") const { return (folder_ / name).string(); }
  // The file is read in binary mode so that bytes compare exactly. A file that cannot be opened
  // reads as an empty string.
  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // The temporary stream closes at the end of the statement, so the whole text is on disk before
  // the next Open reads it.
  static void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }
  // The "?" default tells a missing key apart from a key whose value is empty. The result is the
  // buffer up to its first terminator.
  static std::string Get(HPROFILE p, const char* section, const char* key, const char* def = "?") {
    char buf[256];
    dbGetPrivateProfileString(p, section, key, def, buf, sizeof buf);
    return buf;
  }
  fs::path folder_;
};

TEST_F(ProfileTest, KeysRoundTripThroughTheFileAndAnotherHandle) {
  HPROFILE a = Open();
  ASSERT_NE(a, nullptr);
  // With no file yet, the handle starts in the NEW state.
  EXPECT_EQ(dbProfileGetState(a), DB_PROFILE_STATE_NEW);
  EXPECT_FALSE(fs::exists(File()));  // nothing written before the first write
  EXPECT_EQ(dbWritePrivateProfileString(a, "App_settings", "FontsLocation", "/usr/share/fonts"), 1);
  EXPECT_EQ(dbWritePrivateProfileString(a, "Draw", "UsePolyPolyline", "0"), 1);
  // The wide writer takes UTF-16 text, here including a character outside the basic plane.
  EXPECT_EQ(dbWritePrivateProfileString_w(a, u"Draw", u"Titel", u"\u00C4rger \U0001F600"), 1);

  // This handle is opened after the writes, so it loads the file and reports LOADED.
  HPROFILE b = Open();
  EXPECT_EQ(dbProfileGetState(b), DB_PROFILE_STATE_LOADED);
  EXPECT_EQ(Get(b, "app_SETTINGS", "fontslocation"), "/usr/share/fonts");  // names ignore case
  EXPECT_EQ(dbGetPrivateProfileInt(b, "Draw", "UsePolyPolyline", 1), 0);
  WCHAR wide[32];
  // The count excludes the terminator: "Ärger " is 6 UTF-16 units and the emoji is a surrogate
  // pair of 2, giving 8.
  EXPECT_EQ(dbGetPrivateProfileString_w(b, u"DRAW", u"titel", u"", wide, 32), 8u);
  EXPECT_EQ(std::u16string(wide), u"\u00C4rger \U0001F600");
  EXPECT_EQ(Get(b, "Draw", "Missing", "dflt"), "dflt");
  // A null default yields an empty string, not "?".
  EXPECT_EQ(Get(b, "NoSection", "Missing", nullptr), "");

  // A change through one handle is seen by the other at its next read.
  EXPECT_EQ(dbWritePrivateProfileString(b, "Draw", "UsePolyPolyline", "1"), 1);
  // Handle a picks up b's write and returns 1 rather than its default 7.
  EXPECT_EQ(dbGetPrivateProfileInt(a, "Draw", "UsePolyPolyline", 7), 1);
  // Removing a key, then a section.
  EXPECT_EQ(dbWritePrivateProfileString(a, "Draw", "UsePolyPolyline", nullptr), 1);
  // A null value removes the key, so b falls back to its default 7.
  EXPECT_EQ(dbGetPrivateProfileInt(b, "Draw", "UsePolyPolyline", 7), 7);
  // A null key removes the whole section, including Titel.
  EXPECT_EQ(dbWritePrivateProfileString(a, "Draw", nullptr, nullptr), 1);
  EXPECT_EQ(Get(b, "Draw", "Titel"), "?");
  EXPECT_EQ(Get(b, "App_settings", "FontsLocation"), "/usr/share/fonts");

  // Readable, versioned format.
  std::string text = ReadFile(File());
  // These checks look for substrings only, so whitespace and attribute layout outside them may
  // vary.
  EXPECT_NE(text.find("<drawbase-profile version=\"1\">"), std::string::npos) << text;
  EXPECT_NE(text.find("<section name=\"App_settings\">"), std::string::npos) << text;
  EXPECT_NE(text.find("<key name=\"FontsLocation\" value=\"/usr/share/fonts\"/>"), std::string::npos) << text;
  struct stat st{};
  ASSERT_EQ(stat(File().c_str(), &st), 0);
  // Only the owner may read or write the file.
  EXPECT_EQ(st.st_mode & 0777, 0600u);  // settings are the user's own
  dbDisposePrivateProfile(&a);
  dbDisposePrivateProfile(&b);
  // Disposing clears the caller's handle, so a second dispose sees null.
  EXPECT_EQ(a, nullptr);
  dbDisposePrivateProfile(&a);  // already cleared: no-op
}

TEST_F(ProfileTest, IntegerValues) {
  HPROFILE p = Open();
  struct Case {
    const char* text;
    // Each case writes its text to the same key S/K and reads it back with default 99. For
    // example, "0x1F" gives 31, "0xFFFFFFFF" gives -1 as 32 bits, and "2147483648" is one past the
    // largest int, so it gives the default.
    int expected;  // 99 = the default, the text is not a 32-bit integer
  } cases[] = {
      {"42", 42},      {"-17", -17},      {" 8 ", 8},           {"0x1F", 31},   {"0xFFFFFFFF", -1},
      {"+5", 5},       {"2147483647", 2147483647}, {"-2147483648", INT32_MIN},
      {"2147483648", 99}, {"12abc", 99},  {"abc", 99},          {"", 99},       {"1.5", 99},
      {"0x", 99},      {"99999999999999999999", 99},
  };
  // Every case overwrites K, so each read sees only that case's text.
  for (const Case& c : cases) {
    ASSERT_EQ(dbWritePrivateProfileString(p, "S", "K", c.text), 1);
    EXPECT_EQ(dbGetPrivateProfileInt(p, "S", "K", 99), c.expected) << "'" << c.text << "'";
  }
  // A null handle returns the default.
  EXPECT_EQ(dbGetPrivateProfileInt(nullptr, "S", "K", 5), 5);
  // Names ignore case here too. K still holds the last case, "99999999999999999999", which is out
  // of range, so the default 5 comes back.
  EXPECT_EQ(dbGetPrivateProfileInt_w(p, u"s", u"k", 5), 5);  // last value "9999..." is not an int
  dbDisposePrivateProfile(&p);
}

TEST_F(ProfileTest, ListsAndBufferRules) {
  HPROFILE p = Open();
  dbWritePrivateProfileString(p, "One", "a", "1");
  dbWritePrivateProfileString(p, "One", "bb", "2");
  dbWritePrivateProfileString(p, "Two", "c", "3");
  char buf[64];
  // With a null section, the result is the section names, each followed by a terminator. The
  // count, 8, excludes the extra terminator after the list.
  DWORD n = dbGetPrivateProfileString(p, nullptr, nullptr, nullptr, buf, sizeof buf);
  EXPECT_EQ(std::string(buf, n), std::string("One\0Two\0", 8));
  EXPECT_EQ(buf[n], '\0');
  // A section with a null key lists that section's key names in the same form.
  n = dbGetPrivateProfileString(p, "ONE", nullptr, nullptr, buf, sizeof buf);
  EXPECT_EQ(std::string(buf, n), std::string("a\0bb\0", 5));
  // A cut list still ends with two terminators.
  std::memset(buf, 'x', sizeof buf);
  // The full list "a\0bb\0" needs 5 characters. A 4-character buffer keeps "a" and fills the rest
  // with terminators, yet the call still returns 5.
  EXPECT_EQ(dbGetPrivateProfileString(p, "One", nullptr, nullptr, buf, 4), 5u);
  EXPECT_EQ(std::string(buf, 4), std::string("a\0\0\0", 4));
  // Length query, cut text, and a cut that would split a UTF-8 character.
  dbWritePrivateProfileString(p, "One", "deg", "ab\xC2\xB0");
  // With a null buffer the call returns the needed length: a, b and the two bytes of the degree
  // sign, which is 4.
  EXPECT_EQ(dbGetPrivateProfileString(p, "One", "deg", "", nullptr, 0), 4u);
  // Four bytes leave room for 3 characters, but the third would be half of the two-byte sign, so
  // only "ab" is kept.
  EXPECT_EQ(dbGetPrivateProfileString(p, "One", "deg", "", buf, 4), 4u);
  EXPECT_STREQ(buf, "ab");
  // Current profile path: the folder of the last loaded profile, with a trailing '/'.
  char path[512];
  // This is the folder of the profile most recently loaded, with a trailing slash; the return
  // value is its length.
  DWORD len = zrGetCurrentProfilePath(path, sizeof path);
  EXPECT_EQ(std::string(path, len), folder_.string() + "/");
  WCHAR wpath[512];
  // The test expects the wide call to return the same count as the narrow one.
  EXPECT_EQ(zrGetCurrentProfilePath_w(wpath, 512), len);
  dbDisposePrivateProfile(&p);
}

TEST_F(ProfileTest, RefusedWrites) {
  HPROFILE p = Open();
  // A null handle, a null section or an empty section name refuses the write and returns 0.
  EXPECT_EQ(dbWritePrivateProfileString(nullptr, "S", "K", "v"), 0);
  EXPECT_EQ(dbWritePrivateProfileString(p, nullptr, "K", "v"), 0);
  EXPECT_EQ(dbWritePrivateProfileString(p, "", "K", "v"), 0);
  EXPECT_EQ(dbWritePrivateProfileString(p, "S", "K", "v"), 1);
  // A second handle opened with DB_PROFILE_READONLY refuses writes, and the value written through
  // p stays.
  HPROFILE ro = Open("p.xml", DB_PROFILE_READONLY);
  EXPECT_EQ(dbWritePrivateProfileString(ro, "S", "K", "other"), 0);
  EXPECT_EQ(Get(ro, "S", "K"), "v");
  dbDisposePrivateProfile(&ro);
  dbDisposePrivateProfile(&p);
}

TEST_F(ProfileTest, UnknownElementsSurviveWrites) {
  // The note element inside a section and the extension element are not part of the key format.
  WriteFile(File(),
            "<?xml version=\"1.0\"?>\n<drawbase-profile version=\"1\">\n"
            "  <section name=\"S\"><key name=\"K\" value=\"v\"/><note>keep me</note></section>\n"
            "  <extension kind=\"future\"/>\n</drawbase-profile>\n");
  HPROFILE p = Open();
  EXPECT_EQ(dbProfileGetState(p), DB_PROFILE_STATE_LOADED);
  EXPECT_EQ(Get(p, "S", "K"), "v");
  // This write rewrites the file, so the elements the store does not use must be carried through
  // unchanged.
  EXPECT_EQ(dbWritePrivateProfileString(p, "S", "K2", "w"), 1);
  std::string text = ReadFile(File());
  EXPECT_NE(text.find("<note>keep me</note>"), std::string::npos) << text;
  EXPECT_NE(text.find("<extension kind=\"future\"/>"), std::string::npos) << text;
  dbDisposePrivateProfile(&p);
}

TEST_F(ProfileTest, DamagedFilesAreKeptAsideNeverOverwritten) {
  const std::string good =
      "<?xml version=\"1.0\"?>\n<drawbase-profile version=\"1\"><section name=\"S\">"
      "<key name=\"K\" value=\"old\"/></section></drawbase-profile>\n";
  // Each form must load as DAMAGED: cut short, not XML, the wrong root element, no version
  // attribute, and an empty file.
  const std::string damaged[] = {
      good.substr(0, good.size() / 2),                                  // truncated
      "this is not xml at all \x01\x02",                                // garbage
      "<?xml version=\"1.0\"?><settings><section name=\"S\"/></settings>",  // not a profile
      "<drawbase-profile><section name=\"S\"/></drawbase-profile>",     // no version
      "",                                                                // empty file
  };
  // Each case starts from an empty folder, so no .damaged file from the previous case exists.
  for (const std::string& bad : damaged) {
    SCOPED_TRACE(bad);
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    WriteFile(File(), bad);
    HPROFILE p = Open();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(dbProfileGetState(p), DB_PROFILE_STATE_DAMAGED);
    EXPECT_EQ(Get(p, "S", "K", "dflt"), "dflt");
    // Loading and reading leave the damaged file as it was.
    EXPECT_EQ(ReadFile(File()), bad);  // reading leaves it alone
    // The first write moves the damaged file to p.xml.damaged, writes a fresh file, and turns the
    // state to LOADED.
    EXPECT_EQ(dbWritePrivateProfileString(p, "S", "K", "new"), 1);
    EXPECT_EQ(ReadFile(File() + ".damaged"), bad);
    EXPECT_EQ(dbProfileGetState(p), DB_PROFILE_STATE_LOADED);
    HPROFILE q = Open();
    EXPECT_EQ(Get(q, "S", "K"), "new");
    dbDisposePrivateProfile(&q);
    // A second damaged file does not replace the first one kept aside.
    WriteFile(File(), bad);
    EXPECT_EQ(dbWritePrivateProfileString(p, "S", "K", "newer"), 1);
    EXPECT_EQ(ReadFile(File() + ".damaged"), bad);
    EXPECT_EQ(ReadFile(File() + ".damaged.1"), bad);
    // Handle p still returns its own last write.
    EXPECT_EQ(Get(p, "S", "K"), "newer");
    dbDisposePrivateProfile(&p);
  }
}

TEST_F(ProfileTest, ProcessesWritingAtOnceLoseNothing) {
  // Three processes write 40 keys each, 120 keys in all, with names that never collide.
  constexpr int kProcesses = 3, kKeys = 40;
  std::string folder = folder_.string();
  pid_t pids[kProcesses];
  for (int i = 0; i < kProcesses; ++i) {
    // Each child opens its own handle. A refused write makes it exit with code 1.
    pids[i] = fork();
    ASSERT_GE(pids[i], 0);
    if (pids[i] == 0) {
      HPROFILE p = dbLoadPrivateProfile(0, folder.c_str(), "p.xml");
      int bad = 0;
      for (int k = 0; k < kKeys; ++k) {
        std::string key = "k" + std::to_string(i) + "_" + std::to_string(k);
        if (dbWritePrivateProfileString(p, "Shared", key.c_str(), std::to_string(k).c_str()) != 1) ++bad;
      }
      dbDisposePrivateProfile(&p);
      // _exit ends the child without running atexit handlers, so the child does not go on into the
      // rest of the test program.
      _exit(bad == 0 ? 0 : 1);
    }
  }
  for (pid_t pid : pids) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // Opened only after every child has exited, this handle must find all 120 values. A lost key
  // reads as -1.
  HPROFILE p = Open();
  EXPECT_EQ(dbProfileGetState(p), DB_PROFILE_STATE_LOADED);
  for (int i = 0; i < kProcesses; ++i)
    for (int k = 0; k < kKeys; ++k) {
      std::string key = "k" + std::to_string(i) + "_" + std::to_string(k);
      EXPECT_EQ(dbGetPrivateProfileInt(p, "Shared", key.c_str(), -1), k) << key;
    }
  dbDisposePrivateProfile(&p);
  // No temporary files are left behind.
  for (const auto& e : fs::directory_iterator(folder_))
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

}  // namespace

namespace {

// Runs the command-line host; returns its exit code and standard output.
int RunCli(const std::string& args, std::string* out) {
  ShellRun r = RunHost(args);
  *out = r.out;
  return r.status;
}

TEST_F(ProfileTest, CliShowListsSectionsAndKeys) {
  HPROFILE p = Open();
  dbWritePrivateProfileString(p, "App_settings", "FontsLocation", "/fonts");
  dbWritePrivateProfileString(p, "Draw", "UsePolyPolyline", "1");
  HTABLE t = TableNew("cli", 32, DB_TABLE_NAMED, DB_TABLE_DATA_STRING, 2, FALSE);
  // 5 bytes hold "0.25" and its terminator.
  char* value = static_cast<char*>(DBAPINewEx(5));
  std::strcpy(value, "0.25");
  TableEntryNew(t, "Line Width", value, 5, 0);
  // The table's entry is saved into the existing Draw section. The CLI lists it as a record line
  // after the section's keys.
  EXPECT_EQ(TableSaveSectionToINI(t, p, "Draw", 0, FALSE), 1);
  TableDispose(&t, TRUE);
  dbDisposePrivateProfile(&p);
  std::string out;
  // The CLI prints sections in brackets and keys indented by two spaces as "name = value".
  EXPECT_EQ(RunCli("profile show " + File(), &out), 0) << out;
  EXPECT_NE(out.find("[App_settings]\n  FontsLocation = /fonts\n[Draw]\n  UsePolyPolyline = 1\n"
                     "  record 'Line Width' = 0.25\n"),
            std::string::npos)
      << out;
  // A missing file gives exit code 1.
  EXPECT_EQ(RunCli("profile show " + File("missing.xml"), &out), 1) << out;
  EXPECT_NE(out.find("no profile file at"), std::string::npos) << out;
  WriteFile(File("bad.xml"), "<drawbase-profile version=\"1\"><section");
  // An unreadable file also gives exit code 1. Unlike a write through a handle, showing it neither
  // moves nor changes the file.
  EXPECT_EQ(RunCli("profile show " + File("bad.xml"), &out), 1) << out;
  EXPECT_NE(out.find("cannot read profile"), std::string::npos) << out;
  EXPECT_EQ(ReadFile(File("bad.xml")), "<drawbase-profile version=\"1\"><section");  // untouched
  // A wrong argument count or an unknown subcommand gives exit code 2.
  EXPECT_EQ(RunCli("profile show a b", &out), 2) << out;
  EXPECT_EQ(RunCli("profile frobnicate", &out), 2) << out;
}

}  // namespace
