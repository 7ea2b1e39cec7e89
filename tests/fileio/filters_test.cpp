// Filter registration, the filter table's order, file-type lists, candidates and the open and
// save worker, through the probe module.
#include "fileio/fileio_fixture.h"

#include <drawbase/table.h>

#include <dlfcn.h>
#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <cstring>
#include <fstream>

using namespace fileiotest;

namespace {

// The probe's entries of the filter table, in table order: name and descriptor.
std::vector<std::pair<std::string, const DbFilterDescriptor*>> ProbeEntries(HAPP app) {
  // Keeps only entries whose descriptor's variable holds "/probe.so", so filters from any other
  // module stay out of the comparisons; entries without data are skipped as well.
  std::vector<std::pair<std::string, const DbFilterDescriptor*>> out;
  HTABLE t = AppGetTable(app, "_Filters_");
  DWORD cursor = 0;
  // The walk advances the shared cursor and stops at the first id of 0.
  for (DWORD id = TableEntryFirst(t, &cursor); id; id = TableEntryNext(t, &cursor)) {
    auto* d = static_cast<const DbFilterDescriptor*>(TableEntryGetData(t, id, nullptr));
    if (!d || !std::strstr(d->variable, "/probe.so")) continue;
    char name[64];
    TableEntryGetName(t, id, name, sizeof name);
    out.emplace_back(name, d);
  }
  return out;
}

uint32_t EntryId(HAPP app, const char* name) {
  DWORD cursor = 0;
  // Looks up the first "_Filters_" entry with exactly this name; the tests use it to compare ids
  // from CreateFilterList and to address a single filter.
  return TableEntryGetIDFirst(AppGetTable(app, "_Filters_"), &cursor, name);
}

// The NUL-separated parts of a file-type list.
std::vector<std::string> Parts(const char* list) {
  std::vector<std::string> parts;
  // The list is a run of NUL-terminated strings ended by an empty one. Each step jumps past a
  // string and its NUL, so "A\0B\0\0" gives {"A", "B"} and the final empty string stops the loop.
  for (const char* p = list; *p; p += std::strlen(p) + 1) parts.emplace_back(p);
  return parts;
}

bool Has(const std::vector<std::string>& lines, const std::string& line) {
  // A line counts only on a whole, exact match.
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

bool Contains(const std::vector<std::string>& lines, const std::string& piece) {
  // True when some line begins with piece, so "Hidden probe" also matches "Hidden probe (*.prh)".
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(piece) == 0; });
}

}  // namespace

using Filters = FiltersFixture;

// Only the eight valid probe strings survive registration. Worked order: Native leads although its
// rank is 5, then Code 40, CodeB 39, Reject 30, Wide 20, Narrow 10, Fail 3 and Hidden 1, which is
// the fourth field of each probe string.
TEST_F(Filters, RegistrationKeepsValidStringsInTableOrder) {
  Doc doc(NewApp());
  ASSERT_NE(doc.app, nullptr);
  auto entries = ProbeEntries(doc.app);
  std::vector<std::string> names;
  for (auto& e : entries) names.push_back(e.first);
  // Native first, then by rank (highest first); strings with missing fields, a name that does
  // not fit, a prefix that is no identifier or a rank that is no number are dropped.
  EXPECT_EQ(names, (std::vector<std::string>{"Probe Native", "Probe Code", "Probe CodeB", "Probe Reject", "Probe Wide",
                                             "Probe Narrow", "Probe Fail", "Probe Hidden"}));
  for (auto& [name, d] : entries) {
    SCOPED_TRACE(name);
    // Every probe entry carries kind 0.
    EXPECT_EQ(d->kind, 0u);
    // The expected flags match what the probe exports for WIDE: a read, a write, a setup and a
    // version check.
    if (name == "Probe Wide") {
      EXPECT_EQ(d->flags, DB_FILTER_CAN_READ | DB_FILTER_READ_SETUP | DB_FILTER_CAN_WRITE | DB_FILTER_WRITE_SETUP |
                              DB_FILTER_CHECKVER);
    }
    // The "!!" in front of the probe string's description is gone from the stored description, and
    // the entry carries the native flag instead.
    if (name == "Probe Native") {
      EXPECT_EQ(d->flags, DB_FILTER_NATIVE | DB_FILTER_CAN_READ | DB_FILTER_CAN_WRITE);
      EXPECT_STREQ(d->description, "Native probe");
    }
    // The leading "*" of the description goes with the hidden flag. HID exports no write, so only
    // reading is set.
    if (name == "Probe Hidden") {
      EXPECT_EQ(d->flags, DB_FILTER_HIDDEN | DB_FILTER_CAN_READ);
    }
    if (name == "Probe Narrow") {
      // groupMask equals the third field of Narrow's probe string.
      EXPECT_EQ(d->groupMask, 1u);
    }
  }
  // A module registered again adds nothing: every name is taken.
  EXPECT_EQ(FilterRegister(doc.app, ProbeModule().c_str(), nullptr), 0);
  // A module path that does not exist registers nothing and also yields 0.
  EXPECT_EQ(FilterRegister(doc.app, "no/such/module.so", nullptr), 0);
}

