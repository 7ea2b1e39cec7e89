// The shipped shape methods, driven end to end through the library's exported functions: their
// properties (names, types, conversions and refusals), the children their regeneration builds,
// transforms, copies and extents.
#include "regen/regen_fixture.h"

#include <drawbase/automation.h>
#include <drawbase/extents.h>
#include <drawbase/matrix.h>
#include <drawbase/property.h>
#include <drawbase/vertex.h>

#include <cmath>
#include <string>
#include <vector>

namespace regentest {
namespace {

// Degrees in the properties become radians in the expected vertices: Rotation 30 is kPi / 6.
constexpr double kPi = 3.14159265358979323846;

// Every Shapes test starts the application and its drawing in SetUp, so each test body can call
// Add at once. The helpers below always pass the graphic's own method ID from
// GraphicGetRegenMethod.
class Shapes : public RegenFixture {
 protected:
  void SetUp() override {
    RegenFixture::SetUp();
    Start();
  }
  // id starts at -1, so a name the method does not answer gives DWORD(-1), the value the
  // conversion test checks Sides against.
  DWORD Prop(HGRAPHIC g, const char* name) {
    int32_t id = -1;
    RegenMethodGetIDsOfNames(app, GraphicGetRegenMethod(g), g, &name, 1, 0, &id);
    return DWORD(id);
  }
  // True only when the method reports 1. The tests use a false result to show a refusal, as for a
  // CornerRadius over half the shorter side.
  bool Set(HGRAPHIC g, const char* name, double value) {
    return RegenMethodSetProperty(app, GraphicGetRegenMethod(g), g, Prop(g, name), VT_R8, &value, 0) == 1;
  }
  // A failed read gives NAN, and NAN compares equal to nothing, so any EXPECT_EQ or EXPECT_NEAR on
  // it fails instead of passing on a stale value.
  double Get(HGRAPHIC g, const char* name) {
    VARIANT v;
    DbVariantInit(&v);
    if (RegenMethodGetPropertyEx(app, GraphicGetRegenMethod(g), g, Prop(g, name), 0, VT_R8, &v) != 1) return NAN;
    return v.dblVal;
  }
  // The vertices of the graphic's one generated child, after regenerating it.
  std::vector<VertexStruct> Outline(HGRAPHIC g) {
    // The graphic is marked dirty before GraphicRegen, so the regeneration does not depend on
    // whether earlier property writes already marked it.
    int result = 0;
    GraphicSetDirty(g, 1);
    GraphicRegen(g, &result);
    std::vector<VertexStruct> out;
    DB_UINT_PTR pos = 0;
    HGRAPHIC child = nullptr;
    int generated = 0;
    // Only children of type DB_GRF_TYPE_GENERAL count as generated. A DB_GRF_TYPE_REGEN_DATA
    // child, like the one the 32-sided test adds, is passed over, and the last general child found
    // is the one read.
    for (HGRAPHIC c = GraphicFirst(g, &pos, 0, 1); c; c = GraphicNext(g, &pos, 0, 1))
      if (GraphicGetType(c) == DB_GRF_TYPE_GENERAL) child = c, ++generated;
    EXPECT_EQ(generated, 1) << "one generated child";
    if (!child) return out;
    DB_UINT_PTR vpos = 0;
    for (HVERTEX v = GraphicVertexFirst(child, &vpos, 0, DB_VRT_MASK_ALL); v;
         v = GraphicVertexNext(child, &vpos, 0, DB_VRT_MASK_ALL))
      out.push_back(*v);
    return out;
  }
};

TEST_F(Shapes, PolygonOf32SidesThroughItsProperties) {
  HGRAPHIC g = Add("RegularPolygon");
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(RegenMethodPropertyCount(app, GraphicGetRegenMethod(g), g), 5);
  ASSERT_TRUE(Set(g, "Sides", 32));
  ASSERT_TRUE(Set(g, "Radius", 10));
  ASSERT_TRUE(Set(g, "CenterX", 100));
  ASSERT_TRUE(Set(g, "CenterY", -50));
  ASSERT_TRUE(Set(g, "Rotation", 30));
  std::vector<VertexStruct> p = Outline(g);
  // 32 sides give 33 vertices: the outline closes by repeating the first vertex, which is checked
  // exactly at index 32.
  ASSERT_EQ(p.size(), 33u);
  // The first vertex lies at the rotation angle. 30 degrees is kPi / 6, so x = 100 + 10·cos 30° ≈
  // 108.66 and y = -50 + 10·sin 30° = -45.
  EXPECT_NEAR(p[0].x, 100 + 10 * std::cos(kPi / 6), 1e-9);
  EXPECT_NEAR(p[0].y, -50 + 10 * std::sin(kPi / 6), 1e-9);
  EXPECT_EQ(p[32].x, p[0].x);
  EXPECT_EQ(p[32].y, p[0].y);
  // hypot(v.x - 100, v.y + 50) is the distance from the center (100, -50), and it must be the
  // radius 10 for every vertex.
  for (const VertexStruct& v : p) EXPECT_NEAR(std::hypot(v.x - 100, v.y + 50), 10, 1e-9);
  // Regenerating again replaces the child; other children stay.
  HGRAPHIC data = GraphicNewEx(app, 0, DB_GRF_TYPE_REGEN_DATA, nullptr, 0);
  // The data child is of another type, so Outline still finds one generated child. After the
  // second regeneration the graphic holds two children, the data child and one outline, so the old
  // outline was replaced rather than kept beside the new one.
  GraphicAdd(g, data);
  Outline(g);
  EXPECT_EQ(GraphicCount(g, 0, DB_GRF_MASK_ALL), 2u);
}

TEST_F(Shapes, PropertyValuesConvertAndBadValuesAreRefused) {
  HGRAPHIC g = Add("RegularPolygon");
  uint32_t id = GraphicGetRegenMethod(g);
  DWORD sides = Prop(g, "Sides"), radius = Prop(g, "Radius");
  ASSERT_NE(sides, DWORD(-1));
  // Sides is held as a 4-byte integer and Radius as a double; the writes and reads below convert
  // to and from these types.
  EXPECT_EQ(RegenMethodGetPropertyType(app, id, g, sides, 0), VT_I4);
  EXPECT_EQ(RegenMethodGetPropertyType(app, id, g, radius, 0), VT_R8);
  char name[16];
  EXPECT_EQ(RegenMethodGetPropertyName(app, id, g, radius, name, sizeof name, 0), 6);
  EXPECT_STREQ(name, "Radius");

  // Writes: value type, value, expected result.
  BSTR eight = DbSysAllocString(u" 8 ");
  BSTR junk = DbSysAllocString(u"8 sides");
  int32_t i4_two = 2, i4_nine = 9;
  int16_t i2_seven = 7;
  double r8_half = 4.5, r8_neg = -1, r8_inf = INFINITY;
  VARIANT v_text;
  DbVariantInit(&v_text);
  v_text.vt = VT_BSTR;
  v_text.bstrVal = DbSysAllocString(u"12");
  struct Case {
    DWORD property;
    VARTYPE type;
    const void* value;
    int result;
    double sides_after;
  };
  // The cases run in order on one graphic, so sides_after carries the last accepted value forward:
  // 9, then 7, then 8 (the spaces around it are accepted), then 12 from text inside a VARIANT.
  // Each later case leaves Sides unchanged when it is refused: 2 sides, 4.5, text with words after
  // the number, "3.5", a negative or infinite radius, a VT_DISPATCH value and the unknown ID 9999.
  const Case cases[] = {
      {sides, VT_I4, &i4_nine, 1, 9},       {sides, VT_I2, &i2_seven, 1, 7},   {sides, VT_BSTR, eight, 1, 8},
      {sides, VT_VARIANT, &v_text, 1, 12},  {sides, VT_I4, &i4_two, 0, 12},    {sides, VT_R8, &r8_half, 0, 12},
      {sides, VT_BSTR, junk, 0, 12},        {sides, VT_LPSTR, "10", 1, 10},    {sides, VT_LPSTR, "3.5", 0, 10},
      {radius, VT_R8, &r8_neg, 0, 10},      {radius, VT_R8, &r8_inf, 0, 10},   {sides, VT_DISPATCH, &i4_nine, 0, 10},
      {9999, VT_I4, &i4_nine, 0, 10}};
  for (const Case& c : cases) {
    EXPECT_EQ(RegenMethodSetProperty(app, id, g, c.property, c.type, c.value, 0), c.result)
        << c.property << " type " << c.type;
    EXPECT_EQ(Get(g, "Sides"), c.sides_after);
  }
  // None of the Radius writes in the cases was accepted, so Radius still holds 1.
  EXPECT_EQ(Get(g, "Radius"), 1);
  DbSysFreeString(eight);
  DbSysFreeString(junk);
  DbVariantClear(&v_text);

  // Reads in other types: text, a rounded integer, and a value that does not fit.
  ASSERT_TRUE(Set(g, "Radius", 2.6));
  VARIANT out;
  DbVariantInit(&out);
  // Sides still holds 10 from the last accepted case. This VT_VARIANT read hands it back as the
  // text "10".
  ASSERT_EQ(RegenMethodGetPropertyEx(app, id, g, sides, 1, VT_VARIANT, &out), 1);
  ASSERT_EQ(out.vt, VT_BSTR);
  EXPECT_EQ(std::u16string(out.bstrVal), u"10");
  // 2.6 read as VT_I4 gives 3, so the value is rounded, not truncated to 2.
  ASSERT_EQ(RegenMethodGetPropertyEx(app, id, g, radius, 0, VT_I4, &out), 1);
  EXPECT_EQ(out.vt, VT_I4);
  EXPECT_EQ(out.lVal, 3);
  ASSERT_TRUE(Set(g, "Radius", 1e6));
  // 1e6 does not fit the 16-bit range, whose top is 32767, so the read fails and out keeps the
  // VT_I4 3 from the read before.
  EXPECT_EQ(RegenMethodGetPropertyEx(app, id, g, radius, 0, VT_I2, &out), 0);
  EXPECT_EQ(out.vt, VT_I4) << "a failed read leaves the value alone";
  DbVariantClear(&out);
}

TEST_F(Shapes, RoundedRectangleKeepsItsCornerRadiusInside) {
  HGRAPHIC g = Add("RoundedRectangle");
  ASSERT_TRUE(Set(g, "Width", 8));
  ASSERT_TRUE(Set(g, "Height", 4));
  ASSERT_TRUE(Set(g, "CornerRadius", 1));
  // 2.5 is more than half of the shorter side 4, so the write is refused and CornerRadius stays 1.
  EXPECT_FALSE(Set(g, "CornerRadius", 2.5)) << "more than half the shorter side";
  std::vector<VertexStruct> p = Outline(g);
  // 4 × 9 + 1 = 37 vertices: four groups of 9 and one closing vertex.
  ASSERT_EQ(p.size(), 4u * 9 + 1);
  double minx = 1e9, maxx = -1e9, miny = 1e9, maxy = -1e9;
  for (const VertexStruct& v : p) {
    minx = std::min(minx, v.x), maxx = std::max(maxx, v.x);
    miny = std::min(miny, v.y), maxy = std::max(maxy, v.y);
  }
  // For an 8 by 4 rectangle the box spans ±4 by ±2 around the origin, so the rounded corners do
  // not cut short the extremes of the sides.
  EXPECT_NEAR(minx, -4, 1e-9);
  EXPECT_NEAR(maxx, 4, 1e-9);
  EXPECT_NEAR(miny, -2, 1e-9);
  EXPECT_NEAR(maxy, 2, 1e-9);
  // A narrower rectangle shrinks the radius; radius 0 gives sharp corners.
  ASSERT_TRUE(Set(g, "Height", 1));
  // Height 1 makes half the shorter side 0.5, which is below the radius 1. The height write is
  // accepted and CornerRadius is lowered to 0.5.
  EXPECT_NEAR(Get(g, "CornerRadius"), 0.5, 1e-12);
  ASSERT_TRUE(Set(g, "CornerRadius", 0));
  // With radius 0 the outline has 5 vertices: four corners and the closing one.
  EXPECT_EQ(Outline(g).size(), 5u);
}

TEST_F(Shapes, SpiralGrowsByItsPitchEachTurn) {
  HGRAPHIC g = Add("Spiral");
  ASSERT_TRUE(Set(g, "StartRadius", 1));
  ASSERT_TRUE(Set(g, "Pitch", 0.5));
  ASSERT_TRUE(Set(g, "Turns", 2));
  // Zero turns and zero pitch are both refused, leaving Turns at 2 and Pitch at 0.5.
  EXPECT_FALSE(Set(g, "Turns", 0));
  EXPECT_FALSE(Set(g, "Pitch", 0));
  std::vector<VertexStruct> p = Outline(g);
  // 2 turns at 64 vertices per turn, plus the end vertex, make 129.
  ASSERT_EQ(p.size(), 2u * 64 + 1);
  // The spiral starts at x = StartRadius = 1. After 2 turns of pitch 0.5 it ends on the x axis at
  // radius 1 + 2·0.5 = 2.
  EXPECT_NEAR(p.front().x, 1, 1e-9);
  EXPECT_NEAR(p.back().x, 2, 1e-9);
  EXPECT_NEAR(p.back().y, 0, 1e-9);
  // Vertex 32 is half a turn in, so its radius is 1 + 0.5·0.5 = 1.25.
  EXPECT_NEAR(std::hypot(p[32].x, p[32].y), 1.25, 1e-9) << "half a turn";
}

TEST_F(Shapes, TransformsMoveTurnAndScaleTheShape) {
  HGRAPHIC g = Add("RegularPolygon");
  ASSERT_TRUE(Set(g, "Radius", 2));
  // A quarter turn about the origin, twice the size, then a move by (5, 1).
  MatrixStruct m{{0, 2, 0, 0, -2, 0, 0, 0, 0, 0, 2, 0, 5, 1, 0, 1}};
  EXPECT_EQ(RegenMethodOnTransformGraphic(app, GraphicGetRegenMethod(g), g, &m), 1);
  EXPECT_NEAR(Get(g, "CenterX"), 5, 1e-12);
  EXPECT_NEAR(Get(g, "CenterY"), 1, 1e-12);
  EXPECT_NEAR(Get(g, "Radius"), 4, 1e-12);
  EXPECT_NEAR(Get(g, "Rotation"), 90, 1e-9);
  std::vector<VertexStruct> p = Outline(g);
  ASSERT_FALSE(p.empty());
  EXPECT_NEAR(p[0].x, 5, 1e-9);
  EXPECT_NEAR(p[0].y, 5, 1e-9);

  // A transformed copy carries the transformed definition and regenerates to match.
  MatrixStruct move{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 0, 0, 1}};
  // The copy is taken from g as it is now, already turned and scaled. The pure move by (10, 0)
  // shifts only its center: CenterX goes from 5 to 15 and Radius stays 4.
  HGRAPHIC copy = GraphicCopyEx(g, &move, nullptr, 0x4);
  ASSERT_NE(copy, nullptr);
  GraphicAdd(model, copy);
  EXPECT_NEAR(Get(copy, "CenterX"), 15, 1e-12);
  EXPECT_NEAR(Get(copy, "Radius"), 4, 1e-12);
  std::vector<VertexStruct> q = Outline(copy);
  // The vertex count is the same, and the first vertex moves by the same 10: x goes from 5 to 15.
  ASSERT_EQ(q.size(), p.size());
  EXPECT_NEAR(q[0].x, 15, 1e-9);
}

TEST_F(Shapes, ExtentsAreTheOutlinesBox) {
  HGRAPHIC g = Add("RegularPolygon");
  ASSERT_TRUE(Set(g, "Sides", 4));
  ASSERT_TRUE(Set(g, "Radius", 3));
  ASSERT_TRUE(Set(g, "Rotation", 45));
  ExtentsStruct* e = ExtentsNewEx();
  // The method's extents come from the definition alone; no regeneration has run on g yet.
  ASSERT_EQ(RegenMethodGetExtents(app, GraphicGetRegenMethod(g), g, e, nullptr), 1);
  // Rotation 45 puts the four corners at 45°, 135°, 225° and 315°. Each corner sits at (±3 cos
  // 45°, ±3 sin 45°), so the box is ±3/√2 ≈ ±2.121 in both x and y.
  double h = 3 / std::sqrt(2.0);
  EXPECT_NEAR(e->box[0], -h, 1e-9);
  EXPECT_NEAR(e->box[1], h, 1e-9);
  EXPECT_NEAR(e->box[2], -h, 1e-9);
  EXPECT_NEAR(e->box[3], h, 1e-9);
  // The graphic's own extents, from its regenerated child, agree.
  Outline(g);
  ExtentsStruct* own = GraphicGetExtents(g, nullptr, nullptr, DB_GRF_MASK_ALL, 0, 0, 0);
  ASSERT_NE(own, nullptr);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(own->box[i], e->box[i], 1e-9) << i;
  VertexStruct corner{};
  corner.x = 10;
  double distance = 0;
  // The point (10, 0) is nearest the square's right side, the vertical line x = h, so the distance
  // is 10 − h ≈ 7.879.
  ASSERT_EQ(RegenMethodGetDistance(app, GraphicGetRegenMethod(g), g, &corner, &distance), 1);
  EXPECT_NEAR(distance, 10 - h, 1e-9);
  ExtentsDispose(&e);
}

TEST_F(Shapes, DamagedDefinitionsAreLeftAlone) {
  HGRAPHIC g = Add("Spiral");
  VertexStruct v{};
  v.flags = DB_VRT_FLAGS_NEW;
  GraphicVertexAdd(g, &v);  // one vertex: not a definition
  // The write is refused, the single vertex is left as it was, and regenerating returns 0 and
  // builds no child.
  EXPECT_FALSE(Set(g, "Turns", 4));
  EXPECT_EQ(GraphicVertexCount(g, 0, DB_VRT_MASK_ALL), 1u);
  EXPECT_EQ(RegenMethodRegen(app, GraphicGetRegenMethod(g), g), 0);
  EXPECT_EQ(GraphicCount(g, 0, DB_GRF_MASK_ALL), 0u);
}

}  // namespace
}  // namespace regentest

