// The registry: what the scan of the "Regens" folders registers and skips, property ID blocks,
// name and description lookups, placeholders, and what each application sees.
#include "regen/regen_fixture.h"

#include <drawbase/table.h>

#include <cstring>
#include <fstream>
#include <set>
#include <string>

namespace regentest {
namespace {

std::set<std::string> Names(HAPP app) {
  std::set<std::string> out;
  HTABLE table = AppGetTableEx(app, 8);
  DWORD cursor = 0;
  for (DWORD id = TableEntryFirst(table, &cursor); id; id = TableEntryNext(table, &cursor)) {
    char name[64] = {};
    RegenMethodName(app, id, name, sizeof name);
    out.insert(name);
  }
  return out;
}

using Registry = RegenFixture;

TEST_F(Registry, OneModuleWithTwoMethodsGivesTwoEntriesWithConsecutiveBlocks) {
  Install("probe");
  Start();
  uint32_t alpha = Id("Alpha"), beta = Id("Beta");
  ASSERT_NE(alpha, 0u);
  ASSERT_NE(beta, 0u);
  auto* a = static_cast<RegenMethodInfo*>(TableEntryGetData(AppGetTableEx(app, 8), alpha, nullptr));
  auto* b = static_cast<RegenMethodInfo*>(TableEntryGetData(AppGetTableEx(app, 8), beta, nullptr));
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->kind, DB_REGEN_KIND_NATIVE);
  EXPECT_EQ(a->propertyCount, 3u);
  EXPECT_GE(a->baseID, DB_REGEN_FIRST_PROPERTY_ID);
  EXPECT_EQ(b->baseID, a->baseID + 3 + 1);
  // Each method holds its own reference to the shared module; both were opened.
  EXPECT_NE(a->module, b->module);
  auto* state = ModuleObject<int>("probe", "probe_state");
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(state[0], 1) << "Alpha was opened once";
  EXPECT_EQ(RegenMethodCount(app), int32_t(Names(app).size()));
  EXPECT_EQ(RegenMethodGetType(app, alpha), DB_REGEN_KIND_NATIVE);
  EXPECT_EQ(RegenMethodGetType(app, 9999), -1);
}

TEST_F(Registry, NonsenseAnswersRegisterOnlyTheSoundMethod) {
  Install("nonsense");
  Start();
  std::set<std::string> names = Names(app);
  EXPECT_TRUE(names.count("Good"));
  // Negative and too large property counts, a missing PropertyType, and everything after the
  // first name that is not a string are refused.
  for (const char* refused : {"Negative", "Huge", "NoType", "Never"}) EXPECT_FALSE(names.count(refused)) << refused;
}

TEST_F(Registry, ServersExeFilesJunkAndRelativeFoldersAreSkipped) {
  std::string marker = root + "/registered";
  setenv("DRAWBASE_TEST_REGEN_MARKER", marker.c_str(), 1);
  Install("server");
  Install("lone", "Lone.EXE");  // a loadable module under an automation server's extension
  { std::ofstream(regens + "/junk.so") << "not a module"; }
  fs::create_directories(regens + "/folder.so");
  // A relative folder in the plug-in path never counts, even when it holds modules.
  fs::create_directories(root + "/rel/Regens");
  fs::copy_file(TestModule("lone"), root + "/rel/Regens/lone.so");
  std::string cwd = fs::current_path();
  fs::current_path(root);
  setenv("DRAWBASE_PLUGIN_PATH", ("rel::" + root + "/plugins").c_str(), 1);
  Start();
  fs::current_path(cwd);
  unsetenv("DRAWBASE_TEST_REGEN_MARKER");
  EXPECT_FALSE(fs::exists(marker)) << "a self-registering server was called";
  EXPECT_EQ(Id("Lone"), 0u);
  // The shipped methods beside the library are still there.
  EXPECT_NE(Id("RegularPolygon"), 0u);
}

TEST_F(Registry, TableInitScansTheFolderItIsGivenAndCountsWhatItRegistered) {
  Start();
  fs::create_directories(root + "/more");
  fs::copy_file(TestModule("lone"), root + "/more/lone.so");
  HTABLE table = AppGetTableEx(app, 8);
  EXPECT_EQ(RegenMethodTableInit(table, (root + "/more/").c_str()), 1);
  EXPECT_NE(Id("Lone"), 0u);
  // Again: the name is taken, nothing more is registered.
  EXPECT_EQ(RegenMethodTableInit(table, (root + "/more/").c_str()), 0);
  EXPECT_EQ(RegenMethodTableInit(table, (root + "/missing/").c_str()), 0);
  EXPECT_EQ(RegenMethodTableInit(nullptr, root.c_str()), 0);
}

TEST_F(Registry, NamesAndDescriptions) {
  Install("probe");
  Start();
  uint32_t alpha = Id("Alpha");
  char buffer[64];
  struct Case {
    uint32_t id;
    int32_t size;
    const char* text;
    int32_t result;
  };
  // Method 0 is "Internal"; the text is cut to size - 1 characters and the copied length returned.
  for (const Case& c : {Case{0, 4, "Int", 3}, Case{0, 64, "Internal", 8}, Case{alpha, 64, "Alpha", 5},
                        Case{alpha, 3, "Al", 2}, Case{9999, 64, "", 0}}) {
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(RegenMethodName(app, c.id, buffer, c.size), c.result) << c.id << " " << c.size;
    EXPECT_STREQ(buffer, c.text);
  }
  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(RegenMethodDescription(app, alpha, buffer, sizeof buffer), 18);
  EXPECT_STREQ(buffer, "First probe method");
  EXPECT_EQ(RegenMethodDescription(app, alpha, nullptr, 0), 18);
  // Size 0 writes nothing.
  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(RegenMethodName(app, alpha, buffer, 0), 0);
  EXPECT_EQ(RegenMethodGetDesc(app, alpha, buffer, 0), 0);
  EXPECT_EQ(buffer[0], 'x');
  // GetDesc empties the buffer even for an unknown method.
  EXPECT_EQ(RegenMethodGetDesc(app, 9999, buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(RegenMethodGetDesc(app, alpha, buffer, 6), 5);
  EXPECT_STREQ(buffer, "First");
}

TEST_F(Registry, LookupByNameAndWholeDescription) {
  Install("probe");
  Start();
  uint32_t alpha = Id("Alpha");
  EXPECT_EQ(RegenMethodFromName(app, "Internal"), 0u);
  EXPECT_EQ(RegenMethodFromName(app, "alpha"), alpha) << "names are compared ignoring case";
  EXPECT_EQ(RegenMethodFromName(app, nullptr), 0u);
  EXPECT_EQ(RegenMethodFromDescription(app, "FIRST PROBE METHOD"), alpha);
  // The whole description must match: no prefix, no longer text.
  EXPECT_EQ(RegenMethodFromDescription(app, "First probe"), 0u);
  EXPECT_EQ(RegenMethodFromDescription(app, "First probe method and more"), 0u);
  EXPECT_EQ(RegenMethodFromDescription(app, "Internal"), 0u);
  EXPECT_EQ(RegenMethodFromDescription(app, "internal"), 0u);
}

TEST_F(Registry, PlaceholdersKeepIdsButAreNeverHandedOutByName) {
  Start();
  HTABLE table = AppGetTableEx(app, 8);
  // After the scan an unknown name is remembered as 0, also once a placeholder takes the name.
  EXPECT_EQ(Id("Missing"), 0u);
  uint32_t dummy = AddDummyRegenMethod(table, "Missing");
  ASSERT_NE(dummy, 0u);
  EXPECT_EQ(Id("Missing"), 0u);
  uint32_t other = AddDummyRegenMethod(table, "Other");
  ASSERT_NE(other, 0u);
  EXPECT_EQ(Id("Other"), 0u);
  EXPECT_EQ(AddDummyRegenMethod(table, "Other"), 0u) << "a taken name";
  EXPECT_EQ(IsRegenMethodDummy(table, dummy, 0), 1);
  EXPECT_EQ(IsRegenMethodDummy(nullptr, dummy, 0), 1) << "null: the current application's table";
  EXPECT_EQ(IsRegenMethodDummy(table, 0, 1), 0);
  EXPECT_EQ(IsRegenMethodDummy(table, Id("Spiral"), 1), 0);
  EXPECT_EQ(RegenMethodGetType(app, dummy), DB_REGEN_KIND_PLACEHOLDER);
  EXPECT_EQ(RegenMethodRequestEx(app, dummy, nullptr, 16, nullptr), -1);
  EXPECT_EQ(RegenMethodPropertyCount(app, dummy, nullptr), 0);
}

TEST_F(Registry, EachApplicationHasItsOwnIdsAndNameCache) {
  Install("probe");
  Start();
  HAPP second = AppNewEx(nullptr, nullptr, u"regen2.xml", 0, u"Regen2", 0, 0, nullptr);
  ASSERT_NE(second, nullptr);
  // A placeholder in the second application shifts its IDs; each application answers its own.
  uint32_t dummy = AddDummyRegenMethod(AppGetTableEx(second, 8), "Early");
  ASSERT_NE(dummy, 0u);
  EXPECT_EQ(RegenMethodFromName(second, "Early"), 0u);
  EXPECT_EQ(RegenMethodFromName(app, "Early"), 0u);
  uint32_t alpha = Id("Alpha");
  uint32_t alpha2 = RegenMethodFromName(second, "Alpha");
  ASSERT_NE(alpha2, 0u);
  char name[32] = {};
  RegenMethodName(second, alpha2, name, sizeof name);
  EXPECT_STREQ(name, "Alpha");
  RegenMethodName(app, alpha, name, sizeof name);
  EXPECT_STREQ(name, "Alpha");
  // Blocks come from one process-wide counter: the second application's are new.
  EXPECT_NE(RegenMethodGetBaseID(second, alpha2, nullptr), RegenMethodGetBaseID(app, alpha, nullptr));
  AppDispose(&second);
  EXPECT_EQ(Id("Alpha"), alpha);
}

TEST_F(Registry, ShippedMethodsAreInstalledBesideTheLibrary) {
  unsetenv("DRAWBASE_PLUGIN_PATH");
  Start();
  EXPECT_TRUE(fs::exists(std::string(DRAWBASE_LIB_DIR) + "/Regens/shapes.so"));
  for (const char* name : {"RegularPolygon", "RoundedRectangle", "Spiral"}) {
    uint32_t id = Id(name);
    EXPECT_NE(id, 0u) << name;
    EXPECT_GT(RegenMethodPropertyCount(app, id, nullptr), 0) << name;
  }
}

TEST_F(Registry, DetailLevelBelongsToMethodZero) {
  Start();
  EXPECT_EQ(RegenMethodGetDetail(app, 0), 0);
  EXPECT_EQ(RegenMethodSetDetail(app, 0, 3), 0);
  EXPECT_EQ(RegenMethodGetDetail(app, 0), 3);
  EXPECT_EQ(RegenMethodGetDetail(app, 5), 0);
  EXPECT_EQ(RegenMethodSetDetail(app, Id("Spiral"), 9), 0);
  EXPECT_EQ(RegenMethodGetDetail(app, 0), 3);
}

TEST_F(Registry, ManagedModulesAreNotRecognisedWithoutABridge) {
  EXPECT_EQ(IsDotnetModule(TestModule("lone").c_str()), 0);
  EXPECT_EQ(IsDotnetModule(nullptr), 0);
}

}  // namespace
}  // namespace regentest