TEST_F(Filters, FileTypeListsLeaveOutHiddenAndRepeatedEntries) {
  Doc doc(NewApp());
  // The result is a NUL-separated list that alternates description and pattern, and it is released
  // with DBAPIDisposeEx.
  char* list = AppGetFileFilterEx(doc.app, 1, 0, "All files|*.*");
  ASSERT_NE(list, nullptr);
  std::vector<std::string> parts = Parts(list);
  DBAPIDisposeEx(list);
  // '|' in a description becomes '/'; the caller's own '|' separates its parts.
  EXPECT_TRUE(Has(parts, "Reject/probe (*.prw)"));
  EXPECT_FALSE(Has(parts, "Wide probe (*.prw)"));  // repeats the extension before it
  // Code four b repeats *.prc and is left out, while Code four, before it in table order, stays.
  EXPECT_TRUE(Has(parts, "Code four (*.prc)"));
  EXPECT_FALSE(Has(parts, "Code four b (*.prc)"));
  // Hidden filters are left out whatever follows their description, and so is the native one in
  // this list.
  EXPECT_FALSE(Contains(parts, "Hidden probe"));
  EXPECT_FALSE(Contains(parts, "Native probe"));
  // The caller's pair is split at its '|' and forms the last two parts.
  ASSERT_GE(parts.size(), 2u);
  EXPECT_EQ(parts[parts.size() - 2], "All files");
  EXPECT_EQ(parts.back(), "*.*");

  // By flags: a repeat must also repeat the description.
  list = AppGetFileFilter(doc.app, DB_FILTER_CAN_READ, nullptr);
  parts = Parts(list);
  DBAPIDisposeEx(list);
  // Under the flag query the same extension with a different description is kept, so Code four b
  // appears; the native filter, which can read, is listed too.
  EXPECT_TRUE(Has(parts, "Code four b (*.prc)"));
  EXPECT_TRUE(Has(parts, "Native probe (*.prn)"));

  // Native lists hold native filters only; the wide list says the same.
  list = AppGetFileFilterEx(doc.app, 0, 1, "");
  parts = Parts(list);
  DBAPIDisposeEx(list);
  EXPECT_TRUE(Has(parts, "Native probe (*.prn)"));
  // Narrow shares *.prn with Native but is not native, so it is absent.
  EXPECT_FALSE(Contains(parts, "Narrow probe"));
  // Only Wide's probe string has 2 in its third field, so with 2 passed here it heads the list.
  WCHAR* wide = AppGetFileFilterEx2_w(doc.app, 1, 0, 2, u"X|*.x");
  ASSERT_NE(wide, nullptr);
  // A u16string built from the pointer stops at the first NUL, so first holds only the leading
  // description.
  std::u16string first(wide);
  EXPECT_EQ(first, u"Wide probe (*.prw)");  // the only filter of group 2
  DBAPIDisposeEx(wide);

  // One filter's string uses pipes rather than NULs: description|pattern||.
  char* one = FilterGetFilterString(doc.app, EntryId(doc.app, "Probe Narrow"));
  ASSERT_NE(one, nullptr);
  EXPECT_STREQ(one, "Narrow probe (*.prn)|*.prn||");
  DBAPIDisposeEx(one);
  // An id that no entry has yields nullptr.
  EXPECT_EQ(FilterGetFilterString(doc.app, 9999), nullptr);
}

