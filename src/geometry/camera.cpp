// Camera records: lifetime, copies, flags, the step coefficient and angle, render settings and
// the render style name.
#include <drawbase/camera.h>
#include <drawbase/foundation.h>
#include <drawbase/vertex.h>

#include "geometry/camera_record.h"
#include "platform/memory.h"
#include "platform/record_pool.h"
#include "platform/text_copy.h"
#include "platform/trace.h"

#include <cmath>
#include <cstring>
#include <numbers>
#include <string_view>

namespace drawbase::geometry {

// The pool hands out blocks of a fixed size per kind. Changing CameraStruct's fields therefore
// fails the build until the Camera pool's block size is updated to match.
static_assert(sizeof(CameraStruct) == platform::kPoolBlockSize[int(platform::PoolKind::Camera)],
              "the Camera pool's block size is the camera record's size");

namespace {

// Every new or reset camera copies these render settings.
constexpr DbCameraRenderSettings kRenderDefaults = DB_CAMERA_RENDER_DEFAULTS;

// The pointer is cleared after freeing so a later FreeName, SetDefaults or getter never touches
// freed memory.
void FreeName(CameraStruct* cam) {
  platform::Free(cam->render_style);
  cam->render_style = nullptr;
}

// A heap copy of `name` (null for an empty name); false when memory is exhausted.
bool DupName(const char16_t* name, char16_t** out) {
  *out = nullptr;
  // Null and empty are treated alike: no name is stored, and the getter later reports an empty
  // string.
  if (!name || !*name) return true;
  size_t n = std::char_traits<char16_t>::length(name);
  auto* copy = static_cast<char16_t*>(platform::Alloc((n + 1) * sizeof(char16_t)));
  if (!copy) return false;
  // n + 1 characters are copied, so the terminator comes along.
  std::memcpy(copy, name, (n + 1) * sizeof(char16_t));
  *out = copy;
  return true;
}

// The attached object is left alone, so resetting a camera keeps its attachment.
void SetDefaults(CameraStruct* cam) {
  cam->eye = {0, 0, 1};
  cam->target = {0, 0, 0};
  cam->up = {0, 1, 0};
  cam->flags = DB_CAMERA_FLAGS_DEFAULT;
  cam->step = DB_CAMERA_STEP_DEFAULT;
  cam->angle = DB_CAMERA_ANGLE_DEFAULT;
  cam->render = kRenderDefaults;
  FreeName(cam);
  cam->flags_ex = DB_CAMERA_FLAGS_EX_DEFAULT;
}

// Everything but the attached object; the name is copied first so that a failure changes
// nothing.
bool CopyState(const CameraStruct* from, CameraStruct* to) {
  // Copying onto itself returns at once, allocating nothing and unable to fail.
  if (from == to) return true;
  char16_t* name;
  if (!DupName(from->render_style, &name)) return false;
  // The old name goes only after the new copy exists, so a failed allocation leaves `to`
  // unchanged.
  FreeName(to);
  to->render_style = name;
  to->eye = from->eye;
  to->target = from->target;
  to->up = from->up;
  to->flags = from->flags;
  to->flags_ex = from->flags_ex;
  to->step = from->step;
  to->angle = from->angle;
  to->render = from->render;
  return true;
}

// The field is cleared before Release runs, so a Release that reaches back into the camera finds
// nothing attached and the object cannot be released twice.
void ReleaseAttached(CameraStruct* cam) {
  DbWrapper* a = cam->attached;
  cam->attached = nullptr;
  // An object without a vtable or a Release entry is just dropped.
  if (a && a->vtbl && a->vtbl->Release) a->vtbl->Release(a);
}

int SetBit(CameraStruct* cam, uint16_t bit, int on) {
  if (!cam) return 0;
  if (on)
    cam->flags |= bit;
  else
    cam->flags &= uint16_t(~bit);
  return 1;
}

// A null camera reads as "bit clear", which is the same answer as an unset flag.
int HasBit(const CameraStruct* cam, uint16_t bit) { return cam && (cam->flags & bit) ? 1 : 0; }

}  // namespace

CameraStruct* NewCamera() {
  auto* cam = static_cast<CameraStruct*>(platform::Pool(platform::PoolKind::Camera).Alloc());
  if (!cam) {
    DB_TRACE("no memory for a camera record");
    return nullptr;
  }
  SetDefaults(cam);
  return cam;
}

void DisposeCamera(CameraStruct* cam) {
  if (!cam) return;
  // The attached object is released and the name freed before the block returns to the pool, since
  // both live outside the block.
  ReleaseAttached(cam);
  FreeName(cam);
  platform::Pool(platform::PoolKind::Camera).Free(cam);
}

}  // namespace drawbase::geometry

