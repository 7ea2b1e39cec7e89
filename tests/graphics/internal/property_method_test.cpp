// The properties of a graphic's regeneration method, reached through the regeneration seam: a
// stand-in method with two properties answers for the scope of each test. Also the property
// system's part of the reversal of graphic changes.
#include <drawbase/app.h>
#include <drawbase/dbnfapi.h>
#include <drawbase/drawing.h>
#include <drawbase/graphic.h>
#include <drawbase/property.h>
#include <drawbase/vertex.h>

#include "foundation/peers.h"
#include "foundation/seam.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <utility>

namespace seam = drawbase::seam;

namespace {

// The method number that the fixture's graphics are made with. Count answers two properties only
// for this number, so a graphic made with method 0 reports none.
constexpr uint32_t kMethod = 7;
// IDs of the method's two properties. Both lie outside the built-in run of IDs 1 to 159.
constexpr DWORD kSides = 200, kRadius = 201;

// The stand-in method: "Sides" (VT_I4) and "Radius" (VT_R8), values kept per graphic; a value
// never set answers "not set".
struct FakeMethod {
  // Keyed by graphic and property ID, so the same property holds separate values on a shape, on
  // its prototype and on a copy. A missing key is what GetValue reports as not set.
  std::map<std::pair<GraphicStruct*, DWORD>, VARIANT> values;
  // Incremented by every GetValue call, hits and misses alike, so a test can count how often the
  // library asked the method for a value.
  int gets = 0;
  // Returned for the Radius enabled request. With -1 the library decides, and it then treats the
  // property as enabled.
  int32_t enabled_answer = -1;
  // Returned for every replace request, whatever the property. With 1 an undoable write replaces
  // the graphic; with -1 the value is written in place.
  int32_t replace_answer = -1;
} g_fake;

// Counts the deliveries of a notification code on the drawing.
struct Seen {
  int count = 0;
  // Matches the notification callback signature. user is the Seen address given when advising, so
  // each Seen counts only the code it was advised for.
  static LONG Callback(DWORD, DB_UINT_PTR user, DWORD, DbnfParam*, WORD) {
    ++reinterpret_cast<Seen*>(user)->count;
    return 0;
  }
};

int32_t Count(AppStruct*, uint32_t method, GraphicStruct*) { return method == kMethod ? 2 : 0; }
// Writes both IDs at the start of ids, which must have room for two, and returns the count. The
// library lists them after the built-in IDs.
int32_t Map(AppStruct*, uint32_t, GraphicStruct*, DWORD* ids) {
  ids[0] = kSides;
  ids[1] = kRadius;
  return 2;
}
// Copies at most size-1 characters and terminates the buffer, but returns the full length so a
// caller can detect truncation. For example, "Radius" into 4 bytes gives "Rad" and returns 6. A
// null buffer or a size of 0 writes nothing.
int32_t Name(AppStruct*, uint32_t, GraphicStruct*, DWORD id, char* buffer, int32_t size, DWORD) {
  const char* name = id == kSides ? "Sides" : id == kRadius ? "Radius" : "";
  if (buffer && size > 0) {
    std::strncpy(buffer, name, std::size_t(size) - 1);
    buffer[size - 1] = 0;
  }
  return int32_t(std::strlen(name));
}
VARTYPE Type(AppStruct*, uint32_t, GraphicStruct*, DWORD id, int) {
  return id == kSides ? VARTYPE(VT_I4) : id == kRadius ? VARTYPE(VT_R8) : VARTYPE(VT_EMPTY);
}
// Unknown names get -1 and the call still reports success. The first test still sees "PenColor"
// come back as built-in ID 1.
int Ids(AppStruct*, uint32_t, GraphicStruct*, const char* const* names, uint32_t count, DWORD, int32_t* ids) {
  for (uint32_t i = 0; i < count; ++i)
    ids[i] = std::string(names[i]) == "Sides" ? int32_t(kSides) : std::string(names[i]) == "Radius" ? int32_t(kRadius) : -1;
  return 1;
}
// A missing key returns -1, which GraphicGetPropertyEx passes back as not set and which sends a
// styled graphic's lookup on to its prototype. A hit is converted to the type asked for.
int32_t GetValue(AppStruct*, uint32_t, GraphicStruct* g, DWORD id, int, VARTYPE type, VARIANT* value) {
  ++g_fake.gets;
  auto it = g_fake.values.find({g, id});
  if (it == g_fake.values.end()) return -1;
  return GraphicGetPropertyConvertType(&it->second, type, value);
}
// The stored type is chosen by ID: VT_I4 for Sides, VT_R8 for every other ID. The caller's data is
// converted into that type; if the conversion fails, nothing is stored and 0 is returned.
int SetValue(AppStruct*, uint32_t, GraphicStruct* g, DWORD id, VARTYPE type, const void* value, DWORD) {
  VARIANT v{};
  v.vt = id == kSides ? VT_I4 : VT_R8;
  if (!GraphicSetPropertyConvertType(type, value, &v)) return 0;
  g_fake.values[{g, id}] = v;
  return 1;
}
// The data pointer is cast up front but read only for the enabled and geometry requests. -1 means
// not handled, so Sides gets the library's default geometry answer (1) while Radius gets 0.
int32_t Request(AppStruct*, uint32_t, GraphicStruct*, uint32_t request, void* data) {
  auto* r = static_cast<DbPropertyRequest*>(data);
  if (request == DB_REGEN_REQUEST_PROPERTY_REPLACE) return g_fake.replace_answer;
  if (request == DB_REGEN_REQUEST_PROPERTY_ENABLED && r->id == kRadius) return g_fake.enabled_answer;
  if (request == DB_REGEN_REQUEST_PROPERTY_CHANGES_GEOMETRY && r->id == kRadius) return 0;
  return -1;
}

class MethodProperties : public ::testing::Test {
 protected:
  void SetUp() override {
    // g_fake is global and outlives each fixture, so it is reset before any graphic asks it
    // anything.
    g_fake = FakeMethod{};
    app = AppNewEx(nullptr, nullptr, u"method_properties.xml", 0, u"MethodTest", 0, 0, nullptr);
    ASSERT_NE(app, nullptr);
    drawing = AppDrawingNewEx(app, 0, 0, 0, 1);
    ASSERT_NE(drawing, nullptr);
    // Creates the model root only when the new drawing has none, since NewShape adds to it.
    if (!DrawingGetModelRoot(drawing)) {
      ASSERT_EQ(DrawingCreateRootGraphic(drawing), 1);
    }
    shape = NewShape();
  }
  void TearDown() override { AppDispose(&app); }
  HGRAPHIC NewShape() {
    HGRAPHIC g = GraphicNewEx(app, kMethod, DB_GRF_TYPE_GENERAL, nullptr, 0);
    GraphicAdd(DrawingGetModelRoot(drawing), g);
    return g;
  }

