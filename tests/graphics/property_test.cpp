// Graphic properties: the ID sections, the built-in table, value conversion at every range
// edge, entry IDs read and written as names, object styles, custom properties and damaged
// custom blocks.
#include <drawbase/app.h>
#include <drawbase/dbnfapi.h>
#include <drawbase/drawing.h>
#include <drawbase/foundation.h>
#include <drawbase/graphic.h>
#include <drawbase/layer.h>
#include <drawbase/linestyle.h>
#include <drawbase/property.h>
#include <drawbase/vertex.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Small builders for the two variant types the tables below use most.
VARIANT I4(int32_t v) {
  VARIANT x{};
  x.vt = VT_I4;
  x.lVal = v;
  return x;
}
VARIANT R8(double v) {
  VARIANT x{};
  x.vt = VT_R8;
  x.dblVal = v;
  return x;
}

// Returns "?" for anything but a non-null BSTR. Otherwise the length comes from DbSysStringLen
// rather than a terminator, and the UTF-16 text goes through CDbString to narrow characters.
std::string Text(const VARIANT& v) {
  if (v.vt != VT_BSTR || !v.bstrVal) return "?";
  std::u16string w(reinterpret_cast<const char16_t*>(v.bstrVal), DbSysStringLen(v.bstrVal));
  CDbString n(w.c_str());
  return n.c_str() ? n.c_str() : "";
}

// An application with one drawing made with the defaults, and a polyline in its model tree.
class Properties : public ::testing::Test {
 protected:
  void SetUp() override {
    // The profile directory can be set from the environment. The profile file is removed so that
    // each run starts from the built-in defaults.
    const char* dir = std::getenv("DRAWBASE_PROFILE_DIR");
    std::string d = dir ? dir : "/tmp/drawbase-property-test";
    std::filesystem::create_directories(d);
    std::string p = d + "/properties.xml";
    std::filesystem::remove(p);
    std::u16string wp(p.begin(), p.end());
    app = AppNewEx(nullptr, nullptr, wp.c_str(), 0, u"PropertyTest", 0, 0, nullptr);
    ASSERT_NE(app, nullptr);
    drawing = AppDrawingNewEx(app, 1, 0, 0, 1);
    ASSERT_NE(drawing, nullptr);
    if (!DrawingGetModelRoot(drawing)) {
      ASSERT_EQ(DrawingCreateRootGraphic(drawing), 1);
    }
    line = NewGraphic(DB_GRF_TYPE_GENERAL);
  }
  void TearDown() override { AppDispose(&app); }

  HGRAPHIC NewGraphic(int type) {
    HGRAPHIC g = GraphicNewEx(app, 0, type, nullptr, 0);
    GraphicAdd(DrawingGetModelRoot(drawing), g);
    return g;
  }
  // VT_VARIANT tells the library to take the value's type from the variant's own vt.
  int Set(HGRAPHIC g, DWORD id, VARIANT v) { return GraphicSetProperty(g, id, VT_VARIANT, &v, 0); }
  // The result of every read is kept in last, so a test can check for success after a call that
  // returns the value itself.
  VARIANT Get(HGRAPHIC g, DWORD id, VARTYPE type = VT_VARIANT, int as_text = 0) {
    VARIANT v{};
    last = GraphicGetPropertyEx(g, id, as_text, type, &v, 0);
    return v;
  }

  AppStruct* app = nullptr;
  HDRAWING drawing = nullptr;
  HGRAPHIC line = nullptr;
  int last = 0;
};

