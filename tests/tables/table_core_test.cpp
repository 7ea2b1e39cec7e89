// Tables as a host uses them: identifiers, names, the table list, locks, data ownership.
#include <drawbase/foundation.h>
#include <drawbase/table.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Owns a table for one test.
struct Table {
  // The handle, public so a test can dispose it early. TableDispose nulls it, and the destructor's
  // later dispose is then a no-op on a null handle.
  HTABLE h;
  // Defaults are generation 3, shared data and not registered in the process list.
  Table(WORD flags, BYTE generation = 3, BYTE kind = DB_TABLE_DATA_SHARED, BOOL reg = FALSE, const char* name = "T")
      : h(TableNew(name, 32, flags, kind, generation, reg)) {}
  // Disposes without data. Tests that give entries blocks free them themselves, by deleting with
  // TRUE or disposing with TRUE first.
  ~Table() { TableDispose(&h, FALSE); }
  operator HTABLE() const { return h; }
};

std::string Name(HTABLE t, DWORD id) {
  char buf[8192];
  TableEntryGetName(t, id, buf, sizeof buf);
  return buf;
}

// IDs in enumeration order; TableEntryFirst and TableEntryNext return 0 at the end.
std::vector<DWORD> Ids(HTABLE t) {
  std::vector<DWORD> ids;
  DWORD cursor = 0;
  for (DWORD id = TableEntryFirst(t, &cursor); id; id = TableEntryNext(t, &cursor)) ids.push_back(id);
  return ids;
}

// Run for both table generations, which must number entries the same way.
TEST(TableIds, SlotsAndTheFreeSlotStack) {
  for (BYTE generation : {BYTE(2), BYTE(3)}) {
    SCOPED_TRACE(int(generation));
    Table t(DB_TABLE_NAMED, generation);
    ASSERT_NE(t.h, nullptr);
    // An empty table starts at ID 1 and starts again there once emptied.
    EXPECT_EQ(TableEntryNew(t, "a", nullptr, 0, 0), 1u);
    TableEntryDelete(t, 1, FALSE);
    EXPECT_EQ(TableCount(t), 0u);
    EXPECT_EQ(TableEntryNew(t, "b", nullptr, 0, 0), 1u);
    EXPECT_EQ(TableEntryNew(t, "c", nullptr, 0, 0), 2u);
    EXPECT_EQ(TableEntryNew(t, "d", nullptr, 0, 0), 3u);
    EXPECT_EQ(TableEntryNew(t, "e", nullptr, 0, 0), 4u);
    // Freed slots come back most recently freed first.
    TableEntryDelete(t, 2, FALSE);
    TableEntryDelete(t, 4, FALSE);
    EXPECT_EQ(TableEntryNew(t, "f", nullptr, 0, 0), 4u);
    EXPECT_EQ(TableEntryNew(t, "g", nullptr, 0, 0), 2u);
    EXPECT_EQ(TableEntryNew(t, "h", nullptr, 0, 0), 5u);
    // Enumeration starts at the lowest used slot, which follows deletions.
    TableEntryDelete(t, 1, FALSE);
    TableEntryDelete(t, 2, FALSE);
    EXPECT_EQ(Ids(t), (std::vector<DWORD>{3, 4, 5}));
    EXPECT_EQ(TableCount(t), 3u);
    // Bad IDs are ignored.
    for (DWORD bad : {0u, 2u, 6u, 1000u, 0xFFFFFFFFu}) {
      TableEntryDelete(t, bad, TRUE);
      EXPECT_FALSE(IsTableEntryExists(t, bad));
      EXPECT_EQ(TableEntryGetData(t, bad, nullptr), nullptr);
      EXPECT_EQ(TableEntrySetData(t, bad, nullptr, 0), 0u);
    }
    EXPECT_EQ(TableCount(t), 3u);
  }
}

