// Variables, property info and the single entry point.
#include <drawbase/foundation.h>
#include <drawbase/table.h>
#include <drawbase/vertex.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

// Wraps a table made with TableNewVar and disposes it with TRUE when the wrapper goes out of
// scope, so every test starts with a new table.
struct VarTable {
  HTABLE h = TableNewVar("vars", 20850, 0, 0, 64, DB_TABLE_DATA_STRING, 3);
  ~VarTable() { TableDispose(&h, TRUE); }
  // The value is copied into a DBAPINewEx block whose size counts the terminator, so "42" gives 3.
  // The new entry's ID is returned, and 0 means TableEntryNew added nothing.
  DWORD Add(const char* name, const char* value) {
    char* copy = static_cast<char*>(DBAPINewEx(std::strlen(value) + 1));
    std::strcpy(copy, value);
    return TableEntryNew(h, name, copy, DWORD(std::strlen(value) + 1), 0);
  }
};

TEST(TableVars, ReadAsTheAskedKind) {
  VarTable v;
  // Every value is stored as text; the getter that is called decides how it is read.
  DWORD i = v.Add("$I", "42"), n = v.Add("$N", "2.5"), p = v.Add("$P", "1,2"), s = v.Add("$S", "text");
  DWORD bad = v.Add("$BAD", "12abc"), big = v.Add("$BIG", "1e999"), huge = v.Add("$HUGE", "1,inf");
  LONG iv = 0;
  double nv = 0;
  VertexStruct vx{};
  EXPECT_EQ(TableGetIntVar(v.h, i, &iv), 1);
  EXPECT_EQ(iv, 42);
  EXPECT_EQ(TableGetNumericVar(v.h, n, &nv), 1);
  EXPECT_EQ(nv, 2.5);
  EXPECT_EQ(TableGetNumericVar(v.h, i, &nv), 1);
  EXPECT_EQ(nv, 42.0);
  // "1,2" has only two comma-separated parts, so z is set to 0.
  EXPECT_EQ(TableGetVertexVar(v.h, p, &vx), 1);
  EXPECT_EQ(vx.x, 1.0);
  EXPECT_EQ(vx.y, 2.0);
  EXPECT_EQ(vx.z, 0.0);  // missing z
  // Wrong kinds are refused and leave the output alone.
  iv = 7;
  EXPECT_EQ(TableGetIntVar(v.h, s, &iv), 0);
  EXPECT_EQ(iv, 7);
  // An integer is the text's leading number.
  EXPECT_EQ(TableGetIntVar(v.h, bad, &iv), 1);
  EXPECT_EQ(iv, 12);
  EXPECT_EQ(TableGetIntVar(v.h, n, &iv), 1);
  EXPECT_EQ(iv, 2);
  // "1e999" overflows a double and is refused, although the text "inf" reads back as infinity in
  // SettersCopyCompareAndFree. A vertex with an inf part is refused as well.
  EXPECT_EQ(TableGetNumericVar(v.h, big, &nv), 0);
  EXPECT_EQ(TableGetVertexVar(v.h, huge, &vx), 0);
  EXPECT_EQ(TableGetVertexVar(v.h, s, &vx), 0);
  // 99999 names no entry in this table.
  EXPECT_EQ(TableGetIntVar(v.h, 99999, &iv), 0);
  // By name.
  EXPECT_EQ(TableGetIntVarEx(v.h, "$i", &iv), 1);
  EXPECT_EQ(iv, 42);
  char buf[16];
  // The string getters return the length without the terminator, so "text" gives 4.
  EXPECT_EQ(TableGetStringVarEx(v.h, "$S", buf, sizeof buf, 0), 4);
  EXPECT_STREQ(buf, "text");
  WCHAR wbuf[16];
  EXPECT_EQ(TableGetStringVarEx_w2(v.h, u"$s", wbuf, 16), 4);
  EXPECT_EQ(std::u16string(wbuf), u"text");
  // A string read of an unknown ID gives -1, not the 0 that the number getters return.
  EXPECT_EQ(TableGetStringVar(v.h, 99999, buf, sizeof buf, 1), -1);
}