TEST(PropertyIds, SectionsAndTheBuiltInTable) {
  HGRAPHIC g = GraphicNewEx(nullptr, 0, DB_GRF_TYPE_GENERAL, nullptr, 0);
  // 0x40000001 and 0x80000000 are not built in; 5 is.
  EXPECT_EQ(IsGraphicBuiltInProperty(0x40000001u), 0);
  EXPECT_EQ(IsGraphicBuiltInProperty(0x80000000u), 0);
  EXPECT_EQ(IsGraphicBuiltInProperty(5), 1);
  EXPECT_EQ(GraphicGetPropertySection(g, 5), DB_PROP_SECTION_BUILTIN);
  EXPECT_EQ(GraphicGetPropertySection(g, 200), DB_PROP_SECTION_METHOD);
  // ID 0 is reported as a method ID, not a built-in one.
  EXPECT_EQ(GraphicGetPropertySection(g, 0), DB_PROP_SECTION_METHOD);
  EXPECT_EQ(GraphicGetPropertySection(g, 0x40000001u), DB_PROP_SECTION_CUSTOM);
  // There are 159 built-in IDs, listed as the contiguous run 1 to 159. A plain graphic has nothing
  // beyond them.
  EXPECT_EQ(GraphicPropertyCountEx(g, DB_PROP_MASK_BUILTIN), 159u);
  EXPECT_EQ(GraphicPropertyCount(g), 159u);  // no method, no custom properties
  std::vector<DWORD> ids(159);
  ASSERT_EQ(GraphicPropertyMap(g, ids.data()), 159u);
  EXPECT_EQ(ids.front(), 1u);
  EXPECT_EQ(ids.back(), 159u);

  EXPECT_EQ(GraphicPropertyType(g, 4, 0), VT_UI4);
  // The last argument asks for the type as text. ID 4 then reads as an entry name, a VT_BSTR.
  EXPECT_EQ(GraphicPropertyType(g, 4, 1), VT_BSTR);
  EXPECT_EQ(GraphicPropertyType(g, 79, 0), VT_ARRAY | VT_BSTR);
  // 161 lies past the built-in table and the graphic has no method, so its type is empty.
  EXPECT_EQ(GraphicPropertyType(g, 161, 0), VT_EMPTY);
  char name[64];
  // Returns the name's full length, 8 for "PenColor". With 1 as the last argument the display name
  // comes back instead.
  EXPECT_EQ(GraphicPropertyName(g, 1, name, sizeof name, 0), 8);
  EXPECT_STREQ(name, "PenColor");
  GraphicPropertyName(g, 1, name, sizeof name, 1);
  EXPECT_STREQ(name, "Line Color");
  // Each of the two colour conversions has its own script name.
  GraphicPropertyName(g, 142, name, sizeof name, 0);
  EXPECT_STREQ(name, "M_ConvertPenColor");
  GraphicPropertyName(g, 143, name, sizeof name, 0);
  EXPECT_STREQ(name, "M_ConvertBrushColor");
  // A 4-byte buffer gets "Pen" plus its terminator while the return is still 8. A size of 0 writes
  // nothing, so name[0] stays 'x'.
  EXPECT_EQ(GraphicPropertyName(g, 1, name, 4, 0), 8);
  EXPECT_STREQ(name, "Pen");
  name[0] = 'x';
  GraphicPropertyName(g, 1, name, 0, 0);
  EXPECT_EQ(name[0], 'x');

  const char* names[] = {"pencolor", "M_ConvertBrushColor", "NoSuchProperty"};
  LONG out[3] = {7, 7, 7};
  // Matching ignores case. The call returns 0 because one name is unknown, yet the known names are
  // still filled in and the unknown one gets -1.
  EXPECT_EQ(GraphicGetIDsOfNames(g, names, 3, 0, out), 0);
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[1], 143);
  EXPECT_EQ(out[2], -1);

  // ID 25 is read-only, so a write to it is refused.
  EXPECT_EQ(GraphicIsReadOnlyProperty(g, 25), 1);
  EXPECT_EQ(GraphicIsReadOnlyProperty(g, 26), 0);
  LONG id = 1;
  EXPECT_EQ(GraphicSetProperty(g, 25, VT_I4, &id, 0), 0);

  // A graphic of custom properties only.
  prGraphicSetFlags(g, prGraphicGetFlags(g) | DB_GRF_CUSTOM_ONLY);
  // With DB_GRF_CUSTOM_ONLY set there are no built-in properties, and even ID 5 is reported as
  // custom.
  EXPECT_EQ(GraphicPropertyCountEx(g, DB_PROP_MASK_BUILTIN), 0u);
  EXPECT_EQ(GraphicGetPropertySection(g, 5), DB_PROP_SECTION_CUSTOM);
  GraphicDispose(&g);
}

TEST(PropertyIds, EnableLevels) {
  HGRAPHIC line = GraphicNewEx(nullptr, 0, DB_GRF_TYPE_GENERAL, nullptr, 0);
  HGRAPHIC container = GraphicNewEx(nullptr, 0, DB_GRF_TYPE_CONTAINER, nullptr, 0);
  // Each case gives a graphic, an ID and flags with the level expected. For example, ID 1 has
  // level 7 on a line but 0 on a container. ID 109 drops to 0 under DB_PROP_ENABLE_NO_MEASURE, and
  // ID 10 on a container drops to 0 under DB_PROP_ENABLE_STRICT.
  struct Case {
    HGRAPHIC g;
    DWORD id;
    DWORD flags;
    LONG level;
  } cases[] = {
      {line, 1, 0, 7},         {container, 1, 0, 0},   {line, 25, 0, 1},  {container, 29, 0, 1},
      {line, 160, 0, 0},       {line, 0x3FFFFFFF, 0, 0}, {line, 109, 0, 1}, {line, 109, DB_PROP_ENABLE_NO_MEASURE, 0},
      {line, 41, 0, 0},        {container, 10, 0, 1},  {container, 10, DB_PROP_ENABLE_STRICT, 0},
      {line, 0x40000005, 0, 0},  // a custom ID the graphic does not hold
  };
  for (const Case& c : cases) {
    LONG level = -5;
    // The return is 1 exactly when the level is above 0. The level is written in every case,
    // overwriting the -5 preset.
    EXPECT_EQ(GraphicGetPropertyEnable(c.g, c.id, c.flags, &level), c.level > 0 ? 1 : 0) << c.id;
    EXPECT_EQ(level, c.level) << c.id;
  }
  // What property pages ask of a property.
  struct Page {
    DWORD id;
    LONG query, aggregate, parameter;
  } pages[] = {{1, 1, 1, 1}, {4, 3, 1, 0}, {12, 2, 1, 0}, {25, 1, 0, 0}, {79, 4, 1, 0}, {109, 1, 0, 0}, {160, 0, 0, 0}};
  for (const Page& p : pages) {
    EXPECT_EQ(dbGetPropertyQueryType(line, p.id), p.query) << p.id;
    // Asked with a null graphic, so the aggregate answer depends on the ID alone.
    EXPECT_EQ(dbGetPropertyAggEnableTypes(nullptr, p.id), p.aggregate) << p.id;
    EXPECT_EQ(dbGraphicPropertyCanbeParameter(line, p.id), p.parameter) << p.id;
  }
  LONG level = 0;
  // A null graphic is accepted here too, and ID 47 gets level 7.
  EXPECT_EQ(GraphicGetPropertyEnable(nullptr, 47, 0, &level), 1);
  EXPECT_EQ(level, 7);
  // A kind beyond the table applies nothing (not even the object ID).
  line->type = 19;
  // With the kind set to 19, even ID 25 is not enabled. The kind is restored before disposal.
  EXPECT_EQ(GraphicGetPropertyEnable(line, 25, 0, &level), 0);
  line->type = DB_GRF_TYPE_GENERAL;
  GraphicDispose(&line);
  GraphicDispose(&container);
}