TEST_F(Filters, CandidatesFollowSelectionFlagsAndRank) {
  Doc doc(NewApp());
  uint32_t* ids = nullptr;
  // Extension prw matches Reject and Wide, returned in rank order (30 before 20). Hidden's
  // extension is prh, so it cannot appear.
  EXPECT_EQ(CreateFilterList(1, u"a.prw", doc.app, DB_FILTER_SELECT_EXTENSION, 0, nullptr, &ids), 2u);
  ASSERT_NE(ids, nullptr);
  EXPECT_EQ(ids[0], EntryId(doc.app, "Probe Reject"));
  EXPECT_EQ(ids[1], EntryId(doc.app, "Probe Wide"));
  DBAPIDisposeEx(ids);
  const char* name = "probe wide";
  // Name matching ignores case, so "probe wide" finds Probe Wide. The ids pointer may be null, in
  // which case only the count comes back.
  EXPECT_EQ(CreateFilterList(1, u"a.prw", doc.app, DB_FILTER_SELECT_NAME, DB_UINT_PTR(name), nullptr, nullptr), 1u);
  // The minimum rank is inclusive: Code, with rank 40, passes, while CodeB, with 39, does not.
  EXPECT_EQ(CreateFilterList(1, u"a.prc", doc.app, DB_FILTER_SELECT_EXTENSION | DB_FILTER_SELECT_MIN_RANK, 40,
                             nullptr, nullptr),
            1u);
  // Group 4 keeps Native, whose group field is 4, and drops Narrow, whose field is 1.
  EXPECT_EQ(CreateFilterList(1, u"a.prn", doc.app, DB_FILTER_SELECT_EXTENSION | DB_FILTER_SELECT_GROUP, 4, nullptr,
                             nullptr),
            1u);
  // With first argument 0 and selection by id, exactly that one entry is returned.
  EXPECT_EQ(CreateFilterList(0, u"a.prw", doc.app, DB_FILTER_SELECT_ID, EntryId(doc.app, "Probe Wide"), nullptr,
                             nullptr),
            1u);
  // Saving also matches the description when one is given.
  EXPECT_EQ(CreateFilterList(0, u"a.prn", doc.app, DB_FILTER_SELECT_EXTENSION, 0, "Narrow probe", nullptr), 1u);
}

TEST_F(Filters, OpenTriesReadFormsInTurnAndKeepsTheCallersPath) {
  Doc doc(NewApp());
  // This discards what application start-up logged, such as FilterInit, so the later checks see
  // only the open.
  Calls();
  // The buffer is pre-filled so the test can see that the worker clears it on success.
  char error[64] = "untouched";
  uint32_t before = Children(doc.model());
  // The last argument, 77, reaches the filter as extra, as the logged NARROWREAD line shows.
  ASSERT_EQ(GraphicFileOpenEx(doc.model(), doc.drawing, doc.app, "dir/a.prn", nullptr, error, sizeof error,
                              DB_FILTER_SELECT_EXTENSION | 0x4, 0, 77),
            1);
  EXPECT_STREQ(error, "");
  std::vector<std::string> calls = Calls();
  EXPECT_TRUE(Has(calls, "NARROWCHECK dir/a.prn"));
  // NARROWREAD returns -1, so the worker goes on to NARROWREADEX2 of the same filter, which
  // succeeds.
  EXPECT_TRUE(Has(calls, "NARROWREAD dir/a.prn extra=77 flag=1"));
  EXPECT_TRUE(Has(calls, "NARROWREADEX2 dir/a.prn"));
  EXPECT_FALSE(Has(calls, "NATREAD"));  // the first success ends the search
  // NARROWREADEX2 added exactly one graphic under the model root.
  EXPECT_EQ(Children(doc.model()), before + 1);
}

TEST_F(Filters, AFailedReadIsExplainedAndLeavesNothingBehind) {
  Doc doc(NewApp());
  Calls();
  uint32_t before = Children(doc.model());
  char error[24];
  // The buffer is filled with 'x' so the check below proves that the worker wrote a terminator.
  std::memset(error, 'x', sizeof error);
  // Worked case: the 24-byte buffer holds 23 characters and a NUL, which is exactly "wide probe
  // failed with ", so the status and the dots that WIDEEXPLAIN appended are cut off.
  EXPECT_EQ(GraphicFileOpenEx_w(doc.model(), doc.drawing, doc.app, u"b.prw", nullptr, error, sizeof error,
                                DB_FILTER_SELECT_EXTENSION, 0, 0),
            0);
  // Only what fits is copied, terminated.
  EXPECT_EQ(std::string(error), std::string("wide probe failed with -5").substr(0, sizeof error - 1));
  std::vector<std::string> calls = Calls();
  // Reject is tried first, with rank 30, and refuses in its check, so its read never runs. Wide is
  // then checked through its wide-character entry point.
  EXPECT_TRUE(Has(calls, "REJCHECK b.prw"));
  EXPECT_FALSE(Has(calls, "REJREAD"));
  EXPECT_TRUE(Has(calls, "WIDECHECKW b.prw"));
  // WIDEREADW returned -5, and the worker hands that status to WIDEEXPLAIN for the message.
  EXPECT_TRUE(Has(calls, "WIDEEXPLAIN -5"));
  // The graphic the failed read added is gone again.
  EXPECT_EQ(Children(doc.model()), before);
  // No buffer, or a length of 0, is never written.
  EXPECT_EQ(GraphicFileOpenEx_w(doc.model(), doc.drawing, doc.app, u"b.prw", nullptr, nullptr, 50,
                                DB_FILTER_SELECT_EXTENSION, 0, 0),
            0);
  // The buffer holds text so the test can show that a zero length leaves it unwritten.
  char untouched[4] = "abc";
  EXPECT_EQ(GraphicFileOpenEx_w(doc.model(), doc.drawing, doc.app, u"b.prw", nullptr, untouched, 0,
                                DB_FILTER_SELECT_EXTENSION, 0, 0),
            0);
  EXPECT_STREQ(untouched, "abc");
}

