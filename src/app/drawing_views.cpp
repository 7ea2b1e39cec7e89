// The drawing's views: the views table "_Views_" (slot 6) with the first named view "View_0",
// made from a working viewport over an A4 landscape sheet, and the drawing's work plane.
#include "app/app_state.h"
#include "app/records.h"
#include "app/app_internal.h"
#include "platform/trace.h"

#include <drawbase/camera.h>
#include <drawbase/drawing.h>
#include <drawbase/foundation.h>
#include <drawbase/matrix.h>
#include <drawbase/table.h>
#include <drawbase/units.h>
#include <drawbase/viewport.h>

#include <cmath>
#include <cstring>
#include <string>

namespace drawbase::app {
namespace {

constexpr uint32_t kViewPrefix = 28777;  // "View_"

// A named-view record of the viewport: its extents, flags, space and a copy of its camera's
// state, followed by the camera's render style name. Null when memory is exhausted.
DbNamedView* NamedViewOf(const ViewportStruct* vp) {
  const CameraStruct* cam = ViewportGetCamera(vp);
  LONG name_length = cam ? CameraGetRenderStyleName(cam, nullptr, 0) : 0;
  if (name_length < 0) name_length = 0;
  size_t size = sizeof(DbNamedView) + (name_length ? size_t(name_length + 1) * sizeof(WCHAR) : 0);
  auto* view = static_cast<DbNamedView*>(DBAPINewEx(size));
  if (!view) return nullptr;
  view->size = uint32_t(size);
  view->viewFlags = ViewportGetViewFlags(vp);
  view->spaceFlags = uint16_t(ViewportGetSpaceFlags(vp));
  std::memcpy(view->box, ViewportGetExtents(vp)->box, sizeof view->box);
  if (cam) {
    view->hasCamera = 1;
    view->cameraFlags = CameraGetFlags(cam);
    view->cameraFlagsEx = CameraGetFlagsEx(cam);
    VertexStruct v{};
    CameraGetEye(cam, &v);
    view->eye[0] = v.x, view->eye[1] = v.y, view->eye[2] = v.z;
    CameraGetTarget(cam, &v);
    view->target[0] = v.x, view->target[1] = v.y, view->target[2] = v.z;
    CameraGetUp(cam, &v);
    view->up[0] = v.x, view->up[1] = v.y, view->up[2] = v.z;
    view->stepCoefficient = CameraGetStepCoefficient(cam);
    view->angle = CameraGetAngle(cam);
    CameraGetRenderSettings(cam, &view->render);
    if (name_length) {
      view->renderStyleOffset = sizeof(DbNamedView);
      auto* name = reinterpret_cast<WCHAR*>(reinterpret_cast<char*>(view) + sizeof(DbNamedView));
      CameraGetRenderStyleName(cam, name, name_length + 1);
    }
  }
  return view;
}

bool AddNamedView(HTABLE views, const ViewportStruct* vp, const char* name) {
  DbNamedView* view = NamedViewOf(vp);
  if (!view) return false;
  if (!TableEntryNew(views, name, view, view->size, 0)) {
    DB_TRACE("cannot add the named view \"%s\"", name);
    DBAPIDisposeEx(view);
    return false;
  }
  return true;
}

void DoneViews(DrawingStruct* d) {
  if (auto views = static_cast<HTABLE>(d->tables[DB_DWG_TABLE_VIEWS])) TableDispose(&views, 1);
  d->tables[DB_DWG_TABLE_VIEWS] = nullptr;
  MatrixDispose(&d->work_plane);
}

// The views table and the first named view. The working viewport shows an A4 sheet in
// landscape (297 x 210 mm in drawing units) in model space with a default camera; the named
// view keeps its own copy of everything, so the working viewport goes at once.
int InitViews(DrawingStruct* d) {
  std::string name = std::string(d->table_prefix) + "_Views_";
  HTABLE views = TableNewEx(name.c_str(), 0x104, DB_TABLE_NAMED, d, DB_TABLE_DATA_BLOCK, DB_TABLE_GEN_NARROW, 1);
  if (!views) return 0;
  d->tables[DB_DWG_TABLE_VIEWS] = views;
  // The unit lookup answers millimetres when it cannot tell; a lookup that ran out of memory
  // must not leave the sheet in the wrong unit, so it fails the drawing instead.
  double u = UnitsGetLinearUnitInMm(static_cast<HTABLE>(d->tables[DB_DWG_TABLE_DEFAULTS]));
  if (DBAPIResult(0) == 1) {
    DoneViews(d);
    return 0;
  }
  if (!(u > 0) || !std::isfinite(u)) u = 1;
  ViewportStruct* vp = ViewportNewEx(0, 0);
  CameraStruct* cam = vp ? CameraNewEx() : nullptr;
  bool ok = cam != nullptr;
  if (ok) {
    DbCameraRenderSettings render = DB_CAMERA_RENDER_DEFAULTS;
    CameraSetRenderSettings(cam, &render);
    ExtentsSet(ViewportGetExtents(vp), 0, 0, 0, 297 / u, 210 / u, 0);
    ViewportSetDrawing(vp, d);
    ViewportSetSpaceMode(vp, 1);
    ViewportSetCamera(vp, cam);
    char prefix[32];
    DBAPILoadString(kViewPrefix, prefix, sizeof prefix);
    ok = AddNamedView(views, vp, (std::string(prefix) + "0").c_str());
  } else {
    CameraDispose(&cam);
  }
  ViewportDispose(&vp);
  if (!ok) DoneViews(d);
  return ok ? 1 : 0;
}

const bool registered = RegisterDrawingStep(DrawingStep::Views, {InitViews, DoneViews});

}  // namespace
}  // namespace drawbase::app

using namespace drawbase::app;

extern "C" {

DRAWBASE_API const MatrixStruct* DrawingGetWorkPlaneMatrix(DrawingStruct* drawing) {
  DrawingStruct* d = LiveDrawing(drawing);
  return d ? d->work_plane : nullptr;
}

DRAWBASE_API int DrawingSetWorkPlaneMatrix(DrawingStruct* drawing, const MatrixStruct* matrix) {
  DrawingStruct* d = LiveDrawing(drawing);
  if (!d) return 0;
  MatrixStruct* copy = nullptr;
  if (matrix && !(copy = MatrixCopyEx(matrix))) return 0;
  MatrixDispose(&d->work_plane);
  d->work_plane = copy;
  return 1;
}

}  // extern "C"