// Every conversion edge: the result, or a failure that leaves the target as it was.
TEST(PropertyConvert, RangesAndMarkers) {
  struct Case {
    VARIANT in;
    VARTYPE to;
    bool ok;
    // Integer targets compare bit patterns, so 0x80000000 read back as VT_I4 is INT32_MIN. Reals
    // are compared after multiplying by 1000 and rounding, so 2.25 becomes 2250.
    int64_t expect;  // the target's bits (integers) or value (reals, x1000)
  };
  VARIANT b{};
  b.vt = VT_BOOL;
  b.boolVal = VARIANT_TRUE;
  VARIANT u4{};
  u4.vt = VT_UI4;
  u4.ulVal = 0x80000000u;
  VARIANT i2{};
  i2.vt = VT_I2;
  i2.iVal = -2;
  // Infinity becomes 0x80000000, or 0x8000 for the 16-bit targets, but fails for VT_UI1. A
  // 0x80000000 source carries through the same way, while an ordinary out-of-range value such as
  // -1 into VT_UI2 fails. Reals round to nearest: 1.5 gives 2, and 2147483646.6 gives 2147483647.
  // Yet 2147483647.0 into VT_I4 fails while 4294967295.0 into VT_UI4 passes. VT_BOOL true gives 1,
  // and 1e40 does not fit VT_R4.
  const Case cases[] = {
      {R8(HUGE_VAL), VT_I4, true, int32_t(0x80000000)},
      {R8(HUGE_VAL), VT_UI4, true, 0x80000000LL},
      {R8(HUGE_VAL), VT_I2, true, int16_t(-32768)},
      {R8(HUGE_VAL), VT_UI2, true, 0x8000},
      {R8(HUGE_VAL), VT_UI1, false, 0},
      {I4(int32_t(0x80000000)), VT_UI2, true, 0x8000},
      {u4, VT_I2, true, int16_t(-32768)},
      {I4(-1), VT_UI2, false, 0},
      {I4(-1), VT_I2, true, -1},
      {I4(-32768), VT_I2, true, -32768},
      {I4(-32769), VT_I2, false, 0},
      {I4(32767), VT_I2, true, 32767},
      {I4(32768), VT_I2, false, 0},
      {I4(65535), VT_UI2, true, 65535},
      {I4(65536), VT_UI2, false, 0},
      {I4(255), VT_UI1, true, 255},
      {I4(256), VT_UI1, false, 0},
      {I4(-3), VT_UI4, true, 0xFFFFFFFDLL},
      {R8(2147483646.6), VT_I4, true, 2147483647},
      {R8(2147483647.0), VT_I4, false, 0},
      {R8(-2147483646.4), VT_I4, true, -2147483646},
      {R8(-2147483647.0), VT_I4, false, 0},
      {R8(4294967295.0), VT_UI4, true, 0xFFFFFFFFLL},
      {R8(4294967294.6), VT_UI4, true, 0xFFFFFFFFLL},
      {R8(4294967295.5), VT_UI4, false, 0},
      {R8(-3.0), VT_UI4, true, 0xFFFFFFFDLL},
      {R8(1.5), VT_UI1, true, 2},
      {R8(255.6), VT_UI1, false, 0},
      {R8(std::nan("")), VT_I4, false, 0},
      {R8(1e40), VT_R4, false, 0},
      {R8(2.25), VT_R4, true, 2250},
      {i2, VT_R8, true, -2000},
      {b, VT_I4, true, 1},
      {I4(7), VT_BSTR, false, 0},
  };
  for (const Case& c : cases) {
    // The target starts as VT_I4 4242, so a failed conversion can be seen to leave it untouched.
    VARIANT out = I4(4242);
    int ok = GraphicGetPropertyConvertType(&c.in, c.to, &out);
    ASSERT_EQ(ok, c.ok ? 1 : 0) << "from " << c.in.vt << " to " << c.to << " expect " << c.expect;
    if (!c.ok) {
      EXPECT_EQ(out.vt, VT_I4);
      EXPECT_EQ(out.lVal, 4242);
      continue;
    }
    EXPECT_EQ(out.vt, c.to);
    switch (c.to) {
      case VT_I2: EXPECT_EQ(out.iVal, c.expect); break;
      case VT_UI2: EXPECT_EQ(out.uiVal, c.expect); break;
      case VT_UI1: EXPECT_EQ(out.bVal, c.expect); break;
      case VT_I4: EXPECT_EQ(out.lVal, c.expect); break;
      case VT_UI4: EXPECT_EQ(out.ulVal, uint64_t(c.expect)); break;
      case VT_R4: EXPECT_EQ(std::llround(out.fltVal * 1000), c.expect); break;
      case VT_R8: EXPECT_EQ(std::llround(out.dblVal * 1000), c.expect); break;
      default: break;
    }
  }
  // Texts convert between the text types only; the source is not changed.
  VARIANT s{};
  s.vt = VT_LPSTR;
  char hello[] = "hello";
  s.pszVal = hello;
  VARIANT out{};
  ASSERT_EQ(GraphicGetPropertyConvertType(&s, VT_BSTR, &out), 1);
  EXPECT_EQ(Text(out), "hello");
  // Releases the BSTR before out is reused.
  DbVariantClear(&out);
  out = I4(1);
  // A text converts only to another text type, never to VT_I4.
  EXPECT_EQ(GraphicGetPropertyConvertType(&s, VT_I4, &out), 0);
  // The reverse: data of a type into the type the target holds.
  VARIANT target{};
  target.vt = VT_UI2;
  int32_t minus = -1;
  // Here the target's existing vt decides the result. -1 cannot go into VT_UI2, so the call fails,
  // while 300 from VT_I2 fits and the target stays VT_UI2.
  EXPECT_EQ(GraphicSetPropertyConvertType(VT_I4, &minus, &target), 0);
  int16_t small = 300;
  ASSERT_EQ(GraphicSetPropertyConvertType(VT_I2, &small, &target), 1);
  EXPECT_EQ(target.vt, VT_UI2);
  EXPECT_EQ(target.uiVal, 300);
}

