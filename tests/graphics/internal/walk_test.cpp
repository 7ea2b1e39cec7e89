// Drawing walks and regulating maps over the drawing's roots.
#include <drawbase/drawing.h>
#include <drawbase/graphic.h>
#include <drawbase/maps.h>

#include "app/records.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Makes a root container. A nonzero space gives a model root, and zero adds DB_GRF_PAPER_SPACE.
// The root is registered in the drawing's graphic map.
HGRAPHIC RootOf(DrawingStruct* d, int space) {
  HGRAPHIC root = GraphicNewEx(nullptr, 0, DB_GRF_TYPE_CONTAINER, nullptr, 1);
  prGraphicSetFlags(root, prGraphicGetFlags(root) | DB_GRF_ROOT | (space ? 0 : DB_GRF_PAPER_SPACE));
  GraphicSetParent(root, d);
  GraphicSetTreeIDs(root, d);
  DrawingMapAddGraphic(d, root);
  return root;
}

// Appends each visited graphic, so the vector records the walk order.
int Collect(HGRAPHIC g, void* data) {
  static_cast<std::vector<HGRAPHIC>*>(data)->push_back(g);
  return 1;
}

TEST(DrawingWalk, ScopesAndRegulatingMaps) {
  DrawingStruct* d = DrawingNewEx(0, 0);
  ASSERT_NE(d, nullptr);
  d->model_root = RootOf(d, 1);
  d->paper_root = RootOf(d, 0);
  d->current_root = d->paper_root;
  HGRAPHIC group = GraphicAdd(d->model_root, GraphicNewEx(nullptr, 0, DB_GRF_TYPE_GROUP, nullptr, 0));
  HGRAPHIC inner = GraphicAdd(group, GraphicNewEx(nullptr, 0, DB_GRF_TYPE_GENERAL, nullptr, 0));
  HGRAPHIC paper_line = GraphicAdd(d->paper_root, GraphicNewEx(nullptr, 0, DB_GRF_TYPE_GENERAL, nullptr, 0));
  VertexStruct v{};
  v.id = 5;
  // Adds a vertex with the explicit ID 5. The next one, added with ID 0, is given a fresh ID.
  GraphicVertexAddEx(inner, &v, 1, 1);
  v.id = 0;
  GraphicVertexAdd(inner, &v);  // a fresh vertex ID

  std::vector<HGRAPHIC> seen;
  // The model tree is walked depth first (root, group, inner), then the paper tree, for five
  // graphics.
  EXPECT_EQ(DrawingGraphicWalk(d, Collect, 1, DB_GRF_MASK_ALL, DB_WALK_MODEL_ROOT | DB_WALK_PAPER_ROOT, &seen), 5);
  EXPECT_EQ(seen, (std::vector<HGRAPHIC>{d->model_root, group, inner, d->paper_root, paper_line}));
  seen.clear();
  // With these flags and 0 as the third argument, only the current root, here the paper root, is
  // visited.
  EXPECT_EQ(DrawingGraphicWalk(d, Collect, 0, DB_GRF_MASK_ALL, DB_WALK_CURRENT_ROOT | DB_WALK_MODEL_ROOT, &seen), 1);
  EXPECT_EQ(seen, std::vector<HGRAPHIC>{d->paper_root});  // the current root only

  uint32_t counter = 10;
  CZrwMap* reg = DrawingGetRegulatingMap(d, &counter, 0);
  ASSERT_NE(reg, nullptr);
  EXPECT_EQ(counter, 15u);
  void* value = nullptr;
  ASSERT_EQ(reg->Lookup(GraphicGetID(inner), value), 1);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(value), 13u);  // model root 11, group 12, inner 13
  // A second call returns the map already made, and a null counter is accepted.
  EXPECT_EQ(DrawingGetRegulatingMap(d, nullptr, 0), reg);  // got, not made again

  uint32_t start = 100;
  // Renumbers the group's subtree in the same map starting after 100: group 101, inner 102. The
  // caller's start stays at 100.
  GraphicGetRegulatingMap(group, &start, 0);
  EXPECT_EQ(start, 100u);  // not written back
  ASSERT_EQ(reg->Lookup(GraphicGetID(inner), value), 1);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(value), 102u);

  uint32_t vcounter = 0;
  CZrwMap* vreg = DrawingGetVertexRegulatingMap(d, &vcounter, 0);
  ASSERT_NE(vreg, nullptr);
  // There are two vertices, so the vertex counter goes from 0 to 2. Vertex ID 5, added first, maps
  // to 1.
  EXPECT_EQ(vcounter, 2u);
  ASSERT_EQ(vreg->Lookup(5, value), 1);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(value), 1u);

  // New extents of a root container ask for its sector index to be reset.
  auto* index = static_cast<unsigned char*>(d->model_root->type_data[0]);
  ASSERT_NE(index, nullptr);
  *reinterpret_cast<uint16_t*>(index + 72) = 4;  // ready
  // The test writes 4 at offset 72 of the root's first type data. Regenerating the extents must
  // set it back to 1.
  GraphicExtentsRegenerate(d->model_root);
  EXPECT_EQ(*reinterpret_cast<uint16_t*>(index + 72), 1);

  GraphicDumpAll(&d->model_root);
  GraphicDumpAll(&d->paper_root);
  // current_root still points at the paper root just passed to GraphicDumpAll, so it is cleared
  // before DrawingDispose.
  d->current_root = nullptr;
  DrawingDispose(&d);
}

}  // namespace
