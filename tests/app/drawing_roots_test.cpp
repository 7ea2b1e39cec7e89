// A drawing's roots, space mode and scale, with real graphics.
#include "app/app_support.h"

#include <drawbase/graphic.h>
#include <drawbase/table.h>
#include <drawbase/units.h>

using namespace apptest;

namespace {
int g_wrapper_changes = 0;
int32_t g_last_change = 0;
uint32_t AddRef(DbWrapper*) { return 2; }
uint32_t Release(DbWrapper*) { return 1; }
HRESULT OnChange(DbWrapper*, int32_t code, DB_INT_PTR) {
  ++g_wrapper_changes;
  g_last_change = code;
  return 0;
}
const DbWrapperVtbl kVtbl = {nullptr, &AddRef, &Release, &OnChange};
}  // namespace

TEST(DrawingRoots, CreatedRootsTakeIdentifiersAndFollowTheSpaceMode) {
  ScopedApp s("roots.xml");
  DrawingStruct* d = AppDrawingNewEx(s.app, 1, 0, 0, 1);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(DrawingGetModelRoot(d), nullptr);
  DbWrapper wrapper{&kVtbl};
  DrawingSetWrapper(d, &wrapper);
  g_wrapper_changes = 0;

  ASSERT_EQ(DrawingCreateRootGraphic(d), 1);
  GraphicStruct* model = DrawingGetModelRoot(d);
  GraphicStruct* paper = DrawingGetPaperRoot(d);
  ASSERT_TRUE(model && paper);
  EXPECT_NE(model, paper);
  EXPECT_EQ(GraphicGetSpaceMode(model), 1);
  EXPECT_EQ(GraphicGetSpaceMode(paper), 0);
  EXPECT_EQ(GraphicGetParent(model), d);
  EXPECT_NE(prGraphicGetFlags(model) & DB_GRF_ROOT, 0u);
  EXPECT_EQ(DrawingGetGraphic(d), model);  // model space by default
  EXPECT_EQ(g_last_change, 3);
  // The roots hold identifiers entered in the graphic map; a new drawing is not modified.
  EXPECT_NE(GraphicGetID(model), 0u);
  EXPECT_EQ(DrawingMapGetGraphic(d, GraphicGetID(model)), model);
  EXPECT_EQ(DrawingGetStateFlags(d) & DB_DWG_MODIFIED, 0u);
  // A second call keeps the roots.
  EXPECT_EQ(DrawingCreateRootGraphic(d), 1);
  EXPECT_EQ(DrawingGetModelRoot(d), model);

  // Paper space and back; the setting follows.
  int before = g_wrapper_changes;
  EXPECT_EQ(DrawingSetSpaceMode(d, 0, 0, nullptr), 1);
  EXPECT_EQ(DrawingGetSpaceMode(d), 0);
  EXPECT_EQ(DrawingGetCoordSpace(d), 1);
  EXPECT_EQ(DrawingGetGraphic(d), paper);
  EXPECT_EQ(DrawingGetCoordSpaceUnit(d, 0), 20532u);
  EXPECT_EQ(DrawingGetCoordSpaceUnit(d, 1), 20533u);
  EXPECT_EQ(DrawingSetSpaceMode(d, 1, 0, nullptr), 1);
  EXPECT_EQ(DrawingGetGraphic(d), model);
  EXPECT_EQ(DrawingGetCoordSpaceUnit(d, 1), 20531u);
  EXPECT_EQ(g_wrapper_changes, before + 2);

  // Children added to the model root get identifiers from the drawing.
  GraphicStruct* line = GraphicNewEx(d, 0, DB_GRF_TYPE_GENERAL, nullptr, 1);
  ASSERT_NE(line, nullptr);
  ASSERT_EQ(GraphicAdd(model, line), line);
  uint32_t id = GraphicGetID(line);
  EXPECT_NE(id, 0u);
  EXPECT_EQ(DrawingMapGetGraphic(d, id), line);
  EXPECT_EQ(DrawingGetNextID(d, 0), id + 1);
  DrawingSetWrapper(d, nullptr);
  // Disposing the drawing releases both trees (the sanitizer build checks).
  DrawingDispose(&d);
}

