// Line styles in the profile: the record texts byte for byte, round trips into a fresh
// application, replacing and merging records, and damaged records.
#include "tables/styles_fixture.h"

#include <cmath>
#include <map>

using namespace styles_test;

namespace {

// Section name shared by the saves and loads below.
constexpr const char* kSection = "LineStyle_Table";

// The value of the one record a single-style save writes.
std::string SavedText(HTABLE t, HPROFILE p, LONG id) {
  EXPECT_EQ(LineStyleSaveToINI(t, p, "Probe", nullptr, id, 0, 0), 1);
  Records r = ReadSection(p, "Probe");
  dbWritePrivateProfileString(p, "Probe", nullptr, nullptr);
  return r.empty() ? "<none>" : r.back().second;
}

TEST(LineStyleProfile, RecordTexts) {
  StyleApp s("lsp_texts");
  WriteBytes(s.fonts + "/symbols.shx", FontFile(SymbolFont()));
  WriteBytes(s.fonts + "/letters.shx", FontFile(TextFont()));
  HTABLE t = s.Lines();
  HPROFILE p = s.OpenProfile();
  const double dash_dot[] = {0.5, -0.25, 0.0, -0.25};
  // A record is the item count followed by each item; 0.0 prints as "0".
  EXPECT_EQ(SavedText(t, p, LineStyleNew(t, u"DashDot", 0, 1, 4, dash_dot)), "4, 0.5, -0.25, 0, -0.25");
  // Each number gets its shortest exact text: 1/3 needs 16 digits, 1e-7 and 1e300 take exponent
  // form, and -1234567 has no decimals.
  const double exact[] = {0.1, 1.0 / 3.0, 1e-7, -1234567.0, 1e300};
  EXPECT_EQ(SavedText(t, p, LineStyleNew(t, u"Exact", 0, 1, 5, exact)),
            "5, 0.1, 0.3333333333333333, 1e-07, -1234567, 1e+300");
  // Style 1, CONTINUOUS, has no items and is written as a bare "0".
  EXPECT_EQ(SavedText(t, p, 1), "0");

  DWORD tick = ShapeNewFromSHX(s.Shapes(), "symbols.shx", "TICK", 0);
  DWORD text = ShapeNewText(s.Shapes(), "letters.shx", "A-A");
  DWORD circle = ShapeNewSimple(s.Shapes(), 'C', 12, 0.25);
  const double items[] = {0.0, -0.5, 0.0, 0.25};
  // forms[2] stays zeroed, so item 2 is a plain 0. A shape item is written in angle brackets: file
  // f with name n or text t, scale s only when not 1, angle a in degrees (π/2 gives 90), offsets x
  // and y. The item values -0.5 and 0.25 appear as l=0.5 and l=-0.25, and the tick's zero item
  // writes no l. The simple shape has no file, only its generated name.
  ShapeStruct forms[4] = {};
  ShapeStructNew(&forms[0], DB_SHAPE_FONT, tick, 0.0, 2.0, 0.0, 0.0, 0);
  ShapeStructNew(&forms[1], DB_SHAPE_TEXT, text, M_PI / 2, 1.0, -0.1, 0.2, 0);
  ShapeStructNew(&forms[3], DB_SHAPE_FONT, circle, 0.0, 1.0, 0.0, 0.0, 0);
  LONG id = LineStyleNewEx(t, u"Shapes", 0, 1, 4, items, forms);
  EXPECT_EQ(SavedText(t, p, id),
            "4, <f=\"symbols.shx\", n=\"TICK\", s=2>, <f=\"letters.shx\", t=\"A-A\", l=0.5, a=90, x=-0.1, y=0.2>, 0, "
            "<n=\"$C:12:0.250000\", l=-0.25>");
  // The default shape name is left out.
  dbDisposePrivateProfile(&p);
}

TEST(LineStyleProfile, ShapeItemsLoadFromTheirText) {
  StyleApp s("lsp_load");
  WriteBytes(s.fonts + "/symbols.shx", FontFile(SymbolFont()));
  HPROFILE p = s.OpenProfile();
  WriteSection(p, kSection, {{"Ticks", "1, <f=\"symbols.shx\", n=\"TICK\", s=2>"}});
  // Loading registers the tick in the shape table as "TICK:symbols.shx"; the style gets item value
  // 0, scale 2 and alignment 1.
  ASSERT_EQ(LineStyleTableLoadSectionFromINI(s.Lines(), p, kSection), 1);
  LONG id = LineStyleGetID(s.Lines(), u"Ticks");
  ASSERT_GT(id, 0);
  EXPECT_EQ(LineStyleGetDLItems(s.Lines(), id), 1);
  double item = -1;
  LineStyleGetPattern(s.Lines(), id, &item);
  EXPECT_EQ(item, 0.0);
  ShapeStruct shape[DB_LS_MAX_ITEMS];
  LineStyleGetShapePattern(s.Lines(), id, shape);
  EXPECT_EQ(shape[0].kind, DB_SHAPE_FONT);
  EXPECT_EQ(shape[0].scale, 2.0);
  EXPECT_EQ(shape[0].shapeId, ShapeGetID(s.Shapes(), "TICK:symbols.shx"));
  EXPECT_EQ(LineStyleGetAlignment(s.Lines(), id), 1u);
  EXPECT_EQ(LineStyleGetWidth(s.Lines(), id), 1.0);  // the tick reaches 2 * 0.5 above the line
  // A section absent from the profile returns -1.
  EXPECT_EQ(LineStyleTableLoadSectionFromINI(s.Lines(), p, "No_Such_Section"), -1);
  dbDisposePrivateProfile(&p);
}

TEST(LineStyleProfile, WholeSavesSingleSavesAndMerges) {
  StyleApp s("lsp_save");
  HTABLE t = s.Lines();
  dblsCreateAuxiliaryStyles(s.drawing);
  const double a[] = {1.0, -1.0};
  LONG dash = LineStyleNew(t, u"Dash", 0, 1, 2, a);
  LineStyleNew(t, u"\x02Hidden", 0, 1, 2, a);
  HPROFILE p = s.OpenProfile();

  // A whole save (ID 0) writes 2 records, CONTINUOUS and Dash. The '$' styles and the name
  // starting with \x02 are left out.
  EXPECT_EQ(LineStyleSaveToINI(t, p, kSection, nullptr, 0, 0, 0), 2);
  Records r = ReadSection(p, kSection);
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].first, "CONTINUOUS");
  EXPECT_EQ(r[1].first, "Dash");

  // One style by ID: a '$' style is written; saving it again replaces its record.
  LONG construction = LineStyleGetID(t, u"$CONSTRUCTION");
  // Saving by ID writes even a '$' style. The second save replaces that record, so the section has
  // 3 records, the new one last.
  EXPECT_EQ(LineStyleSaveToINI(t, p, kSection, nullptr, construction, 0, 0), 1);
  EXPECT_EQ(LineStyleSaveToINI(t, p, kSection, nullptr, construction, 0, 0), 1);
  r = ReadSection(p, kSection);
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[2], (std::pair<std::string, std::string>{"$CONSTRUCTION", "4, 0.2, -0.05, 0, -0.05"}));
  const double b[] = {2.0, -2.0};
  // The same name overwrites Dash in place; its single save replaces the record where it stood,
  // second of three.
  LineStyleNew(t, u"Dash", 0, 1, 2, b);
  EXPECT_EQ(LineStyleSaveToINI(t, p, kSection, nullptr, dash, 0, 0), 1);
  r = ReadSection(p, kSection);
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[1].second, "2, 2, -2");
  // A hidden style is not written even by ID; an invalid ID writes style 1.
  EXPECT_EQ(LineStyleSaveToINI(t, p, kSection, nullptr, LineStyleGetID(t, u"\x02Hidden"), 0, 0), 0);
  // -2 is BYLAYER, which resolves to style 1, whose record is written.
  EXPECT_EQ(LineStyleSaveToINI(t, p, kSection, nullptr, -2, 0, 0), 1);

  // Merging keeps records of styles the table does not have and replaces those it has.
  WriteSection(p, "Merged", {{"Foreign", "2, 3, -3"}, {"dash", "2, 9, -9"}});
  // The last argument 1 merges. "Foreign" is kept, and "dash" matches ignoring case and is
  // replaced by "Dash" with the table's pattern. CONTINUOUS is added, 2 written and 3 records in
  // all.
  EXPECT_EQ(LineStyleSaveToINI(t, p, "Merged", nullptr, 0, 0, 1), 2);
  r = ReadSection(p, "Merged");
  std::map<std::string, std::string> by_name(r.begin(), r.end());
  EXPECT_EQ(r.size(), 3u);
  EXPECT_EQ(by_name["Foreign"], "2, 3, -3");
  EXPECT_EQ(by_name["Dash"], "2, 2, -2");
  // Without a profile nothing is saved and the result is -1.
  EXPECT_EQ(LineStyleSaveToINI(t, nullptr, kSection, nullptr, 0, 0, 0), -1);
  dbDisposePrivateProfile(&p);
}

