// Blocks and inserts: the block table, an insert's four vertices and matrix, refused self
// inserts, reference paths, and unit conversion that leaves the picture as it was.
#include "blocks/blocks_fixture.h"

#include <drawbase/extents.h>

#include <cmath>
#include <string>
#include <vector>

using namespace blockstest;

namespace {

TEST_F(BlocksTest, AddReplaceAndLookUpBlocks) {
  HTABLE t = BlocksFromDrawing(d);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t, DrawingGetTableEx(d, DB_DWG_TABLE_BLOCKS));
  GraphicStruct* door = NewBlock({{0, 0, 0}, {1, 0, 0}});
  uint32_t id = dbBlocksAddBlock(t, "Door", door);
  ASSERT_NE(id, 0u);
  EXPECT_EQ(BlockGetGraphic(t, id), door);
  EXPECT_NE(GraphicGetID(door), 0u);
  EXPECT_EQ(GraphicGetParent(door), static_cast<void*>(d));
  EXPECT_EQ(GraphicGetSpaceMode(door), 1);
  // The same graphic again: kept, not disposed.
  EXPECT_EQ(dbBlocksAddBlock(t, "door", door), id);
  EXPECT_EQ(BlockGetGraphic(t, id), door);
  EXPECT_EQ(GraphicGetType(door), DB_GRF_TYPE_BLOCK);
  // Another graphic replaces it (the old one goes; the sanitizer tree sees it released once).
  GraphicStruct* door2 = NewBlock({{0, 0, 0}});
  EXPECT_EQ(dbBlocksAddBlock(t, "Door", door2), id);
  EXPECT_EQ(BlockGetGraphic(t, id), door2);
  EXPECT_EQ(TableCount(t), 1u);
  // Refusals and null answers.
  EXPECT_EQ(dbBlocksAddBlock(t, "", door2), 0u);
  EXPECT_EQ(dbBlocksAddBlock(nullptr, "X", nullptr), 0u);
  GraphicStruct* line = GraphicNewEx(d, 0, DB_GRF_TYPE_GENERAL, nullptr, 1);
  EXPECT_EQ(dbBlocksAddBlock(t, "Line", line), 0u);
  GraphicDispose(&line);
  EXPECT_EQ(BlockGetGraphic(nullptr, id), nullptr);
  EXPECT_EQ(BlockGetGraphic(t, 0), nullptr);
  EXPECT_EQ(BlockGetGraphic(t, 77), nullptr);
}

TEST_F(BlocksTest, AnInsertCarriesFourVerticesOfItsMatrix) {
  HTABLE t = BlocksFromDrawing(d);
  uint32_t id = dbBlocksAddBlock(t, "B", NewBlock({}));
  GraphicStruct* insert = NewInsert(t, id, nullptr);
  EXPECT_EQ(Points(insert), (std::vector<Point>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}));
  MatrixStruct* m = InsertGetMatrix(insert, nullptr);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(MatrixIsIdentity(m), 1);
  MatrixDispose(&m);
  EXPECT_EQ(InsertGetBlockID(insert), id);
  EXPECT_EQ(InsertGetBlockGraphic(insert), BlockGetGraphic(t, id));
  // A matrix without a Z axis gets one; setting again replaces the vertices.
  struct Case {
    Point x, y, z;
  };
  const double r = std::sqrt(std::sqrt(2.0));
  for (const Case& c : {Case{{2, 0, 0}, {0, 8, 0}, {0, 0, 4}}, Case{{1, 0, 0}, {1, 1, 0}, {0, 0, r}},
                        Case{{1, 0, 0}, {2, 0, 0}, {0, 0, 0}}}) {
    MatrixStruct mx = Matrix(c.x, c.y, {0, 0, 0}, {5, 6, 7});
    ASSERT_EQ(InsertSetData(insert, t, id, &mx), 1);
    std::vector<Point> p = Points(insert);
    ASSERT_EQ(p.size(), 4u);
    EXPECT_EQ(p[0], (Point{5, 6, 7}));
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(p[3][k] - p[0][k], c.z[k], 1e-12);
  }
  // The block's base point lands on the insert's origin.
  GraphicStruct* based = NewBlock({{5, 5, 0}});
  uint32_t bid = dbBlocksAddBlock(t, "Based", based);
  MatrixStruct place = Matrix({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {100, 0, 0});
  GraphicStruct* i2 = NewInsert(t, bid, &place);
  EXPECT_EQ(World(i2, {5, 5, 0}), (Point{100, 0, 0}));
  // Bad input.
  MatrixStruct nan = place;
  nan.m[0] = NAN;
  EXPECT_EQ(InsertSetData(i2, t, bid, &nan), 0);
  EXPECT_EQ(InsertSetData(based, t, bid, nullptr), 0);
  EXPECT_EQ(InsertGetMatrix(based, nullptr), nullptr);
  GraphicStruct* empty = GraphicNewEx(d, 0, DB_GRF_TYPE_INSERT, nullptr, 1);
  EXPECT_EQ(InsertGetMatrix(empty, nullptr), nullptr);
  EXPECT_EQ(InsertSetDataEx(empty, t, 999), 1);
  EXPECT_EQ(InsertGetBlockGraphic(empty), nullptr);
  GraphicDispose(&empty);
}