// With no reuse, the deleted 2 is skipped and the new entry gets 4. Once every entry is gone,
// numbering restarts at 1 anyway.
TEST(TableIds, NoReuseStillRestartsWhenEmpty) {
  Table t(DB_TABLE_NAMED | DB_TABLE_NO_REUSE);
  TableEntryNew(t, "a", nullptr, 0, 0);
  TableEntryNew(t, "b", nullptr, 0, 0);
  TableEntryNew(t, "c", nullptr, 0, 0);
  TableEntryDelete(t, 2, FALSE);
  EXPECT_EQ(TableEntryNew(t, "d", nullptr, 0, 0), 4u);
  for (DWORD id : {1u, 3u, 4u}) TableEntryDelete(t, id, FALSE);
  EXPECT_EQ(TableEntryNew(t, "e", nullptr, 0, 0), 1u);
}

// A first ID of 0 would make 0 a valid entry, so numbering begins at 1 instead and ID 0 never
// exists.
TEST(TableIds, FirstIdZeroNeverHandsOutTheNoneId) {
  HTABLE t = TableNewVar("vars0", 0, 0, 0, 32, DB_TABLE_DATA_STRING, 3);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(TableEntryNew(t, "a", nullptr, 0, 0), 1u);
  EXPECT_EQ(TableEntryNew(t, "b", nullptr, 0, 0), 2u);
  EXPECT_FALSE(IsTableEntryExists(t, 0));
  TableEntryDelete(t, 1, FALSE);
  TableEntryDelete(t, 2, FALSE);
  EXPECT_EQ(TableEntryNew(t, "c", nullptr, 0, 0), 1u);
  TableDispose(&t, FALSE);
  // A variable table numbers from its first ID.
  HTABLE v = TableNewVar("vars", 20850, 0, 0, 32, DB_TABLE_DATA_STRING, 3);
  EXPECT_EQ(TableGetFlags(v), DB_TABLE_VAR_FLAGS);
  EXPECT_EQ(TableEntryNew(v, "$A", nullptr, 0, 0), 20850u);
  EXPECT_EQ(TableEntryNew(v, "$B", nullptr, 0, 0), 20851u);
  EXPECT_FALSE(IsTableEntryExists(v, 20849));
  TableDispose(&v, FALSE);
}

TEST(TableNames, CollisionsFollowTheCaseRule) {
  struct Case {
    const char* first;
    const char* second;
    bool collide_nocase;
  } cases[] = {
      {"abc", "ABC", true},
      {"Layer 1", "LAYER 1", true},
      {"\xC3\xA4rger", "\xC3\x84RGER", true},  // ärger / ÄRGER
      {"Stra\xC3\x9F" "e", "STRASSE", true},     // full case folding
      {"abc", "abd", false},
      {"a", "a ", false},
  };
  // For each pair, a case-insensitive table refuses the second name exactly when collide_nocase is
  // set, and a case-sensitive table accepts both as IDs 1 and 2.
  for (BYTE generation : {BYTE(2), BYTE(3)}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.first) + " / " + c.second + " gen " + std::to_string(generation));
      Table nocase(DB_TABLE_NAMED, generation);
      ASSERT_EQ(TableEntryNew(nocase, c.first, nullptr, 0, 0), 1u);
      EXPECT_EQ(TableEntryNew(nocase, c.second, nullptr, 0, 0) == 0, c.collide_nocase);
      // Set to 7 to prove the lookup writes the cursor, rather than leaving it untouched.
      DWORD cursor = 7;
      // A collided name finds the first entry (1); a distinct name finds the second entry (2).
      EXPECT_EQ(TableEntryGetIDFirst(nocase, &cursor, c.second), c.collide_nocase ? 1u : 2u);
      EXPECT_EQ(cursor, 0u);  // a named table leaves the cursor at 0 ...
      EXPECT_EQ(TableEntryGetIDNext(nocase, &cursor, c.second), 0u);  // ... and has no next
      Table cs(DB_TABLE_NAMED | DB_TABLE_CASE_SENSITIVE, generation);
      EXPECT_EQ(TableEntryNew(cs, c.first, nullptr, 0, 0), 1u);
      EXPECT_EQ(TableEntryNew(cs, c.second, nullptr, 0, 0), 2u);
    }
  }
}