// Every style of a drawing, saved one by one and read back into a fresh application, keeps its
// definition exactly; shapes are compared by name (their IDs belong to each drawing).
void ExpectSameStyles(HDRAWING from, HDRAWING to) {
  HTABLE a = LineStyleGetHandle(from), b = LineStyleGetHandle(to);
  DWORD cursor = 0;
  int compared = 0;
  for (DWORD id = TableEntryFirst(a, &cursor); id; id = TableEntryNext(a, &cursor)) {
    WCHAR name[512];
    LineStyleGetName(a, LONG(id), name, 512);
    LONG other = LineStyleGetID(b, name);
    ASSERT_GT(other, 0) << U8(name);
    // Copied by value, so the shape IDs can be zeroed without touching either table's record.
    LineStyleStruct x = *static_cast<const LineStyleStruct*>(TableEntryGetData(a, id, nullptr));
    LineStyleStruct y = *static_cast<const LineStyleStruct*>(TableEntryGetData(b, DWORD(other), nullptr));
    for (int i = 0; i < x.count; ++i) {
      char nx[256] = "", ny[256] = "";
      ShapeGetName(ShapeGetHandle(from), x.shapes[i].shapeId, nx, sizeof nx);
      ShapeGetName(ShapeGetHandle(to), y.shapes[i].shapeId, ny, sizeof ny);
      EXPECT_STREQ(nx, ny) << U8(name) << " item " << i;
      // Once the shape names agree, the IDs are cleared in both copies; they differ between
      // drawings and the exact comparison would count them.
      x.shapes[i].shapeId = y.shapes[i].shapeId = 0;
    }
    // LineStyleCheck compares exactly; a table holding both records finds one from the other.
    HTABLE probe = TableNew("lsp_probe", 0x104, DB_TABLE_NAMED, 1, 3, FALSE);
    // x is the probe's only entry, so a result of 1 for y means y matches x field for field.
    LineStyleNewEx(probe, u"x", x.flags, x.alignment, x.count, x.items, x.shapes);
    EXPECT_EQ(LineStyleCheck(probe, 0, &y), 1) << U8(name);
    EXPECT_EQ(x.width, y.width) << U8(name);
    TableDispose(&probe, TRUE);
    ++compared;
  }
  // The standard set alone is 31 styles, so fewer than 31 compared means styles were missed.
  EXPECT_GT(compared, 30);
}