using namespace drawbase::geometry;

extern "C" {

DRAWBASE_API CameraStruct* CameraNewEx(void) { return NewCamera(); }

// The caller's handle is nulled, so disposing the same handle again is a no-op.
DRAWBASE_API void CameraDispose(CameraStruct** cam) {
  if (!cam || !*cam) return;
  DisposeCamera(*cam);
  *cam = nullptr;
}

DRAWBASE_API CameraStruct* CameraCopyEx(const CameraStruct* cam) {
  if (!cam) return nullptr;
  CameraStruct* copy = NewCamera();
  // CopyState skips the attached object, so the source keeps its own. On a failed name copy the
  // half-made record is disposed and the result code set.
  if (copy && !CopyState(cam, copy)) {
    DisposeCamera(copy);
    drawbase::platform::SetOutOfMemory();
    return nullptr;
  }
  return copy;
}

DRAWBASE_API int CameraCopyFrom(const CameraStruct* from, CameraStruct* to) {
  if (!from || !to) return 0;
  if (!CopyState(from, to)) {
    drawbase::platform::SetOutOfMemory();
    return 0;
  }
  return 1;
}

DRAWBASE_API int CameraSetDefaultParameters(CameraStruct* cam) {
  if (!cam) return 0;
  SetDefaults(cam);
  return 1;
}

DRAWBASE_API DbWrapper* CameraGetAttachedObject(const CameraStruct* cam) {
  return cam ? cam->attached : nullptr;
}

DRAWBASE_API int CameraSetAttachedObject(CameraStruct* cam, DbWrapper* object) {
  if (!cam) return 0;
  // This check is needed because releasing first would release the very object being set again.
  // Otherwise the camera takes over `object` and releases it on replacement or disposal.
  if (cam->attached == object) return 1;
  ReleaseAttached(cam);
  cam->attached = object;
  return 1;
}

DRAWBASE_API int CameraIsPerspective(const CameraStruct* cam) { return HasBit(cam, DB_CAMERA_PERSPECTIVE); }
DRAWBASE_API int CameraSetPerspective(CameraStruct* cam, int on) { return SetBit(cam, DB_CAMERA_PERSPECTIVE, on); }
DRAWBASE_API int CameraIsCentered(const CameraStruct* cam) { return HasBit(cam, DB_CAMERA_CENTERED); }
DRAWBASE_API int CameraSetCentered(CameraStruct* cam, int on) { return SetBit(cam, DB_CAMERA_CENTERED, on); }
DRAWBASE_API int CameraIsAutoTargeting(const CameraStruct* cam) { return HasBit(cam, DB_CAMERA_AUTOTARGET); }
DRAWBASE_API int CameraSetAutoTargeting(CameraStruct* cam, int on) {
  return SetBit(cam, DB_CAMERA_AUTOTARGET, on);
}
DRAWBASE_API int CameraIsWireFramePerspective(const CameraStruct* cam) {
  return HasBit(cam, DB_CAMERA_WIREFRAME_PERSPECTIVE);
}
DRAWBASE_API int CameraSetWireFramePerspective(CameraStruct* cam, int on) {
  return SetBit(cam, DB_CAMERA_WIREFRAME_PERSPECTIVE, on);
}

DRAWBASE_API uint16_t CameraGetFlags(const CameraStruct* cam) { return cam ? cam->flags : 0; }
DRAWBASE_API int CameraSetFlags(CameraStruct* cam, uint16_t flags) {
  if (!cam) return 0;
  cam->flags = flags;
  return 1;
}
DRAWBASE_API uint16_t CameraGetFlagsEx(const CameraStruct* cam) { return cam ? cam->flags_ex : 0; }
DRAWBASE_API int CameraSetFlagsEx(CameraStruct* cam, uint16_t flags) {
  if (!cam) return 0;
  cam->flags_ex = flags;
  return 1;
}

DRAWBASE_API double CameraGetStepCoefficient(const CameraStruct* cam) { return cam ? cam->step : 0; }
DRAWBASE_API int CameraSetStepCoefficient(CameraStruct* cam, double step) {
  // The range is open: 0 and 1 are refused, and NaN fails both comparisons, so it is refused too.
  if (!cam || !(step > 0 && step < 1)) return 0;
  cam->step = step;
  return 1;
}
DRAWBASE_API double CameraGetAngle(const CameraStruct* cam) { return cam ? cam->angle : 0; }
DRAWBASE_API int CameraSetAngle(CameraStruct* cam, double angle) {
  // The angle must lie strictly between 0 and pi, so pi itself and NaN are refused and the old
  // angle is kept.
  if (!cam || !(angle > 0 && angle < std::numbers::pi)) return 0;
  cam->angle = angle;
  return 1;
}

DRAWBASE_API int CameraGetRenderSettings(const CameraStruct* cam, DbCameraRenderSettings* out) {
  if (!cam || !out) return 0;
  *out = cam->render;
  return 1;
}

DRAWBASE_API int CameraSetRenderSettings(CameraStruct* cam, const DbCameraRenderSettings* settings) {
  if (!cam || !settings) return 0;
  // A NaN or infinite radMinArea or radMaxArea refuses the whole settings block and keeps the old
  // one.
  if (!std::isfinite(settings->radMinArea) || !std::isfinite(settings->radMaxArea)) return 0;
  cam->render = *settings;
  return 1;
}

DRAWBASE_API LONG CameraGetRenderStyleName(const CameraStruct* cam, WCHAR* buffer, LONG size) {
  if (!cam) {
    // A null camera gives -1, which sets it apart from a camera whose name is empty (length 0).
    if (buffer && size > 0) buffer[0] = 0;
    return -1;
  }
  std::u16string_view name = cam->render_style ? std::u16string_view(cam->render_style) : std::u16string_view();
  // A zero or negative size becomes capacity 0.
  return LONG(drawbase::platform::CopyToBuffer<char16_t>(name, buffer, size > 0 ? uint32_t(size) : 0));
}

DRAWBASE_API int CameraSetRenderStyleName(CameraStruct* cam, const WCHAR* name) {
  if (!cam) return 0;
  // A null or empty `name` gives a null copy, so the call removes the style name and returns 1.
  char16_t* copy;
  if (!DupName(name, &copy)) return 0;  // result code 1 set by the allocator; old name kept
  FreeName(cam);
  cam->render_style = copy;
  return 1;
}

DRAWBASE_API int CameraGetEye(const CameraStruct* cam, VertexStruct* out) {
  if (!cam || !out) return 0;
  out->x = cam->eye.x, out->y = cam->eye.y, out->z = cam->eye.z;
  return 1;
}
DRAWBASE_API int CameraGetTarget(const CameraStruct* cam, VertexStruct* out) {
  if (!cam || !out) return 0;
  out->x = cam->target.x, out->y = cam->target.y, out->z = cam->target.z;
  return 1;
}
DRAWBASE_API int CameraGetUp(const CameraStruct* cam, VertexStruct* out) {
  if (!cam || !out) return 0;
  out->x = cam->up.x, out->y = cam->up.y, out->z = cam->up.z;
  return 1;
}

}  // extern "C"