// An insert's extents are its block's contents where it places them, through nested inserts.
TEST_F(BlocksTest, InsertExtentsCoverThePlacedContents) {
  HTABLE t = BlocksFromDrawing(d);
  GraphicStruct* leaf = NewBlock({});
  AddLine(leaf, {0, 0, 0}, {1, 1, 0});
  uint32_t i_leaf = dbBlocksAddBlock(t, "Leaf", leaf);
  GraphicStruct* mid = NewBlock({});
  AddLine(mid, {0, 0, 0}, {10, 6, 0});
  MatrixStruct far = Matrix({3, 0, 0}, {0, 3, 0}, {0, 0, 3}, {20, 0, 0});
  ASSERT_NE(GraphicAdd(mid, NewInsert(t, i_leaf, &far)), nullptr);
  uint32_t i_mid = dbBlocksAddBlock(t, "Mid", mid);
  MatrixStruct at = Matrix({2, 0, 0}, {0, 2, 0}, {0, 0, 2}, {100, 50, 0});
  GraphicStruct* top = NewInsert(t, i_mid, &at);
  ASSERT_NE(GraphicAdd(DrawingGetModelRoot(d), top), nullptr);
  ExtentsStruct e{};
  ASSERT_NE(GraphicGetExactExtents(top, &e, nullptr, DB_GRF_MASK_ALL), nullptr);
  // Mid covers (0,0)-(23,6); placed twice as large at (100,50).
  const double expected[6] = {100, 146, 50, 62, 0, 0};
  for (int k = 0; k < 6; ++k) EXPECT_DOUBLE_EQ(e.box[k], expected[k]) << k;
  // An insert of a missing block keeps the extents of its own vertices.
  GraphicStruct* lost = NewInsert(t, 999, &at);
  ASSERT_NE(GraphicGetExactExtents(lost, &e, nullptr, DB_GRF_MASK_ALL), nullptr);
  EXPECT_DOUBLE_EQ(e.box[1], 102);
  GraphicDispose(&lost);
}

TEST_F(BlocksTest, AnInsertCannotContainItsOwnBlock) {
  HTABLE t = BlocksFromDrawing(d);
  GraphicStruct* a = NewBlock({});
  GraphicStruct* b = NewBlock({});
  uint32_t ia = dbBlocksAddBlock(t, "A", a);
  uint32_t ib = dbBlocksAddBlock(t, "B", b);
  GraphicStruct* self = GraphicNewEx(d, 0, DB_GRF_TYPE_INSERT, nullptr, 1);
  InsertSetData(self, t, ia, nullptr);
  EXPECT_EQ(GraphicAdd(a, self), nullptr);
  GraphicDispose(&self);
  GraphicStruct* a_in_b = GraphicNewEx(d, 0, DB_GRF_TYPE_INSERT, nullptr, 1);
  InsertSetData(a_in_b, t, ia, nullptr);
  ASSERT_NE(GraphicAdd(b, a_in_b), nullptr);
  GraphicStruct* b_in_a = GraphicNewEx(d, 0, DB_GRF_TYPE_INSERT, nullptr, 1);
  InsertSetData(b_in_a, t, ib, nullptr);
  EXPECT_EQ(GraphicAdd(a, b_in_a), nullptr);
  GraphicDispose(&b_in_a);
  // Rebound after it joined: its extents end at the nesting limit instead of asking forever.
  ASSERT_EQ(InsertSetDataEx(a_in_b, t, ib), 1);
  ExtentsStruct e{};
  EXPECT_NE(GraphicGetExactExtents(a_in_b, &e, nullptr, DB_GRF_MASK_ALL), nullptr);
}

