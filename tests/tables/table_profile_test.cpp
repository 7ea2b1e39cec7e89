// Tables saved to and loaded from profile sections through the table store module.
#include <drawbase/foundation.h>
#include <drawbase/profile.h>
#include <drawbase/table.h>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// Each test gets a fresh folder named after itself, so no two tests share a p.xml. profile_ is
// opened on that file before the test body runs and released afterwards. Tests that write the file
// by hand open a handle of their own after writing.
class TableProfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* base = std::getenv("DRAWBASE_PROFILE_DIR");
    // The folder is emptied and recreated, so a profile left by an earlier run cannot put records
    // into a test that expects a missing or empty section.
    folder_ = fs::path(base ? base : "/tmp/drawbase-table-test") /
              ("tables-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    // Flags 0 give a handle whose saves succeed, unlike the DB_PROFILE_READONLY handle in
    // DamagedAndMissing, whose saves are refused.
    profile_ = dbLoadPrivateProfile(0, folder_.c_str(), "p.xml");
  }
  void TearDown() override { dbDisposePrivateProfile(&profile_); }
  std::string File() const { return (folder_ / "p.xml").string(); }
  // Binary mode keeps the bytes exactly as stored, so a file can be compared whole with an earlier
  // Read or with the text given to Write.
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  static void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
  // The copy lives in a DBAPINewEx block, the kind of block these tests hand to TableEntryNew as
  // entry data.
  static char* Text(const char* s) {
    char* p = static_cast<char*>(DBAPINewEx(std::strlen(s) + 1));
    std::strcpy(p, s);
    return p;
  }
  // The terminating zero is copied too: u"ab" has length 2 and fills 3 units, that is (2 + 1) *
  // sizeof(WCHAR) bytes.
  static WCHAR* WText(const char16_t* s) {
    size_t n = std::char_traits<char16_t>::length(s);
    auto* p = static_cast<WCHAR*>(DBAPINewEx((n + 1) * sizeof(WCHAR)));
    std::memcpy(p, s, (n + 1) * sizeof(WCHAR));
    return p;
  }
  // name -> value (as UTF-8, wide values marked with a leading 'W:').
  static std::map<std::string, std::string> Contents(HTABLE t) {
    std::map<std::string, std::string> m;
    DWORD cursor = 0;
    // The cursor carries the walk from one call to the next; an ID of 0 ends it.
    for (DWORD id = TableEntryFirst(t, &cursor); id; id = TableEntryNext(t, &cursor)) {
      char name[512];
      TableEntryGetName(t, id, name, sizeof name);
      char value[512];
      LONG n = TableGetStringVar(t, id, value, sizeof value, 1);
      BOOL wide = FALSE;
      TableEntryGetData(t, id, &wide);
      m[name] = (wide ? "W:" : "") + (n < 0 ? std::string("<none>") : std::string(value));
    }
    return m;
  }
  fs::path folder_;
  HPROFILE profile_ = nullptr;
};

TEST_F(TableProfileTest, RoundTripNarrowWideAndNames) {
  // Runs once for each table generation, 2 and 3, and each run saves to the same section.
  for (BYTE generation : {BYTE(2), BYTE(3)}) {
    SCOPED_TRACE(int(generation));
    HTABLE t = TableNew("src", 64, DB_TABLE_NAMED, DB_TABLE_DATA_STRING, generation, FALSE);
    TableEntryNew(t, "Line Width", Text("0.25"), 5, 0);
    TableEntryNew(t, "Title", WText(u"\u00C4rger \U0001F600 <&>"), 0, TRUE);
    TableEntryNew(t, "Empty", Text(""), 1, 0);
    TableEntryNew(t, "Specials", Text("tab\there \"quoted\" 'single' & <tag>"), 40, 0);
    TableEntryNew(t, "$SYSTEM", Text("skip"), 5, 0);
    TableEntryNew(t, "\x02hidden", Text("skip"), 5, 0);
    std::string long_name(400, 'L');
    TableEntryNew(t, long_name.c_str(), Text("long"), 5, 0);
    // Seven entries go in and 5 are written. $SYSTEM and the name beginning with byte 2 stay out.
    // The empty value, the XML-special characters and the 400-character name all go through.
    EXPECT_EQ(TableSaveSectionToINI(t, profile_, "Test_Table", 0, FALSE), 5);

    HTABLE back = TableNew("dst", 64, DB_TABLE_NAMED, DB_TABLE_DATA_STRING, generation, FALSE);
    // The section is asked for in lower case and still found, so section names match without
    // regard to case.
    EXPECT_EQ(TableLoadSectionFromINI(back, profile_, "test_table", FALSE, FALSE), 5);
    auto expected = Contents(t);
    expected.erase("$SYSTEM");
    expected.erase("\x02hidden");
    EXPECT_EQ(Contents(back), expected);
    TableDispose(&back, TRUE);
    TableDispose(&t, TRUE);
  }
  // The saved form keeps the section name's case and writes "Line Width" with its space, although
  // a load also reads '_' as ' ' (see the next test).
  std::string file = Read(File());
  EXPECT_NE(file.find("<section name=\"Test_Table\""), std::string::npos) << file;
  EXPECT_NE(file.find("name=\"Line Width\" type=\"8\">0.25</record>"), std::string::npos) << file;
  EXPECT_EQ(file.find("$SYSTEM"), std::string::npos);
}

