// The application's tables: names with the application's prefix, profile sections loaded at
// start-up and saved back at shut-down, scale systems, the info table, two applications side
// by side.
#include "app/app_support.h"

#include <drawbase/graphic.h>
#include <drawbase/styles.h>
#include <drawbase/table.h>
#include <drawbase/units.h>

#include <cstdio>
#include <cstring>

using namespace apptest;

namespace {
char* Text(const char* s) {
  auto* block = static_cast<char*>(DBAPINewEx(std::strlen(s) + 1));
  std::strcpy(block, s);
  return block;
}
std::string Name(HTABLE t) {
  char buf[256];
  TableGetName(t, buf, sizeof buf);
  return buf;
}
}  // namespace

TEST(AppTables, NamedWithTheApplicationsPrefixAndKeptApartBetweenApplications) {
  ScopedApp a("tables_a.xml"), b("tables_b.xml");
  HTABLE pa = AppGetTable(a.app, "_Paper_");
  HTABLE pb = AppGetTable(b.app, "_Paper_");
  ASSERT_TRUE(pa && pb);
  EXPECT_NE(pa, pb);
  EXPECT_EQ(AppGetTableEx(a.app, 7), pa);
  EXPECT_EQ(AppGetLUnits(a.app), AppGetTable(a.app, "_LUnits_"));
  EXPECT_EQ(AppGetScaleSystems(a.app), AppGetTable(a.app, "_ScaleSystems_"));
  EXPECT_EQ(TableGetOwner(pa), a.app);
  // The prefix is the handle in 16 upper-case hexadecimal digits.
  char prefix[32];
  std::snprintf(prefix, sizeof prefix, "%016llX",
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(a.app)));
  EXPECT_EQ(Name(pa), std::string(prefix) + "_Paper_");
  EXPECT_EQ(AppGetTableEx(a.app, 37), nullptr);
  EXPECT_EQ(AppGetTableEx(a.app, -1), nullptr);
  EXPECT_EQ(AppGetTable(a.app, "_NoSuchTable_"), nullptr);
  // The style tables are the process's: one set for every application.
  EXPECT_NE(AppGetTableEx(a.app, 4), nullptr);
  EXPECT_EQ(AppGetTableEx(a.app, 4), AppGetTableEx(b.app, 4));
  // Settings: one variable per setting identifier, the display bits set up at start.
  HTABLE settings = AppGetTableEx(a.app, 1);
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(TableCount(settings), 152u);
  LONG bits = 0;
  ASSERT_EQ(TableGetIntVar(settings, 20910, &bits), 1);
  EXPECT_EQ(bits & 0x7000, 0x1000);
}

TEST(AppTables, SharedStyleTablesOutliveTheFirstApplication) {
  std::u16string pa = u"styles_a.xml", pb = u"styles_b.xml";
  AppStruct* a = AppNewEx(nullptr, nullptr, pa.c_str(), 0, u"A", 0, 0, nullptr);
  AppStruct* b = AppNewEx(nullptr, nullptr, pb.c_str(), 0, u"B", 0, 0, nullptr);
  HTABLE pens = AppGetTableEx(b, 4);
  ASSERT_NE(pens, nullptr);
  std::string name = Name(pens);
  AppDispose(&a);
  // Still there for the second application.
  EXPECT_EQ(TableGetHandle(name.c_str()), pens);
  EXPECT_EQ(AppGetTableEx(b, 4), pens);
  AppDispose(&b);
  EXPECT_EQ(TableGetHandle(name.c_str()), nullptr);
}