TEST(TableVars, SettersCopyCompareAndFree) {
  VarTable v;
  DWORD i = v.Add("$I", "42");
  // The block pointer identifies the stored value, so comparing it after a set shows whether the
  // setter replaced it.
  void* block = TableEntryGetData(v.h, i, nullptr);
  EXPECT_EQ(TableSetIntVar(v.h, i, 42), 1);
  EXPECT_EQ(TableEntryGetData(v.h, i, nullptr), block);  // equal value: untouched
  EXPECT_EQ(TableSetIntVar(v.h, i, -5), 1);
  EXPECT_NE(TableEntryGetData(v.h, i, nullptr), block);  // old block freed (sanitizers check)
  LONG iv;
  TableGetIntVar(v.h, i, &iv);
  EXPECT_EQ(iv, -5);
  // Numbers read back exactly.
  DWORD n = v.Add("$N", "0");
  // Each value comes back equal bit for bit, 0.1 and 1/3 included, so the stored text keeps enough
  // digits. The last value, HUGE_VAL, leaves "inf" as the text checked after the loop.
  for (double value : {0.1, 1.0 / 3.0, -1e-300, 123456789.125, HUGE_VAL}) {
    EXPECT_EQ(TableSetNumericVar(v.h, n, value), 1);
    double back = 0;
    EXPECT_EQ(TableGetNumericVar(v.h, n, &back), 1);
    EXPECT_EQ(back, value);
  }
  EXPECT_STREQ(static_cast<const char*>(TableEntryGetData(v.h, n, nullptr)), "inf");
  DWORD p = v.Add("$P", "");
  VertexStruct in{};
  in.x = 1.5;
  in.y = -2;
  in.z = 0.25;
  // The setter finds "$P" by name, and all three coordinates come back.
  EXPECT_EQ(TableSetVertexVarEx(v.h, "$P", &in), 1);
  VertexStruct out{};
  EXPECT_EQ(TableGetVertexVar(v.h, p, &out), 1);
  EXPECT_EQ(out.x, 1.5);
  EXPECT_EQ(out.y, -2.0);
  EXPECT_EQ(out.z, 0.25);
  // Strings, empty equals empty.
  DWORD s = v.Add("$S", "");
  void* empty = TableEntryGetData(v.h, s, nullptr);
  // A null string counts as the empty string the entry already holds, so the block stays.
  EXPECT_EQ(TableSetStringVar(v.h, s, nullptr), 1);
  EXPECT_EQ(TableEntryGetData(v.h, s, nullptr), empty);
  // A set by ID and then a set by the name in another case leave "def".
  EXPECT_EQ(TableSetStringVar(v.h, s, "abc"), 1);
  EXPECT_EQ(TableSetStringVarEx(v.h, "$s", "def"), 1);
  char buf[8];
  EXPECT_EQ(TableGetStringVar(v.h, s, buf, sizeof buf, 0), 3);
  EXPECT_STREQ(buf, "def");
  // Unknown variables and locked tables.
  EXPECT_EQ(TableSetIntVar(v.h, 99999, 1), 0);
  EXPECT_EQ(TableSetIntVarEx(v.h, "$NOPE", 1), 0);
  // While the table is locked, a different value is refused, but setting the value already held
  // reports success.
  TableSetIsLocked(v.h, TRUE);
  EXPECT_EQ(TableSetStringVar(v.h, s, "ghi"), 0);
  EXPECT_EQ(TableSetStringVar(v.h, s, "def"), 1);  // already holds it
  TableSetIsLocked(v.h, FALSE);
}

TEST(TableVars, WideValues) {
  VarTable v;
  DWORD s = v.Add("$W", "x");
  EXPECT_EQ(TableSetStringVar_w(v.h, s, u"\u00C4rger"), 1);
  BOOL wide = FALSE;
  TableEntryGetData(v.h, s, &wide);
  EXPECT_TRUE(wide);
  char buf[16] = "junk";
  EXPECT_EQ(TableGetStringVar(v.h, s, buf, sizeof buf, 0), -1);  // wide not allowed
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(TableGetStringVar(v.h, s, buf, sizeof buf, 1), 6);
  EXPECT_STREQ(buf, "\xC3\x84rger");
  WCHAR wbuf[16];
  EXPECT_EQ(TableGetStringVar_w(v.h, s, wbuf, 16), 5);
  EXPECT_EQ(std::u16string(wbuf), u"\u00C4rger");
  EXPECT_EQ(TableGetStringVarEx_w(v.h, "$w", wbuf, 16), 5);
  // After the wide "7", the integer getter reads 7, so number reads accept wide text.
  EXPECT_EQ(TableSetStringVarEx_w(v.h, "$W", u"7"), 1);
  LONG iv = 0;
  EXPECT_EQ(TableGetIntVar(v.h, s, &iv), 1);
  EXPECT_EQ(iv, 7);
}