// Each ID is written in one variant type and read back in the type listed. ID 10, for example, is
// written and read as VT_I4 4.
TEST_F(Properties, BuiltInValuesRoundTrip) {
  struct Case {
    DWORD id;
    VARIANT in;
    VARTYPE read_as;
    double expect;
  } cases[] = {
      {1, I4(5), VT_I4, 5},          {2, R8(0.5), VT_R8, 0.5},     {3, R8(2), VT_R8, 2},
      {5, I4(9), VT_I4, 9},          {6, R8(3), VT_R8, 3},         {7, R8(45), VT_R8, 45},
      {10, I4(4), VT_I4, 4},         {16, I4(2), VT_I4, 2},
      {17, I4(3), VT_I4, 3},         {18, I4(1), VT_I4, 1},        {21, R8(1.25), VT_R8, 1.25},
      {22, R8(-4), VT_R8, -4},       {27, I4(1), VT_I4, 1},
      {39, R8(12), VT_R8, 12},       {48, I4(50), VT_I4, 50},      {51, R8(0.75), VT_R8, 0.75},
      {53, I4(3), VT_I4, 3},         {142, I4(1), VT_I4, 1},       {143, I4(1), VT_I4, 1},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Set(line, c.id, c.in), 1) << c.id;
    VARIANT v = Get(line, c.id, c.read_as);
    ASSERT_EQ(last, 1) << c.id;
    EXPECT_EQ(c.read_as == VT_R8 ? v.dblVal : double(v.lVal), c.expect) << c.id;
  }
  // Text values apply to texts only.
  HGRAPHIC text = NewGraphic(DB_GRF_TYPE_TEXT);
  // ID 15 applies only to texts, so the line refuses it while the text graphic takes it and the
  // other IDs listed.
  EXPECT_EQ(Set(line, 15, R8(2.5)), 0);
  for (auto [id, value] : {std::pair<DWORD, double>{15, 2.5}, {24, 15}, {14, 3}, {23, 2}, {104, 1}, {55, 7}}) {
    ASSERT_EQ(Set(text, id, R8(value)), 1) << id;
    EXPECT_EQ(Get(text, id, VT_R8).dblVal, value) << id;
  }
  // Values that do not fit the field are refused and change nothing.
  for (auto [id, value] : {std::pair<DWORD, int32_t>{48, 101}, {10, 5}, {16, 4}, {1, 0}}) {
    // The value before the refused write is read first, so the check afterwards shows that nothing
    // changed.
    VARIANT before = Get(line, id, VT_I4);
    if (id == 1) {
      // 5e9 does not fit a 32-bit colour.
      EXPECT_EQ(Set(line, id, R8(5e9)), 0);  // no 32-bit colour
    } else {
      EXPECT_EQ(Set(line, id, I4(value)), 0) << id;
    }
    EXPECT_EQ(Get(line, id, VT_I4).lVal, before.lVal) << id;
  }
  // The accessors see the same values; equal pens are one shared record.
  EXPECT_EQ(GraphicGetPenColor(line), 5);
  EXPECT_EQ(GraphicGetPenWidth(line), 0.5);
  HGRAPHIC twin = NewGraphic(DB_GRF_TYPE_GENERAL);
  GraphicSetPenColor(twin, 5);
  GraphicSetPenWidth(twin, 0.5);
  GraphicSetPenScale(twin, 2);
  GraphicSetScaleSystem(twin, 4);
  GraphicSetPenAlignment(twin, 1);
  GraphicSetConvertPenColor(twin, 1);
  // The same pen settings on two graphics end up as one shared pen record, so the pointers compare
  // equal.
  EXPECT_EQ(twin->pen, line->pen);
  // Selecting through the property announces the drawing's selection change once.
  struct Count {
    int n = 0;
    static LONG Seen(DWORD, DB_UINT_PTR user, DWORD, DbnfParam*, WORD) {
      ++reinterpret_cast<Count*>(user)->n;
      return 0;
    }
  } selections;
  // Counts NFE_DWG_SEL_CHANGE on the drawing while ID 28 is written twice.
  void** cookies =
      NotifyEngineAdviseDbNotify(drawing, &Count::Seen, reinterpret_cast<DB_UINT_PTR>(&selections), 1, NFE_DWG_SEL_CHANGE);
  EXPECT_EQ(Set(line, 28, I4(1)), 1);
  EXPECT_EQ(Set(line, 28, I4(1)), 1);  // no change, nothing announced
  EXPECT_EQ(GraphicGetSelected(line), 1);
  EXPECT_EQ(selections.n, 1);
  NotifyEngineUnadviseDbNotify(drawing, cookies, nullptr, 1, NFE_DWG_SEL_CHANGE);
  // Read-only and not-applying properties are not written; the kind reads as it is.
  EXPECT_EQ(Set(line, 26, I4(6)), 0);
  EXPECT_EQ(Get(line, 26, VT_I4).lVal, DB_GRF_TYPE_GENERAL);
  EXPECT_EQ(Set(line, 64, I4(1)), 0);
}

