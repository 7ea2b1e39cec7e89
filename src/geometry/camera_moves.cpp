// Camera geometry: the axes, validation, the view matrix and its reverse, moves, turns and
// rotations.
#include <drawbase/camera.h>
#include <drawbase/foundation.h>
#include <drawbase/matrix.h>
#include <drawbase/vertex.h>

#include "geometry/camera_record.h"
#include "geometry/matrix_build.h"
#include "geometry/matrix_record.h"
#include "platform/trace.h"

#include <cmath>
#include <cstring>

namespace drawbase::geometry {

namespace {

bool Finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// v / |v| into *out; false when |v| is at most 1e-7 (or not finite).
bool Unit(Vec3 v, Vec3* out) {
  double len = Length(v);
  if (!(len > kZero) || !std::isfinite(len)) return false;
  *out = v * (1.0 / len);
  return true;
}

// Validation: up normalised and perpendicular to the view direction. On failure the camera
// goes back to its defaults (its attached object stays) and the result is false.
bool Validate(CameraStruct* cam) {
  Vec3 up, d;
  bool ok = Unit(cam->up, &up) && Unit(cam->eye - cam->target, &d);
  if (ok) {
    double along = Dot(d, up);
    if (!IsZero(along)) ok = Unit(up - d * along, &up);
  }
  if (!ok) {
    DB_TRACE("degenerate camera reset to its defaults");
    CameraSetDefaultParameters(cam);
    return false;
  }
  cam->up = up;
  return true;
}

// Eye, target and up through m (eye and target as points, up as a direction), then
// validation. Nothing changes when a result would not be finite.
int Rotate(CameraStruct* cam, const double* m) {
  Vec3 eye = TransformPoint(m, cam->eye), target = TransformPoint(m, cam->target);
  Vec3 up = TransformVector(m, cam->up);
  if (!Finite(eye) || !Finite(target) || !Finite(up)) return 0;
  cam->eye = eye, cam->target = target, cam->up = up;
  return Validate(cam) ? 1 : 0;
}

using AxisFn = bool (*)(const CameraStruct*, Vec3*);

int Move(CameraStruct* cam, AxisFn axis, double d) {
  Vec3 a;
  if (!cam || !axis(cam, &a)) return 0;
  Vec3 eye = cam->eye + a * d, target = cam->target + a * d;
  if (!Finite(eye) || !Finite(target)) return 0;
  cam->eye = eye, cam->target = target;
  return Validate(cam) ? 1 : 0;
}

// A turn by `angle` about the line through `through` along the camera axis.
int Turn(CameraStruct* cam, AxisFn axis, bool about_eye, double angle) {
  Vec3 a;
  if (!cam || !axis(cam, &a) || !std::isfinite(angle)) return 0;
  Vec3 p = about_eye ? cam->eye : cam->target;
  double r[16];
  if (!RotateAxis(p, p + a, angle, r)) return 0;
  return Rotate(cam, r);
}

Vec3 Of(const VertexStruct* v) { return {v->x, v->y, v->z}; }

VertexStruct* NewVertex(bool ok, Vec3 v) { return ok ? VertexNewEx(v.x, v.y, v.z) : nullptr; }

}  // namespace

bool CameraZAxis(const CameraStruct* cam, Vec3* out) { return Unit(cam->target - cam->eye, out); }
bool CameraYAxis(const CameraStruct* cam, Vec3* out) { return Unit(cam->up, out); }
bool CameraXAxis(const CameraStruct* cam, Vec3* out) {
  Vec3 z, y;
  return CameraZAxis(cam, &z) && CameraYAxis(cam, &y) && Unit(Cross(z, y), out);
}

bool CameraMatrix(const CameraStruct* cam, double* out) {
  Vec3 x;
  if (!CameraXAxis(cam, &x) || !BasisTo(cam->eye, cam->eye + x, cam->eye + cam->up, cam->eye, out)) {
    DB_TRACE("Bad camera parameters");
    SetIdentity(out);
    return false;
  }
  return true;
}

bool CameraStore(CameraStruct* cam, Vec3 eye, Vec3 target, Vec3 up) {
  if (!Finite(eye) || !Finite(target) || !Finite(up)) return false;
  cam->eye = eye, cam->target = target, cam->up = up;
  return true;
}

}  // namespace drawbase::geometry

