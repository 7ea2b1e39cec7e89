// Viewport records: creation, disposal, copies, the device context and the plain state.
#include <drawbase/camera.h>
#include <drawbase/drawing.h>
#include <drawbase/foundation.h>
#include <drawbase/matrix.h>
#include <drawbase/viewport.h>

#include "foundation/host_automation.h"
#include "geometry/camera_record.h"
#include "geometry/matrix_record.h"
#include "geometry/viewport_record.h"
#include "platform/device.h"
#include "platform/memory.h"
#include "platform/record_pool.h"
#include "platform/trace.h"

#include <cmath>
#include <cstring>

namespace drawbase::geometry {

// Compilation fails if the record's size and the Viewport pool's block size ever differ, so a
// change to ViewportStruct must be matched in the pool table.
static_assert(sizeof(ViewportStruct) == platform::kPoolBlockSize[int(platform::PoolKind::Viewport)],
              "the Viewport pool's block size is the viewport record's size");

namespace {

// HUGE_VAL in the perspective distances marks them as not yet computed.
constexpr double kHuge = HUGE_VAL;

// The field is cleared before Release is called, so it never points at a wrapper that has been
// released. A wrapper without a table or a Release entry is just dropped.
void ReleaseWrapper(DbWrapper*& w) {
  DbWrapper* old = w;
  w = nullptr;
  if (old && old->vtbl && old->vtbl->Release) old->vtbl->Release(old);
}

// A heap copy of `count` entries (null for none); false when memory is exhausted.
bool DupEntries(const DB_UINT_PTR* entries, uint32_t count, DB_UINT_PTR** out) {
  *out = nullptr;
  // A zero count succeeds with a null copy and never reads entries. Casting to size_t before
  // multiplying keeps a large 32-bit count from wrapping.
  if (!count) return true;
  auto* copy = static_cast<DB_UINT_PTR*>(platform::Alloc(size_t(count) * sizeof(DB_UINT_PTR)));
  if (!copy) return false;
  std::memcpy(copy, entries, size_t(count) * sizeof(DB_UINT_PTR));
  *out = copy;
  return true;
}

ViewportStruct* NewViewport() {
  // If the extents cannot be made, the record goes back to the pool, so a caller gets either a
  // complete viewport or null.
  auto* vp = static_cast<ViewportStruct*>(platform::Pool(platform::PoolKind::Viewport).Alloc());
  if (!vp) return nullptr;
  vp->extents = ExtentsNewEx();
  if (!vp->extents) {
    platform::Pool(platform::PoolKind::Viewport).Free(vp);
    return nullptr;
  }
  vp->view_flags = DB_VIEW_FLAGS_NEW;
  vp->map_mode = DB_MM_TEXT;
  // -1 is the technology of a viewport without a device context; ViewportGetTechnology returns the
  // same value for a null viewport.
  vp->technology = -1;
  // New perspective data starts dirty, with projection_scale 0 and the distances huge.
  SetPerspectiveDirty(vp);
  return vp;
}

void FreeViewport(ViewportStruct* vp) {
  // Detaching comes before the device is replaced, because Detach restores state through vp->dc.
  // attach_count is zeroed even when no detach ran.
  DetachCompletely(vp);
  vp->attach_count = 0;
  platform::ReplaceDevice(&vp->dc, nullptr);
  platform::ReplaceWindow(&vp->window, nullptr);
  ExtentsDispose(&vp->extents);
  MatrixDispose(&vp->matrix);
  CameraDispose(&vp->camera);
  platform::Free(vp->entries);
  vp->entries = nullptr;
  ReleaseWrapper(vp->wrapper);
  platform::Pool(platform::PoolKind::Viewport).Free(vp);
}

// Everything a copy takes over; the allocations come first so that a failure leaves `to`
// as it was.
bool CopyInto(const ViewportStruct* from, ViewportStruct* to) {
  // Copying a viewport onto itself changes nothing and succeeds.
  if (from == to) return true;
  MatrixStruct* matrix = nullptr;
  CameraStruct* camera = nullptr;
  DB_UINT_PTR* entries = nullptr;
  // Every allocation happens first, and a null member in the source stays null. If any step fails,
  // the partial copies are released and to is untouched.
  bool ok = (!from->matrix || (matrix = MatrixCopyEx(from->matrix))) &&
            (!from->camera || (camera = CameraCopyEx(from->camera))) &&
            DupEntries(from->entries, from->entry_count, &entries);
  if (!ok) {
    MatrixDispose(&matrix);
    CameraDispose(&camera);
    platform::Free(entries);
    return false;
  }
  // From here on nothing can fail, so to is overwritten field by field.
  MatrixDispose(&to->matrix);
  CameraDispose(&to->camera);
  to->space_flags &= ~DB_VPT_FLOATING;  // so that the rectangle is taken
  ViewportSetRect(to, &from->rect);
  // The extents and the mapping itself, so that the copy converts exactly as the source does
  // (fitting again would lose a mapping set with ViewportResetCoeffs, or round differently).
  std::memcpy(to->extents->box, from->extents->box, sizeof to->extents->box);
  to->origin_x = from->origin_x, to->origin_y = from->origin_y;
  to->scale_x = from->scale_x, to->scale_y = from->scale_y;
  // to keeps the high byte of its own view flags and takes the low byte from the source.
  to->view_flags = uint16_t((to->view_flags & 0xFF00) | (from->view_flags & 0xFF));
  // A window that is still a window becomes the copy's own; otherwise the source's device
  // context is shared as a context the caller owns (the reference counts keep it alive).
  if (from->window && from->window->alive())
    ViewportSetGDIStuff(to, from->window, nullptr, from->map_mode, 0);
  else
    ViewportSetGDIStuff(to, nullptr, from->dc, from->map_mode, from->dc ? 1 : 0);
  // ViewportSetGDIStuff has just derived technology from the device (or set -1), so the source's
  // value is written afterwards to override it.
  to->technology = from->technology;
  // The full space flags are restored here, including the floating bit that was cleared above for
  // ViewportSetRect.
  to->space_flags = from->space_flags;
  to->floating_aspect = from->floating_aspect;
  // The drawing is shared, not copied; the viewport holds no ownership of it.
  to->drawing = from->drawing;
  to->matrix = matrix;
  to->camera = camera;
  platform::Free(to->entries);
  to->entries = entries;
  to->entry_count = from->entry_count;
  ViewportCopyPerspectiveDataFrom(from, to);
  // The copied-flag bit comes from the source wherever it lies, including the high byte that was
  // kept from to above.
  to->view_flags = uint16_t((to->view_flags & ~DB_VIEW_COPIED_FLAG) | (from->view_flags & DB_VIEW_COPIED_FLAG));
  return true;
}

// Nested attachments only increment the count and return it. The first attachment prefers a fresh
// context from the window unless the stored one is caller owned or there is no window. It saves
// the map mode, pen, text colour and raster operation for Detach, and returns 1.
int Attach(ViewportStruct* vp) {
  if (vp->attach_count > 0) return ++vp->attach_count;
  DbDevice* dc = vp->dc;
  bool obtained = false;
  if (!vp->caller_owned && vp->window) {
    dc = vp->window->GetDC();
    obtained = dc != nullptr;
  }
  // With no context the call returns 0 and the count stays 0.
  if (!dc) {
    DB_TRACE("viewport has no device context to attach");
    return 0;
  }
  // The stored field now holds the obtained context, and the reference returned by GetDC is
  // dropped.
  if (obtained) {
    // The obtained context replaces the stored one for the time of the attachment.
    platform::ReplaceDevice(&vp->dc, dc);
    dc->Release();
  }
  vp->obtained_dc = obtained;
  vp->attach_count = 1;
  vp->saved_map_mode = dc->SetMapMode(vp->map_mode);
  vp->saved_pen = dc->SelectPen(DbPen{0, DB_PS_SOLID, 1});
  vp->saved_text_color = dc->SetTextColor(vp->color);
  vp->saved_rop2 = dc->SetRop2(DB_R2_COPYPEN);
  vp->line_styles = nullptr;
  vp->continuous_id = 0;
  // The line-style table and the "CONTINUOUS" entry's id are looked up only for a valid drawing;
  // otherwise they stay null and 0.
  if (vp->drawing && DrawingIsValid(vp->drawing)) {
    vp->line_styles = DrawingGetTableEx(vp->drawing, DB_DWG_TABLE_LINESTYLES);
    DWORD cursor = 0;
    if (vp->line_styles) vp->continuous_id = TableEntryGetIDFirst(vp->line_styles, &cursor, "CONTINUOUS");
  }
  // The per-attachment drawing state starts cleared each time the count goes from 0 to 1.
  std::memset(&vp->line_run, 0, sizeof vp->line_run);
  vp->draw_state = 0;
  return 1;
}

// Restores the pen, raster operation and text colour saved by Attach. The map mode is restored
// only if a nonzero one was saved. Then the device is flushed, and a context obtained from the
// window is dropped; a stored or caller-owned one remains.
void Detach(ViewportStruct* vp) {
  DbDevice* dc = vp->dc;
  vp->attach_count = 0;
  if (!dc) return;
  dc->SelectPen(vp->saved_pen);
  dc->SetRop2(vp->saved_rop2);
  dc->SetTextColor(vp->saved_text_color);
  if (vp->saved_map_mode) dc->SetMapMode(vp->saved_map_mode);
  dc->Flush();
  if (vp->obtained_dc) platform::ReplaceDevice(&vp->dc, nullptr);
  vp->obtained_dc = false;
  vp->line_styles = nullptr;
}

}  // namespace

void DetachCompletely(ViewportStruct* vp) {
  // Forces a detach whatever the count, but only when the context was obtained from the window.
  if (vp->attach_count > 0 && vp->obtained_dc) Detach(vp);
}

void SetPerspectiveDirty(ViewportStruct* vp) {
  vp->far_distance = vp->near_limit = vp->view_width = vp->view_height = vp->middle_distance = kHuge;
  // projection_scale 0 is the marker that ViewportPerspectiveDataGetDirty tests.
  vp->projection_scale = 0;
}

bool IsModelSpaceView(const ViewportStruct* vp) {
  // With both space flags set, the view counts as paper space.
  return (vp->space_flags & DB_VPT_MODEL_SPACE) && !(vp->space_flags & DB_VPT_PAPER_SPACE);
}

}  // namespace drawbase::geometry