TEST(LineStyleProfile, EveryStyleRoundTripsIntoAFreshApplication) {
  std::string name = "lsp_round";
  {
    StyleApp s(name);
    WriteBytes(s.fonts + "/symbols.shx", FontFile(SymbolFont()));
    WriteBytes(s.fonts + "/letters.shx", FontFile(TextFont()));
    HTABLE t = s.Lines();
    LineStyleAppendACADStyles(t);
    const double items[] = {0.3, 0.0, -0.2, 0.0, -0.7};
    ShapeStruct forms[5] = {};
    // forms[0] and forms[2] stay zeroed, so items 0 and 2 stay plain numbers; the text holds a
    // colon and quotes that must survive the quoted record text.
    ShapeStructNew(&forms[1], DB_SHAPE_FONT, ShapeNewFromSHX(s.Shapes(), "symbols.shx", "CROSS", 0), 0.3, 0.7, 0.01, -0.02, 0);
    ShapeStructNew(&forms[3], DB_SHAPE_TEXT, ShapeNewText(s.Shapes(), "letters.shx", "A:\"-\""), -1.1, 1.0, 0.0, 0.0, 0);
    ShapeStructNew(&forms[4], DB_SHAPE_FONT, ShapeNewSimple(s.Shapes(), 'X', 0, 0.1), 0.0, 1.0, 0.0, 0.0, 0);
    LineStyleNewEx(t, u"Symbols \"and\" text, with a long name", 0, 1, 5, items, forms);
    std::u16string long_name(300, u'L');
    LineStyleNew(t, long_name.c_str(), 0, 1, 5, items);
    HPROFILE p = s.OpenProfile();
    DWORD cursor = 0;
    // Every entry, '$' styles and the 300-character name included, is saved alone with merging on,
    // one record at a time.
    for (DWORD id = TableEntryFirst(t, &cursor); id; id = TableEntryNext(t, &cursor))
      EXPECT_EQ(LineStyleSaveToINI(t, p, kSection, nullptr, LONG(id), 0, 1), 1);
    dbDisposePrivateProfile(&p);
    // A fresh application on the same profile: its new drawing loads the section.
    StyleApp fresh(name, false);
    ASSERT_NE(fresh.drawing, nullptr);
    ExpectSameStyles(s.drawing, fresh.drawing);
    EXPECT_EQ(TableCount(fresh.Lines()), TableCount(t));
  }
}