TEST_F(Properties, EntryIdsReadAndWriteAsWholeNames) {
  HTABLE styles = LineStyleGetHandle(drawing);
  ASSERT_NE(styles, nullptr);
  const double dash[2] = {1, -1};
  // The new style's ID is above 1, so it differs from entry 1, which "continuous" names below.
  LONG second = LineStyleNew(styles, u"DashDot", 0, 1, 2, dash);
  ASSERT_GT(second, 1);
  ASSERT_EQ(GraphicSetPenStyle(line, second), 1);
  // Reading ID 4 as text with VT_VARIANT gives the entry's name, while reading it as VT_I4 gives
  // the entry ID.
  VARIANT v = Get(line, 4, VT_VARIANT, 1);
  ASSERT_EQ(last, 1);
  EXPECT_EQ(Text(v), "DashDot");
  DbVariantClear(&v);
  EXPECT_EQ(Get(line, 4, VT_I4).lVal, second);

  // A layer name longer than any fixed buffer comes back whole.
  std::u16string long_name(260, u'L');
  // 260 characters ending in 'Z', so a read that cut the name short would lose both the 'Z' and
  // the length.
  long_name[259] = u'Z';
  DWORD layer = LayerNew(drawing, long_name.c_str(), 1, 0, 0, 1, 1, 0, 0.0, -2);
  ASSERT_NE(layer, 0u);
  ASSERT_EQ(GraphicSetLayer(line, LONG(layer)), 1);
  v = Get(line, 11, VT_BSTR, 1);
  ASSERT_EQ(last, 1);
  EXPECT_EQ(Text(v).size(), 260u);
  EXPECT_EQ(Text(v).back(), 'Z');
  DbVariantClear(&v);

  // Writing by name: a known name selects its entry; an unknown name is refused and the graphic
  // keeps its value; the entry-0 names are names too.
  EXPECT_EQ(GraphicSetProperty(line, 4, VT_LPSTR, "continuous", 0), 1);
  // "continuous" selects pen style 1. The unknown style name is then refused, and style 1 stays.
  EXPECT_EQ(GraphicGetPenStyle(line), 1);
  EXPECT_EQ(GraphicSetProperty(line, 4, VT_LPSTR, "NoSuchStyle", 0), 0);
  EXPECT_EQ(GraphicGetPenStyle(line), 1);
  EXPECT_EQ(GraphicSetProperty(line, 11, VT_LPSTR, "NoSuchLayer", 0), 0);
  // The refused layer name leaves the long-named layer selected. "0", given as a wide string, is
  // accepted as a layer name.
  EXPECT_EQ(GraphicGetLayer(line), LONG(layer));
  EXPECT_EQ(GraphicSetProperty(line, 11, VT_LPWSTR, u"0", 0), 1);
  EXPECT_EQ(GraphicSetProperty(line, 29, VT_LPSTR, "NoSuchMethod", 0), 0);
  // ID 29 takes a regeneration method by name. "Internal" selects method 0 and reads back as that
  // name.
  EXPECT_EQ(GraphicSetProperty(line, 29, VT_LPSTR, "Internal", 0), 1);
  EXPECT_EQ(GraphicGetRegenMethod(line), 0u);
  v = Get(line, 29, VT_BSTR, 1);
  EXPECT_EQ(Text(v), "Internal");
  DbVariantClear(&v);
}

