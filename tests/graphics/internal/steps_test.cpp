// The graphic module's start-up and shut-down steps: the shared scratch graphic and the trees
// a drawing disposes with itself.
#include <drawbase/app.h>
#include <drawbase/drawing.h>
#include <drawbase/graphic.h>

#include "app/records.h"
#include "graphics/graphic_internal.h"
#include "platform/record_pool.h"

#include <gtest/gtest.h>

using drawbase::platform::Pool;
using drawbase::platform::PoolKind;

namespace {

// The scratch graphic is made with the first application and shared by the next. It lasts until
// the last application is disposed.
TEST(GraphicSteps, ScratchGraphicLivesWithTheApplications) {
  AppStruct* a = AppNewEx(nullptr, nullptr, u"steps_a.xml", 0, u"A", 0, 0, nullptr);
  ASSERT_NE(a, nullptr);
  GraphicStruct* scratch = drawbase::graphics::ScratchGraphic();
  ASSERT_NE(scratch, nullptr);
  // It comes with 200 vertices, and the first is not flagged as drawn.
  EXPECT_EQ(GraphicVertexCount(scratch, 0, DB_VRT_MASK_ALL), 200u);
  EXPECT_EQ(GraphicVertexAt(scratch, 0)->flags & DB_VRT_DRAWN, 0);
  AppStruct* b = AppNewEx(nullptr, nullptr, u"steps_b.xml", 0, u"B", 0, 0, nullptr);
  EXPECT_EQ(drawbase::graphics::ScratchGraphic(), scratch);  // shared
  AppDispose(&b);
  EXPECT_EQ(drawbase::graphics::ScratchGraphic(), scratch);
  AppDispose(&a);
  // With no application left, the scratch graphic is gone.
  EXPECT_EQ(drawbase::graphics::ScratchGraphic(), nullptr);
}

TEST(GraphicSteps, DrawingDisposesItsModelTree) {
  // The live graphic count is taken first. Matching it after disposal shows that the root, its ten
  // children and the work graphic were all freed.
  std::size_t graphics = Pool(PoolKind::Graphic).live();
  DrawingStruct* d = DrawingNewEx(0, 0);
  ASSERT_NE(d, nullptr);
  HGRAPHIC root = GraphicNewEx(nullptr, 0, DB_GRF_TYPE_CONTAINER, nullptr, 1);
  prGraphicSetFlags(root, prGraphicGetFlags(root) | DB_GRF_ROOT);
  GraphicSetParent(root, d);
  GraphicSetTreeIDs(root, d);
  for (int i = 0; i < 10; ++i) GraphicAdd(root, GraphicNewEx(nullptr, 0, DB_GRF_TYPE_GENERAL, nullptr, 0));
  // Set directly on the drawing, so DrawingDispose alone releases the model tree and the work
  // graphic in this test.
  d->model_root = d->current_root = root;
  d->work_graphic = GraphicNewEx(nullptr, 0, DB_GRF_TYPE_GENERAL, nullptr, 0);
  DrawingDispose(&d);
  EXPECT_EQ(Pool(PoolKind::Graphic).live(), graphics);
}

}  // namespace