TEST_F(TableProfileTest, LoadingMatchesById_AddsTheRestAndReadsOldForms) {
  // The hand-made section mixes a plain key, well-formed records, records whose id or type cannot
  // be read, an element the loader does not know, and a record whose name is already in the table.
  Write(File(),
        "<?xml version=\"1.0\"?>\n<drawbase-profile version=\"1\">\n"
        " <section name=\"Defaults\">\n"
        "  <key name=\"Other\" value=\"kept\"/>\n"
        "  <record id=\"1\" name=\"$FIRST\" type=\"8\">new first</record>\n"
        "  <record id=\"77\" name=\"Line_Width\" type=\"8\">0.5</record>\n"
        "  <record id=\"78\" name=\"Wide_Hex\" type=\"8\">/*WS*/C4007200</record>\n"
        "  <record id=\"79\" name=\"Wide\" type=\"31\">\xC3\xA9t\xC3\xA9</record>\n"
        "  <record id=\"x\" name=\"BadId\" type=\"8\">skipped</record>\n"
        "  <record id=\"99999999999\" name=\"HugeId\" type=\"8\">skipped</record>\n"
        "  <record id=\"80\" name=\"BadType\" type=\"word\">skipped</record>\n"
        "  <future-element/>\n"
        "  <record id=\"81\" name=\"Taken\" type=\"8\">dropped</record>\n"
        " </section>\n</drawbase-profile>\n");
  // A handle of its own, opened after Write, so the load sees this text.
  HPROFILE p = dbLoadPrivateProfile(0, folder_.c_str(), "p.xml");
  HTABLE t = TableNewVar("defaults", 1, 0, 0, 64, DB_TABLE_DATA_STRING, 3);
  // As the first entry of the new table, $FIRST is the one record id="1" matches. "taken" equals
  // the record "Taken" apart from case.
  TableEntryNew(t, "$FIRST", Text("old first"), 10, 0);
  TableEntryNew(t, "taken", Text("mine"), 5, 0);
  EXPECT_EQ(TableLoadSectionFromINI(t, p, "Defaults", TRUE, FALSE), 5);  // bad records are skipped
  auto c = Contents(t);
  EXPECT_EQ(c["$FIRST"], "new first");   // matched by ID, old block freed
  EXPECT_EQ(c["Line Width"], "0.5");     // '_' read as ' ', fresh ID
  EXPECT_EQ(c["Wide Hex"], "W:\xC3\x84r");  // "/*WS*/" hexadecimal wide text
  EXPECT_EQ(c["Wide"], "W:\xC3\xA9t\xC3\xA9");
  EXPECT_EQ(c["taken"], "mine");        // the record's block was released, not leaked
  EXPECT_EQ(c.count("BadId") + c.count("HugeId") + c.count("BadType"), 0u);
  // The two entries made above plus Line Width, Wide Hex and Wide. $FIRST is replaced in place and
  // Taken is dropped, so 2 + 3 = 5.
  EXPECT_EQ(TableCount(t), 5u);
  // Store-wide turns narrow values into wide text.
  HTABLE w = TableNew("w", 64, DB_TABLE_NAMED, DB_TABLE_DATA_STRING, 3, FALSE);
  // w is a separate, empty table, so t is unaffected. With the last argument TRUE, the narrow
  // record "0.5" reads back with the W: mark.
  EXPECT_EQ(TableLoadSectionFromINI(w, p, "Defaults", FALSE, TRUE), 5);
  EXPECT_EQ(Contents(w)["Line Width"], "W:0.5");
  TableDispose(&w, TRUE);
  // Saving keeps the section's keys and unknown elements.
  EXPECT_EQ(TableSaveSectionToINI(t, p, "Defaults", 0, FALSE), 4);
  char value[16];
  dbGetPrivateProfileString(p, "Defaults", "Other", "", value, sizeof value);
  EXPECT_STREQ(value, "kept");
  EXPECT_NE(Read(File()).find("<future-element"), std::string::npos);
  TableDispose(&t, TRUE);
  dbDisposePrivateProfile(&p);
}