TEST_F(Properties, ObjectStylesAreAskedOnce) {
  // The defaults of a new drawing.
  HTABLE trees = DrawingGetPropertyTrees(drawing);
  ASSERT_NE(trees, nullptr);
  DWORD cursor = 0;
  // A new drawing's defaults include this tree, found by name through the tree table.
  DWORD hidden = TableEntryGetIDFirst(trees, &cursor, "HiddenLine Properties");
  ASSERT_NE(hidden, 0u);
  HGRAPHIC proto = DrawingGetStylePrototype(drawing, hidden, 0);
  ASSERT_NE(proto, nullptr);
  EXPECT_EQ(GraphicGetPenColor(proto), -4);
  EXPECT_DOUBLE_EQ(GraphicGetPenScale(proto), 0.2);

  DWORD tree = DrawingGetDefaultsTree(drawing, "Red Lines", DB_GRF_TYPE_GENERAL, 0);
  ASSERT_NE(tree, 0u);
  // Asking again by the same name returns the same tree rather than a new one.
  EXPECT_EQ(DrawingGetDefaultsTree(drawing, "Red Lines", DB_GRF_TYPE_GENERAL, 0), tree);
  HGRAPHIC red = DrawingGetStylePrototype(drawing, tree, 0);
  ASSERT_EQ(GraphicSetPenColor(red, 5), 1);
  ASSERT_EQ(GraphicSetStyleTree(line, LONG(tree)), 1);
  // A value other than the style's is stored as unset: the graphic keeps following its style.
  ASSERT_EQ(GraphicSetPenColor(line, 7), 1);
  // 7 differs from the style's 5, so it is kept as unset and the line reads the style's value. The
  // style's later change to 6 shows through.
  EXPECT_EQ(GraphicGetPenColor(line), 5);
  EXPECT_EQ(GraphicSetPenColor(red, 6), 1);
  EXPECT_EQ(GraphicGetPenColor(line), 6);
  // 6 equals the style's value, so it is stored on the line itself, as the last check below shows.
  ASSERT_EQ(GraphicSetPenColor(line, 6), 1);
  EXPECT_EQ(GraphicGetPenColor(line), 6);
  // ID 19 read as text gives the style's name.
  VARIANT v = Get(line, 19, VT_BSTR, 1);
  EXPECT_EQ(Text(v), "Red Lines");
  DbVariantClear(&v);
  // The prototype following its own style reads its own value, unset as it is: no loop.
  ASSERT_EQ(GraphicSetStyleTree(red, LONG(tree)), 1);
  // The prototype now follows its own style. Its -1 reads back as it is, with no loop through
  // itself.
  ASSERT_EQ(GraphicSetPenColor(red, -1), 1);
  EXPECT_EQ(GraphicGetPenColor(red), -1);
  // The line's own stored 6 wins over the prototype's new -1.
  EXPECT_EQ(GraphicGetPenColor(line), 6);  // stored while it equalled the style's
}

