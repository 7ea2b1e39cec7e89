// The drawing's views: a new drawing has its views table with the first named view "View_0"
// over an A4 landscape sheet, with its own copy of the working viewport's camera.
#include "app/app_support.h"

#include <drawbase/camera.h>
#include <drawbase/drawing.h>
#include <drawbase/table.h>
#include <drawbase/viewport.h>

#include <cstring>

TEST(DrawingViews, FirstNamedView) {
  DrawingStruct* d = DrawingNewEx(0, 0);
  ASSERT_NE(d, nullptr);
  HTABLE views = DrawingGetTableEx(d, DB_DWG_TABLE_VIEWS);
  ASSERT_NE(views, nullptr);
  EXPECT_EQ(TableCount(views), 1u);
  DWORD cursor = 0;
  DWORD id = TableEntryGetIDFirst(views, &cursor, "View_0");
  ASSERT_NE(id, 0u);
  auto* view = static_cast<const DbNamedView*>(TableEntryGetData(views, id, nullptr));
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->size, sizeof(DbNamedView));
  const double box[6] = {0, 297, 0, 210, 0, 0};
  EXPECT_EQ(std::memcmp(view->box, box, sizeof box), 0);
  EXPECT_EQ(view->spaceFlags & (DB_VPT_MODEL_SPACE | DB_VPT_PAPER_SPACE), DB_VPT_MODEL_SPACE);
  EXPECT_EQ(view->viewFlags, DB_VIEW_FLAGS_NEW);
  // The camera's state was copied before the working viewport (and its camera) went.
  ASSERT_EQ(view->hasCamera, 1);
  EXPECT_EQ(view->cameraFlags, DB_CAMERA_FLAGS_DEFAULT);
  EXPECT_EQ(view->eye[2], 1);
  EXPECT_EQ(view->up[1], 1);
  EXPECT_EQ(view->angle, DB_CAMERA_ANGLE_DEFAULT);
  DbCameraRenderSettings render = DB_CAMERA_RENDER_DEFAULTS;
  EXPECT_EQ(view->render.quality, render.quality);
  EXPECT_EQ(view->render.iterationCount, render.iterationCount);
  EXPECT_EQ(view->renderStyleOffset, 0u);
  DrawingDispose(&d);
}
