// Deep copies and extents.
#include <drawbase/extents.h>
#include <drawbase/graphic.h>
#include <drawbase/matrix.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Every graphic these tests build comes from here; only the type varies, and the other arguments
// stay empty or zero.
HGRAPHIC New(int type = DB_GRF_TYPE_GENERAL) { return GraphicNewEx(nullptr, 0, type, nullptr, 0); }

// Builds a two-vertex polyline from (x0, y0) to (x1, y1). The second vertex reuses the same struct
// with new coordinates, so both carry DB_VRT_FLAGS_NEW.
HGRAPHIC Line(double x0, double y0, double x1, double y1) {
  HGRAPHIC g = New();
  VertexStruct v{};
  v.flags = DB_VRT_FLAGS_NEW;
  v.x = x0, v.y = y0;
  GraphicVertexAdd(g, &v);
  v.x = x1, v.y = y1;
  GraphicVertexAdd(g, &v);
  return g;
}

// Translation by (10, 20, 0).
const double kMove[17] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 20, 0, 1, 0};
// Reads the 17 doubles as a MatrixStruct. Elements 12 and 13 hold the x and y offsets, so the
// copy's vertex (1, 1) becomes (11, 21).
const MatrixStruct* Move() { return reinterpret_cast<const MatrixStruct*>(kMove); }

TEST(GraphicCopy, DeepCopyWithMatrixAndModes) {
  HGRAPHIC group = New(DB_GRF_TYPE_GROUP);
  HGRAPHIC a = GraphicAdd(group, Line(0, 0, 1, 1));
  HGRAPHIC off = GraphicAdd(group, Line(5, 5, 6, 6));
  GraphicSetNormal(off, 0);
  HGRAPHIC cosmetic = GraphicAdd(group, Line(2, 2, 3, 3));
  prGraphicSetFlags(cosmetic, prGraphicGetFlags(cosmetic) | DB_GRF_COSMETIC);
  prGraphicSetFlags(a, prGraphicGetFlags(a) | DB_GRF_LOCKED);
  GraphicSetID(a, 33);

  // Mode 0x4 with the Move matrix gives a parentless, dirty copy whose vertices are translated.
  HGRAPHIC copy = GraphicCopyEx(group, Move(), nullptr, 0x4);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(GraphicGetParent(copy), nullptr);
  EXPECT_NE(prGraphicGetFlags(copy) & DB_GRF_DIRTY, 0u);
  // The switched-off child is not counted, so only a copy and the cosmetic copy remain.
  EXPECT_EQ(GraphicCount(copy, 0, 1), 2u);  // normal children only (child mask 1)
  DB_UINT_PTR pos = 0;
  HGRAPHIC ca = GraphicFirst(copy, &pos, 0, 0);
  ASSERT_NE(ca, nullptr);
  EXPECT_NE(ca, a);
  EXPECT_EQ(GraphicGetID(ca), 0u);  // no identity without mode 0x2
  EXPECT_NE(prGraphicGetFlags(ca) & DB_GRF_LOCKED, 0u);
  ASSERT_EQ(GraphicVertexCount(ca, 0, DB_VRT_MASK_ALL), 2u);
  EXPECT_EQ(GraphicVertexAt(ca, 1)->x, 11);
  EXPECT_EQ(GraphicVertexAt(ca, 1)->y, 21);
  EXPECT_EQ(GraphicVertexAt(a, 1)->x, 1);  // the source is untouched

  // Identity, every child, skipping cosmetic ones, no children at all.
  HGRAPHIC same = GraphicCopyEx2(group, nullptr, nullptr, 0x2 | 0x40, DB_GRF_MASK_ALL);
  EXPECT_EQ(GraphicCount(same, 0, DB_GRF_MASK_ALL), 2u);  // a and the switched-off one
  pos = 0;
  EXPECT_EQ(GraphicGetID(GraphicFirst(same, &pos, 0, DB_GRF_MASK_ALL)), 33u);
  // Mode 0x10 copies the group without any children.
  HGRAPHIC bare = GraphicCopyEx(group, nullptr, nullptr, 0x10);
  EXPECT_EQ(bare->first_child, nullptr);
  // The matrix is an offset taken from a's second vertex (1, 1), so its m[12] is 1.
  a->matrix = MatrixOffsetEx(nullptr, GraphicVertexAt(a, 1));  // owned by a, disposed with it
  // Mode 0 copies neither vertices nor the matrix pointer, but it does give the copy its own
  // duplicate matrix.
  HGRAPHIC no_vertices = GraphicCopyEx(a, nullptr, nullptr, 0);
  EXPECT_EQ(GraphicVertexCount(no_vertices, 0, DB_VRT_MASK_ALL), 0u);
  ASSERT_NE(GraphicGetMatrix(no_vertices), nullptr);
  EXPECT_NE(GraphicGetMatrix(no_vertices), a->matrix);  // its own copy
  EXPECT_EQ(GraphicGetMatrix(no_vertices)->m[12], 1);
  // Each handle is passed by address because GraphicDispose takes an HGRAPHIC*.
  for (HGRAPHIC* g : {&group, &copy, &same, &bare, &no_vertices}) GraphicDispose(g);
  EXPECT_EQ(GraphicCopyEx(nullptr, nullptr, nullptr, 0), nullptr);
}