  // As a member, the dispatch swap is built with the fixture, before SetUp makes any graphic, so
  // every graphic here sees these hooks. The null entries are hooks these tests never call on.
  seam::Swap<seam::RegenDispatch> method{seam::RegenDispatch{
      .on_new_graphic = nullptr,
      .on_dispose_graphic = nullptr,
      .on_copy_graphic = nullptr,
      .request = &Request,
      .regen = nullptr,
      .property_count = &Count,
      .property_map = &Map,
      .property_name = &Name,
      .property_type = &Type,
      .ids_of_names = &Ids,
      .get_property = &GetValue,
      .set_property = &SetValue,
      .base_id = nullptr,
      .from_name = nullptr,
      .name = nullptr,
      .lock_moved = nullptr,
      .lock_disposed = nullptr,
  }};
  AppStruct* app = nullptr;
  HDRAWING drawing = nullptr;
  HGRAPHIC shape = nullptr;
};

TEST_F(MethodProperties, ListedNamedTypedReadAndWritten) {
  // Counting with the method mask gives just the two IDs from Count.
  EXPECT_EQ(GraphicPropertyCountEx(shape, DB_PROP_MASK_METHOD), 2u);
  DWORD ids[161];
  // 159 built-in IDs plus the method's two gives 161. The method's IDs come after the built-ins,
  // at positions 159 and 160.
  ASSERT_EQ(GraphicPropertyMap(shape, ids), 161u);
  EXPECT_EQ(ids[159], kSides);
  EXPECT_EQ(ids[160], kRadius);
  char name[16];
  // The return is the full name length: 6 for "Radius".
  EXPECT_EQ(GraphicPropertyName(shape, kRadius, name, sizeof name, 0), 6);
  EXPECT_STREQ(name, "Radius");
  const char* names[] = {"Radius", "PenColor"};
  LONG found[2];
  // The call returns 1 only when every name resolves. "PenColor" comes back as built-in ID 1 even
  // though the method's Ids answers -1 for it.
  EXPECT_EQ(GraphicGetIDsOfNames(shape, names, 2, 0, found), 1);
  EXPECT_EQ(found[0], LONG(kRadius));
  EXPECT_EQ(found[1], 1);
  EXPECT_EQ(GraphicPropertyType(shape, kSides, 0), VT_I4);

  int32_t sides = 6;
  ASSERT_EQ(GraphicSetProperty(shape, kSides, VT_I4, &sides, 0), 1);
  VARIANT v{};
  // Sides is stored as VT_I4 6 and converted on the way out to the VT_R8 6.0 asked for.
  ASSERT_EQ(GraphicGetPropertyEx(shape, kSides, 0, VT_R8, &v, 0), 1);
  EXPECT_EQ(v.dblVal, 6.0);
  // Radius is not set on the graphic, and the shape follows no style, so there is no prototype to
  // fall back on.
  EXPECT_EQ(GraphicGetPropertyEx(shape, kRadius, 0, VT_R8, &v, 0), -1);  // not set, no style

  // Enabled: the method's own answer, else its properties are enabled.
  LONG level = 0;
  // With enabled_answer at -1 the library reports the method property as enabled. Setting
  // enabled_answer to 0 makes the method's own answer win.
  EXPECT_EQ(GraphicGetPropertyEnable(shape, kRadius, 0, &level), 1);
  g_fake.enabled_answer = 0;
  EXPECT_EQ(GraphicGetPropertyEnable(shape, kRadius, 0, &level), 0);
  // 300 is not among the IDs Map lists, so it is not enabled.
  EXPECT_EQ(GraphicGetPropertyEnable(shape, 300, 0, &level), 0);
  EXPECT_EQ(IsPropertyChangesGeometry(shape, kRadius), 0);
  // Request answers -1 for Sides, so the library's default applies, and that default reports a
  // geometry change.
  EXPECT_EQ(IsPropertyChangesGeometry(shape, kSides), 1);

  // A graphic without the method has none of these.
  HGRAPHIC plain = GraphicNewEx(app, 0, DB_GRF_TYPE_GENERAL, nullptr, 0);
  // Method 0 gets no properties from these hooks, so the write is refused and the count is zero.
  EXPECT_EQ(GraphicSetProperty(plain, kSides, VT_I4, &sides, 0), 0);
  EXPECT_EQ(GraphicPropertyCountEx(plain, DB_PROP_MASK_METHOD), 0u);
  GraphicDispose(&plain);
}

TEST_F(MethodProperties, NotSetValuesComeFromTheStylePrototypeOnce) {
  // Finds or makes the style tree named "Hexagons" for general graphics. The entry's data is the
  // block graphic that holds the style's prototypes.
  DWORD tree = DrawingGetDefaultsTree(drawing, "Hexagons", DB_GRF_TYPE_GENERAL, 0);
  ASSERT_NE(tree, 0u);
  // The style's first graphic with the method is its prototype.
  HGRAPHIC block = static_cast<HGRAPHIC>(TableEntryGetData(DrawingGetPropertyTrees(drawing), tree, nullptr));
  // Added to the style's block, this graphic of method kMethod becomes the style's prototype for
  // that method.
  HGRAPHIC proto = GraphicNewEx(app, kMethod, DB_GRF_TYPE_GENERAL, nullptr, 0);
  GraphicAdd(block, proto);
  EXPECT_EQ(DrawingGetStylePrototype(drawing, tree, kMethod), proto);
  int32_t sides = 6;
  ASSERT_EQ(GraphicSetProperty(proto, kSides, VT_I4, &sides, 0), 1);
  ASSERT_EQ(GraphicSetStyleTree(shape, LONG(tree)), 1);
  VARIANT v{};
  // Reset so that the count covers only the read below.
  g_fake.gets = 0;
  ASSERT_EQ(GraphicGetPropertyEx(shape, kSides, 0, VT_I4, &v, 0), 1);
  EXPECT_EQ(v.lVal, 6);
  // Two gets, traced: the shape misses Sides, then its prototype answers 6.
  EXPECT_EQ(g_fake.gets, 2);  // the graphic, then its prototype
  // Not set anywhere: the prototype is asked once and nothing loops through its own style.
  ASSERT_EQ(GraphicSetStyleTree(proto, LONG(tree)), 1);
  g_fake.gets = 0;
  EXPECT_EQ(GraphicGetPropertyEx(shape, kRadius, 0, VT_R8, &v, 0), -1);
  // The shape misses and then the prototype misses, giving two gets. The prototype's own style is
  // not followed again.
  EXPECT_EQ(g_fake.gets, 2);
  g_fake.gets = 0;
  EXPECT_EQ(GraphicGetPropertyEx(proto, kRadius, 0, VT_R8, &v, 0), -1);
  // Read directly, the prototype is asked once. It is its own prototype, so there is no second
  // lookup.
  EXPECT_EQ(g_fake.gets, 1);

  // Copying properties takes the method's values that are enabled on the source.
  HGRAPHIC twin = NewShape();
  // Copies from the prototype onto a fresh shape. Both the Sides value and the style tree arrive.
  ASSERT_EQ(GraphicSetPropertiesFrom(twin, proto, 1), 1);
  ASSERT_EQ(GraphicGetPropertyEx(twin, kSides, 0, VT_I4, &v, 0), 1);
  EXPECT_EQ(v.lVal, 6);
  EXPECT_EQ(GraphicGetStyleTree(twin), LONG(tree));
}

TEST_F(MethodProperties, ReversalSetsDeletesAndTransforms) {
  // A method-0 graphic, so the reversal steps act only on built-in and custom properties.
  HGRAPHIC line = GraphicNewEx(app, 0, DB_GRF_TYPE_GENERAL, nullptr, 0);
  GraphicAdd(DrawingGetModelRoot(drawing), line);
  VertexStruct p{};
  p.x = 1, p.y = 2, p.z = 0;
  GraphicVertexAdd(line, &p);
  VARIANT colour{};
  colour.vt = VT_I4;
  colour.lVal = 9;
  // Tell calls the reversal hook directly, as undoing a change would. The pen colour 9 it writes
  // shows through the accessor.
  seam::Tell<&seam::GraphicReversal::set_property>(line, DWORD(DB_PROP_PEN_COLOR), &colour);
  EXPECT_EQ(GraphicGetPenColor(line), 9);
  DWORD id = GraphicAddProperty(line, "Note", &colour);
  // Deleting the only custom property through the reversal hook leaves the custom count at zero.
  seam::Tell<&seam::GraphicReversal::delete_property>(line, id);
  EXPECT_EQ(GraphicPropertyCountEx(line, DB_PROP_MASK_CUSTOM), 0u);
  // A 4x4 matrix with the translation in elements 12 to 14. The vertex (1, 2, 0) moves by (10, 20,
  // 30) to (11, 22, 30).
  const double move[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1};
  seam::Tell<&seam::GraphicReversal::transform>(static_cast<void*>(drawing), line, move);
  HVERTEX v = GraphicVertexAt(line, 0);
  EXPECT_EQ(v->x, 11);
  EXPECT_EQ(v->y, 22);
  EXPECT_EQ(v->z, 30);
  // The transform also marks the graphic dirty.
  EXPECT_NE(prGraphicGetFlags(line) & DB_GRF_DIRTY, 0u);
}

TEST_F(MethodProperties, UndoableWritesReplaceWhenTheMethodAsks) {
  // A group parent gives the shape a sibling list, so the replacement can be placed right after
  // it. This local shape hides the fixture's.
  HGRAPHIC parent = GraphicNewEx(app, 0, DB_GRF_TYPE_GROUP, nullptr, 0);
  GraphicAdd(DrawingGetModelRoot(drawing), parent);
  HGRAPHIC shape = GraphicNewEx(app, kMethod, DB_GRF_TYPE_GENERAL, nullptr, 0);
  GraphicAdd(parent, shape);
  Seen changed, deleted, added;
  // Each Seen counts one notification code. The cookies are kept for the unadvise calls at the
  // end.
  void** c1 = NotifyEngineAdviseDbNotify(drawing, &Seen::Callback, reinterpret_cast<DB_UINT_PTR>(&changed), 1, NFE_GRF_PROP_CHANGE);
  void** c2 = NotifyEngineAdviseDbNotify(drawing, &Seen::Callback, reinterpret_cast<DB_UINT_PTR>(&deleted), 1, NFE_DWG_GRF_DELETE);
  void** c3 = NotifyEngineAdviseDbNotify(drawing, &Seen::Callback, reinterpret_cast<DB_UINT_PTR>(&added), 1, NFE_DWG_GRF_ADD);

  // The old value cannot be read (never set): the value is written, no step is recorded.
  double radius = 2;
  // The first write finds no old value because GetValue misses, so no step is recorded and no
  // change is announced.
  EXPECT_EQ(GraphicSetPropertyUndo(shape, kRadius, VT_R8, &radius), 1);
  EXPECT_EQ(changed.count, 0);
  // The second write can read the old value 2, so one change is announced even though the value is
  // the same.
  EXPECT_EQ(GraphicSetPropertyUndo(shape, kRadius, VT_R8, &radius), 1);
  EXPECT_EQ(changed.count, 1);

  // The method asks for a replacement: a copy with the value goes after the graphic, which is
  // switched off; the step is a delete and an add.
  g_fake.replace_answer = 1;
  int32_t sides = 8;
  // With replace_answer at 1, three things happen. The original is switched off (DB_GRF_NORMAL
  // cleared) and keeps Sides unset, a copy holding 8 follows it, and the step is announced as one
  // delete and one add, with no further change notice.
  EXPECT_EQ(GraphicSetPropertyUndo(shape, kSides, VT_I4, &sides), 1);
  EXPECT_EQ(prGraphicGetFlags(shape) & DB_GRF_NORMAL, 0u);
  // The replacement is the original's next sibling.
  HGRAPHIC replacement = shape->next;
  ASSERT_NE(replacement, shape);
  VARIANT v{};
  ASSERT_EQ(GraphicGetPropertyEx(replacement, kSides, 0, VT_I4, &v, 0), 1);
  EXPECT_EQ(v.lVal, 8);
  EXPECT_EQ(GraphicGetPropertyEx(shape, kSides, 0, VT_I4, &v, 0), -1);
  EXPECT_EQ(deleted.count, 1);
  EXPECT_EQ(added.count, 1);
  EXPECT_EQ(changed.count, 1);
  // -1 is "not handled": the value is written in place.
  g_fake.replace_answer = -1;
  // With the answer back at -1, the replacement is written in place and no further delete is
  // announced.
  EXPECT_EQ(GraphicSetPropertyUndo(replacement, kSides, VT_I4, &sides), 1);
  EXPECT_EQ(deleted.count, 1);

  // The Seen counters are locals of this test body, which ends before TearDown disposes the app,
  // so they are unadvised here.
  NotifyEngineUnadviseDbNotify(drawing, c1, nullptr, 1, NFE_GRF_PROP_CHANGE);
  NotifyEngineUnadviseDbNotify(drawing, c2, nullptr, 1, NFE_DWG_GRF_DELETE);
  NotifyEngineUnadviseDbNotify(drawing, c3, nullptr, 1, NFE_DWG_GRF_ADD);
}

}  // namespace