using namespace drawbase::geometry;
namespace platform = drawbase::platform;

extern "C" {

DRAWBASE_API ViewportStruct* ViewportNewEx(DB_UINT_PTR hookArg1, DB_UINT_PTR hookArg2) {
  ViewportStruct* vp = NewViewport();
  if (!vp) {
    DB_TRACE("no memory for a viewport");
    return nullptr;
  }
  // The hook runs only on a fully created viewport.
  drawbase::foundation::RunViewportHook(vp, hookArg1, hookArg2);
  return vp;
}

DRAWBASE_API void ViewportDispose(ViewportStruct** vp) {
  if (!vp || !*vp) return;
  FreeViewport(*vp);
  *vp = nullptr;
}

DRAWBASE_API ViewportStruct* ViewportCopy(const ViewportStruct* vp) {
  if (!vp) return nullptr;
  ViewportStruct* copy = NewViewport();
  // A failed copy frees the new record and sets the out-of-memory state. A failed NewViewport only
  // returns null.
  if (copy && !CopyInto(vp, copy)) {
    FreeViewport(copy);
    platform::SetOutOfMemory();
    return nullptr;
  }
  return copy;
}

DRAWBASE_API int ViewportCopyFrom(const ViewportStruct* from, ViewportStruct* to) {
  if (!from || !to) return 0;
  // On failure to is left unchanged, as CopyInto guarantees.
  if (!CopyInto(from, to)) {
    platform::SetOutOfMemory();
    return 0;
  }
  return 1;
}

DRAWBASE_API int ViewportCopyPerspectiveDataFrom(const ViewportStruct* from, ViewportStruct* to) {
  if (!from || !to) return 0;
  to->far_distance = from->far_distance;
  to->near_limit = from->near_limit;
  to->view_width = from->view_width;
  to->view_height = from->view_height;
  to->middle_distance = from->middle_distance;
  to->projection_scale = from->projection_scale;
  return 1;
}

// Ends any attachment on an obtained context first, then replaces the window and context. A
// caller-owned context makes Attach use the stored context instead of asking the window.
DRAWBASE_API int ViewportSetGDIStuff(ViewportStruct* vp, HWND window, HDC dc, int mapMode, int callerOwnsDC) {
  if (!vp) return 0;
  DetachCompletely(vp);
  platform::ReplaceWindow(&vp->window, window);
  platform::ReplaceDevice(&vp->dc, dc);
  vp->map_mode = mapMode;
  vp->caller_owned = callerOwnsDC ? 1 : 0;
  // Without a device the technology goes back to -1.
  vp->technology = dc ? dc->Caps(DB_CAPS_TECHNOLOGY) : -1;
  return 1;
}

DRAWBASE_API int ViewportAttachDC(ViewportStruct* vp) { return vp ? Attach(vp) : 0; }

DRAWBASE_API int ViewportDetachDC(ViewportStruct* vp) {
  if (!vp || vp->attach_count <= 0) return 0;
  // Only the last detach restores the device. The return value is the remaining count, and 0 when
  // the viewport was not attached.
  if (--vp->attach_count == 0) Detach(vp);
  return vp->attach_count;
}

DRAWBASE_API int ViewportGetAttachCount(const ViewportStruct* vp) { return vp ? vp->attach_count : 0; }
DRAWBASE_API HDC ViewportGetDC(const ViewportStruct* vp) { return vp ? vp->dc : nullptr; }
DRAWBASE_API HWND ViewportGetWindow(const ViewportStruct* vp) { return vp ? vp->window : nullptr; }
DRAWBASE_API int32_t ViewportGetTechnology(const ViewportStruct* vp) { return vp ? vp->technology : -1; }

static int ConvertPoints(ViewportStruct* vp, POINT* points, int count, bool to_logical) {
  // A count of zero with null points is accepted. Attaching first gives the context the viewport's
  // map mode for the conversion, and a nested attachment just adds to the count.
  if (!vp || count < 0 || (!points && count)) return 0;
  if (!Attach(vp)) return 0;
  int ok = to_logical ? DeviceDPtoLP(vp->dc, points, count) : DeviceLPtoDP(vp->dc, points, count);
  ViewportDetachDC(vp);
  return ok;
}

DRAWBASE_API int ViewportDPtoLP(ViewportStruct* vp, POINT* points, int count) {
  return ConvertPoints(vp, points, count, true);
}
DRAWBASE_API int ViewportLPtoDP(ViewportStruct* vp, POINT* points, int count) {
  return ConvertPoints(vp, points, count, false);
}

DRAWBASE_API MatrixStruct* ViewportGetMatrix(const ViewportStruct* vp) { return vp ? vp->matrix : nullptr; }

// The viewport takes ownership of m and disposes the previous matrix, unless it is the same
// record.
DRAWBASE_API int ViewportSetMatrix(ViewportStruct* vp, MatrixStruct* m) {
  if (!vp) return 0;
  if (vp->matrix != m) MatrixDispose(&vp->matrix);
  vp->matrix = m;
  return 1;
}

DRAWBASE_API CameraStruct* ViewportGetCamera(const ViewportStruct* vp) { return vp ? vp->camera : nullptr; }

// Same ownership rule as ViewportSetMatrix, for the camera.
DRAWBASE_API int ViewportSetCamera(ViewportStruct* vp, CameraStruct* cam) {
  if (!vp) return 0;
  if (vp->camera != cam) CameraDispose(&vp->camera);
  vp->camera = cam;
  return 1;
}

DRAWBASE_API int ViewportUpdateCameraMatrix(ViewportStruct* vp) {
  if (!vp) return 0;
  // Without a camera the matrix is disposed and the call succeeds. If the camera yields no matrix,
  // the old one stays and 0 is returned.
  if (!vp->camera) {
    MatrixDispose(&vp->matrix);
    return 1;
  }
  MatrixStruct* m = CameraGetMatrix(vp->camera);
  if (!m) return 0;
  return ViewportSetMatrix(vp, m);
}

DRAWBASE_API int ViewportGetRect(const ViewportStruct* vp, RECT* out) {
  if (!vp || !out) return 0;
  *out = vp->rect;
  return 1;
}

DRAWBASE_API ExtentsStruct* ViewportGetExtents(const ViewportStruct* vp) { return vp ? vp->extents : nullptr; }

DRAWBASE_API int ViewportGetCoeffs(const ViewportStruct* vp, double* originX, double* scaleX, double* originY,
                                   double* scaleY) {
  if (!vp) return 0;
  if (originX) *originX = vp->origin_x;
  if (scaleX) *scaleX = vp->scale_x;
  if (originY) *originY = vp->origin_y;
  if (scaleY) *scaleY = vp->scale_y;
  return 1;
}

DRAWBASE_API int ViewportResetCoeffs(ViewportStruct* vp, double originX, double scaleX, double originY,
                                     double scaleY) {
  // Any non-finite coefficient rejects the whole call, and nothing is changed.
  if (!vp || !Finite(originX) || !Finite(scaleX) || !Finite(originY) || !Finite(scaleY)) return 0;
  vp->origin_x = originX, vp->scale_x = scaleX;
  vp->origin_y = originY, vp->scale_y = scaleY;
  return 1;
}

DRAWBASE_API uint16_t ViewportGetViewFlags(const ViewportStruct* vp) { return vp ? vp->view_flags : 0; }
DRAWBASE_API int ViewportSetViewFlags(ViewportStruct* vp, uint16_t flags) {
  if (!vp) return 0;
  vp->view_flags = flags;
  return 1;
}

DRAWBASE_API DrawingStruct* ViewportGetDrawing(const ViewportStruct* vp) { return vp ? vp->drawing : nullptr; }
DRAWBASE_API int ViewportSetDrawing(ViewportStruct* vp, DrawingStruct* drawing) {
  if (!vp) return 0;
  vp->drawing = drawing;
  return 1;
}

DRAWBASE_API uint32_t ViewportGetSpaceFlags(const ViewportStruct* vp) { return vp ? vp->space_flags : 0; }
DRAWBASE_API int ViewportSetSpaceFlags(ViewportStruct* vp, uint32_t flags) {
  if (!vp) return 0;
  vp->space_flags = flags;
  return 1;
}
DRAWBASE_API int ViewportGetSpaceMode(const ViewportStruct* vp) { return vp && IsModelSpaceView(vp) ? 1 : 0; }
DRAWBASE_API int ViewportSetSpaceMode(ViewportStruct* vp, int mode) {
  if (!vp) return 0;
  vp->space_flags &= ~(DB_VPT_MODEL_SPACE | DB_VPT_PAPER_SPACE);
  vp->space_flags |= mode ? DB_VPT_MODEL_SPACE : DB_VPT_PAPER_SPACE;
  return 1;
}

DRAWBASE_API int ViewportSetFloating(ViewportStruct* vp, int floating, double width, double height) {
  if (!vp) return 0;
  if (!floating) {
    vp->space_flags &= ~DB_VPT_FLOATING;
    vp->floating_aspect = 0;
    return 1;
  }
  vp->space_flags |= DB_VPT_FLOATING;
  // The aspect is height over width; for example width 4 and height 3 give 0.75. Sizes at or below
  // kZero, or a non-finite ratio, store 0.
  bool sized = Finite(width) && Finite(height) && width > kZero && height > kZero;
  vp->floating_aspect = sized && Finite(height / width) ? height / width : 0;
  return 1;
}

DRAWBASE_API int ViewportSetEntries(ViewportStruct* vp, const DB_UINT_PTR* entries, uint32_t count) {
  if (!vp || (count && !entries)) return 0;
  DB_UINT_PTR* copy;
  // The copy is made before the old entries are freed, so a failure keeps the old ones. A count of
  // 0 stores null.
  if (!DupEntries(entries, count, &copy)) return 0;
  platform::Free(vp->entries);
  vp->entries = copy;
  vp->entry_count = count;
  return 1;
}

DRAWBASE_API const DB_UINT_PTR* ViewportGetEntries(const ViewportStruct* vp, uint32_t* count) {
  // The count is written even for a null viewport, as 0.
  if (count) *count = vp ? vp->entry_count : 0;
  return vp ? vp->entries : nullptr;
}

DRAWBASE_API int ViewportIsPerspective(const ViewportStruct* vp) { return vp && IsPerspectiveView(vp) ? 1 : 0; }

DRAWBASE_API int ViewportSetPerspective(ViewportStruct* vp, int on) {
  // Fails without a camera. Otherwise it sets both the camera's perspective flag and its
  // wire-frame perspective flag.
  if (!vp || !vp->camera) return 0;
  CameraSetPerspective(vp->camera, on);
  CameraSetWireFramePerspective(vp->camera, on);
  return 1;
}

DRAWBASE_API int ViewportPerspectiveDataGetDirty(const ViewportStruct* vp) {
  return vp && vp->projection_scale == 0 ? 1 : 0;
}

DRAWBASE_API int ViewportPerspectiveDataSetDirty(ViewportStruct* vp) {
  if (!vp) return 0;
  SetPerspectiveDirty(vp);
  return 1;
}

DRAWBASE_API int ViewportGetPerspectiveData(const ViewportStruct* vp, double data[6]) {
  if (!vp || !data) return 0;
  // Order: far distance, near limit, view width, view height, middle distance, projection scale.
  data[0] = vp->far_distance, data[1] = vp->near_limit, data[2] = vp->view_width;
  data[3] = vp->view_height, data[4] = vp->middle_distance, data[5] = vp->projection_scale;
  return 1;
}

DRAWBASE_API int ViewportGetPrintPreviewMode(const ViewportStruct* vp) { return vp ? vp->print_preview : 0; }
DRAWBASE_API int ViewportSetPrintPreviewMode(ViewportStruct* vp, int on) {
  if (!vp) return 0;
  vp->print_preview = on ? 1 : 0;
  return 1;
}
DRAWBASE_API int ViewportGetEnableCheckBGColorMode(const ViewportStruct* vp) { return vp ? vp->check_bg_mode : 0; }
DRAWBASE_API int ViewportSetEnableCheckBGColorMode(ViewportStruct* vp, int mode) {
  // Only modes 0 to 2 are accepted; anything else leaves the mode unchanged.
  if (!vp || mode < 0 || mode > 2) return 0;
  vp->check_bg_mode = mode;
  return 1;
}
DRAWBASE_API int32_t ViewportGetLOGPIXELSX(const ViewportStruct* vp) { return vp ? vp->log_pixels_x : 0; }
DRAWBASE_API int ViewportSetLOGPIXELSX(ViewportStruct* vp, int32_t dpi) {
  // A negative dpi is rejected; 0 is accepted.
  if (!vp || dpi < 0) return 0;
  vp->log_pixels_x = dpi;
  return 1;
}
DRAWBASE_API int32_t ViewportGetBackgroundColor(const ViewportStruct* vp) { return vp ? vp->background_color : 0; }
DRAWBASE_API int ViewportSetBackgroundColor(ViewportStruct* vp, int32_t colour) {
  if (!vp) return 0;
  vp->background_color = colour;
  return 1;
}
DRAWBASE_API int32_t ViewportGetColor(const ViewportStruct* vp) { return vp ? vp->color : 0; }
DRAWBASE_API int ViewportSetColor(ViewportStruct* vp, int32_t colour) {
  if (!vp) return 0;
  vp->color = colour;
  return 1;
}

}  // extern "C"