TEST(LineStyleProfile, DamagedRecordsNeverMakeHalfStyles) {
  StyleApp s("lsp_bad");
  WriteBytes(s.fonts + "/symbols.shx", FontFile(SymbolFont()));
  std::string forty = "40";
  // "40" followed by 40 alternating items; only the first 32 are kept.
  for (int i = 0; i < 40; ++i) forty += i % 2 ? ", -1" : ", 1";
  std::string many_shapes = "2";
  // The count says 2 but 40 shape items follow. The load keeps 32 of them, each with value 0, so
  // the declared count does not limit how many are read.
  for (int i = 0; i < 40; ++i) many_shapes += ", <f=\"symbols.shx\", n=\"TICK\">";
  struct Case {
    const char* name;
    std::string value;
    std::vector<double> items;  // what the style holds afterwards
  } cases[] = {
      {"Forty", forty, std::vector<double>(32, 0)},
      {"ManyShapes", many_shapes, std::vector<double>(32, 0.0)},
      {"Negative", "-3, 1, -1", {1, -1}},
      {"Junk", "2, 1, abc, -1, 1.5.5, 2e", {1, -1}},
      {"NonFinite", "4, inf, nan, 1e999, -0.5, HUGE_VAL", {-0.5}},
      {"MissingFont", "2, 1, <f=\"nofont.shx\", n=\"X\", l=2>, -1", {1, -1}},
      {"UnknownShape", "2, <f=\"symbols.shx\", n=\"NOPE\">, 1", {1}},
      {"Unclosed", "2, 1, <f=\"symbols.shx\", n=\"TICK\"", {1}},
      {"OpenQuote", "2, 1, <f=\"symbols.shx, n=TICK>, 2", {1}},
      {"BadKey", "2, <f=\"symbols.shx\", n=\"TICK\", s=big>, 3, <f=\"symbols.shx\", q=1>", {3, 0}},
      {"Empty", "", {}},
  };
  // The expected items of Forty alternate like the value.
  for (int i = 0; i < 32; ++i) cases[0].items[size_t(i)] = i % 2 ? -1 : 1;
  HPROFILE p = s.OpenProfile();
  Records raw;
  for (const Case& c : cases) raw.emplace_back(c.name, c.value);
  WriteSection(p, kSection, raw);
  // Every record makes a style, 11 in all. A negative count is ignored, and the unparsable tokens
  // "abc", "1.5.5" and "2e" are dropped. Of the non-finite texts only -0.5 survives. A shape with
  // a missing font or unknown name is dropped. An unclosed bracket or open quote loses the rest of
  // the record. With s=big the shape is dropped, while the one with unknown key q stays as a 0
  // item.
  ASSERT_EQ(LineStyleTableLoadSectionFromINI(s.Lines(), p, kSection), LONG(std::size(cases)));
  for (const Case& c : cases) {
    std::u16string n(c.name, c.name + std::strlen(c.name));
    LONG id = LineStyleGetID(s.Lines(), n.c_str());
    ASSERT_GT(id, 0) << c.name;
    double items[DB_LS_MAX_ITEMS];
    LONG count = LineStyleGetPattern(s.Lines(), id, items);
    EXPECT_EQ(std::vector<double>(items, items + count), c.items) << c.name;
  }
  dbDisposePrivateProfile(&p);
}

}  // namespace