TEST(TableVars, ResourceIdsNameVariablesOfOtherTables) {
  // 20493 is the string resource "$FILLMODE".
  char name[64];
  ASSERT_GT(DBAPILoadString(20493, name, sizeof name), 0);
  HTABLE t = TableNew("defaults", 64, DB_TABLE_NAMED, DB_TABLE_DATA_STRING, 3, FALSE);
  char* value = static_cast<char*>(DBAPINewEx(3));
  std::strcpy(value, "17");
  // The resource text becomes the entry's name, so the getters below find the entry by the
  // resource number rather than by its own ID.
  DWORD id = TableEntryNew(t, name, value, 3, 0);
  ASSERT_EQ(id, 1u);
  LONG iv = 0;
  EXPECT_EQ(TableGetIntVar(t, 20493, &iv), 1);
  EXPECT_EQ(iv, 17);
  double nv = 0;
  EXPECT_EQ(TableGetNumericVar(t, 20493, &nv), 1);
  EXPECT_EQ(nv, 17.0);
  EXPECT_EQ(TableGetIntVar(t, 1, &iv), 0);  // 1 is not a resource naming a variable
  TableDispose(&t, TRUE);
}

TEST(TableProps, BaseDescriptionAndRegistry) {
  HTABLE t = TableNew("props", 32, DB_TABLE_NAMED, DB_TABLE_DATA_STRING, 3, FALSE);
  DWORD id = TableEntryNew(t, "Line Width", nullptr, 0, 0);
  DbPropertyInfo info{}, ui{};
  BOOL enabled = 0;
  // The table handle is passed as a DB_UINT_PTR, the same parameter that takes a registry key such
  // as DB_PROPINFO_APP_DEFAULTS below.
  ASSERT_EQ(TableGetPropertyInfo(reinterpret_cast<DB_UINT_PTR>(t), id, &info, &ui, &enabled), 1);
  EXPECT_EQ(enabled, 1);
  EXPECT_EQ(info.id, id);
  EXPECT_EQ(info.vartype, VT_BSTR);  // a string table's default
  EXPECT_EQ(std::u16string(info.name), u"Line Width");
  EXPECT_EQ(ui.label, ui.name);
  EXPECT_EQ(ui.editorKind, 2);
  // An entry with no data still gets an allocated empty wide value, which DbPropertyInfoClear
  // frees along with the other texts.
  ASSERT_NE(ui.valueW, nullptr);
  EXPECT_EQ(ui.valueW[0], 0);
  DbPropertyInfoClear(&ui);
  // An unknown ID gives 0, and both ui and enabled may be null.
  EXPECT_EQ(TableGetPropertyInfo(reinterpret_cast<DB_UINT_PTR>(t), 99, &info, nullptr, nullptr), 0);

  // The registry under a key, with its own copies of every text.
  DbPropertyInfo reg{};
  reg.id = 20900;
  reg.vartype = VT_I4;
  // Five units copy "Snap" and its terminating zero.
  std::memcpy(reg.name, u"Snap", 5 * sizeof(WCHAR));
  std::u16string label = u"Snap distance";
  reg.label = label.data();
  reg.editorKind = 7;
  reg.editorOption = 3;
  DbPropertyInfoSetValue(&reg, "5");
  reg.vartype = VT_I4;
  EXPECT_EQ(TableAddPropertyInfo(DB_PROPINFO_APP_DEFAULTS, &reg), 1);
  DbPropertyInfoClear(&reg);
  label = u"changed";
  DbPropertyInfo got{}, gotui{};
  // reg was cleared and its label text changed after the add, yet the lookup still sees "Snap
  // distance", "5" and the editor settings, so the registry keeps copies.
  ASSERT_EQ(TableGetPropertyInfo(DB_PROPINFO_APP_DEFAULTS, 20900, &got, &gotui, nullptr), 1);
  EXPECT_EQ(got.vartype, VT_I4);
  EXPECT_STREQ(got.value, "5");
  EXPECT_EQ(std::u16string(gotui.label), u"Snap distance");
  EXPECT_EQ(gotui.editorKind, 7);
  EXPECT_EQ(gotui.editorOption, 3);
  DbPropertyInfoClear(&got);
  DbPropertyInfoClear(&gotui);
  // ID 1 is not registered under this key.
  EXPECT_EQ(TableGetPropertyInfo(DB_PROPINFO_APP_DEFAULTS, 1, &got, nullptr, nullptr), 0);
  // The wide setter sets the VARTYPE; the narrow one keeps it.
  DbPropertyInfoSetValueW(&got, u"w");
  EXPECT_EQ(got.vartype, 31);
  DbPropertyInfoClear(&got);
  TableDispose(&t, FALSE);
}

