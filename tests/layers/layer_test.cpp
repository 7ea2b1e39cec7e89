// The layer table: a new drawing's layers, normalisation on every writer, names, deletion,
// the changes it announces, visibility of graphics, copies and request records.
#include "layers/layers_fixture.h"

#include <cmath>
#include <cstring>

using namespace layers_test;

namespace {

// Layer "0" sits at ID 1. The construction layer's style "$CONSTRUCTION" has a four-item pattern
// whose first item is 0.2.
TEST(Layers, ANewDrawingHasLayerZeroAndTheConstructionLayer) {
  LayerApp s("new_drawing");
  ASSERT_NE(s.drawing, nullptr);
  // 40 bytes is the record size that CopiesTemplatesAndRequestRecords compares with memcmp.
  EXPECT_EQ(LayerDataSize(), 40u);
  EXPECT_EQ(TableCount(s.Layers()), 2u);
  EXPECT_EQ(Name(s.drawing, 1), u"0");
  EXPECT_EQ(LayerGetColor(s.drawing, 1), LONG(0xFF000007u));
  EXPECT_EQ(LayerGetType(s.drawing, 1), 1);
  EXPECT_EQ(LayerGetVisible(s.drawing, 1), 1);
  EXPECT_EQ(LayerGetBlueprintStyle(s.drawing, 1), -1);
  // The name is looked up in lower case here and in upper case in the layer set tests, so the
  // lookup ignores case.
  DWORD c = LayerGetID(s.drawing, u"$construction");
  ASSERT_NE(c, 0u);
  EXPECT_EQ(LayerGetColor(s.drawing, c), 0xD8D8BF);
  HTABLE styles = LineStyleGetHandle(s.drawing);
  EXPECT_EQ(LayerGetType(s.drawing, c), LineStyleGetID(styles, u"$CONSTRUCTION"));
  double items[4] = {};
  EXPECT_EQ(LineStyleGetPattern(styles, LayerGetType(s.drawing, c), items), 4);
  EXPECT_EQ(items[0], 0.2);
  // Layer 0 is "no layer".
  EXPECT_EQ(Name(s.drawing, 0), u"UNDEFINED");
  // ID 0 reports "UNDEFINED", yet looking that name up finds no real layer and returns 0.
  EXPECT_EQ(LayerGetID(s.drawing, u"undefined"), 0u);
  EXPECT_NE(s.Sets(), nullptr);
  // BYLAYER line styles resolve through the layer.
  LineStyleContext ctx{s.drawing, c, 1};
  // A BYLAYER style resolves to the type stored on the layer given in the context.
  EXPECT_EQ(LineStyleGetRealID(DB_LS_BYLAYER, &ctx), LayerGetType(s.drawing, c));
}

// LayerNew, the single-field setters, LayerSet and dbLayerSetData must all store the same
// normalised values for the same input.
TEST(Layers, EveryWriterNormalisesSpecialValues) {
  LayerApp s("normalise");
  HDRAWING d = s.drawing;
  // Color -1, type -2 and width -3.0 are stored as 0, 1 and 0.
  DWORD id = LayerNew(d, u"Walls", 1, 0, 0, -1, DWORD(-2), 3, -3.0, -1);
  ASSERT_NE(id, 0u);
  EXPECT_EQ(LayerGetColor(d, id), 0);
  EXPECT_EQ(LayerGetType(d, id), 1);
  EXPECT_EQ(LayerGetWidth(d, id), 0.0);
  // Each case pairs inputs with the expected stored values. Color -256 and -4 become 0, but -257
  // is kept. Type 0, -3 and -1 become 1, but -4 is kept. Widths -2.0, -4.0 and HUGE_VAL become 0,
  // but -1.0 is kept.
  struct Case {
    LONG color;
    DWORD type;
    double width;
    LONG want_color;
    LONG want_type;
    double want_width;
  } cases[] = {{-256, 0, -2.0, 0, 1, 0.0},     {-257, DWORD(-3), -4.0, -257, 1, 0.0},
               {-4, DWORD(-1), HUGE_VAL, 0, 1, 0.0}, {0x123456, 7, 0.25, 0x123456, 7, 0.25},
               {LONG(0xFF000003u), DWORD(-4), -1.0, LONG(0xFF000003u), -4, -1.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.color);
    EXPECT_EQ(LayerSetColor(d, id, c.color), id);
    EXPECT_EQ(LayerSetType(d, id, c.type), id);
    EXPECT_EQ(LayerSetWidth(d, id, c.width), id);
    EXPECT_EQ(LayerGetColor(d, id), c.want_color);
    EXPECT_EQ(LayerGetType(d, id), c.want_type);
    EXPECT_EQ(LayerGetWidth(d, id), c.want_width);
    // The same through LayerSet and dbLayerSetData.
    ASSERT_EQ(LayerSet(d, id, nullptr, 1, 0, 0, c.color, c.type, 3, c.width, -1), id);
    EXPECT_EQ(LayerGetColor(d, id), c.want_color);
    EXPECT_EQ(LayerGetWidth(d, id), c.want_width);
    // LayerSet above passed a null name, so the name stays; the block below repeats the inputs
    // through a request record.
    LONG color = c.color;
    DWORD type = c.type;
    double width = c.width;
    // Zero-initialised, so only the color, type and width pointers carry values.
    DbLayerData q{};
    q.table = s.Layers();
    q.id = id;
    q.color = &color;
    q.type = &type;
    q.width = &width;
    dbLayerSetData(&q);
    EXPECT_EQ(LayerGetColor(d, id), c.want_color);
    EXPECT_EQ(LayerGetType(d, id), c.want_type);
    EXPECT_EQ(LayerGetWidth(d, id), c.want_width);
  }
  // Unknown layers: getters answer their defaults, setters 0.
  EXPECT_EQ(LayerGetColor(d, 99), -2);
  EXPECT_EQ(LayerGetWidth(d, 99), -2.0);
  EXPECT_EQ(LayerGetBlueprintStyle(d, 99), -1);
  EXPECT_EQ(LayerGetType(d, 99), 0);
  // A setter answers 0 for an unknown ID and for a null drawing.
  EXPECT_EQ(LayerSetColor(d, 99, 1), 0u);
  EXPECT_EQ(LayerSetColor(nullptr, 1, 1), 0u);
}

TEST(Layers, NamesOverwritesAndRenames) {
  LayerApp s("names");
  HDRAWING d = s.drawing;
  DWORD a = Add(d, u"A"), b = Add(d, u"B");
  // LayerNew on an existing name (any case) overwrites that layer in place.
  EXPECT_EQ(LayerNew(d, u"a", 0, 1, 1, 9, 1, 4, 0.5, -1), a);
  EXPECT_EQ(LayerGetColor(d, a), 9);
  EXPECT_EQ(LayerGetFrozen(d, a), 1);
  EXPECT_EQ(LayerGetOrder(d, a), 4);
  // LayerSet refuses a name another layer has; LayerSetName makes it unique.
  EXPECT_EQ(LayerSet(d, b, u"A", 1, 0, 0, 5, 1, 0, 0.0, -1), 0u);
  EXPECT_EQ(Name(d, b), u"B");
  // A clash is resolved with a numbered suffix. After b became "A(1)", asking for "a" gives "a(2)"
  // and keeps the requested case.
  EXPECT_EQ(LayerSetName(d, b, u"A"), b);
  EXPECT_EQ(Name(d, b), u"A(1)");
  EXPECT_EQ(LayerSetName(d, b, u"a"), b);
  EXPECT_EQ(Name(d, b), u"a(2)");
  // Names of any length and script.
  std::u16string long_name(3000, u'\u5C42');
  long_name += u", \u00E9tage";
  DWORD l = Add(d, long_name);
  ASSERT_NE(l, 0u);
  EXPECT_EQ(LayerGetID(d, long_name.c_str()), l);
  EXPECT_EQ(Name(d, l), long_name);
  WCHAR small[4];
  // With a 4-character buffer the full length 3007 (3000 + 7) is still returned, while only 3
  // characters and a terminator are written.
  EXPECT_EQ(LayerGetName(d, l, small, 4), LONG(long_name.size()));
  EXPECT_EQ(small[3], 0);
  EXPECT_EQ(LayerNew(d, u"", 1, 0, 0, 1, 1, 0, 0.0, -1), 0u);
  EXPECT_EQ(LayerNew(d, nullptr, 1, 0, 0, 1, 1, 0, 0.0, -1), 0u);
}

TEST(Layers, DeletionKeepsLayerOneAndNeverReusesIDs) {
  LayerApp s("delete");
  HDRAWING d = s.drawing;
  DWORD a = Add(d, u"A");
  // Layer 1 cannot be disposed while other layers exist. The next line shows that deleting it
  // straight from the table is refused too.
  EXPECT_EQ(LayerDispose(d, 1), 0);  // others remain
  TableEntryDelete(s.Layers(), 1, 1);
  EXPECT_EQ(Name(d, 1), u"0");
  EXPECT_EQ(LayerDispose(d, a), 1);
  EXPECT_EQ(LayerGetID(d, u"A"), 0u);
  // The new layer gets an ID above the deleted one, so IDs are not reused.
  EXPECT_GT(Add(d, u"B"), a);
  EXPECT_EQ(LayerDispose(d, 77), 0);
  // Emptying the table stays possible.
  DWORD cursor = 0;
  std::vector<DWORD> ids;
  // IDs are collected first and then disposed in reverse walk order. Layer 1 can go once it is the
  // last one left, which the final count of 0 shows.
  for (DWORD id = TableEntryFirst(s.Layers(), &cursor); id; id = TableEntryNext(s.Layers(), &cursor)) ids.push_back(id);
  for (auto it = ids.rbegin(); it != ids.rend(); ++it) EXPECT_EQ(LayerDispose(d, *it), 1);
  EXPECT_EQ(TableCount(s.Layers()), 0u);
}

// Codes seen below: 1 on add, 5 on a field change, 7 on rename, 4 then 5 on a whole-record write,
// and 2 then 3 on delete.
TEST(Layers, ChangesAreAnnouncedOnceAndInOrder) {
  LayerApp s("announce");
  HDRAWING d = s.drawing;
  HTABLE t = s.Layers();
  DWORD set_member = Add(d, u"Member");
  DWORD set = LSetNew(s.Sets(), u"Set", 1, &set_member);
  // Each Recorder subscribes to its codes while it lives; the set recorder hears only 5.
  Recorder layers(t, {1, 2, 3, 4, 5, 7});
  Recorder sets(s.Sets(), {5});
  DWORD id = Add(d, u"Walls");
  EXPECT_EQ(layers.Codes(), (std::vector<DWORD>{1}));  // one add notification
  layers.heard.clear();
  // Add already gave visible 1 and color 5, so neither call changes anything and nothing is heard.
  EXPECT_EQ(LayerSetVisible(d, id, 1), id);  // current value: nothing
  EXPECT_EQ(LayerSetColor(d, id, 5), id);
  EXPECT_TRUE(layers.heard.empty());
  // A real change is heard exactly once, as 5.
  EXPECT_EQ(LayerSetFrozen(d, id, 1), id);
  EXPECT_EQ(layers.Codes(), (std::vector<DWORD>{5}));
  layers.heard.clear();
  EXPECT_EQ(LayerSetName(d, id, u"Walls"), id);  // unchanged: nothing
  EXPECT_EQ(LayerSetName(d, id, u"Doors"), id);
  EXPECT_EQ(layers.Codes(), (std::vector<DWORD>{7}));
  layers.heard.clear();
  // A whole-record write announces 4 then 5; an equal record nothing.
  auto write = [&](LONG color) {
    // The old block is copied before TableEntrySetData replaces it, and it is freed only after the
    // table holds the new block.
    void* old = TableEntryGetData(t, id, nullptr);
    auto* block = static_cast<LayerStruct*>(DBAPINewEx(sizeof(LayerStruct)));
    *block = *static_cast<LayerStruct*>(old);
    block->color = color;
    ASSERT_EQ(TableEntrySetData(t, id, block, 0), id);
    DBAPIDisposeEx(old);
  };
  // Color 5 equals the stored value, so the equal record is not announced.
  write(5);
  EXPECT_TRUE(layers.heard.empty());
  write(77);
  EXPECT_EQ(layers.Codes(), (std::vector<DWORD>{4, 5}));
  EXPECT_EQ(LayerGetColor(d, id), 77);
  layers.heard.clear();
  // Deleting a member: it leaves the set first, then 2 (at once) and 3.
  EXPECT_EQ(LayerDispose(d, set_member), 1);
  EXPECT_EQ(sets.Codes(), (std::vector<DWORD>{5}));
  EXPECT_EQ(layers.Codes(), (std::vector<DWORD>{2, 3}));
  // Only the first layer notice, code 2, carries NFF_IMMEDIATE.
  EXPECT_TRUE(layers.heard[0].flags & NFF_IMMEDIATE);
  EXPECT_EQ(IsLayerInLSet(s.Sets(), set, set_member), 0);
  EXPECT_EQ(LSetGetLayersCount(s.Sets(), set), 0);  // the set stays, empty
}

// Frozen or invisible hides a graphic; read-only counts only for the second query.
TEST(Layers, GraphicsAreHiddenByTheirLayer) {
  LayerApp s("hidden");
  HDRAWING d = s.drawing;
  DWORD id = Add(d, u"Hidden");
  GraphicStruct* g = GraphicNewEx(s.app, 0, DB_GRF_TYPE_GENERAL, nullptr, 0);
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(DrawingCreateRootGraphic(d), 1);
  ASSERT_NE(GraphicAdd(DrawingGetModelRoot(d), g), nullptr);
  g->layer = int32_t(id);
  // Each case sets visible, frozen and read-only, then expects two flags. For example {1, 1, 0}
  // (visible but frozen) is hidden for both queries.
  struct Case {
    int visible, frozen, read_only;
    int hidden, hidden_or_read_only;
  } cases[] = {{1, 0, 0, 0, 0}, {0, 0, 0, 1, 1}, {1, 1, 0, 1, 1}, {1, 0, 1, 0, 1}};
  for (const Case& c : cases) {
    LayerSet(d, id, nullptr, c.visible, c.frozen, c.read_only, 5, 1, 0, 0.0, -1);
    EXPECT_EQ(LayersGetInvisibleOrFrozen(g), c.hidden);
    EXPECT_EQ(LayersGetInvisibleOrFrozenOrReadOnly(g), c.hidden_or_read_only);
    EXPECT_EQ(dbLayerIsVisible(d, id), c.hidden ? 0 : 1);
  }
  // Layer 0, layer -1 and a null graphic are never hidden, and a null viewport reports the layer
  // as visible.
  g->layer = 0;
  EXPECT_EQ(LayersGetInvisibleOrFrozen(g), 0);
  g->layer = -1;
  EXPECT_EQ(LayersGetInvisibleOrFrozenOrReadOnly(g), 0);
  EXPECT_EQ(LayersGetInvisibleOrFrozen(nullptr), 0);
  EXPECT_EQ(LayerIsVisibleInViewport(id, nullptr), 1);
}

TEST(Layers, CopiesTemplatesAndRequestRecords) {
  LayerApp s("copies");
  HDRAWING d = s.drawing;
  DWORD id = LayerNew(d, u"Walls", 1, 1, 0, 0x0000FF, 1, 6, 0.35, -1);
  // The copy is a separate table owned by the test; it is destroyed once both templates have read
  // from it.
  HTABLE copy = LayerTableCopy(d, nullptr);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(TableCount(copy), TableCount(s.Layers()));
  DWORD cursor = 0;
  DWORD there = TableEntryGetIDFirst(copy, &cursor, "Walls");
  ASSERT_NE(there, 0u);
  EXPECT_EQ(std::memcmp(TableEntryGetData(copy, there, nullptr), TableEntryGetData(s.Layers(), id, nullptr), 40), 0);
  // A template from the copy into another drawing, then over the same name.
  HDRAWING other = AppDrawingNewEx(s.app, 1, 0, 0, 1);
  // A null name takes the source layer's name and record into the other drawing.
  DWORD t = LayerNewTemplate(LayerGetHandle(other), copy, there, nullptr);
  ASSERT_NE(t, 0u);
  EXPECT_EQ(LayerGetColor(other, t), 0x0000FF);
  EXPECT_EQ(LayerGetFrozen(other, t), 1);
  LayerSetColor(other, t, 3);
  // "walls" matches the existing layer regardless of case, so the same ID comes back and color 3
  // is overwritten by the template's 0x0000FF.
  EXPECT_EQ(LayerNewTemplate(LayerGetHandle(other), copy, there, u"walls"), t);
  EXPECT_EQ(LayerGetColor(other, t), 0x0000FF);
  TableDestroy(copy, DB_TABLE_DATA_BLOCK);

  // The 16-character buffer is enough for "Walls".
  WCHAR name[16];
  LONG color = 0;
  double width = 0;
  WORD order = 0;
  int frozen = -1, visible = -1, external = -1;
  DbLayerData q{};
  q.table = s.Layers();
  q.id = id;
  q.name = name;
  q.nameSize = 16;
  q.color = &color;
  q.width = &width;
  q.order = &order;
  q.frozen = &frozen;
  q.visible = &visible;
  q.external = &external;
  // Each non-null pointer is filled; external reads 0 for an ordinary layer.
  ASSERT_EQ(dbLayerGetData(&q), 1);
  EXPECT_EQ(std::u16string(name), u"Walls");
  EXPECT_EQ(color, 0x0000FF);
  EXPECT_EQ(width, 0.35);
  EXPECT_EQ(order, 6);
  EXPECT_EQ(frozen, 1);
  EXPECT_EQ(visible, 1);
  EXPECT_EQ(external, 0);
  // An unknown ID and a null request both give 0.
  q.id = 99;
  EXPECT_EQ(dbLayerGetData(&q), 0);
  EXPECT_EQ(dbLayerGetData(nullptr), 0);
}

// An external layer carries a changed line style to the layer of its source drawing while that
// drawing is open, and skips it (without touching freed memory) once it is disposed.
TEST(Layers, ExternalLayersCarryChangesToAnOpenSourceOnly) {
  LayerApp s("external");
  HDRAWING host = s.drawing;
  HDRAWING source = AppDrawingNewEx(s.app, 1, 0, 0, 1);
  const double dash[] = {1.0, -0.5};
  LONG host_dash = LineStyleNew(LineStyleGetHandle(host), u"Dash", 0, 1, 2, dash);
  // "Filler" is made first in the source, so "Dash" there comes after one more style than in the
  // host; the check below compares against the source's own ID.
  LineStyleNew(LineStyleGetHandle(source), u"Filler", 0, 1, 0, nullptr);
  LONG source_dash = LineStyleNew(LineStyleGetHandle(source), u"Dash", 0, 1, 2, dash);
  DWORD walls = Add(source, u"Walls");
  // The part after '|' names the source layer that changes are carried to.
  DWORD x = Add(host, u"plan|Walls");
  int on = 1;
  DbLayerData q{};
  q.table = s.Layers();
  q.id = x;
  // Marks the layer external and links it to the source drawing.
  q.external = &on;
  q.sourceDrawing = &source;
  ASSERT_EQ(dbLayerSetData(&q), 1);
  DWORD type = DWORD(host_dash);
  DbLayerData change{};
  change.table = s.Layers();
  change.id = x;
  change.type = &type;
  EXPECT_EQ(dbLayerSetData(&change), 1);
  EXPECT_EQ(LayerGetType(source, walls), source_dash);  // found by name part, style by name
  // Keep-line-style: a layer whose style exists keeps it.
  DWORD one = 1;
  change.type = &one;
  // With keepLineStyle set and the host's style present, the request returns 0 and the host layer
  // keeps host_dash.
  change.keepLineStyle = 1;
  EXPECT_EQ(dbLayerSetData(&change), 0);
  EXPECT_EQ(LayerGetType(host, x), host_dash);
  change.keepLineStyle = 0;
  // Once the source is disposed, the type is still applied to the host layer and the request
  // returns 1.
  DrawingDispose(&source);
  EXPECT_EQ(dbLayerSetData(&change), 1);  // applied here, carry-over skipped
  EXPECT_EQ(LayerGetType(host, x), 1);
}

}  // namespace