TEST_F(Filters, SearchEndsOnResultCodeFourAndTheCallersCodeIsRestored) {
  Doc doc(NewApp());
  Calls();
  char error[64] = "x";
  // Result code 7 is set first so the test can see that the worker restores the caller's code
  // after a filter has changed it.
  DBAPISetResult(7);
  EXPECT_EQ(GraphicFileOpenEx(doc.model(), doc.drawing, doc.app, "c.prc", nullptr, error, sizeof error,
                              DB_FILTER_SELECT_EXTENSION, 0, 0),
            0);
  // CODEREAD set 4, yet the caller gets 7 back.
  EXPECT_EQ(DBAPIResult(1), 7);
  std::vector<std::string> calls = Calls();
  EXPECT_TRUE(Has(calls, "CODEREAD"));
  // CODEBREAD, the next prc candidate at rank 39, never runs because result code 4 ended the
  // search.
  EXPECT_FALSE(Has(calls, "CODEBREAD"));
  // CODEEXPLAIN writes an empty text, so the error stays empty even though the open failed.
  EXPECT_STREQ(error, "");
}

TEST_F(Filters, ErrorTextsOfTheWorker) {
  Doc doc(NewApp());
  struct Case {
    const char* what;
    int read;
    const char* path;
    uint32_t select;
    DB_UINT_PTR value;
    const char* expected;
  } cases[] = {
      {"no candidate", 1, "d.zzz", DB_FILTER_SELECT_EXTENSION, 0, "No filter matching this file"},
      {"the only candidate rejects", 1, "d.prw", DB_FILTER_SELECT_NAME, DB_UINT_PTR("Probe Reject"),
       "No filter matching this file"},
      {"a write without explanation", 0, "d.prf", DB_FILTER_SELECT_EXTENSION, 0,
       "Converter DLL is corrupted or invalid"},
  };
  // There is no filter for .zzz; Reject refusing in REJCHECK reads the same as having no filter at
  // all; and FAILWRITE returning -3 with no FAILEXPLAIN exported gives the generic converter text.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The buffer starts empty, so STREQ compares only what the worker wrote.
    char error[128] = "";
    int r = c.read ? GraphicFileOpenEx(doc.model(), doc.drawing, doc.app, c.path, nullptr, error, sizeof error,
                                       c.select, c.value, 0)
                   : GraphicFileSaveEx(doc.model(), doc.drawing, doc.app, c.path, nullptr, error, sizeof error,
                                       c.select, c.value, nullptr);
    EXPECT_EQ(r, 0);
    EXPECT_STREQ(error, c.expected);
  }
  // Saving a graphic of another drawing.
  HDRAWING other = AppDrawingNewEx(doc.app, 0, 0, 0, 1);
  DrawingCreateRootGraphic(other);
  char error[128] = "";
  // The model root of other is passed together with doc.drawing, a graphic and a drawing that do
  // not belong together.
  EXPECT_EQ(GraphicFileSaveEx(DrawingGetModelRoot(other), doc.drawing, doc.app, "e.prn", nullptr, error,
                              sizeof error, DB_FILTER_SELECT_EXTENSION, 0, nullptr),
            0);
  EXPECT_STREQ(error, "Root graphic is invalid");
}