TEST(DrawingRoots, ALoadedIdentifierRaisesTheCounter) {
  DrawingStruct* d = DrawingNewEx(0, 0);
  ASSERT_NE(d, nullptr);
  GraphicStruct* root = GraphicNewEx(d, 0, DB_GRF_TYPE_CONTAINER, nullptr, 1);
  ASSERT_NE(root, nullptr);
  GraphicSetID(root, 500);
  ASSERT_EQ(DrawingSetModelRoot(d, root), 1);
  EXPECT_EQ(DrawingMapGetGraphic(d, 500), root);
  EXPECT_EQ(DrawingGetNextID(d, 0), 501u);
  // Taken out of the maps, its identifier is the next one handed out.
  DrawingMapDeleteGraphic(d, root);
  EXPECT_EQ(DrawingGetNextID(d, 1), 500u);
  DrawingMapDeleteFreeIDs(d);
  EXPECT_EQ(DrawingGetNextID(d, 1), 501u);
  DrawingDispose(&d);
}

TEST(DrawingSettings, ScaleAndSettingsOfTheDefaultsTable) {
  DrawingStruct* d = DrawingNewEx(0, 0);
  ASSERT_NE(d, nullptr);
  HTABLE defaults = DrawingGetTableEx(d, 0);
  ASSERT_NE(defaults, nullptr);
  EXPECT_EQ(DrawingGetTableEx(d, 37), nullptr);
  EXPECT_EQ(DrawingGetTableEx(d, -1), nullptr);
  EXPECT_EQ(DrawingReplaceDuplicates(d), 0);
  EXPECT_EQ(TableSetIntVar(defaults, 20581, 1), 1);
  EXPECT_EQ(DrawingReplaceDuplicates(d), 1);
  EXPECT_EQ(DrawingSetScale(d, 2.5), 1);
  EXPECT_DOUBLE_EQ(DrawingGetScale(d), 2.5);
  EXPECT_EQ(DrawingSetScaleSystem(d, "Metric"), 1);
  char buf[32];
  EXPECT_EQ(DrawingGetScaleSystem(d, buf, sizeof buf), 6);
  EXPECT_STREQ(buf, "Metric");
  DrawingDispose(&d);
}

// Every root the drawing made outlives it without a link to it: a current root set apart from
// the model root, and a model root that another replaced. The model tree goes with it.
TEST(DrawingRoots, DisposalDetachesTheRootsItMade) {
  DrawingStruct* d = DrawingNewEx(0, 0);
  ASSERT_NE(d, nullptr);
  GraphicStruct* current = GraphicNewEx(d, 0, DB_GRF_TYPE_CONTAINER, nullptr, 1);
  GraphicStruct* replaced = GraphicNewEx(d, 0, DB_GRF_TYPE_CONTAINER, nullptr, 1);
  GraphicStruct* model = GraphicNewEx(d, 0, DB_GRF_TYPE_CONTAINER, nullptr, 1);
  GraphicStruct* child = GraphicNewEx(d, 0, DB_GRF_TYPE_GENERAL, nullptr, 1);
  ASSERT_TRUE(current && replaced && model && child);
  ASSERT_EQ(DrawingSetGraphic(d, current), 1);
  ASSERT_EQ(GraphicAdd(current, child), child);
  ASSERT_EQ(DrawingSetModelRoot(d, replaced), 1);
  ASSERT_EQ(DrawingSetModelRoot(d, model), 1);
  // A root disposed before its drawing is simply gone.
  GraphicStruct* short_lived = GraphicNewEx(d, 0, DB_GRF_TYPE_CONTAINER, nullptr, 1);
  ASSERT_EQ(DrawingSetPaperRoot(d, short_lived), 1);
  ASSERT_EQ(DrawingSetPaperRoot(d, nullptr), 1);
  GraphicDispose(&short_lived);
  for (GraphicStruct* g : {current, replaced}) {
    EXPECT_EQ(GraphicGetParent(g), d);
    EXPECT_EQ(GraphicGetDrawing(g), d);
  }

  DrawingDispose(&d);
  for (GraphicStruct* g : {current, replaced}) {
    EXPECT_EQ(GraphicGetParent(g), nullptr);
    EXPECT_EQ(GraphicGetDrawing(g), nullptr);
    EXPECT_EQ(prGraphicGetFlags(g) & DB_GRF_ROOT, 0u);
  }
  EXPECT_EQ(GraphicGetDrawing(child), nullptr);
  EXPECT_EQ(GraphicGetParent(child), current);  // the subtree stays whole
  // A detached root can join another drawing and be disposed with it.
  DrawingStruct* other = DrawingNewEx(0, 0);
  ASSERT_NE(other, nullptr);
  ASSERT_EQ(DrawingSetModelRoot(other, current), 1);
  EXPECT_EQ(GraphicGetDrawing(child), other);
  EXPECT_NE(DrawingMapGetGraphic(other, GraphicGetID(child)), nullptr);
  DrawingDispose(&other);
  GraphicDispose(&replaced);
}
