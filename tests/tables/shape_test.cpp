// Shapes: font files written from their documented layout, font and text shapes, simple
// shapes, widths of styles with shapes, placement matrices and copies between drawings.
#include "tables/styles_fixture.h"

#include <drawbase/matrix.h>

#include <cmath>
#include <sys/stat.h>

using namespace styles_test;

namespace {

bool Near(double a, double b) { return std::fabs(a - b) < 1e-9; }

void ExpectPoints(const std::vector<Point>& got, const std::vector<Point>& want, const char* what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_TRUE(Near(got[i].x, want[i].x) && Near(got[i].y, want[i].y)) << what << " point " << i << ": " << got[i].x
                                                                         << "," << got[i].y;
    EXPECT_EQ(got[i].draw, want[i].draw) << what << " point " << i;
  }
}

TEST(Shapes, FontShapesFromAFontFile) {
  StyleApp s("shape_font");
  WriteBytes(s.fonts + "/symbols.shx", FontFile(SymbolFont()));
  HTABLE shapes = s.Shapes();

  DWORD box = ShapeNewFromSHX(shapes, "symbols.shx", "BOX", 0);
  ASSERT_NE(box, 0u);
  char name[64];
  ShapeGetName(shapes, box, name, sizeof name);
  EXPECT_STREQ(name, "BOX:symbols.shx");
  // The font is 4 units high: its shapes are scaled to one unit.
  ExpectPoints(ShapePoints(shapes, box), {{0, 0, false}, {1, 0, true}, {1, 1, true}, {0, 1, true}, {0, 0, true}}, "BOX");
  ExpectPoints(ShapePoints(shapes, ShapeNewFromSHX(shapes, "symbols.shx", nullptr, 3)),
               {{-0.5, -0.5, false}, {0.5, 0.5, true}, {-0.5, 0.5, false}, {0.5, -0.5, true}}, "CROSS");
  // The same shape again is the same entry; a name without extension finds the ".shx" file.
  EXPECT_EQ(ShapeNewFromSHX(shapes, "symbols.shx", "box", 0), box);
  DWORD tick = ShapeNewFromSHX(shapes, "symbols", "TICK", 0);
  EXPECT_NE(tick, 0u);
  // Without a name or number: the default name, else the first shape.
  DWORD first = ShapeNewFromSHX(shapes, "symbols.shx", nullptr, 0);
  ShapeGetName(shapes, first, name, sizeof name);
  EXPECT_STREQ(name, "BOX:symbols.shx");
  char def[16];
  EXPECT_EQ(ShapeGetDefaultName(def, sizeof def), 5);
  EXPECT_STREQ(def, "SHAPE");

  EXPECT_EQ(ShapeLoadAll(shapes, "symbols.shx"), 3);
  // The placeholder, BOX, CROSS, "TICK:symbols" and "TICK:symbols.shx".
  EXPECT_EQ(TableCount(shapes), 5u);
}

TEST(Shapes, TextShapesAndTheirLayout) {
  StyleApp s("shape_text");
  WriteBytes(s.fonts + "/letters.shx", FontFile(TextFont()));
  HTABLE shapes = s.Shapes();
  DWORD text = ShapeNewText(shapes, "letters.shx", "A-A");
  ASSERT_NE(text, 0u);
  char name[64];
  ShapeGetName(shapes, text, name, sizeof name);
  EXPECT_STREQ(name, "letters.shx:A-A");
  // One unit high (the font is 2 high); each glyph advances 1.5.
  ExpectPoints(ShapePoints(shapes, text),
               {{0, 0, false}, {0.5, 0.5, true}, {1, 0, true},            // A
                {1.5, 0.5, false}, {2.5, 0.5, true},                      // -
                {3, 0, false}, {3.5, 0.5, true}, {4, 0, true}},           // A
               "text");
  HMATRIX m[4] = {};
  ASSERT_EQ(ShapeCreateMatrixesForText(shapes, "letters.shx", "A?A", m, 4), 2);  // no glyph for '?'
  EXPECT_EQ(m[0]->m[0], 0.5);
  EXPECT_EQ(m[0]->m[12], 0.0);
  EXPECT_EQ(m[1]->m[12], 1.5);
  for (HMATRIX& x : m) MatrixDispose(&x);
  EXPECT_EQ(ShapeCreateMatrixesForText(shapes, "letters.shx", "AAA", nullptr, 0), 3);
  EXPECT_EQ(ShapeNewText(shapes, "letters.shx", "???"), 0u);
  EXPECT_EQ(ShapeNewText(shapes, "missing.shx", "A"), 0u);
}