TEST(TableInvoke, EveryOperation) {
  // run takes the request by value and returns the filled copy. A request therefore stays
  // unchanged unless the result is assigned back, as the find and enum loops do to carry their
  // cursor forward.
  auto run = [](DbTableInvoke r) {
    EXPECT_EQ(ZRTableInvoke(&r), 1) << r.op;
    return r;
  };
  DbTableInvoke r{};
  r.op = DB_TBLOP_NEW;
  // wide = 1 makes field[0] a UTF-16 name. The new handle comes back in field[7], and
  // TableGetHandle finds it under a name that differs in case.
  r.wide = 1;
  r.field[0] = DB_INT_PTR(u"Invoke_Table");
  r.field[1] = 32;
  r.field[2] = DB_TABLE_NAMED;
  r.field[4] = DB_TABLE_DATA_STRING;
  r.field[5] = 3;
  r.field[6] = 1;
  DB_INT_PTR t = run(r).field[7];
  ASSERT_NE(t, 0);
  EXPECT_EQ(reinterpret_cast<DB_INT_PTR>(TableGetHandle("invoke_table")), t);

  DbTableInvoke add{};
  add.op = DB_TBLOP_ADD;
  add.field[0] = t;
  add.field[1] = DB_INT_PTR("Alpha");
  // field[6] holds the new ID. "alpha" differs from "Alpha" only in case and gets 0.
  EXPECT_EQ(run(add).field[6], 1);
  add.field[1] = DB_INT_PTR("\x02Hidden");
  EXPECT_EQ(run(add).field[6], 2);
  add.field[1] = DB_INT_PTR("alpha");
  EXPECT_EQ(run(add).field[6], 0);  // taken

  DbTableInvoke count{};
  count.op = DB_TBLOP_COUNT;
  count.field[0] = t;
  for (int filter : {0, 1, 2}) {
    count.field[1] = filter;
    // Filter 0 counts both entries; filters 1 and 2 each count one.
    EXPECT_EQ(run(count).field[2], filter == 0 ? 2 : 1);
  }
  // Rename to a taken name makes it unique.
  DbTableInvoke rename{};
  rename.op = DB_TBLOP_RENAME;
  rename.field[0] = t;
  rename.field[1] = 2;
  rename.field[2] = DB_INT_PTR("ALPHA");
  // Renaming entry 2 to "ALPHA" while "Alpha" exists gives "ALPHA(1)", 8 characters.
  EXPECT_EQ(run(rename).field[3], 2);
  char name[32];
  DbTableInvoke get_name{};
  get_name.op = DB_TBLOP_GET_ENTRY_NAME;
  get_name.field[0] = t;
  get_name.field[1] = 2;
  get_name.field[2] = DB_INT_PTR(name);
  get_name.field[3] = sizeof name;
  EXPECT_EQ(run(get_name).field[4], 8);
  EXPECT_STREQ(name, "ALPHA(1)");
  get_name.field[3] = -1;
  get_name.field[2] = 0;
  // With no buffer and a size of -1, only the length, 8, is returned.
  EXPECT_EQ(run(get_name).field[4], 8);

  // Text data in and out, narrow and wide.
  DbTableInvoke set_text{};
  set_text.op = DB_TBLOP_SET_TEXT;
  set_text.field[0] = t;
  set_text.field[1] = 1;
  set_text.field[2] = DB_INT_PTR("hello");
  EXPECT_EQ(run(set_text).field[3], 1);
  WCHAR wtext[16];
  DbTableInvoke get_text{};
  get_text.op = DB_TBLOP_GET_TEXT;
  get_text.wide = 1;
  get_text.field[0] = t;
  get_text.field[1] = 1;
  get_text.field[2] = DB_INT_PTR(wtext);
  get_text.field[3] = 16;
  // The narrow "hello" reads back as 5 wide units.
  EXPECT_EQ(run(get_text).field[4], 5);
  EXPECT_EQ(std::u16string(wtext), u"hello");

  // Data as a variant and back.
  DbVariant v{};
  DbTableInvoke get_data{};
  get_data.op = DB_TBLOP_GET_DATA;
  get_data.field[0] = t;
  get_data.field[1] = 1;
  get_data.field[2] = 1;
  get_data.field[3] = DB_INT_PTR(&v);
  // The variant comes out as a BSTR, which DbVariantClear frees.
  EXPECT_EQ(run(get_data).field[4], 1);
  EXPECT_EQ(v.vt, VT_BSTR);
  EXPECT_EQ(std::u16string(v.bstrVal), u"hello");
  DbVariantClear(&v);
  DbVariant in{};
  in.vt = VT_I4;
  in.lVal = -12;
  DbTableInvoke set_data{};
  set_data.op = DB_TBLOP_SET_DATA;
  set_data.field[0] = t;
  set_data.field[1] = 1;
  set_data.field[2] = 1;
  set_data.field[3] = DB_INT_PTR(&in);
  EXPECT_EQ(run(set_data).field[4], 1);
  LONG iv = 0;
  // The VT_I4 value -12 is stored so that the integer getter reads it by name.
  EXPECT_EQ(TableGetIntVarEx(reinterpret_cast<HTABLE>(t), "Alpha", &iv), 1);
  EXPECT_EQ(iv, -12);

  // Find by name and by prefix; enumerate.
  DbTableInvoke find{};
  find.op = DB_TBLOP_FIND;
  find.field[0] = t;
  find.field[1] = DB_INT_PTR("alp");
  find.field[2] = 1;
  find.field[3] = -1;
  // field[2] 1 asks for a prefix match and field[3] -1 starts the search. Each run on the returned
  // request continues from its cursor: IDs 1, then 2, then 0 when none is left.
  DbTableInvoke found = run(find);
  EXPECT_EQ(found.field[4], 1);
  found = run(found);
  EXPECT_EQ(found.field[4], 2);
  found = run(found);
  EXPECT_EQ(found.field[4], 0);
  find.field[2] = 0;
  find.field[1] = DB_INT_PTR("alpha(1)");
  // With field[2] 0, the whole name must match, again without regard to case.
  EXPECT_EQ(run(find).field[4], 2);
  DbTableInvoke each{};
  each.op = DB_TBLOP_ENUM;
  each.field[0] = t;
  each.field[1] = -1;
  each.field[2] = DB_INT_PTR(name);
  each.field[3] = sizeof name;
  std::string names;
  // The loop stops when field[4] is 0; here the names come in ID order.
  for (each = run(each); each.field[4]; each = run(each)) names += std::string(name) + ";";
  EXPECT_EQ(names, "Alpha;ALPHA(1);");

  DbTableInvoke exists{};
  exists.op = DB_TBLOP_EXISTS;
  exists.field[0] = t;
  exists.field[1] = 2;
  EXPECT_EQ(run(exists).field[2], 1);
  DbTableInvoke del{};
  del.op = DB_TBLOP_DELETE;
  del.field[0] = t;
  del.field[1] = 2;
  EXPECT_EQ(run(del).field[3], 1);
  // A second delete of the same ID reports 0.
  EXPECT_EQ(run(del).field[3], 0);
  EXPECT_EQ(run(exists).field[2], 0);

  DbTableInvoke owner{};
  owner.op = DB_TBLOP_GET_OWNER;
  owner.field[0] = t;
  // A table made through this entry point reports owner 0.
  EXPECT_EQ(run(owner).field[1], 0);
  DbTableInvoke set_name{};
  set_name.op = DB_TBLOP_SET_NAME;
  set_name.field[0] = t;
  set_name.field[1] = DB_INT_PTR("Renamed_Table");
  run(set_name);
  DbTableInvoke table_name{};
  table_name.op = DB_TBLOP_GET_NAME;
  table_name.field[0] = t;
  table_name.field[1] = DB_INT_PTR(name);
  table_name.field[2] = sizeof name;
  // field[3] is the name's length, 13 for "Renamed_Table".
  EXPECT_EQ(run(table_name).field[3], 13);
  EXPECT_STREQ(name, "Renamed_Table");

  DbTableInvoke unknown{};
  unknown.op = 17;
  // These calls go direct because run expects a result of 1.
  EXPECT_EQ(ZRTableInvoke(&unknown), 0);
  EXPECT_EQ(ZRTableInvoke(nullptr), 0);

  DbTableInvoke dispose{};
  dispose.op = DB_TBLOP_DISPOSE;
  dispose.field[0] = t;
  dispose.field[1] = 1;
  EXPECT_EQ(run(dispose).field[2], 1);
  // After dispose with field[1] 1, the table's last name no longer finds it.
  EXPECT_EQ(TableGetHandle("Renamed_Table"), nullptr);
}

}  // namespace