namespace regentest {
namespace {

// The property system reaches a shape's properties through the regeneration seam: by name, by
// ID, as text and from text, and the graphic regenerates from what was written.
TEST_F(Shapes, PropertySystemReachesTheMethodsProperties) {
  HGRAPHIC g = Add("RegularPolygon");
  // PenColor is not one of the method's properties. The lookup answers it with the built-in ID 1,
  // while the other two names get the method's IDs.
  const char* names[] = {"Sides", "Radius", "PenColor"};
  LONG ids[3] = {};
  ASSERT_EQ(GraphicGetIDsOfNames(g, names, 3, 0, ids), 1);
  EXPECT_EQ(DWORD(ids[0]), Prop(g, "Sides"));
  EXPECT_EQ(ids[2], 1) << "a built-in name";
  // The method mask counts only the method's own 5 properties, the same number
  // RegenMethodPropertyCount gives.
  EXPECT_EQ(GraphicPropertyCountEx(g, DB_PROP_MASK_METHOD), 5u);
  char name[16] = {};
  EXPECT_EQ(GraphicPropertyName(g, DWORD(ids[1]), name, sizeof name, 0), 6);
  EXPECT_STREQ(name, "Radius");
  // The text "5" and the BSTR "2.5" are converted to the integer Sides and the double Radius
  // through the graphic's own property calls.
  EXPECT_EQ(GraphicSetProperty(g, DWORD(ids[0]), VT_LPSTR, "5", 0), 1);
  BSTR radius = DbSysAllocString(u"2.5");
  EXPECT_EQ(GraphicSetProperty(g, DWORD(ids[1]), VT_BSTR, radius, 0), 1);
  DbSysFreeString(radius);
  int32_t two = 2;
  EXPECT_EQ(GraphicSetProperty(g, DWORD(ids[0]), VT_I4, &two, 0), 0) << "the method refuses 2 sides";
  VARIANT v;
  DbVariantInit(&v);
  // Sides keeps 5 after the refused write, and a VT_VARIANT read returns it in its own type,
  // VT_I4.
  ASSERT_EQ(GraphicGetPropertyEx(g, DWORD(ids[0]), 0, VT_VARIANT, &v, 0), 1);
  EXPECT_EQ(v.vt, VT_I4);
  EXPECT_EQ(v.lVal, 5);
  std::vector<VertexStruct> p = Outline(g);
  // 5 sides give 6 vertices with the closing one. The first is at x = 2.5, the radius along the x
  // axis.
  ASSERT_EQ(p.size(), 6u);
  EXPECT_NEAR(p[0].x, 2.5, 1e-12);
}

}  // namespace
}  // namespace regentest