TEST(Shapes, BadFontsAndNamesAreRefused) {
  StyleApp s("shape_bad");
  HTABLE shapes = s.Shapes();
  std::vector<uint8_t> good = FontFile(SymbolFont());
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"empty", {}},
      {"no signature", std::vector<uint8_t>(40, 'x')},
      {"truncated index", std::vector<uint8_t>(good.begin(), good.begin() + 30)},
      {"truncated definitions", std::vector<uint8_t>(good.begin(), good.end() - 3)},
      {"no end code", FontFile({{1, "BOX", {0x40, 0x44}}})},
      {"unknown code", FontFile({{1, "BOX", {0x0F, 0}}})},
      {"missing subshape", FontFile({{1, "BOX", {7, 9, 0, 0}}})},
      {"stack underflow", FontFile({{1, "BOX", {6, 0}}})},
      {"stack overflow", FontFile({{1, "BOX", {5, 5, 5, 5, 5, 0}}})},
      {"scale by zero", FontFile({{1, "BOX", {3, 0, 0}}})},
      {"subshape loop", FontFile({{1, "BOX", {7, 1, 0, 0}}})},
      {"unterminated displacements", FontFile({{1, "BOX", {9, 1, 1, 0}}})},
  };
  for (const Case& c : cases) {
    WriteBytes(s.fonts + "/bad.shx", c.bytes);
    EXPECT_EQ(ShapeNewFromSHX(shapes, "bad.shx", "BOX", 0), 0u) << c.what;
  }
  // Font names are file names of the fonts folder and nothing else.
  WriteBytes(s.fonts + "/../outside.shx", good);
  for (const char* font : {"../outside.shx", "/etc/passwd", "..", ".", "", "a:b"})
    EXPECT_EQ(ShapeNewFromSHX(shapes, font, "BOX", 0), 0u) << font;
  // Only regular files are read.
  std::string fifo = s.fonts + "/pipe.shx";
  ::mkfifo(fifo.c_str(), 0600);
  EXPECT_EQ(ShapeNewFromSHX(shapes, "pipe.shx", "BOX", 0), 0u);
  std::filesystem::create_directories(s.fonts + "/dir.shx");
  EXPECT_EQ(ShapeNewFromSHX(shapes, "dir.shx", "BOX", 0), 0u);
  EXPECT_EQ(TableCount(shapes), 1u);
}

TEST(Shapes, ArcsAndBulges) {
  StyleApp s("shape_arcs");
  // A quarter circle of radius 2 from octant 0, counter-clockwise (soc 0x02); a half circle by
  // bulge 127 over the chord (4, 0).
  WriteBytes(s.fonts + "/arcs.shx", FontFile({{1, "Q", {10, 2, 0x02, 0}}, {2, "H", {12, 4, 0, 127, 0}}}));
  HTABLE shapes = s.Shapes();
  std::vector<Point> q = ShapePoints(shapes, ShapeNewFromSHX(shapes, "arcs.shx", "Q", 0));
  ASSERT_GE(q.size(), 3u);
  EXPECT_TRUE(Near(q.back().x, -2) && Near(q.back().y, 2)) << q.back().x << "," << q.back().y;
  for (const Point& p : q) EXPECT_TRUE(Near(std::hypot(p.x + 2, p.y), 2));
  std::vector<Point> h = ShapePoints(shapes, ShapeNewFromSHX(shapes, "arcs.shx", "H", 0));
  ASSERT_GE(h.size(), 3u);
  EXPECT_TRUE(Near(h.back().x, 4) && Near(h.back().y, 0));
  for (const Point& p : h) {
    EXPECT_TRUE(Near(std::hypot(p.x - 2, p.y), 2));
    EXPECT_LE(p.y, 1e-9);  // counter-clockwise from (0,0) to (4,0) passes below the chord
  }
}