TEST(TableNames, RenameNeverStealsAName) {
  for (BYTE generation : {BYTE(2), BYTE(3)}) {
    Table t(DB_TABLE_NAMED, generation);
    DWORD a = TableEntryNew(t, "Alpha", nullptr, 0, 0);
    DWORD b = TableEntryNew(t, "Beta", nullptr, 0, 0);
    // A rename to a name held by another entry under the case rule returns 0 and leaves the old
    // name in place.
    EXPECT_EQ(TableEntrySetName(t, b, "ALPHA"), 0u);  // taken under the case rule
    EXPECT_EQ(Name(t, b), "Beta");
    DWORD cursor = 0;
    EXPECT_EQ(TableEntryGetIDFirst(t, &cursor, "alpha"), a);
    EXPECT_EQ(TableEntryGetIDFirst(t, &cursor, "beta"), b);
    // A new spelling of its own name, and a free name, are fine.
    EXPECT_EQ(TableEntrySetName(t, a, "ALPHA"), a);
    EXPECT_EQ(Name(t, a), "ALPHA");
    EXPECT_EQ(TableEntrySetName(t, b, "Gamma"), b);
    EXPECT_EQ(TableEntryGetIDFirst(t, &cursor, "beta"), 0u);
    EXPECT_EQ(TableEntryGetIDFirst(t, &cursor, "GAMMA"), b);
    // Once Beta is renamed to Gamma its old name is free again, so a new entry can take it as ID
    // 3.
    EXPECT_EQ(TableEntryNew(t, "Beta", nullptr, 0, 0), 3u);
  }
}

// 5000 names force the name index to grow. Deleting every other entry leaves deleted markers that
// lookups and inserts must step over.
TEST(TableNames, ManyNamesAcrossIndexGrowthAndDeletion) {
  Table t(DB_TABLE_NAMED);
  const int n = 5000;
  for (int i = 0; i < n; ++i) ASSERT_EQ(TableEntryNew(t, ("Name" + std::to_string(i)).c_str(), nullptr, 0, 0), DWORD(i + 1));
  // Even i means odd IDs 1, 3, 5 and so on are deleted; the lookup below expects only odd i to be
  // found.
  for (int i = 0; i < n; i += 2) TableEntryDelete(t, DWORD(i + 1), FALSE);
  for (int i = 0; i < n; ++i) {
    DWORD cursor = 0;
    EXPECT_EQ(TableEntryGetIDFirst(t, &cursor, ("NAME" + std::to_string(i)).c_str()), i % 2 ? DWORD(i + 1) : 0u) << i;
  }
  // Churn: deleted markers never make a lookup miss or an insert fail.
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < n; i += 2) EXPECT_NE(TableEntryNew(t, ("x" + std::to_string(i)).c_str(), nullptr, 0, 0), 0u);
    for (int i = 0; i < n; i += 2) {
      DWORD cursor = 0;
      DWORD id = TableEntryGetIDFirst(t, &cursor, ("X" + std::to_string(i)).c_str());
      ASSERT_NE(id, 0u);
      TableEntryDelete(t, id, FALSE);
    }
  }
  // After the churn only the 2500 survivors from the first pass remain.
  EXPECT_EQ(TableCount(t), DWORD(n / 2));
}

// An unnamed table accepts "DUP" beside "dup". A lookup leaves the found ID in the cursor, so
// TableEntryGetIDNext continues from there and finds the other casing.
TEST(TableNames, UnnamedTablesKeepDuplicatesAndScanInOrder) {
  Table t(0);
  EXPECT_EQ(TableEntryNew(t, "dup", nullptr, 0, 0), 1u);
  EXPECT_EQ(TableEntryNew(t, "other", nullptr, 0, 0), 2u);
  EXPECT_EQ(TableEntryNew(t, "DUP", nullptr, 0, 0), 3u);
  DWORD cursor = 0;
  EXPECT_EQ(TableEntryGetIDFirst(t, &cursor, "dup"), 1u);
  EXPECT_EQ(cursor, 1u);
  EXPECT_EQ(TableEntryGetIDNext(t, &cursor, "dup"), 3u);
  EXPECT_EQ(TableEntryGetIDNext(t, &cursor, "dup"), 0u);
}