TEST(GraphicExtents, ComputedFromVerticesAndChildren) {
  HGRAPHIC group = New(DB_GRF_TYPE_GROUP);
  GraphicAdd(group, Line(0, 0, 2, 1));
  HGRAPHIC b = GraphicAdd(group, Line(-1, 3, 1, 4));
  HGRAPHIC unlimited = GraphicAdd(group, Line(100, 100, 200, 200));
  GraphicSetUnlimited(unlimited, 1);
  ExtentsStruct e{};
  // The unlimited child's 100..200 range is left out. The box is min x -1, max x 2, min y 0, max y
  // 4.
  ASSERT_EQ(GraphicGetExtents(group, &e, nullptr, 1, 0, 0, 0), &e);
  EXPECT_EQ(e.box[0], -1);
  EXPECT_EQ(e.box[1], 2);
  EXPECT_EQ(e.box[2], 0);
  EXPECT_EQ(e.box[3], 4);
  EXPECT_EQ(prGraphicGetFlags(group) & DB_GRF_EXTENTS_DIRTY, 0u);
  // Without `out`, the graphic's own header.
  auto* header = GraphicGetExtents(group, nullptr, nullptr, 1, 0, 0, 0);
  EXPECT_EQ(reinterpret_cast<void*>(header), reinterpret_cast<void*>(group));
  EXPECT_EQ(header->box[3], 4);
  // A copy moved by a matrix.
  GraphicGetExtents(group, &e, Move(), 1, 0, 0, 0);
  // The extents are shifted by (10, 20): -1 + 10 = 9 and 4 + 20 = 24.
  EXPECT_EQ(e.box[0], 9);
  EXPECT_EQ(e.box[3], 24);
  // Moving a vertex marks the graphic and its ancestors; the extents follow.
  VertexSet(GraphicVertexAt(b, 0), -5, 3, 0);
  EXPECT_NE(prGraphicGetFlags(group) & DB_GRF_EXTENTS_DIRTY, 0u);
  GraphicGetExtents(group, &e, nullptr, 1, 0, 0, 0);
  // The dirty flag forces a recompute, so the moved vertex at x = -5 becomes the new minimum.
  EXPECT_EQ(e.box[0], -5);
  // Switching a child off that touches the boundary makes the parent recompute.
  GraphicSetNormal(b, 0);
  EXPECT_NE(prGraphicGetFlags(group) & DB_GRF_EXTENTS_DIRTY, 0u);
  GraphicGetExtents(group, &e, nullptr, 1, 0, 0, 0);
  // Only the line from (0, 0) to (2, 1) is still normal, so min x is 0 and max y is 1.
  EXPECT_EQ(e.box[0], 0);
  EXPECT_EQ(e.box[3], 1);
  ExtentsStruct exact{};
  EXPECT_EQ(GraphicGetExactExtents(group, &exact, nullptr, DB_GRF_MASK_ALL), &exact);
  // Exact extents with the full mask still report max x 2.
  EXPECT_EQ(exact.box[1], 2);
  EXPECT_EQ(GraphicExtentsRegenerate(group), 1);
  HGRAPHIC empty = New();
  GraphicGetExtents(empty, &e, nullptr, 1, 0, 0, 0);
  // A graphic without vertices or children reports the empty marker.
  EXPECT_EQ(e.box[0], DB_EXTENTS_EMPTY);
  GraphicDispose(&empty);
  GraphicDispose(&group);
}

TEST(GraphicRegenEntry, CleanAndDirtyGraphics) {
  // The second argument, 5, is what GraphicRegen returns for this graphic while it is clean.
  HGRAPHIC g = GraphicNewEx(nullptr, 5, DB_GRF_TYPE_GENERAL, nullptr, 0);
  GraphicSetDirty(g, 0);
  int result = 0;
  EXPECT_EQ(GraphicRegen(g, &result), 5u);
  EXPECT_EQ(result, 1);
  GraphicSetDirty(g, 1);
  GraphicRegen(g, &result);
  EXPECT_EQ(prGraphicGetFlags(g) & DB_GRF_DIRTY, 0u);  // cleared before the method is called
  GraphicDispose(&g);
  // A null graphic returns 0 and also writes 0 to the result.
  EXPECT_EQ(GraphicRegen(nullptr, &result), 0u);
  EXPECT_EQ(result, 0);
}

}  // namespace