using namespace drawbase::geometry;

extern "C" {

DRAWBASE_API int CameraSetParameters(CameraStruct* cam, const VertexStruct* eye, const VertexStruct* target,
                                     const VertexStruct* up) {
  if (!cam) return 0;
  return CameraStore(cam, eye ? Of(eye) : cam->eye, target ? Of(target) : cam->target, up ? Of(up) : cam->up)
             ? 1
             : 0;
}

DRAWBASE_API VertexStruct* CameraGetXVector(const CameraStruct* cam) {
  Vec3 v;
  return cam ? NewVertex(CameraXAxis(cam, &v), v) : nullptr;
}
DRAWBASE_API VertexStruct* CameraGetYVector(const CameraStruct* cam) {
  Vec3 v;
  return cam ? NewVertex(CameraYAxis(cam, &v), v) : nullptr;
}
DRAWBASE_API VertexStruct* CameraGetZVector(const CameraStruct* cam) {
  Vec3 v;
  return cam ? NewVertex(CameraZAxis(cam, &v), v) : nullptr;
}

DRAWBASE_API MatrixStruct* CameraGetMatrix(const CameraStruct* cam) {
  if (!cam) return nullptr;
  double m[16];
  CameraMatrix(cam, m);
  return NewMatrix(m);
}

DRAWBASE_API CameraStruct* CameraFromMatrix(const MatrixStruct* m) {
  // The caller's matrix is never touched: everything happens on this copy.
  double e[16];
  std::memcpy(e, ElementsOf(m), sizeof e);
  if (!AllFinite(e)) return nullptr;
  bool ortho = IsOrtho(e);
  if (Determinant3(e) < 0) {
    // A reflection: flip the z axis so that the view is a rotation.
    for (int i = 8; i < 12; ++i) e[i] = -e[i];
  }
  double inverse[16];
  if (ortho)
    OrthoInvert(e, inverse);
  else if (!InvertAffine(e, inverse))
    return nullptr;
  CameraStruct* cam = NewCamera();
  if (!cam) return nullptr;
  Vec3 eye = TransformPoint(inverse, {0, 0, 0});
  Vec3 up = TransformVector(inverse, {0, 1, 0});
  Vec3 target = TransformPoint(inverse, {0, 0, -1});
  if (!CameraStore(cam, eye, target, up) || (!ortho && !Validate(cam))) {
    DisposeCamera(cam);
    return nullptr;
  }
  return cam;
}

DRAWBASE_API int CameraMoveX(CameraStruct* cam, double d) { return Move(cam, CameraXAxis, d); }
DRAWBASE_API int CameraMoveY(CameraStruct* cam, double d) { return Move(cam, CameraYAxis, d); }
DRAWBASE_API int CameraMoveZ(CameraStruct* cam, double d) { return Move(cam, CameraZAxis, d); }

DRAWBASE_API int CameraTurnOverXCentered(CameraStruct* cam, double a) { return Turn(cam, CameraXAxis, true, a); }
DRAWBASE_API int CameraTurnOverYCentered(CameraStruct* cam, double a) { return Turn(cam, CameraYAxis, true, a); }
DRAWBASE_API int CameraTurnOverXNotCentered(CameraStruct* cam, double a) {
  return Turn(cam, CameraXAxis, false, a);
}
DRAWBASE_API int CameraTurnOverYNotCentered(CameraStruct* cam, double a) {
  return Turn(cam, CameraYAxis, false, a);
}
DRAWBASE_API int CameraTurnOverX(CameraStruct* cam, double a) {
  if (!cam) return 0;
  return CameraIsCentered(cam) ? CameraTurnOverXCentered(cam, a) : CameraTurnOverXNotCentered(cam, -a);
}
DRAWBASE_API int CameraTurnOverY(CameraStruct* cam, double a) {
  if (!cam) return 0;
  return CameraIsCentered(cam) ? CameraTurnOverYCentered(cam, a) : CameraTurnOverYNotCentered(cam, -a);
}
DRAWBASE_API int CameraTurnOverZ(CameraStruct* cam, double a) { return Turn(cam, CameraZAxis, false, a); }

DRAWBASE_API int CameraRotate(CameraStruct* cam, const MatrixStruct* m) {
  if (!cam) return 0;
  return Rotate(cam, ElementsOf(m));
}

}  // extern "C"