// A name of exactly the limit is kept whole, and a null buffer returns the full length. One byte
// more is refused for both new entries and renames.
TEST(TableNames, LongNamesUpToTheLimit) {
  Table t(DB_TABLE_NAMED, 2);
  std::string longest(DB_TABLE_NAME_LIMIT, 'n');
  DWORD id = TableEntryNew(t, longest.c_str(), nullptr, 0, 0);
  EXPECT_NE(id, 0u);
  EXPECT_EQ(Name(t, id), longest);
  EXPECT_EQ(TableEntryGetName(t, id, nullptr, 0), LONG(longest.size()));
  std::string too_long(DB_TABLE_NAME_LIMIT + 1, 'n');
  EXPECT_EQ(TableEntryNew(t, too_long.c_str(), nullptr, 0, 0), 0u);
  EXPECT_EQ(TableEntrySetName(t, id, too_long.c_str()), 0u);
  EXPECT_EQ(TableCount(t), 1u);
  // A short buffer gets a terminated prefix that never splits a character.
  DWORD deg = TableEntryNew(t, "ab\xC2\xB0", nullptr, 0, 0);
  char buf[4];
  EXPECT_EQ(TableEntryGetName(t, deg, buf, 4), 4);
  EXPECT_STREQ(buf, "ab");
}

// Generations other than 2 and 3 give no table. Nothing is registered either, because the process
// list's first table is unchanged.
TEST(Tables, OnlyGenerationsTwoAndThreeMakeTables) {
  DB_UINT_PTR cursor = 0;
  HTABLE before = TableFirst(&cursor);
  for (BYTE g : {BYTE(0), BYTE(1), BYTE(4), BYTE(255)}) {
    EXPECT_EQ(TableNew("ghost", 32, DB_TABLE_NAMED, 1, g, TRUE), nullptr);
    EXPECT_EQ(TableNewVar("ghost", 1, 0, 0, 32, 2, g), nullptr);
  }
  EXPECT_EQ(TableFirst(&cursor), before);
  EXPECT_EQ(TableGetHandle("ghost"), nullptr);
  // Every call on a null table is a harmless failure.
  EXPECT_EQ(TableEntryNew(nullptr, "a", nullptr, 0, 0), 0u);
  EXPECT_EQ(TableCount(nullptr), 0u);
  EXPECT_EQ(TableGetName(nullptr, nullptr, 0), 0);
  HTABLE none = nullptr;
  TableDispose(&none, TRUE);
  TableDispose(nullptr, TRUE);
}

// The registered names are found case-insensitively, and the unregistered table is not found.
TEST(Tables, TheProcessListFindsRegisteredTablesByName) {
  Table a(DB_TABLE_NAMED, 3, 1, TRUE, "0000000000001234_Layers_");
  Table b(DB_TABLE_NAMED, 2, 1, TRUE, "Other_Table");
  Table hidden(DB_TABLE_NAMED, 2, 1, FALSE, "Unlisted");
  EXPECT_EQ(TableGetHandle("0000000000001234_LAYERS_"), a.h);
  EXPECT_EQ(TableGetHandle("other_table"), b.h);
  EXPECT_EQ(TableGetHandle("Unlisted"), nullptr);
  // Newest first.
  DB_UINT_PTR cursor = 0;
  EXPECT_EQ(TableFirst(&cursor), b.h);
  EXPECT_EQ(TableNext(&cursor), a.h);
  char name[64];
  // The return value is the name's length: 24 characters.
  EXPECT_EQ(TableGetName(a, name, sizeof name), 24);
  EXPECT_STREQ(name, "0000000000001234_Layers_");
  EXPECT_EQ(TableSetName(a, "renamed"), 0);
  HTABLE gone = b.h;
  // Disposing unlinks the table from the process list, so the list starts at a again and lookup by
  // name fails.
  TableDispose(&b.h, FALSE);
  EXPECT_EQ(b.h, nullptr);
  EXPECT_EQ(TableGetHandle("Other_Table"), nullptr);
  EXPECT_EQ(TableFirst(&cursor), a.h);
  (void)gone;
}