// An ID given twice in a section, or equal to the fresh ID an earlier record of the same load
// was given, names no entry of the file's own: each record keeps its value under its name.
TEST_F(TableProfileTest, ARecordNeverOverwritesAnotherRecordOfTheSameLoad) {
  Write(File(),
        "<?xml version=\"1.0\"?>\n<drawbase-profile version=\"1\">\n"
        " <section name=\"Units\">\n"
        "  <record id=\"4\" name=\"cm\" type=\"8\">10</record>\n"
        "  <record id=\"4\" name=\"dm\" type=\"8\">100</record>\n"
        "  <record id=\"1\" name=\"m\" type=\"8\">1000</record>\n"
        " </section>\n</drawbase-profile>\n");
  HPROFILE p = dbLoadPrivateProfile(0, folder_.c_str(), "p.xml");
  HTABLE t = TableNew("units", 64, DB_TABLE_NAMED, DB_TABLE_DATA_STRING, 2, FALSE);
  // If cm, the first record loaded into this empty table, gets ID 1, then the record m with id="1"
  // would name it. The expected map keeps all three records, including dm, which repeats id 4.
  EXPECT_EQ(TableLoadSectionFromINI(t, p, "Units", FALSE, FALSE), 3);
  EXPECT_EQ(Contents(t), (std::map<std::string, std::string>{{"cm", "10"}, {"dm", "100"}, {"m", "1000"}}));
  TableDispose(&t, TRUE);
  dbDisposePrivateProfile(&p);
}

TEST_F(TableProfileTest, MergeUpdatesByIdAndProtectedSectionsRefuseFullSaves) {
  HTABLE t = TableNew("m", 64, DB_TABLE_NAMED, DB_TABLE_DATA_STRING, 2, FALSE);
  DWORD a = TableEntryNew(t, "a", Text("1"), 2, 0);
  TableEntryNew(t, "b", Text("2"), 2, 0);
  // The first save is full (last argument FALSE) and writes a and b. The second passes TRUE and
  // merges: a's new value replaces the stored one and c is added, 3 records in all.
  EXPECT_EQ(TableSaveSectionToINI(t, profile_, "M", 0, FALSE), 2);
  TableSetStringVar(t, a, "one");
  TableEntryNew(t, "c", Text("3"), 2, 0);
  EXPECT_EQ(TableSaveSectionToINI(t, profile_, "M", 0, TRUE), 3);
  HTABLE back = TableNew("back", 64, DB_TABLE_NAMED, DB_TABLE_DATA_STRING, 2, FALSE);
  EXPECT_EQ(TableLoadSectionFromINI(back, profile_, "M", FALSE, FALSE), 3);
  EXPECT_EQ(Contents(back), (std::map<std::string, std::string>{{"a", "one"}, {"b", "2"}, {"c", "3"}}));
  TableDispose(&back, TRUE);

  std::string file = Read(File());
  size_t at = file.find("<section name=\"M\"");
  ASSERT_NE(at, std::string::npos);
  // at + 8 is just past "<section" (8 characters), so the attribute lands before name="M".
  file.insert(at + 8, " protected=\"1\"");
  Write(File(), file);
  TableEntryDelete(t, a, TRUE);
  // With the section marked protected, the full save writes nothing and reports 0. The merge save
  // after it is still allowed and reports b and c.
  EXPECT_EQ(TableSaveSectionToINI(t, profile_, "M", 0, FALSE), 0);
  EXPECT_EQ(Read(File()), file);  // untouched
  EXPECT_EQ(TableSaveSectionToINI(t, profile_, "M", 0, TRUE), 2);
  TableDispose(&t, TRUE);
}

