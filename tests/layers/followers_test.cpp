// The library's own followers of layer changes, through real notifications: the current-layer
// name of the drawing defaults, and the graphics of deleted and changed layers.
#include "layers/layers_fixture.h"

using namespace layers_test;

namespace {

constexpr DWORD kCurrentLayer = 20669;

std::string Current(HDRAWING d) {
  char buf[256] = {};
  TableGetStringVar(DrawingGetTableEx(d, 0), kCurrentLayer, buf, sizeof buf, 1);
  return buf;
}

void SetCurrent(HDRAWING d, const char* name) { TableSetStringVar(DrawingGetTableEx(d, 0), kCurrentLayer, name); }

TEST(LayerFollowers, TheCurrentLayerNameFollowsRenameAndDelete) {
  LayerApp s("follow_current");
  HDRAWING d = s.drawing;
  DWORD walls = Add(d, u"Walls"), doors = Add(d, u"Doors");
  SetCurrent(d, "walls");
  ASSERT_EQ(LayerSetName(d, walls, u"Outer Walls"), walls);
  EXPECT_EQ(Current(d), "Outer Walls");
  EXPECT_EQ(LayerDispose(d, doors), 1);  // not the current layer
  EXPECT_EQ(Current(d), "Outer Walls");

  // A replay in reverse (an undo) of the delete and the rename changes nothing.
  {
    NotifyRecordScope undo(s.Layers());
    undo.SetReverse(TRUE);
    DbnfParam id(walls), from(u"Outer Walls"), to(u"Elsewhere");
    DBNF_NOTIFY(0, NFE_TBL_PROP_BEFORE_DELETE, 0, 2, undo.Object(), &id);
    DBNF_NOTIFY(0, NFE_TBL_PROP_RENAME, 0, 4, undo.Object(), &id, &from, &to);
  }
  EXPECT_EQ(Current(d), "Outer Walls");

  EXPECT_EQ(LayerDispose(d, walls), 1);
  EXPECT_EQ(Current(d), "0");
  // A drawing that left its application is no longer followed.
  DWORD roof = Add(d, u"Roof");
  SetCurrent(d, "Roof");
  ASSERT_EQ(AppDeleteDrawing(s.app, d), 1);
  LayerSetName(d, roof, u"Attic");
  EXPECT_EQ(Current(d), "Roof");
  ASSERT_EQ(AppAddDrawing(s.app, d), 1);
}

TEST(LayerFollowers, GraphicsOfADeletedLayerMoveToLayerOne) {
  LayerApp s("follow_graphics");
  HDRAWING d = s.drawing;
  ASSERT_EQ(DrawingCreateRootGraphic(d), 1);
  DWORD gone = Add(d, u"Gone"), stays = Add(d, u"Stays");
  std::vector<GraphicStruct*> graphics;
  for (int i = 0; i < 6; ++i) {
    GraphicStruct* g = GraphicNewEx(s.app, 0, DB_GRF_TYPE_GENERAL, nullptr, 0);
    ASSERT_NE(GraphicAdd(DrawingGetModelRoot(d), g), nullptr);
    g->layer = int32_t(i % 2 ? gone : stays);
    graphics.push_back(g);
  }
  EXPECT_EQ(LayerDispose(d, gone), 1);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(graphics[i]->layer, int32_t(i % 2 ? 1 : stays)) << i;

  // A display change of a layer marks the roots' and then every graphic's extents dirty.
  GraphicStruct* root = DrawingGetModelRoot(d);
  GraphicExtentsRegenerate(root);
  for (GraphicStruct* g : graphics) g->flags &= ~DB_GRF_EXTENTS_DIRTY;
  root->flags &= ~DB_GRF_EXTENTS_DIRTY;
  LayerSetOrder(d, stays, 4);
  EXPECT_NE(root->flags & DB_GRF_EXTENTS_DIRTY, 0u);
  for (GraphicStruct* g : graphics) EXPECT_NE(g->flags & DB_GRF_EXTENTS_DIRTY, 0u);
  // A change that shows nothing new leaves them alone.
  for (GraphicStruct* g : graphics) g->flags &= ~DB_GRF_EXTENTS_DIRTY;
  root->flags &= ~DB_GRF_EXTENTS_DIRTY;
  LayerSetReadOnly(d, stays, 1);
  EXPECT_EQ(root->flags & DB_GRF_EXTENTS_DIRTY, 0u);
  for (GraphicStruct* g : graphics) EXPECT_EQ(g->flags & DB_GRF_EXTENTS_DIRTY, 0u);
}

}  // namespace
