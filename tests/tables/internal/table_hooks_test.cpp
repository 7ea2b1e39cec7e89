// The hooks that notifications and undo build on: the observer sees every entry change from
// every path, and '$' variables of a notifying table reach the owner's callback.
#include "tables/table_base.h"

#include <drawbase/foundation.h>
#include <drawbase/table.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace drawbase::tables;

namespace {

struct Recorder : TableObserver {
  std::vector<std::string> log;
  void EntryAdded(CTableBase& t, DWORD id) override {
    log.push_back("add " + std::to_string(id) + " type " + std::to_string(t.EntryType(id)));
  }
  void EntryDeleting(CTableBase& t, DWORD id, BOOL dispose) override {
    log.push_back("delete " + std::to_string(id) + " " + t.NameA(id) + (dispose ? " +data" : ""));
  }
  void EntryDataChanged(CTableBase&, DWORD id, void* old, uint16_t old_type) override {
    log.push_back("data " + std::to_string(id) + (old ? " old" : " null") + " type " + std::to_string(old_type));
  }
  void EntryRenamed(CTableBase& t, DWORD id, std::u16string_view old) override {
    log.push_back("rename " + std::to_string(id) + " " + std::string(old.begin(), old.end()) + "->" + t.NameA(id));
  }
  void TableDisposing(CTableBase&) override { log.push_back("dispose"); }
};

TEST(TableHooks, ObserverSeesEveryPath) {
  Recorder rec;
  HTABLE t = TableNew("observed", 32, DB_TABLE_NAMED | DB_TABLE_VARIABLES, DB_TABLE_DATA_STRING, 3, FALSE);
  TableOf(t)->set_observer(&rec);
  char* v = static_cast<char*>(DBAPINewEx(2));
  std::strcpy(v, "1");
  DWORD a = TableEntryNew(t, "a", v, 2, 0);
  TableSetIntVar(t, a, 2);           // variable setter
  TableEntrySetName(t, a, "b");      // flat rename
  DbTableInvoke r{};                 // single entry point
  r.op = DB_TBLOP_RENAME;
  r.field[0] = reinterpret_cast<DB_INT_PTR>(t);
  r.field[1] = a;
  r.field[2] = reinterpret_cast<DB_INT_PTR>("c");
  ZRTableInvoke(&r);
  TableEntryDelete(t, a, TRUE);
  auto* wide = static_cast<WCHAR*>(DBAPINewEx(4));
  TableEntryNew(t, "w", wide, 0, TRUE);  // wide text: the type is known when the entry is announced
  TableDispose(&t, TRUE);
  EXPECT_EQ(rec.log, (std::vector<std::string>{"add 1 type 0", "data 1 old type 0", "rename 1 a->b", "rename 1 b->c",
                                               "delete 1 c +data", "add 1 type 31", "dispose"}));
}

DbTableVarChange g_last{};
void* g_owner_seen = nullptr;
int Handler(void* owner, const DbTableVarChange& change) {
  g_owner_seen = owner;
  g_last = change;
  return 1;
}

TEST(TableHooks, DollarVariablesReachTheOwnersCallback) {
  SetVariableChangeHandler(&Handler);
  uint8_t app_record[8] = {1};
  HTABLE t = TableNewVarEx("vars", 70000, 0, 0, 32, DB_TABLE_DATA_STRING, 3, app_record);
  char* v = static_cast<char*>(DBAPINewEx(2));
  std::strcpy(v, "1");
  DWORD id = TableEntryNew(t, "$SNAP", v, 2, 0);
  DWORD plain = TableEntryNew(t, "PLAIN", nullptr, 0, 0);
  VariableNotified(true);
  EXPECT_EQ(TableSetStringVar(t, id, "5"), 1);
  EXPECT_EQ(g_owner_seen, app_record);
  EXPECT_EQ(g_last.table, t);
  EXPECT_EQ(g_last.id, id);
  EXPECT_EQ(g_last.variableId, id & 0xFFFF);  // strings pass the low 16 bits
  EXPECT_NE(g_last.variableId, id);
  EXPECT_STREQ(static_cast<const char*>(g_last.data), "5");
  EXPECT_EQ(VariableNotified(true), 1);
  // Numbers pass no variable ID: the entry ID stands in.
  EXPECT_EQ(TableSetIntVar(t, id, 6), 1);
  EXPECT_EQ(g_last.variableId, id);
  VariableNotified(true);
  // Not for names without '$', nor with notifications off.
  g_last = {};
  EXPECT_EQ(TableSetStringVar(t, plain, "x"), 1);
  EXPECT_EQ(g_last.id, 0u);
  TableSetIsNotifyChanges(t, FALSE);
  EXPECT_EQ(TableSetStringVar(t, id, "7"), 1);
  EXPECT_EQ(g_last.id, 0u);
  EXPECT_EQ(VariableNotified(true), 0);
  SetVariableChangeHandler(nullptr);
  TableDispose(&t, TRUE);
}

}  // namespace