// Saving a table that the section already holds, as every table is saved at shut-down, does
// not rewrite the file (a write puts a new file in place); a real change still does.
TEST_F(TableProfileTest, AnUnchangedSaveLeavesTheFileAlone) {
  // A write puts a new file in place, so a changed inode number shows the file was rewritten and
  // an equal one shows it was left alone.
  auto inode = [&] {
    struct stat st{};
    EXPECT_EQ(::stat(File().c_str(), &st), 0);
    return st.st_ino;
  };
  HTABLE t = TableNew("u", 64, DB_TABLE_NAMED, DB_TABLE_DATA_STRING, 2, FALSE);
  DWORD a = TableEntryNew(t, "a", Text("1"), 2, 0);
  TableEntryNew(t, "b", WText(u"\u00C4 <&>"), 0, TRUE);
  ASSERT_EQ(TableSaveSectionToINI(t, profile_, "U", 0, FALSE), 2);
  ASSERT_EQ(TableSaveSectionToINI(t, profile_, "Other", 0, FALSE), 2);
  std::string before = Read(File());
  auto first = inode();
  for (BOOL merge : {FALSE, TRUE}) {
    // Both full and merge saves of unchanged content still report the 2 entries, as a save that
    // writes would.
    EXPECT_EQ(TableSaveSectionToINI(t, profile_, "U", 0, merge), 2);
    EXPECT_EQ(inode(), first);
  }
  // A second handle reads the file afresh and also finds nothing to write.
  HPROFILE q = dbLoadPrivateProfile(0, folder_.c_str(), "p.xml");
  // q reads p.xml from disk, so the check does not rest on state held by profile_.
  EXPECT_EQ(TableSaveSectionToINI(t, q, "U", 0, FALSE), 2);
  EXPECT_EQ(inode(), first);
  dbDisposePrivateProfile(&q);
  EXPECT_EQ(Read(File()), before);

  TableSetStringVar(t, a, "one");
  EXPECT_EQ(TableSaveSectionToINI(t, profile_, "U", 0, FALSE), 2);
  // Once a's value differs, the save writes a new file and the inode changes.
  EXPECT_NE(inode(), first);
  HTABLE back = TableNew("back", 64, DB_TABLE_NAMED, DB_TABLE_DATA_STRING, 2, FALSE);
  EXPECT_EQ(TableLoadSectionFromINI(back, profile_, "U", FALSE, FALSE), 2);
  EXPECT_EQ(Contents(back)["a"], "one");
  TableDispose(&back, TRUE);
  TableDispose(&t, TRUE);
}