TEST(Shapes, SimpleShapesWidthAndPlacement) {
  StyleApp s("shape_simple");
  HTABLE shapes = s.Shapes();
  DWORD circle = ShapeNewSimple(shapes, 'C', 8, 0.5);
  char name[64];
  ShapeGetName(shapes, circle, name, sizeof name);
  EXPECT_STREQ(name, "$C:8:0.500000");
  EXPECT_EQ(ShapePoints(shapes, circle).size(), 9u);
  EXPECT_EQ(ShapeNewSimple(shapes, 'C', 8, 0.5), circle);
  EXPECT_EQ(ShapeNewSimple(shapes, 'Z', 8, 0.5), 0u);
  EXPECT_EQ(ShapeNewSimple(shapes, 'C', 2, 0.5), 0u);
  EXPECT_EQ(ShapeNewSimple(shapes, 'S', 0, -1), 0u);
  DWORD square = ShapeNewSimple(shapes, 'S', 0, 2.0);

  // The width of a style is how far its shapes reach: the square of side 2 scaled by 2 and
  // moved 1 across the line reaches the corner (2, 3).
  const double items[] = {0.5, 0.0, -0.5};
  ShapeStruct forms[3] = {};
  ShapeStructNew(&forms[1], DB_SHAPE_FONT, square, 0.0, 2.0, 0.0, 1.0, 0);
  LONG id = LineStyleNewEx(s.Lines(), u"WithSquare", 0, 1, 3, items, forms);
  ASSERT_GT(id, 0);
  EXPECT_DOUBLE_EQ(LineStyleGetWidth(s.Lines(), id), std::hypot(2.0, 3.0));
  EXPECT_EQ(LineStyleGetNShapes(s.Lines(), id), 1);
  LONG plain = LineStyleNew(s.Lines(), u"Plain", 0, 1, 3, items);
  ASSERT_GT(plain, 0);
  EXPECT_EQ(LineStyleGetWidth(s.Lines(), plain), 0.0);

  // Placing a shape: scale, its angle, then the offset along the direction to `toward`.
  ShapeStruct placed;
  ShapeStructNew(&placed, DB_SHAPE_FONT, square, M_PI / 2, 2.0, 1.0, 0.0, 0);
  VertexStruct at{}, toward{};
  at.x = 10;
  toward.x = 10;
  toward.y = 5;  // the line runs along +y
  HMATRIX m = ShapeGetDrawMatrix(&placed, &at, &toward);
  ASSERT_NE(m, nullptr);
  VertexStruct p{};
  p.x = 1;
  VertexTransform(&p, m);
  // (1,0) scaled to (2,0), turned by 90+90 degrees to (-2,0), offset 1 along +y, moved to at.
  EXPECT_TRUE(Near(p.x, 8) && Near(p.y, 1)) << p.x << "," << p.y;
  MatrixDispose(&m);

  EXPECT_EQ(ShapeDeleteUnused(s.drawing), 1);  // the circle; the square is used, the placeholder kept
  EXPECT_EQ(ShapeGetGraphic(shapes, circle), nullptr);
  EXPECT_NE(ShapeGetGraphic(shapes, square), nullptr);
}

TEST(Shapes, StylesCopiedBetweenDrawings) {
  StyleApp s("shape_copy");
  WriteBytes(s.fonts + "/symbols.shx", FontFile(SymbolFont()));
  HDRAWING other = s.NewDrawing();
  ASSERT_NE(other, nullptr);
  DWORD box = ShapeNewFromSHX(s.Shapes(), "symbols.shx", "BOX", 0);
  const double items[] = {1.0, 0.0, -1.0};
  ShapeStruct forms[3] = {};
  ShapeStructNew(&forms[1], DB_SHAPE_FONT, box, 0.5, 1.5, 0.0, 0.0, 0);
  LONG id = LineStyleNewEx(s.Lines(), u"Boxes", 0, 1, 3, items, forms);

  // With shapes: the graphic is copied under the style's name and the shape's name.
  LONG copied = LineStyleNewTemplate(other, s.drawing, id, u"Boxes2", 1);
  ASSERT_GT(copied, 0);
  ShapeStruct got[DB_LS_MAX_ITEMS];
  LineStyleGetShapePattern(LineStyleGetHandle(other), copied, got);
  char name[128];
  ShapeGetName(ShapeGetHandle(other), got[1].shapeId, name, sizeof name);
  EXPECT_STREQ(name, "Boxes2BOX:symbols.shx");
  EXPECT_EQ(got[1].scale, 1.5);
  ExpectPoints(ShapePoints(ShapeGetHandle(other), got[1].shapeId), ShapePoints(s.Shapes(), box), "copy");
  // Copied again: the composed name is taken, the copy gets a name of its own.
  LONG again = LineStyleNewTemplate(other, s.drawing, id, u"Boxes2", 1);
  LineStyleGetShapePattern(LineStyleGetHandle(other), again, got);
  ShapeGetName(ShapeGetHandle(other), got[1].shapeId, name, sizeof name);
  EXPECT_STREQ(name, "Boxes2BOX:symbols.shx(1)");

  // Without shapes: found by name in the target, or dropped from the item.
  LONG plain = LineStyleNewTemplate(other, s.drawing, id, nullptr, 0);
  LineStyleGetShapePattern(LineStyleGetHandle(other), plain, got);
  EXPECT_EQ(got[1].kind, DB_SHAPE_NONE);
  EXPECT_EQ(LineStyleGetDLItems(LineStyleGetHandle(other), plain), 3);
  DWORD there = ShapeNewFromSHX(ShapeGetHandle(other), "symbols.shx", "BOX", 0);
  plain = LineStyleNewTemplate(other, s.drawing, id, nullptr, 0);
  LineStyleGetShapePattern(LineStyleGetHandle(other), plain, got);
  EXPECT_EQ(got[1].shapeId, there);

  // Every style of a drawing.
  HDRAWING third = s.NewDrawing();
  EXPECT_EQ(LineStyleTableCopy(third, s.drawing, 0, nullptr, 1), 3);  // with "$CONSTRUCTION"
  EXPECT_NE(LineStyleGetID(LineStyleGetHandle(third), u"Boxes"), 0);
}

}  // namespace