// While locked, data and name changes return 0 and leave the entry as it was. Locking also makes
// the table report notifications as off.
TEST(Tables, LockedTablesRefuseChanges) {
  Table t(DB_TABLE_NAMED | DB_TABLE_CAN_NOTIFY);
  char* data = static_cast<char*>(DBAPINewEx(8));
  DWORD id = TableEntryNew(t, "a", data, 8, 0);
  EXPECT_TRUE(TableGetIsNotifyChanges(t));
  TableSetIsLocked(t, TRUE);
  EXPECT_TRUE(TableGetIsLocked(t));
  EXPECT_TRUE(TableGetFlags(t) & DB_TABLE_LOCKED);
  EXPECT_FALSE(TableGetIsNotifyChanges(t));
  EXPECT_EQ(TableEntrySetData(t, id, nullptr, 0), 0u);
  EXPECT_EQ(TableEntrySetName(t, id, "b"), 0u);
  EXPECT_EQ(TableEntryGetData(t, id, nullptr), data);
  EXPECT_EQ(Name(t, id), "a");
  TableSetIsLocked(t, FALSE);
  EXPECT_EQ(TableEntrySetName(t, id, "b"), id);
  // Notification nesting.
  TableSetIsNotifyChanges(t, FALSE);
  EXPECT_FALSE(TableGetIsNotifyChanges(t));
  TableSetIsNotifyChanges(t, FALSE);  // never below zero
  TableSetIsNotifyChanges(t, TRUE);
  EXPECT_TRUE(TableGetIsNotifyChanges(t));
  // Drop collisions and the changed word are plain flags.
  TableSetDropCollisions(t, TRUE);
  EXPECT_TRUE(TableGetFlags(t) & DB_TABLE_DROP_COLLISIONS);
  TableSetDropCollisions(t, FALSE);
  EXPECT_FALSE(TableGetFlags(t) & DB_TABLE_DROP_COLLISIONS);
  TableSetChanged(t, 5);
  EXPECT_EQ(TableGetChanged(t), 5u);
  // Deleted with TRUE so the 8-byte block given at creation is freed, since the Table destructor
  // frees no data.
  TableEntryDelete(t, id, TRUE);
}

// A data-block table at generation 3. The blocks the table holds at the end are freed by disposing
// with TRUE.
TEST(Tables, DataOwnership) {
  Table t(DB_TABLE_NAMED, 3, DB_TABLE_DATA_BLOCK);
  char* first = static_cast<char*>(DBAPINewEx(16));
  char* second = static_cast<char*>(DBAPINewEx(16));
  DWORD id = TableEntryNew(t, "e", first, 16, 0);
  // Setting data never frees the old block: the caller still owns it.
  EXPECT_EQ(TableEntrySetData(t, id, second, 0), id);
  std::strcpy(first, "still mine");
  DBAPIDisposeEx(first);
  BOOL wide = TRUE;
  EXPECT_EQ(TableEntryGetData(t, id, &wide), second);
  EXPECT_FALSE(wide);
  // Wide text entries: the text is copied and the caller's block released.
  auto* text = static_cast<WCHAR*>(DBAPINewEx(8 * sizeof(WCHAR)));
  std::memcpy(text, u"wide", 5 * sizeof(WCHAR));
  // Size 0 with the wide flag makes the table store its own copy of the text and release the
  // caller's block, which is therefore not freed here.
  DWORD w = TableEntryNew(t, "w", text, 0, TRUE);
  EXPECT_NE(TableEntryGetData(t, w, &wide), nullptr);
  EXPECT_TRUE(wide);
  EXPECT_EQ(std::u16string(static_cast<const WCHAR*>(TableEntryGetData(t, w, nullptr))), u"wide");
  // A taken name leaves the caller's plain block with the caller.
  char* third = static_cast<char*>(DBAPINewEx(4));
  // "E" collides with "e", so creation returns 0 and the block stays with the caller, who frees
  // it.
  EXPECT_EQ(TableEntryNew(t, "E", third, 4, 0), 0u);
  DBAPIDisposeEx(third);
  // Dispose with data frees every block (the sanitizer build checks for leaks).
  TableDispose(&t.h, TRUE);
}