TEST_F(Properties, CustomPropertiesLiveInTheirBlock) {
  VARIANT weight = R8(3.5);
  // A custom ID carries DB_PROP_CUSTOM_BITS and is registered on the application by name, so
  // another graphic adding "Weight" gets the same ID.
  DWORD id = GraphicAddProperty(line, "Weight", &weight);
  ASSERT_NE(id, 0u);
  EXPECT_NE(id & DB_PROP_CUSTOM_BITS, 0u);
  EXPECT_EQ(AppFindPropertyID(app, "Weight"), id);
  HGRAPHIC other = NewGraphic(DB_GRF_TYPE_GENERAL);
  VARIANT owner{};
  owner.vt = VT_LPSTR;
  char alice[] = "Alice";
  owner.pszVal = alice;
  DWORD owner_id = GraphicAddProperty(other, "Owner", &owner);
  EXPECT_EQ(GraphicAddProperty(other, "Weight", &weight), id);  // one ID per name

  EXPECT_EQ(GraphicPropertyCountEx(line, DB_PROP_MASK_CUSTOM), 1u);
  // 159 built-in IDs plus one custom gives 160, with the custom ID listed last.
  EXPECT_EQ(GraphicPropertyCount(line), 160u);
  std::vector<DWORD> ids(160);
  ASSERT_EQ(GraphicPropertyMap(line, ids.data()), 160u);
  EXPECT_EQ(ids[159], id);
  EXPECT_EQ(GraphicPropertyType(line, id, 0), VT_R8);
  char name[32];
  EXPECT_EQ(GraphicPropertyName(line, id, name, sizeof name, 0), 6);
  EXPECT_STREQ(name, "Weight");
  const char* names[] = {"weight"};
  LONG found = 0;
  EXPECT_EQ(GraphicGetIDsOfNames(line, names, 1, 0, &found), 1);
  EXPECT_EQ(DWORD(found), id);
  // 3.5 read as VT_I4 rounds to 4.
  EXPECT_EQ(Get(line, id, VT_I4).lVal, 4);
  LONG level = 0;
  EXPECT_EQ(GraphicGetPropertyEnable(line, id, 0, &level), 1);
  EXPECT_EQ(IsPropertyChangesGeometry(line, id), 0);
  // Owner lives on the other graphic, so it is not enabled on this one.
  EXPECT_EQ(GraphicGetPropertyEnable(line, owner_id, 0, &level), 0);  // not this graphic's

  // Written through the routing; the block is current at once for a file writer.
  ASSERT_EQ(GraphicSetProperty(line, id, VT_LPSTR, "heavy", 0), 1);
  // Writing text over the VT_R8 value replaces it with text, which reads straight back.
  VARIANT v = Get(line, id);
  EXPECT_EQ(Text(v), "heavy");
  DbVariantClear(&v);

  // The serialized bytes make the same properties on another graphic.
  DWORD size = GraphicGetCustomDataSize(other);
  // A block holding one property is larger than 16 bytes.
  ASSERT_GT(size, 16u);
  std::string bytes(static_cast<const char*>(GraphicGetCustomData(other)), size);
  HGRAPHIC reader = NewGraphic(DB_GRF_TYPE_GENERAL);
  // A graphic with no block gets a writable buffer of the requested size. The bytes copied into it
  // are read as the block later.
  void* to = GraphicSetCustomDataSize(reader, size);
  ASSERT_NE(to, nullptr);
  std::memcpy(to, bytes.data(), size);
  // A second request finds the block already present and returns null.
  EXPECT_EQ(GraphicSetCustomDataSize(reader, size), nullptr);  // it holds a block already
  v = Get(reader, owner_id);
  EXPECT_EQ(Text(v), "Alice");
  DbVariantClear(&v);
  EXPECT_DOUBLE_EQ(Get(reader, id).dblVal, 3.5);

  // Copies take the properties; deleting the last one drops the block.
  HGRAPHIC copy = GraphicCopyEx(line, nullptr, nullptr, 0);
  // The copy carries the custom block, so its text value reads back unchanged.
  ASSERT_NE(copy, nullptr);
  v = Get(copy, id);
  EXPECT_EQ(Text(v), "heavy");
  DbVariantClear(&v);
  GraphicDispose(&copy);
  // Owner is not on line, so nothing is deleted. Deleting Weight, the last one, drops the block to
  // size 0.
  EXPECT_EQ(GraphicDeleteProperty(line, owner_id), 0);
  EXPECT_EQ(GraphicDeleteProperty(line, id), 1);
  EXPECT_EQ(GraphicPropertyCountEx(line, DB_PROP_MASK_CUSTOM), 0u);
  EXPECT_EQ(GraphicGetCustomDataSize(line), 0u);
  // Copies Owner and Weight from other onto line, making two custom properties again.
  ASSERT_EQ(GraphicSetPropertiesFrom(line, other, 0), 1);
  EXPECT_EQ(GraphicPropertyCountEx(line, DB_PROP_MASK_CUSTOM), 2u);
  // Deleting all custom properties leaves no block at all.
  EXPECT_EQ(GraphicDeleteCustomProperties(line), 1);
  EXPECT_EQ(GraphicGetCustomData(line), nullptr);
}

// Blocks from files are checked before anything is read: a damaged one is kept byte for byte,
// never parsed, and reads as holding nothing.
TEST_F(Properties, DamagedCustomBlocksAreKeptAndNeverParsed) {
  VARIANT value = I4(1);
  HGRAPHIC source = NewGraphic(DB_GRF_TYPE_GENERAL);
  ASSERT_NE(GraphicAddProperty(source, "Tag", &value), 0u);
  // A sound block with one property, from which every damaged case is made.
  const std::string good(static_cast<const char*>(GraphicGetCustomData(source)), GraphicGetCustomDataSize(source));
  // Takes the string by value and overwrites four bytes, in host order, at the given offset, so
  // each case is an altered copy.
  auto put32 = [](std::string s, std::size_t at, uint32_t v) {
    std::memcpy(s.data() + at, &v, 4);
    return s;
  };
  // The four bytes at offset 12 are the first property's offset, used below to reach its
  // dictionary entry.
  const uint32_t first_offset = [&] {
    uint32_t v;
    std::memcpy(&v, good.data() + 12, 4);
    return v;
  }();
  // Each case breaks one field the block check must catch, named by its label. A truncated block
  // and a two-byte block are included.
  const std::vector<std::pair<const char*, std::string>> damaged = {
      {"section size beyond the block", put32(good, 0, uint32_t(good.size() + 64))},
      {"section size below its header", put32(good, 0, 4)},
      {"huge property count", put32(good, 4, 0x10000000u)},
      {"offset beyond the section", put32(good, 12, 0x7FFFFFF0u)},
      {"offset inside the ID table", put32(good, 12, 8)},
      {"dictionary entry length beyond the section", put32(good, first_offset + 8, 0xFFFFFF00u)},
      {"truncated", good.substr(0, good.size() / 2)},
      {"two bytes", std::string("\x01\x02", 2)},
  };
  for (const auto& [what, bytes] : damaged) {
    HGRAPHIC g = NewGraphic(DB_GRF_TYPE_GENERAL);
    void* to = GraphicSetCustomDataSize(g, DWORD(bytes.size()));
    ASSERT_NE(to, nullptr) << what;
    std::memcpy(to, bytes.data(), bytes.size());
    // A damaged block counts as holding no custom property, so the name finds no ID and a read of
    // a custom ID fails.
    EXPECT_EQ(GraphicPropertyCountEx(g, DB_PROP_MASK_CUSTOM), 0u) << what;
    const char* names[] = {"Tag"};
    LONG id = 0;
    EXPECT_EQ(GraphicGetIDsOfNames(g, names, 1, 0, &id), 0) << what;
    (void)Get(g, 0x40000001u);
    EXPECT_EQ(last, 0) << what;
    // Not written over: adding refuses, the bytes stay as they came, copies keep them.
    EXPECT_EQ(GraphicAddProperty(g, "Other", &value), 0u) << what;
    ASSERT_EQ(GraphicGetCustomDataSize(g), bytes.size()) << what;
    EXPECT_EQ(std::memcmp(GraphicGetCustomData(g), bytes.data(), bytes.size()), 0) << what;
    HGRAPHIC copy = GraphicCopyEx(g, nullptr, nullptr, 0);
    ASSERT_EQ(GraphicGetCustomDataSize(copy), bytes.size()) << what;
    EXPECT_EQ(std::memcmp(GraphicGetCustomData(copy), bytes.data(), bytes.size()), 0) << what;
    GraphicDispose(&copy);
    GraphicDispose(&g);
  }
}