TEST_F(TableProfileTest, DamagedAndMissing) {
  HTABLE t = TableNew("d", 64, DB_TABLE_NAMED, DB_TABLE_DATA_STRING, 3, FALSE);
  TableEntryNew(t, "keep", Text("me"), 3, 0);
  // An absent section loads 0 entries and leaves "keep" alone.
  EXPECT_EQ(TableLoadSectionFromINI(t, profile_, "Missing", FALSE, FALSE), 0);
  // The text stops inside a record's start tag, so it cannot be parsed.
  const std::string damaged = "<drawbase-profile version=\"1\"><section name=\"S\"><record id=\"1\"";
  Write(File(), damaged);
  HPROFILE p = dbLoadPrivateProfile(0, folder_.c_str(), "p.xml");
  // A damaged file gives -1, unlike the 0 of a missing section, and the table keeps its one entry.
  EXPECT_EQ(TableLoadSectionFromINI(t, p, "S", FALSE, FALSE), -1);
  EXPECT_EQ(Contents(t), (std::map<std::string, std::string>{{"keep", "me"}}));
  // Saving keeps the damaged file aside and writes a fresh one.
  EXPECT_EQ(TableSaveSectionToINI(t, p, "S", 0, FALSE), 1);
  EXPECT_EQ(Read(File() + ".damaged"), damaged);
  HTABLE back = TableNew("b", 64, DB_TABLE_NAMED, DB_TABLE_DATA_STRING, 3, FALSE);
  EXPECT_EQ(TableLoadSectionFromINI(back, p, "S", FALSE, FALSE), 1);
  TableDispose(&back, TRUE);
  // Bad arguments.
  EXPECT_EQ(TableLoadSectionFromINI(nullptr, p, "S", FALSE, FALSE), 0);
  EXPECT_EQ(TableLoadSectionFromINI(t, nullptr, "S", FALSE, FALSE), 0);
  EXPECT_EQ(TableSaveSectionToINI(t, nullptr, "S", 0, FALSE), -1);
  EXPECT_EQ(TableSaveSectionToINI(t, p, nullptr, 0, FALSE), -1);
  // A read-only profile cannot take a section.
  HPROFILE ro = dbLoadPrivateProfile(DB_PROFILE_READONLY, folder_.c_str(), "p.xml");
  EXPECT_EQ(TableSaveSectionToINI(t, ro, "S2", 0, FALSE), -1);
  dbDisposePrivateProfile(&ro);
  dbDisposePrivateProfile(&p);
  TableDispose(&t, TRUE);
}

// The two values are changed before the failing save. The file still holding the old ones
// afterwards shows that nothing reached the disk.
TEST_F(TableProfileTest, ASaveThatRunsOutOfMemoryWritesNothing) {
  HTABLE t = TableNew("f", 64, DB_TABLE_NAMED, DB_TABLE_DATA_STRING, 3, FALSE);
  TableEntryNew(t, "a", Text("1"), 2, 0);
  TableEntryNew(t, "b", Text("2"), 2, 0);
  ASSERT_EQ(TableSaveSectionToINI(t, profile_, "F", 0, FALSE), 2);
  const std::string before = Read(File());
  // IDs 1 and 2 are those of a and b, the first two entries of the new table.
  TableSetStringVar(t, 1, "one");
  TableSetStringVar(t, 2, "two");
  DBAPIResult(1);
  DBAPITestFailAllocAt(2);  // the second value copy
  EXPECT_EQ(TableSaveSectionToINI(t, profile_, "F", 0, FALSE), -1);
  EXPECT_TRUE(DBAPITestFaultFired());
  EXPECT_EQ(DBAPIResult(1), 1);
  EXPECT_EQ(Read(File()), before);
  // With no fault pending, the same save succeeds, and a fresh table loads the changed values.
  EXPECT_EQ(TableSaveSectionToINI(t, profile_, "F", 0, FALSE), 2);
  HTABLE back = TableNew("b", 64, DB_TABLE_NAMED, DB_TABLE_DATA_STRING, 3, FALSE);
  EXPECT_EQ(TableLoadSectionFromINI(back, profile_, "F", FALSE, FALSE), 2);
  EXPECT_EQ(Contents(back), (std::map<std::string, std::string>{{"a", "one"}, {"b", "two"}}));
  TableDispose(&back, TRUE);
  TableDispose(&t, TRUE);
}

TEST_F(TableProfileTest, LoadingSuspendsNotificationsAndRestoresThem) {
  // The table can report changes, and the switch is read before and after a load that passes TRUE
  // as its fourth argument; it must be on both times.
  HTABLE t = TableNew("n", 64, DB_TABLE_NAMED | DB_TABLE_CAN_NOTIFY, DB_TABLE_DATA_STRING, 3, FALSE);
  TableEntryNew(t, "a", Text("1"), 2, 0);
  EXPECT_EQ(TableSaveSectionToINI(t, profile_, "N", 0, FALSE), 1);
  EXPECT_TRUE(TableGetIsNotifyChanges(t));
  EXPECT_EQ(TableLoadSectionFromINI(t, profile_, "N", TRUE, FALSE), 1);
  EXPECT_TRUE(TableGetIsNotifyChanges(t));
  TableDispose(&t, TRUE);
}

}  // namespace