// TableDestroy takes the table handle itself, as hosts pass it.
TEST(Tables, DestroyFreesStringsAndBlocksButNotSharedData) {
  // Registered, so the lookup by name after destroying proves it was unlinked from the process
  // list.
  HTABLE strings = TableNew("s", 32, DB_TABLE_NAMED, DB_TABLE_DATA_STRING, 2, TRUE);
  TableEntryNew(strings, "a", DBAPINewEx(4), 4, 0);
  TableEntryNew(strings, "b", DBAPINewEx(4), 4, 0);
  EXPECT_EQ(TableDestroy(strings, DB_TABLE_DATA_STRING), 1);
  EXPECT_EQ(TableGetHandle("s"), nullptr);  // unlinked from the process's tables
  static char shared[4] = "abc";
  HTABLE pointers = TableNew("p", 32, DB_TABLE_NAMED, DB_TABLE_DATA_SHARED, 2, FALSE);
  TableEntryNew(pointers, "a", shared, 4, 0);
  // With shared data, destroying leaves the caller's static buffer untouched.
  EXPECT_EQ(TableDestroy(pointers, DB_TABLE_DATA_SHARED), 1);
  EXPECT_STREQ(shared, "abc");
  EXPECT_EQ(TableDestroy(nullptr, DB_TABLE_DATA_STRING), 0);
}

// Copying blocks of a given size takes no more than each source block holds: a wide-text
// entry of 6 bytes copied with size 64 reads 6 bytes and leaves the rest of the copy zero.
TEST(Tables, CopyOfBlocksReadsNoMoreThanTheSourceHolds) {
  HTABLE src = TableNew("copy_src", 32, DB_TABLE_NAMED, DB_TABLE_DATA_STRING, 2, FALSE);
  auto* wide = static_cast<WCHAR*>(DBAPINewEx(3 * sizeof(WCHAR)));
  std::memcpy(wide, u"ab", 3 * sizeof(WCHAR));
  DWORD w = TableEntryNew(src, "w", wide, 0, TRUE);
  ASSERT_NE(w, 0u);
  const void* held = TableEntryGetData(src, w, nullptr);
  // The held copy of "ab" with its terminator takes at least 6 bytes and less than the 64
  // requested below, so the copy would read past it if it used the requested size.
  ASSERT_EQ(DBAPIMemSize(held) >= 6 && DBAPIMemSize(held) < 64, true);
  HTABLE dst = TableNew("copy_dst", 32, DB_TABLE_NAMED, DB_TABLE_DATA_BLOCK, 2, FALSE);
  EXPECT_EQ(TableCopy(src, dst, DB_TABLE_DATA_BLOCK, 64), 1);
  DWORD cursor = 0;
  DWORD copied = TableEntryGetIDFirst(dst, &cursor, "w");
  ASSERT_NE(copied, 0u);
  auto* bytes = static_cast<const unsigned char*>(TableEntryGetData(dst, copied, nullptr));
  ASSERT_GE(DBAPIMemSize(bytes), 64u);
  EXPECT_EQ(std::memcmp(bytes, u"ab", 6), 0);
  size_t source_size = DBAPIMemSize(held);
  // Every byte from the end of the source block up to 64 must be zero.
  for (size_t i = source_size; i < 64; ++i) EXPECT_EQ(bytes[i], 0) << i;
  TableDispose(&dst, TRUE);
  TableDispose(&src, TRUE);
}

// In a data-keyed table the data bytes are the key. Equal bytes in a different array are refused,
// and once the first entry is deleted the same bytes are accepted and take the freed ID 1.
TEST(Tables, DataKeyedTables) {
  Table t(DB_TABLE_NAMED | DB_TABLE_DATA_KEYED, 2);
  double a[2] = {1.0, 2.0}, b[2] = {1.0, 3.0}, a2[2] = {1.0, 2.0};
  EXPECT_EQ(TableEntryNew(t, nullptr, a, sizeof a, 0), 1u);
  EXPECT_EQ(TableEntryNew(t, nullptr, b, sizeof b, 0), 2u);
  EXPECT_EQ(TableEntryNew(t, nullptr, a2, sizeof a2, 0), 0u);  // same bytes
  EXPECT_EQ(TableCount(t), 2u);
  TableEntryDelete(t, 1, FALSE);
  EXPECT_EQ(TableEntryNew(t, nullptr, a2, sizeof a2, 0), 1u);
}