// Custom properties of the older form: a kind-14 child whose data starts with the legacy
// identifier, then 24 bytes, then the serialized section.
TEST_F(Properties, OldCustomPropertiesAreConvertedWhenSound) {
  // The 16 bytes that open the legacy data.
  static const unsigned char kGuid[16] = {0x00, 0x11, 0x48, 0x6A, 0x31, 0xE5, 0xCF, 0x11,
                                          0xA1, 0x15, 0x00, 0xA0, 0x24, 0x15, 0x8D, 0xAF};
  VARIANT value = I4(42);
  HGRAPHIC source = NewGraphic(DB_GRF_TYPE_GENERAL);
  DWORD id = GraphicAddProperty(source, "Answer", &value);
  const std::string section(static_cast<const char*>(GraphicGetCustomData(source)), GraphicGetCustomDataSize(source));
  // Builds a graphic with a DB_GRF_TYPE_REGEN_DATA child whose data holds the identifier at offset
  // 0, 24 bytes the test leaves unset, and the section at offset 40.
  auto legacy = [&](const std::string& tail) {
    HGRAPHIC g = NewGraphic(DB_GRF_TYPE_GENERAL);
    HGRAPHIC child = GraphicNewEx(app, 0, DB_GRF_TYPE_REGEN_DATA, nullptr, 0);
    GraphicAdd(g, child);
    auto* data = static_cast<unsigned char*>(DBAPINewEx(40 + tail.size()));
    std::memcpy(data, kGuid, 16);
    std::memcpy(data + 40, tail.data(), tail.size());
    child->data = reinterpret_cast<DB_UINT_PTR>(data);
    return g;
  };
  HGRAPHIC sound = legacy(section);
  // With method 0 and only legacy data in the child, no regeneration data graphic is found.
  EXPECT_EQ(GetRegenDataGraphic(sound), nullptr);  // no method, and the child is legacy data
  // Conversion moves the section into the graphic's block and removes the child. A second call
  // reports 0 because a block now exists.
  ASSERT_EQ(dbUpdateOldVersionCustomProperty(sound), 1);
  EXPECT_EQ(sound->first_child, nullptr);
  EXPECT_EQ(Get(sound, id, VT_I4).lVal, 42);
  EXPECT_EQ(dbUpdateOldVersionCustomProperty(sound), 0);  // it has a block now

  // A section whose own size lies outside the old data is left alone.
  std::string bad = section;
  // A section size of 0x00FFFFFF points past the old data, so conversion is refused, the child
  // stays and no block is made.
  uint32_t huge = 0x00FFFFFF;
  std::memcpy(bad.data(), &huge, 4);
  HGRAPHIC damaged = legacy(bad);
  EXPECT_EQ(dbUpdateOldVersionCustomProperty(damaged), 0);
  ASSERT_NE(damaged->first_child, nullptr);
  EXPECT_EQ(GraphicGetCustomDataSize(damaged), 0u);
  // The buffer the test allocated is released and the pointer cleared before the graphic is
  // disposed with the app.
  DBAPIDisposeEx(reinterpret_cast<void*>(damaged->first_child->data));
  damaged->first_child->data = 0;
}

TEST_F(Properties, GeometryChanges) {
  // Pen colour does not change a line's geometry, but ID 39 and method ID 200 do.
  EXPECT_EQ(IsPropertyChangesGeometry(line, 1), 0);
  EXPECT_EQ(IsPropertyChangesGeometry(line, 39), 1);
  EXPECT_EQ(IsPropertyChangesGeometry(line, 200), 1);
  GraphicSetScaleSystem(line, 2);
  // ID 2 changes geometry under scale system 4 but not under scale system 2.
  EXPECT_EQ(IsPropertyChangesGeometry(line, 2), 0);
  GraphicSetScaleSystem(line, 4);
  EXPECT_EQ(IsPropertyChangesGeometry(line, 2), 1);
  HGRAPHIC viewport = NewGraphic(DB_GRF_TYPE_VIEWPORT);
  // On a viewport even the pen colour (ID 1) counts as a geometry change.
  EXPECT_EQ(IsPropertyChangesGeometry(viewport, 1), 1);
}

}  // namespace