// Each style table starts with its default entry, ID 1, made once for the process: the pen a
// new graphic holds, the default brush, text style and 3D style.
TEST(AppTables, StyleTablesStartWithTheirDefaultEntry) {
  const DbPenStyle pen{1.0, 0.0, -3, 2, -2, 0x82};
  const DbBrushStyle brush{1.0, 0.0, -5, 0, 0.0, 0.0, 0x80, 0};
  const DbTextStyle text{0, 0, 1.0, 1, -3, -7, 0, 1, 0, 0.0};
  const Db3DStyle style3d{5, 0, 0, 0, 0.0};
  struct Case {
    int slot;
    const char* name;
    const void* record;
    size_t size;
  } cases[] = {{4, "_PenStyles_", &pen, sizeof pen},
               {10, "_Brushes_", &brush, sizeof brush},
               {12, "_TextStyles_", &text, sizeof text},
               {27, "_P3DStyles_", &style3d, sizeof style3d}};
  ScopedApp a("styles_first_a.xml"), b("styles_first_b.xml");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HTABLE t = AppGetTableEx(b.app, c.slot);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t, AppGetTable(a.app, c.name));
    EXPECT_EQ(TableCount(t), 1u);  // the second application added none
    const void* data = TableEntryGetData(t, 1, nullptr);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::memcmp(data, c.record, c.size), 0);
    // Entries are keyed by their bytes: the same attributes are the same entry.
    void* same = DBAPINewEx(c.size);
    std::memcpy(same, c.record, c.size);
    EXPECT_EQ(TableEntryNew(t, nullptr, same, DWORD(c.size), 0), 0u);
    DBAPIDisposeEx(same);
  }
  GraphicStruct* g = GraphicNewEx(a.app, 0, DB_GRF_TYPE_GENERAL, nullptr, 0);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->pen, 1u);
  GraphicDispose(&g);
}

TEST(AppTables, SectionsAreLoadedAtStartAndSavedAtShutDown) {
  std::string path = ProfilePath("tables_roundtrip.xml");
  std::remove(path.c_str());
  {
    ScopedApp first("tables_roundtrip.xml");
    HTABLE paper = AppGetTable(first.app, "_Paper_");
    ASSERT_NE(TableEntryNew(paper, "A4", Text("210,297"), 8, 0), 0u);
    HTABLE systems = AppGetScaleSystems(first.app);
    ASSERT_NE(TableEntryNew(systems, "Survey", Text("Survey,1,2,mm,m"), 16, 0), 0u);
  }
  {
    ScopedApp second("tables_roundtrip.xml");
    HTABLE paper = AppGetTable(second.app, "_Paper_");
    DWORD cursor = 0;
    DWORD id = TableEntryGetIDFirst(paper, &cursor, "A4");
    ASSERT_NE(id, 0u);
    EXPECT_STREQ(static_cast<const char*>(TableEntryGetData(paper, id, nullptr)), "210,297");
    HTABLE systems = AppGetScaleSystems(second.app);
    cursor = 0;
    DWORD metric = TableEntryGetIDFirst(systems, &cursor, "Survey");
    ASSERT_NE(metric, 0u);
    uint16_t n1 = 0, n2 = 0;
    char t1[DB_SCALE_SYSTEM_TEXT_MAX], t2[DB_SCALE_SYSTEM_TEXT_MAX];
    HTABLE scales = AppGetScaleSystem(second.app, metric, &n1, &n2, t1, t2);
    ASSERT_NE(scales, nullptr);
    EXPECT_EQ(Name(scales), Name(systems) + "Survey");
    EXPECT_EQ(n1, 1);
    EXPECT_EQ(n2, 2);
    EXPECT_STREQ(t1, "mm");
    EXPECT_STREQ(t2, "m");
    EXPECT_EQ(AppGetScaleSystem(second.app, 0, &n1, &n2, t1, t2), nullptr);
  }
}

TEST(AppTables, InfoTableListing) {
  ScopedApp s("info_table.xml");
  HTABLE info = AppGetInfoTableHandle(s.app);
  ASSERT_NE(info, nullptr);
  ASSERT_EQ(TableEntryNew(info, "first", Text("x"), 2, 0), 1u);
  ASSERT_EQ(TableEntryNew(info, "second", Text("y"), 2, 0), 2u);
  char buf[64];
  int n = AppGetInfoTable(s.app, buf, sizeof buf);
  EXPECT_STREQ(buf, "InfoTable:\n   1 first\n   2 second\n");
  EXPECT_EQ(n, int(std::strlen(buf)));
  EXPECT_EQ(AppGetInfoTable(s.app, buf, 5), n);
  EXPECT_STREQ(buf, "Info");
}