// A null name is an empty name on every add path, as with TableEntryNew: accepted once by a
// named table (the second is a taken name), any number of times by an unnamed one. Adding
// wide text with no name through the single entry point once dereferenced the null name.
TEST(TableInvoke, EveryAddPathTakesANullNameAsTableEntryNewDoes) {
  enum Path { kEntryNew, kEntryNewWide, kInvokeNarrow, kInvokeWide, kInvokeNarrowText, kInvokeWideText };
  // Text paths hand over a new 4-unit block holding u"abc" and its zero; the other paths pass no
  // data.
  auto add = [](HTABLE t, Path path) -> DWORD {
    bool text = path == kEntryNewWide || path == kInvokeNarrowText || path == kInvokeWideText;
    void* data = nullptr;
    if (text) {
      data = DBAPINewEx(4 * sizeof(WCHAR));
      std::memcpy(data, u"abc", 4 * sizeof(WCHAR));
    }
    if (path == kEntryNew || path == kEntryNewWide) return TableEntryNew(t, nullptr, data, 0, text);
    DbTableInvoke r{};
    r.op = DB_TBLOP_ADD;
    r.wide = path == kInvokeWide || path == kInvokeWideText;
    r.field[0] = DB_INT_PTR(t);
    // field[3] carries the data and field[5] the text flag.
    r.field[1] = 0;  // no name
    r.field[3] = DB_INT_PTR(data);
    r.field[5] = text;
    EXPECT_EQ(ZRTableInvoke(&r), 1);
    return DWORD(r.field[6]);
  };
  for (Path path : {kEntryNew, kEntryNewWide, kInvokeNarrow, kInvokeWide, kInvokeNarrowText, kInvokeWideText}) {
    for (BYTE generation : {2, 3}) {
      SCOPED_TRACE(testing::Message() << "path " << path << ", generation " << int(generation));
      HTABLE named = TableNew("null_names", 32, DB_TABLE_NAMED, DB_TABLE_DATA_STRING, generation, FALSE);
      // IDs start at 1 in each new table, so the unnamed table's two adds give 1 and 2.
      EXPECT_EQ(add(named, path), 1u);
      EXPECT_EQ(add(named, path), 0u);  // the empty name is taken
      HTABLE unnamed = TableNew("null_names", 32, 0, DB_TABLE_DATA_STRING, generation, FALSE);
      EXPECT_EQ(add(unnamed, path), 1u);
      EXPECT_EQ(add(unnamed, path), 2u);
      TableDispose(&named, TRUE);
      TableDispose(&unnamed, TRUE);
    }
  }
}

