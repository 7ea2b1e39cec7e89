// Layers in the profile: record texts, exact round trips into a fresh application (long names,
// names and line style names with commas), old and damaged records.
#include "layers/layers_fixture.h"

#include "tables/styles_fixture.h"

#include <cstring>
#include <map>

using namespace layers_test;

namespace {

// Section that both tests write layer records into and read them back from.
constexpr const char* kSection = "Layer_Table";

// Every layer of a drawing by name, with its record and line style name.
struct Seen {
  // A raw copy of the table entry; its type field is cleared after the style name is read, so
  // records from two drawings can be compared byte by byte.
  LayerStruct record;
  std::u16string style;
};
// Walks the table with a cursor and keys each layer by its name, so two drawings whose IDs differ
// can still be matched layer by layer.
std::map<std::u16string, Seen> Snapshot(HDRAWING d) {
  std::map<std::u16string, Seen> out;
  HTABLE t = LayerGetHandle(d);
  DWORD cursor = 0;
  for (DWORD id = TableEntryFirst(t, &cursor); id; id = TableEntryNext(t, &cursor)) {
    Seen s{};
    // Copies sizeof(LayerStruct) bytes from the entry's data block, which is the whole record.
    std::memcpy(&s.record, TableEntryGetData(t, id, nullptr), sizeof s.record);
    WCHAR style[512] = {};
    // The style name must be read here, before the type is zeroed two lines below.
    LineStyleGetName(LineStyleGetHandle(d), LONG(s.record.type), style, 512);
    s.style = style;
    s.record.type = 0;  // IDs differ between drawings; the name is compared
    out[Name(d, id)] = s;
  }
  return out;
}

// The drawing holds layer "0", "$construction" and the three new layers, but only "0" and "Walls"
// are written. That is why the save returns 2, and it shows that the names beginning with '$' or
// the 0x02 character are left out.
TEST(LayerProfile, RecordTexts) {
  LayerApp s("lp_texts");
  HDRAWING d = s.drawing;
  const double dash[] = {1.0, -0.5};
  LONG style = LineStyleNew(LineStyleGetHandle(d), u"Dash, long", 0, 1, 2, dash);
  LayerNew(d, u"Walls", 1, 0, 1, 0x0000FF, DWORD(style), 3, 0.25, -1);
  LayerNew(d, u"$System", 1, 0, 0, 1, 1, 0, 0.0, -1);
  LayerNew(d, u"\x02Hidden", 1, 0, 0, 1, 1, 0, 0.0, -1);
  HPROFILE p = s.OpenProfile();
  EXPECT_EQ(LayerTableSaveSectionToINI(s.Layers(), p, kSection, 0, 0), 2);
  // The style name keeps its comma unquoted, and the width is written with four decimals. The
  // first field is 5 for Walls (visible and read-only) and 1 for layer "0".
  styles_test::Records want = {{"0", "1,-16777209,CONTINUOUS,0,0.0000"}, {"Walls", "5,255,Dash, long,3,0.2500"}};
  EXPECT_EQ(styles_test::ReadSection(p, kSection), want);
  // A null table gives -1 rather than a count.
  EXPECT_EQ(LayerTableSaveSectionToINI(nullptr, p, kSection, 0, 0), -1);
  dbDisposePrivateProfile(&p);
}

// Commas in layer and style names, a 402-character name and a state flag set through
// dbLayerSetData must come back byte for byte in a second application opened on the same profile.
TEST(LayerProfile, RoundTripIntoAFreshApplication) {
  std::map<std::u16string, Seen> before;
  std::u16string long_name(400, u'L');
  // The name ends in a comma and a non-ASCII character, after 400 repeated letters.
  long_name += u",\u5C42";
  {
    LayerApp s("lp_round");
    HDRAWING d = s.drawing;
    const double dash[] = {1.0, -0.5};
    LONG style = LineStyleNew(LineStyleGetHandle(d), u"Dash, with, commas", 0, 1, 2, dash);
    std::u16string long_style(300, u'S');
    LONG longer = LineStyleNew(LineStyleGetHandle(d), long_style.c_str(), 0, 1, 2, dash);
    LayerNew(d, u"Walls, outer", 0, 1, 1, LONG(0xFF000003u), DWORD(style), 7, 0.35, -1);
    LayerNew(d, long_name.c_str(), 1, 0, 0, 0x123456, DWORD(longer), 65535, 1.5, -1);
    DWORD state = LayerNew(d, u"State", 1, 0, 0, 1, 1, 0, 0.0, -1);
    int on = 1;
    DbLayerData q{};
    q.table = s.Layers();
    q.id = state;
    q.state = &on;
    dbLayerSetData(&q);
    before = Snapshot(d);
    HPROFILE p = s.OpenProfile();
    // Layer records refer to their style by name, so the styles are saved as well, letting the
    // fresh application map those names back to its own IDs.
    ASSERT_EQ(LineStyleSaveToINI(LineStyleGetHandle(d), p, "LineStyle_Table", nullptr, 0, 0, 0), 3);
    // The count is 4: layer "0" and the three new layers; "$construction" is skipped, as in
    // RecordTexts.
    ASSERT_EQ(LayerTableSaveSectionToINI(s.Layers(), p, kSection, 0, 0), 4);
    dbDisposePrivateProfile(&p);
  }
  // Passing false keeps the profile file written above; the first application was disposed when
  // its block ended.
  LayerApp again("lp_round", false);
  ASSERT_NE(again.drawing, nullptr);
  std::map<std::u16string, Seen> after = Snapshot(again.drawing);
  ASSERT_EQ(after.size(), before.size());
  for (const auto& [name, seen] : before) {
    SCOPED_TRACE(styles_test::U8(name));
    ASSERT_EQ(after.count(name), 1u);
    EXPECT_EQ(after[name].style, seen.style);
    // With type zeroed by Snapshot, every other byte must survive, including the state flag and
    // the 65535 order.
    EXPECT_EQ(std::memcmp(&after[name].record, &seen.record, sizeof(LayerStruct)), 0);
  }
}

// Records that are short, name an unknown style, or are damaged for an existing name are each
// handled differently. Special values are normalised as on every other writer.
TEST(LayerProfile, OldAndDamagedRecords) {
  LayerApp s("lp_damaged");
  HDRAWING d = s.drawing;
  DWORD keep = LayerNew(d, u"Keep", 1, 0, 0, 9, 1, 2, 0.5, -1);
  HPROFILE p = s.OpenProfile();
  styles_test::WriteSection(p, "Old", {{"Four", "3,5,CONTINUOUS,2"},
                                       {"Three", "1,6,No such style"},
                                       {"Keep", "x,5,CONTINUOUS,0,0"},
                                       {"Keep", "1"},
                                       {"External", "129,5,CONTINUOUS,0,0.5"},
                                       {"Special", "1,-1,CONTINUOUS,0,-3"}});
  // All six lines are counted, including the two "Keep" lines that change nothing.
  EXPECT_EQ(LayerTableLoadSectionFromINI(s.Layers(), p, "Old"), 6);
  DWORD four = LayerGetID(d, u"Four");
  EXPECT_EQ(LayerGetFrozen(d, four), 1);
  EXPECT_EQ(LayerGetColor(d, four), 5);
  EXPECT_EQ(LayerGetOrder(d, four), 2);
  // "Four" has only four fields, so its width defaults to 0.
  EXPECT_EQ(LayerGetWidth(d, four), 0.0);
  // An unknown style name falls back to line style ID 1.
  EXPECT_EQ(LayerGetType(d, LayerGetID(d, u"Three")), 1);
  // Skipped records leave the existing layer as it was.
  EXPECT_EQ(LayerGetColor(d, keep), 9);
  EXPECT_EQ(LayerGetWidth(d, keep), 0.5);
  // The external flag never comes from text; special values are normalised.
  int external = -1;
  DbLayerData q{};
  q.table = s.Layers();
  q.id = LayerGetID(d, u"External");
  q.external = &external;
  ASSERT_EQ(dbLayerGetData(&q), 1);
  EXPECT_EQ(external, 0);
  DWORD special = LayerGetID(d, u"Special");
  EXPECT_EQ(LayerGetColor(d, special), 0);
  EXPECT_EQ(LayerGetWidth(d, special), 0.0);
  // A section that is absent gives -1, not 0.
  EXPECT_EQ(LayerTableLoadSectionFromINI(s.Layers(), p, "Missing"), -1);
  dbDisposePrivateProfile(&p);
}

// With no saved records, a drawing gets only layer "0" and "$construction".
TEST(LayerProfile, AFreshProfileGivesTheBuiltInLayers) {
  LayerApp s("lp_fresh");
  ASSERT_NE(s.drawing, nullptr);
  EXPECT_EQ(TableCount(s.Layers()), 2u);
}

}  // namespace