TEST(Tables, WrappersAndSpecialIds) {
  Table t(DB_TABLE_NAMED);
  DWORD id = TableEntryNew(t, "a", nullptr, 0, 0);
  // A value wider than 32 bits; reading it back unchanged shows the wrapper field is
  // pointer-sized.
  DB_UINT_PTR big = DB_UINT_PTR(0x1234567890ABCDEFull);
  TableEntrySetWrapper(t, id, big);
  EXPECT_EQ(TableEntryGetWrapper(t, id), big);  // pointer-sized
  // 0 and the special IDs −2 and −3 read as wrapper 0.
  for (DWORD special : {0u, DWORD(-2), DWORD(-3)}) EXPECT_EQ(TableEntryGetWrapper(t, special), 0u);
}

TEST(Tables, CopyKeepsWholeNamesAndCopiesByKind) {
  HTABLE src = TableNew("src", 32, DB_TABLE_NAMED, DB_TABLE_DATA_STRING, 3, FALSE);
  // The two names share their first 300 characters, so they differ only past 256.
  std::string long_a = std::string(300, 'x') + "A", long_b = std::string(300, 'x') + "B";
  auto text = [](const char* s) {
    char* p = static_cast<char*>(DBAPINewEx(std::strlen(s) + 1));
    std::strcpy(p, s);
    return p;
  };
  TableEntryNew(src, long_a.c_str(), text("one"), 4, 0);
  TableEntryNew(src, long_b.c_str(), text("two"), 4, 0);
  auto* wide = static_cast<WCHAR*>(DBAPINewEx(16));
  std::memcpy(wide, u"w\u00E9", 3 * sizeof(WCHAR));
  TableEntryNew(src, "wide", wide, 0, TRUE);

  HTABLE dst = TableNew("dst", 32, DB_TABLE_NAMED, DB_TABLE_DATA_STRING, 2, FALSE);
  EXPECT_EQ(TableCopy(src, dst, DB_TABLE_DATA_STRING, 0), 1);
  EXPECT_EQ(TableCount(dst), 3u);  // names cut at 256 characters would have collided
  DWORD cursor = 0;
  DWORD a = TableEntryGetIDFirst(dst, &cursor, long_a.c_str());
  ASSERT_NE(a, 0u);
  EXPECT_STREQ(static_cast<const char*>(TableEntryGetData(dst, a, nullptr)), "one");
  EXPECT_NE(TableEntryGetData(dst, a, nullptr), TableEntryGetData(src, 1, nullptr));  // a copy
  BOOL is_wide = FALSE;
  DWORD w = TableEntryGetIDFirst(dst, &cursor, "wide");
  EXPECT_EQ(std::u16string(static_cast<const WCHAR*>(TableEntryGetData(dst, w, &is_wide))), u"w\u00E9");
  EXPECT_TRUE(is_wide);

  HTABLE shared = TableNew("shared", 32, DB_TABLE_NAMED, DB_TABLE_DATA_SHARED, 3, FALSE);
  EXPECT_EQ(TableCopy(src, shared, DB_TABLE_DATA_SHARED, 0), 1);
  // A shared copy holds the same pointer as the source instead of a copy.
  EXPECT_EQ(TableEntryGetData(shared, 1, nullptr), TableEntryGetData(src, 1, nullptr));
  HTABLE blocks = TableNew("blocks", 32, DB_TABLE_NAMED, DB_TABLE_DATA_BLOCK, 3, FALSE);
  // A copy as 4-byte blocks holds "two" plus its terminator.
  EXPECT_EQ(TableCopy(src, blocks, DB_TABLE_DATA_BLOCK, 4), 1);
  EXPECT_STREQ(static_cast<const char*>(TableEntryGetData(blocks, 2, nullptr)), "two");
  EXPECT_EQ(TableCopy(src, nullptr, 1, 0), 0);

  TableDispose(&shared, FALSE);
  TableDispose(&blocks, TRUE);
  TableDispose(&dst, TRUE);
  TableDispose(&src, TRUE);
}

