// Table entry changes reach subscribers of the table handle through the engine.
#include "notify_fixture.h"

#include <drawbase/table.h>

#include <cstring>

using namespace notify_test;

namespace {

// Collected per delivery: id comes from parameter 1, and strings, byte blocks and object pointers
// from parameter 2 on.
struct Seen {
  DWORD code;
  DWORD count;
  DWORD id;
  std::vector<std::string> texts;  // every string parameter, UTF-8-ish (ASCII in these tests)
  std::vector<std::vector<unsigned char>> blocks;
  std::vector<void*> objects;  // object parameters after the table
};
std::vector<Seen> g_seen;

// Narrows each UTF-16 unit to one char; a null BSTR gives an empty string.
std::string Ascii(BSTR b) {
  std::string s;
  for (; b && *b; ++b) s += char(*b);
  return s;
}

LONG Record(DWORD code, DB_UINT_PTR, DWORD count, DbnfParam* p, WORD) {
  Seen s{code, count, count > 1 ? p[1].var.ulVal : 0, {}, {}, {}};
  for (DWORD i = 2; i < count; ++i) {
    if (p[i].var.vt == VT_BSTR) s.texts.push_back(Ascii(p[i].var.bstrVal));
    if (p[i].var.vt == (VT_ARRAY | VT_UI1)) {
      auto* a = p[i].var.parray;
      auto* bytes = static_cast<unsigned char*>(a->pvData);
      s.blocks.emplace_back(bytes, bytes + a->rgsabound[0].cElements);
    }
    if (p[i].var.vt == (VT_BYREF | VT_VOID)) s.objects.push_back(p[i].var.byref);
  }
  g_seen.push_back(s);
  return 0;
}

// A 16-byte heap block, so the text must fit in 15 characters plus its terminator.
void* Block(const char* text) {
  void* b = DBAPINewEx(16);
  std::memcpy(b, text, std::strlen(text) + 1);
  return b;
}

class TableNotify : public ::testing::Test {
 protected:
  void SetUp() override {
    g_seen.clear();
    // Only tables created with DB_TABLE_CAN_NOTIFY publish changes, as the last test shows, and
    // they publish only while watched.
    table_ = TableNew("_NotifyTest_", 64, DB_TABLE_NAMED | DB_TABLE_CAN_NOTIFY, DB_TABLE_DATA_BLOCK, 3, 0);
    ASSERT_NE(table_, nullptr);
    ASSERT_EQ(NotifyEngineWatchTable(table_, 1), 1);
    // The seven codes include NFE_FIRST_NOTIFY and NFE_LAST_NOTIFY, which appear as 80 and 81
    // around each record's changes in the trails below.
    cookies_ = NotifyEngineAdviseDbNotify(table_, &Record, 0, 7, DWORD(NFE_TBL_PROP_ADD),
                                          DWORD(NFE_TBL_PROP_BEFORE_DELETE), DWORD(NFE_TBL_PROP_DELETE),
                                          DWORD(NFE_TBL_PROP_CHANGE), DWORD(NFE_TBL_PROP_RENAME),
                                          DWORD(NFE_FIRST_NOTIFY), DWORD(NFE_LAST_NOTIFY));
  }
  void TearDown() override {
    NotifyEngineUnadviseDbNotify(table_, cookies_, nullptr, 7, DWORD(NFE_TBL_PROP_ADD),
                                 DWORD(NFE_TBL_PROP_BEFORE_DELETE), DWORD(NFE_TBL_PROP_DELETE),
                                 DWORD(NFE_TBL_PROP_CHANGE), DWORD(NFE_TBL_PROP_RENAME),
                                 DWORD(NFE_FIRST_NOTIFY), DWORD(NFE_LAST_NOTIFY));
    TableDispose(&table_, 1);
  }
  std::vector<DWORD> Codes() const {
    std::vector<DWORD> codes;
    for (const Seen& s : g_seen) codes.push_back(s.code);
    return codes;
  }
  HTABLE table_ = nullptr;
  void** cookies_ = nullptr;
};

}  // namespace