TEST_F(Filters, SaveModesSetUpAndVersionCheck) {
  Doc doc(NewApp());
  Calls();
  char error[64];
  EXPECT_EQ(GraphicFileSaveEx_w(doc.model(), doc.drawing, doc.app, u"s.prw", nullptr, error, sizeof error,
                                DB_FILTER_SELECT_EXTENSION | 0x4, 0, nullptr),
            1);
  // Both prn filters can write, and the description picks Narrow over Native.
  EXPECT_EQ(GraphicFileSaveEx(doc.model(), doc.drawing, doc.app, "s.prn", nullptr, error, sizeof error,
                              DB_FILTER_SELECT_EXTENSION | 0x8, 0, "Narrow probe"),
            1);
  std::vector<std::string> calls = Calls();
  // Each write entry point logs the mode it received, and the test pins the exact value for each
  // selection passed above.
  EXPECT_TRUE(Has(calls, "WIDEWRITEW s.prw mode=4"));
  EXPECT_TRUE(Has(calls, "NARROWWRITE s.prn mode=2147483649"));

  // The first non-hidden filter for the extension answers; for writing its description too.
  EXPECT_EQ(AppHasSetupFilter(doc.app, 1, "prw", nullptr), 0);  // the reject probe has none
  // With a description given, the query for writing finds Wide, which has a setup entry point.
  EXPECT_EQ(AppHasSetupFilter(doc.app, 0, "prw", "Wide probe"), 1);
  // AppSetupFilter passes on WIDESETUP's return value of 7, and that call logs "WIDESETUP 0".
  EXPECT_EQ(AppSetupFilter(doc.app, 0, "prw", "Wide probe"), 7);
  // With no filter for zzz, the result is 0.
  EXPECT_EQ(AppSetupFilter(doc.app, 1, "zzz", nullptr), 0);
  // WIDECHECKVER returns its value plus one, so 41 comes back as 42; no prn filter has a version
  // check, which gives 0.
  EXPECT_EQ(AppCheckFilterFileVersion(doc.drawing, 41, u"v.prw", nullptr), 42);
  EXPECT_EQ(AppCheckFilterFileVersion(doc.drawing, 41, u"v.prn", nullptr), 0);
  EXPECT_TRUE(Has(Calls(), "WIDESETUP 0"));
  // Extensions match regardless of case. The extension .prh belongs only to Hidden, which cannot
  // write.
  EXPECT_EQ(AppHasFilter(doc.app, u"x.PRW", DB_FILTER_CAN_WRITE), 1);
  EXPECT_EQ(AppHasFilter(doc.app, u"x.prh", DB_FILTER_CAN_WRITE), 0);
}

TEST_F(Filters, NativeFiltersAreWalkedByCursor) {
  Doc doc(NewApp());
  char path[512], prefix[128] = "WIDE";
  // The walk starts from this cursor value and each call advances it; the loop ends when the call
  // returns 0.
  uint32_t cursor = 0xFFFFFFFFu;
  std::vector<std::string> found;
  while (AppGetNativeFileFilter(path, sizeof path, prefix, sizeof prefix, &cursor)) {
    found.push_back(prefix);
    // prefix goes in holding "WIDE" and comes back overwritten, so it is reset before each call.
    std::strcpy(prefix, "WIDE");
  }
  EXPECT_TRUE(Has(found, "NAT"));
  EXPECT_TRUE(Has(found, "WIDE"));
  EXPECT_FALSE(Has(found, "NARROW"));
}

// The cache: an unchanged module is not loaded again; a changed one is, and the cache follows.
TEST_F(Filters, CacheSparesLoadingUnchangedModules) {
  { Doc first(NewApp()); }
  // The first start loads the module, so FilterInit is logged, and it writes the cache into the
  // profile folder.
  EXPECT_TRUE(Has(Calls(), "FilterInit"));
  std::string bytes = ReadWholeFile(Cache());
  // These two checks require the cache to be two leading bytes followed by whole records of 604
  // bytes each.
  ASSERT_GE(bytes.size(), 2u + 604u);
  EXPECT_EQ((bytes.size() - 2) % 604, 0u);
  { Doc second(NewApp()); }
  // The second start registers from the cache without loading the module.
  EXPECT_FALSE(Has(Calls(), "FilterInit"));

  // A newer module is registered again.
  std::string module = plugins + "/Filters/probe.so";
  // Giving the module a different modification time makes it count as changed.
  struct utimbuf times{1000000000, 1000000000};
  ASSERT_EQ(utime(module.c_str(), &times), 0);
  {
    Doc third(NewApp());
    // After the reload, the same eight entries are registered.
    EXPECT_EQ(ProbeEntries(third.app).size(), 8u);
  }
  EXPECT_TRUE(Has(Calls(), "FilterInit"));
  { Doc fourth(NewApp()); }
  // The rewritten cache spares the fourth start from loading the module again.
  EXPECT_FALSE(Has(Calls(), "FilterInit"));
}

