// Disposal and the record pools: every record goes back, and a graphic that notification
// parameters still name stays readable until the last one is released.
#include <drawbase/dbnfapi.h>
#include <drawbase/drawing.h>
#include <drawbase/foundation.h>
#include <drawbase/graphic.h>

#include "platform/record_pool.h"

#include <gtest/gtest.h>

#include "common/fault_sweep.h"

#include <vector>

using drawbase::platform::Pool;
using drawbase::platform::PoolKind;
using drawbase::platform::PoolHeldBytes;

namespace {

std::size_t LiveGraphics() { return Pool(PoolKind::Graphic).live(); }
std::size_t LiveVertices() { return Pool(PoolKind::Vertex).live(); }

TEST(Disposal, EveryRecordReturnsToItsPool) {
  std::size_t graphics = LiveGraphics(), vertices = LiveVertices();
  HGRAPHIC root = GraphicNewEx(nullptr, 0, DB_GRF_TYPE_GROUP, nullptr, 0);
  VertexStruct v{};
  for (int i = 0; i < 50; ++i) {
    HGRAPHIC g = GraphicAdd(root, GraphicNewEx(nullptr, 0, DB_GRF_TYPE_GENERAL, nullptr, 0));
    GraphicVertexAdd(g, &v);
    GraphicVertexAdd(g, &v);
    if (i % 7 == 0) GraphicSetNormal(g, 0);
  }
  HGRAPHIC text = GraphicAdd(root, GraphicNewEx(nullptr, 0, DB_GRF_TYPE_TEXT, nullptr, 1));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(LiveGraphics(), graphics + 52);
  EXPECT_EQ(LiveVertices(), vertices + 106);
  GraphicDispose(&root);
  EXPECT_EQ(LiveGraphics(), graphics);
  EXPECT_EQ(LiveVertices(), vertices);
}

TEST(Disposal, ReferencedGraphicIsDeferredUntilTheLastReference) {
  std::size_t graphics = LiveGraphics();
  HGRAPHIC parent = GraphicNewEx(nullptr, 0, DB_GRF_TYPE_GROUP, nullptr, 0);
  HGRAPHIC g = GraphicAdd(parent, GraphicNewEx(nullptr, 0, DB_GRF_TYPE_GENERAL, nullptr, 0));
  GraphicSetID(g, 77);
  HGRAPHIC keep = g;
  {
    DbnfParam cell(g);  // counted
    EXPECT_EQ(g->notify_refs, 1);
    DbnfParam copy(cell);
    EXPECT_EQ(g->notify_refs, 2);
    GraphicDispose(&g);
    EXPECT_EQ(g, nullptr);
    // Out of the tree at once, but the record is still the graphic the cells name.
    EXPECT_EQ(parent->first_child, nullptr);
    EXPECT_EQ(keep->mark, DB_MARK_GRAPHIC);
    EXPECT_EQ(GraphicGetID(keep), 77u);
    EXPECT_NE(keep->internal_state & DB_GRF_STATE_DISPOSE_PENDING, 0u);
    // It refuses every change and every link.
    EXPECT_EQ(GraphicAdd(parent, keep), nullptr);
    EXPECT_EQ(GraphicSetNormal(keep, 0), 0);
    HGRAPHIC again = keep;
    GraphicDispose(&again);  // a second disposal is refused, not repeated
    EXPECT_EQ(LiveGraphics(), graphics + 2);
  }
  // The last cell gave the record back.
  EXPECT_EQ(LiveGraphics(), graphics + 1);
  GraphicDispose(&parent);
  EXPECT_EQ(LiveGraphics(), graphics);
}

// A host that closes a large drawing gets the memory of its records back.
TEST(Disposal, DisposedDrawingGivesItsPoolMemoryBack) {
  constexpr int kPools = int(PoolKind::Count);
  const std::size_t held = PoolHeldBytes();
  std::size_t held_by[kPools];
  for (int k = 0; k < kPools; ++k) held_by[k] = Pool(PoolKind(k)).held_bytes();
  DrawingStruct* d = DrawingNewEx(0, 0);
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(DrawingCreateRootGraphic(d), 1);
  HGRAPHIC root = DrawingGetModelRoot(d);
  VertexStruct v{};
  std::vector<HGRAPHIC> kept;
  for (int i = 0; i < 40000; ++i) {
    HGRAPHIC g = GraphicAdd(root, GraphicNewEx(nullptr, 0, DB_GRF_TYPE_GENERAL, nullptr, 0));
    ASSERT_NE(g, nullptr);
    GraphicVertexAdd(g, &v);
    GraphicVertexAdd(g, &v);
    if (i % 1000 == 0) kept.push_back(g);
  }
  const std::size_t built = PoolHeldBytes() - held;
  EXPECT_GT(built, std::size_t(8) << 20);  // the pools grew by many chunks
  DrawingDispose(&d);
  // Each pool keeps at most one empty chunk (of at most 2 MiB) for the next growth.
  for (int k = 0; k < kPools; ++k)
    EXPECT_LE(Pool(PoolKind(k)).held_bytes(), held_by[k] + (std::size_t(2) << 20)) << Pool(PoolKind(k)).name();
  // A handle kept past the disposal still reads as no graphic.
  for (HGRAPHIC g : kept) EXPECT_EQ(GraphicGetType(g), 0);
  HeapsCompactAll();
  EXPECT_LE(PoolHeldBytes(), held);
  for (HGRAPHIC g : kept) EXPECT_EQ(GraphicGetType(g), 0);
}

TEST(Disposal, DisposedHandleIsRefused) {
  HGRAPHIC g = GraphicNewEx(nullptr, 0, DB_GRF_TYPE_GENERAL, nullptr, 0);
  HGRAPHIC stale = g;
  GraphicDispose(&g);
  // The pool block lost its mark: a kept handle reads as no graphic.
  EXPECT_EQ(GraphicGetType(stale), 0);
  EXPECT_EQ(GraphicCount(stale, 0, 1), 0u);
  HGRAPHIC parent = GraphicNewEx(nullptr, 0, DB_GRF_TYPE_GROUP, nullptr, 0);
  EXPECT_EQ(GraphicAdd(parent, stale), nullptr);
  GraphicDispose(&parent);
}

TEST(Disposal, FailedCreationLeavesNothing) {
  std::size_t graphics = LiveGraphics(), vertices = LiveVertices();
  // Allocation n of a text with vertices: the record, then six vertices.
  SweepFirstAllocations(7, [&](const FaultRun& run) {
    run.Arm();
    HGRAPHIC g = GraphicNewEx(nullptr, 0, DB_GRF_TYPE_TEXT, nullptr, 1);
    EXPECT_TRUE(run.Fired()) << run.n;
    EXPECT_EQ(g, nullptr) << run.n;
    EXPECT_EQ(DBAPIResult(1), 1);
    EXPECT_EQ(LiveGraphics(), graphics);
    EXPECT_EQ(LiveVertices(), vertices);
  });
  // A container's sector index is the second allocation.
  DBAPITestFailAllocAt(2);
  EXPECT_EQ(GraphicNewEx(nullptr, 0, DB_GRF_TYPE_CONTAINER, nullptr, 0), nullptr);
  EXPECT_EQ(LiveGraphics(), graphics);
  DBAPITestFailAllocAt(0);
}

}  // namespace