// Integer variables read their leading whole number; text without one, or a number beyond 32
// bits, is refused and leaves the output alone.
TEST(TableVars, IntegersReadTheirLeadingNumber) {
  VarTable v;
  // "0x1F" gives 0 because reading stops at x. "-2147483648" is exactly INT32_MIN and accepted,
  // while "2147483648" is one past INT32_MAX and refused. A sign with no digits after it, or a
  // letter before the digits, is refused.
  struct Case {
    const char* text;
    int ok;
    LONG value;
  } cases[] = {
      {"12abc", 1, 12}, {" 7", 1, 7},  {"-3 ", 1, -3}, {"+5x", 1, 5},  {"2.5", 1, 2},
      {"\t42\n", 1, 42}, {"0x1F", 1, 0}, {"-2147483648", 1, INT32_MIN},
      {"abc", 0, 0},    {"", 0, 0},     {"-", 0, 0},    {"+", 0, 0},    {"+-5", 0, 0},
      {" x12", 0, 0},   {"2147483648", 0, 0}, {"99999999999", 0, 0},
  };
  for (const Case& c : cases) {
    // Each case is added, read and deleted, so the table holds one $V at a time.
    DWORD id = v.Add("$V", c.text);
    ASSERT_NE(id, 0u) << c.text;
    // 777 is kept only when a read is refused, which the second expectation checks.
    LONG out = 777;
    EXPECT_EQ(TableGetIntVar(v.h, id, &out), c.ok) << "'" << c.text << "'";
    EXPECT_EQ(out, c.ok ? c.value : 777) << "'" << c.text << "'";
    TableEntryDelete(v.h, id, TRUE);
  }
}