// An addition carries the id and the data pointer, a data change the old data as a byte block of
// the whole heap size along with the new pointer and the name, a rename the old and then the new
// name, and a deletion the name and the current data as a block.
TEST_F(TableNotify, EveryEntryChangeIsPublishedWithItsData) {
  void* red = Block("red");
  // The copy of the old data is the whole heap block; its usable size depends on the heap's
  // state, so it is taken from the block itself while it is alive.
  const size_t redSize = DBAPIMemSize(red);
  DWORD id = TableEntryNew(table_, "Red", red, 16, 0);
  ASSERT_NE(id, 0u);
  void* green = Block("green");
  EXPECT_EQ(TableEntrySetData(table_, id, green, 0), id);
  EXPECT_EQ(TableEntrySetName(table_, id, "Blue"), id);
  TableEntryDelete(table_, id, 1);
  // Only the address is kept, to compare with the pointer the addition carried after the block is
  // freed.
  const void* redAddress = red;
  DBAPIDisposeEx(red);  // the old data stays the caller's
  // Each change closes its own record: 80, the change, 81; the delete's first code is at once.
  EXPECT_EQ(Codes(), (std::vector<DWORD>{80, 1, 81, 80, 5, 81, 80, 7, 81, 2, 80, 3, 81}));
  const Seen& add = g_seen[1];
  EXPECT_EQ(add.count, 3u);
  EXPECT_EQ(add.id, id);
  EXPECT_EQ(add.objects, std::vector<void*>{const_cast<void*>(redAddress)});
  const Seen& change = g_seen[4];
  ASSERT_EQ(change.count, 5u);
  ASSERT_EQ(change.blocks.size(), 1u);
  EXPECT_STREQ(reinterpret_cast<const char*>(change.blocks[0].data()), "red");
  EXPECT_EQ(change.blocks[0].size(), redSize);
  EXPECT_EQ(change.objects, std::vector<void*>{green});
  EXPECT_EQ(change.texts, std::vector<std::string>{"Red"});
  EXPECT_EQ(g_seen[7].texts, (std::vector<std::string>{"Red", "Blue"}));
  const Seen& del = g_seen[11];
  EXPECT_EQ(del.count, 4u);
  EXPECT_EQ(del.texts, std::vector<std::string>{"Blue"});
  ASSERT_EQ(del.blocks.size(), 1u);
  EXPECT_STREQ(reinterpret_cast<const char*>(del.blocks[0].data()), "green");
}

// Both additions happen inside one record on the table, so they arrive together between a single
// 80 and 81.
TEST_F(TableNotify, ChangesInsideARecordArriveTogether) {
  {
    NotifyRecordScope scope(table_);
    TableEntryNew(table_, "A", Block("a"), 16, 0);
    TableEntryNew(table_, "B", Block("b"), 16, 0);
  }
  EXPECT_EQ(Codes(), (std::vector<DWORD>{80, 1, 1, 81}));
}

// The table's own switch, the global switch and unwatching each suppress delivery; once all are
// back on, a rename arrives as 80, 7, 81.
TEST_F(TableNotify, SwitchedOffTablesAndTheGlobalSwitchSendNothing) {
  TableSetIsNotifyChanges(table_, 0);
  DWORD a = TableEntryNew(table_, "A", Block("a"), 16, 0);
  TableSetIsNotifyChanges(table_, 1);
  DBAPISetGlobalNotify(0);
  TableEntrySetName(table_, a, "AA");
  DBAPISetGlobalNotify(1);
  EXPECT_TRUE(g_seen.empty());
  NotifyEngineWatchTable(table_, 0);
  TableEntrySetName(table_, a, "AAA");
  EXPECT_TRUE(g_seen.empty());
  NotifyEngineWatchTable(table_, 1);
  TableEntrySetName(table_, a, "A");
  EXPECT_EQ(Codes(), (std::vector<DWORD>{80, 7, 81}));
}

// A null table is refused, while a table without DB_TABLE_CAN_NOTIFY can be watched but publishes
// nothing.
TEST(TableNotifyInput, TablesThatCannotNotifyOrDoNotExist) {
  EXPECT_EQ(NotifyEngineWatchTable(nullptr, 1), 0);
  HTABLE quiet = TableNew("_Quiet_", 64, DB_TABLE_NAMED, DB_TABLE_DATA_BLOCK, 2, 0);
  ASSERT_EQ(NotifyEngineWatchTable(quiet, 1), 1);
  g_seen.clear();
  void** cookies = NotifyEngineAdviseDbNotify(quiet, &Record, 0, 1, DWORD(NFE_TBL_PROP_ADD));
  TableEntryNew(quiet, "x", Block("x"), 16, 0);
  EXPECT_TRUE(g_seen.empty());
  NotifyEngineUnadviseDbNotify(quiet, cookies, nullptr, 1, DWORD(NFE_TBL_PROP_ADD));
  TableDispose(&quiet, 1);
}