TEST_F(Filters, ADamagedCacheIsIgnoredWhole) {
  { Doc first(NewApp()); }
  Calls();
  // A valid cache from a normal start serves as the template for every damage.
  const std::string good = ReadWholeFile(Cache());
  ASSERT_GT(good.size(), 2u + 604u);
  struct Damage {
    const char* what;
    std::size_t offset;  // into the first record
    std::string bytes;
  } damages[] = {
      {"kind 1", 0, std::string("\x01", 1)},
      {"extension without its end", 16, std::string(16, 'e')},
      {"name without its end", 296, std::string(32, 'n')},
      {"empty prefix", 32, std::string("\0", 1)},
      {"prefix that is no identifier", 32, std::string("9X\0", 3)},
      {"path without its end", 328, std::string(260, 'p')},
  };
  // Each damage lands in the first record, after the two leading bytes. The start must reject the
  // whole cache, load the module, register all eight entries and rewrite the cache byte for byte.
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    std::string bad = good;
    bad.replace(2 + d.offset, d.bytes.size(), d.bytes);
    std::ofstream(Cache(), std::ios::binary) << bad;
    { Doc again(NewApp()); EXPECT_EQ(ProbeEntries(again.app).size(), 8u); }
    EXPECT_TRUE(Has(Calls(), "FilterInit"));
    EXPECT_EQ(ReadWholeFile(Cache()), good);  // rewritten whole
  }
  // These damage the whole file: two zero bytes, one byte short, one byte extra, and a single
  // byte. Each must be thrown away and rewritten.
  for (std::string bad : {std::string("\0\0", 2), good.substr(0, good.size() - 1), good + "x", std::string("\x01")}) {
    std::ofstream(Cache(), std::ios::binary) << bad;
    { Doc again(NewApp()); }
    EXPECT_TRUE(Has(Calls(), "FilterInit"));
    EXPECT_EQ(ReadWholeFile(Cache()), good);
  }
}

TEST_F(Filters, AFailedCacheWriteLeavesNoCache) {
  { Doc first(NewApp()); }
  ASSERT_TRUE(fs::exists(Cache()));
  std::string module = plugins + "/Filters/probe.so";
  struct utimbuf times{1000000000, 1000000000};
  // Touching the module forces a cache rewrite on the next start.
  ASSERT_EQ(utime(module.c_str(), &times), 0);
  // Failing the first write step makes that rewrite fail, yet the application must still start.
  DBAPITestFailFileWriteAt(1);
  { Doc second(NewApp()); EXPECT_NE(second.app, nullptr); }
  DBAPITestFailFileWriteAt(0);
  // After the failed rewrite, no cache file exists, not even the earlier one, and no
  // FltLoad.inf.tmp file is left in the profile folder.
  EXPECT_FALSE(fs::exists(Cache()));
  for (const auto& e : fs::directory_iterator(profile))
    EXPECT_EQ(e.path().filename().string().find("FltLoad.inf.tmp"), std::string::npos);
}

TEST(FilterSymbols, EveryNameIsExported) {
  // dlopen(nullptr) gives a handle to the main program, whose lookups also cover the libraries
  // loaded into the global scope. dlsym finds a name only if it is exported exactly so, unmangled.
  void* self = dlopen(nullptr, RTLD_NOW);
  for (const char* name :
       {"FilterRegister", "FilterGetFilterString", "AppGetFileFilter", "AppGetFileFilterEx", "AppGetFileFilterEx2",
        "AppGetFileFilter_w", "AppGetFileFilterEx_w", "AppGetFileFilterEx2_w", "AppGetNativeFileFilter",
        "AppHasFilter", "AppHasSetupFilter", "AppSetupFilter", "AppCheckFilterFileVersion", "AppIsStorageFile",
        "CreateFilterList", "GraphicFileOpenEx", "GraphicFileOpenEx_w", "GraphicStgOpenEx", "GraphicFileSaveEx",
        "GraphicFileSaveEx_w", "GraphicStgSaveEx", "GraphicFilePreview"})
    EXPECT_NE(dlsym(self, name), nullptr) << name;
}