TEST_F(BlocksTest, ReferencePathsAreKeptWhole) {
  HTABLE t = BlocksFromDrawing(d);
  GraphicStruct* b = NewBlock({});
  dbBlocksAddBlock(t, "X", b);
  std::u16string path = u"/" + std::u16string(1000, u'p') + u".dbd";
  ASSERT_EQ(GraphicBlockSetXRefPath(b, path.c_str()), 1);
  EXPECT_EQ(GraphicBlockGetXRefPathLength(b), 0);  // not flagged as a reference yet
  ASSERT_EQ(GraphicBlockSetFlags(b, DB_BLOCK_XREF), 1);
  EXPECT_EQ(GraphicBlockGetFlags(b), DB_BLOCK_XREF);
  ASSERT_EQ(GraphicBlockGetXRefPathLength(b), int32_t(path.size()));
  std::u16string back(path.size() + 1, u'\0');
  EXPECT_EQ(GraphicBlockGetXRefPath(b, back.data(), int32_t(back.size())), int32_t(path.size()));
  EXPECT_EQ(back.c_str(), path);
  WCHAR small[5];
  EXPECT_EQ(GraphicBlockGetXRefPath(b, small, 5), 4);
  EXPECT_EQ(std::u16string(small), path.substr(0, 4));
  EXPECT_EQ(dbCheckXrefNameIsUnique(d, "x"), 0);
  EXPECT_EQ(dbCheckXrefNameIsUnique(d, "Y"), 1);
}

// Converting units scales the blocks and compensates their inserts: every point of the picture
// stays where it was, nested inserts included; internal blocks and their inserts stay alone.
TEST_F(BlocksTest, UnitConversionLeavesThePictureUnchanged) {
  HTABLE t = BlocksFromDrawing(d);
  GraphicStruct* inner = NewBlock({});
  AddLine(inner, {1, 2, 0}, {3, 4, 0});
  uint32_t i_inner = dbBlocksAddBlock(t, "Inner", inner);
  GraphicStruct* outer = NewBlock({});
  AddLine(outer, {10, 0, 0}, {10, 10, 0});
  MatrixStruct nested_place = Matrix({2, 0, 0}, {0, 2, 0}, {0, 0, 2}, {7, 7, 0});
  GraphicStruct* nested = NewInsert(t, i_inner, &nested_place);
  ASSERT_NE(GraphicAdd(outer, nested), nullptr);
  uint32_t i_outer = dbBlocksAddBlock(t, "Outer", outer);
  GraphicStruct* internal = NewBlock({});
  AddLine(internal, {1, 1, 0}, {2, 2, 0});
  uint32_t i_internal = dbBlocksAddBlock(t, "\x02<ZRM>.Sym", internal);

  MatrixStruct at = Matrix({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {100, 50, 0});
  GraphicStruct* top = NewInsert(t, i_outer, &at);
  GraphicStruct* sym = NewInsert(t, i_internal, &at);
  GraphicAdd(DrawingGetModelRoot(d), top);
  GraphicAdd(DrawingGetModelRoot(d), sym);

  const Point outer_point = World(top, {10, 10, 0});
  const Point nested_point = World(top, World(nested, {3, 4, 0}));
  const Point sym_point = World(sym, {2, 2, 0});

  ASSERT_EQ(BlocksConvertUnits(t, "mm", "cm"), 1);
  // The blocks are ten times larger: the to-unit's value over the from-unit's.
  EXPECT_EQ(Points(FirstChild(inner))[1], (Point{30, 40, 0}));
  EXPECT_EQ(Points(FirstChild(internal))[1], (Point{2, 2, 0}));
  // The inserts keep their origin and shrink their axes; the picture is the same.
  EXPECT_EQ(Points(top)[0], (Point{100, 50, 0}));
  ExpectNear(World(top, {100, 100, 0}), outer_point);
  ExpectNear(World(top, World(nested, {30, 40, 0})), nested_point);
  ExpectNear(World(sym, {2, 2, 0}), sym_point);

  // Nothing changes for one unit to itself, unknown units, a singular or non-finite matrix.
  const std::vector<Point> before = Points(top);
  EXPECT_EQ(BlocksConvertUnits(t, "mm", "mm"), 0);
  EXPECT_EQ(BlocksConvertUnits(t, "mm", "furlongs"), 0);
  EXPECT_EQ(BlocksConvertUnits(t, nullptr, "mm"), 0);
  MatrixStruct flat = Matrix({1, 0, 0}, {0, 1, 0}, {0, 0, 0}, {0, 0, 0});
  EXPECT_EQ(BlocksConvertUnitsEx(t, &flat, 0), 0);
  MatrixStruct inf = Matrix({INFINITY, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0});
  EXPECT_EQ(BlocksConvertUnitsEx(t, &inf, 0), 0);
  EXPECT_EQ(BlocksConvertUnitsEx(t, nullptr, 0), 0);
  EXPECT_EQ(Points(top), before);
  EXPECT_EQ(Points(FirstChild(inner))[1], (Point{30, 40, 0}));
}

}  // namespace