// The failing allocation must leave no table in the process list, and the failure must be
// observable through DBAPIResult.
TEST(Tables, CreationFailsCleanlyWhenMemoryRunsOut) {
  DB_UINT_PTR cursor = 0;
  HTABLE before = TableFirst(&cursor);
  DBAPIResult(1);
  // Makes the first allocation after this call fail.
  DBAPITestFailAllocAt(1);  // the handle block
  EXPECT_EQ(TableNew("nomem", 32, DB_TABLE_NAMED, 1, 3, TRUE), nullptr);
  EXPECT_TRUE(DBAPITestFaultFired());
  EXPECT_EQ(DBAPIResult(1), 1);
  EXPECT_EQ(TableFirst(&cursor), before);
  // A failed text copy adds nothing.
  Table t(DB_TABLE_NAMED, 2);
  auto* wide = static_cast<WCHAR*>(DBAPINewEx(8));
  DBAPITestFailAllocAt(1);
  // Fails the copy of the wide text, so the entry is not created and the count stays 0.
  EXPECT_EQ(TableEntryNew(t, "x", wide, 0, TRUE), 0u);
  EXPECT_EQ(TableCount(t), 0u);
  // Turns fault injection off so later tests allocate normally.
  DBAPITestFailAllocAt(0);
  DBAPIResult(1);
}

}  // namespace

namespace {

// Runs for reuse and no-reuse tables in both generations. Restore puts a deleted entry back under
// its old ID with a new name and data, and the refused calls leave the block with the caller for
// the next attempt.
TEST(TableIds, ADeletedEntryComesBackUnderItsOldIdentifier) {
  for (WORD flags : {WORD(DB_TABLE_NAMED), WORD(DB_TABLE_NAMED | DB_TABLE_NO_REUSE)}) {
    for (BYTE generation : {BYTE(2), BYTE(3)}) {
      SCOPED_TRACE(testing::Message() << "flags " << flags << " generation " << int(generation));
      Table t(flags, generation);
      DWORD a = TableEntryNew(t, "a", DBAPINewEx(8), 8, FALSE);
      DWORD b = TableEntryNew(t, "b", DBAPINewEx(8), 8, FALSE);
      DWORD c = TableEntryNew(t, "c", DBAPINewEx(8), 8, FALSE);
      TableEntryDelete(t, b, TRUE);
      void* block = DBAPINewEx(8);
      std::memcpy(block, "restored", 8);
      // Refused: a live ID, an ID the table never handed out, ID 0. The caller keeps the block.
      EXPECT_EQ(TableEntryRestore(t, a, u"x", block, 8, FALSE), 0u);
      EXPECT_EQ(TableEntryRestore(t, c + 5, u"x", block, 8, FALSE), 0u);
      EXPECT_EQ(TableEntryRestore(t, 0, u"x", block, 8, FALSE), 0u);
      EXPECT_EQ(TableEntryRestore(nullptr, b, u"x", block, 8, FALSE), 0u);
      // A restore under a name another live entry holds is refused, just as for new entries.
      EXPECT_EQ(TableEntryRestore(t, b, u"a", block, 8, FALSE), 0u) << "the name belongs to another entry";
      ASSERT_EQ(TableEntryRestore(t, b, u"b again", block, 8, FALSE), b);
      EXPECT_EQ(Name(t, b), "b again");
      EXPECT_EQ(std::memcmp(TableEntryGetData(t, b, nullptr), "restored", 8), 0);
      // The restored entry takes its old place in enumeration, between a and c.
      EXPECT_EQ((Ids(t)), (std::vector<DWORD>{a, b, c}));
      // The restored slot is taken: the next new entry gets a fresh ID, not b.
      DWORD d = TableEntryNew(t, "d", DBAPINewEx(8), 8, FALSE);
      EXPECT_NE(d, b);
      // Deleted with TRUE so each entry's block, including the restored one, is freed before the
      // Table destructor runs without data.
      for (DWORD id : Ids(t)) TableEntryDelete(t, id, TRUE);
    }
  }
}

}  // namespace
