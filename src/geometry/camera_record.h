// The camera record and the camera operations that viewports use without allocating.
#pragma once

#include <drawbase/camera.h>

#include "geometry/matrix_math.h"

#include <cstdint>

struct CameraStruct {
  DbWrapper* attached;  // owned by the camera, released when it is disposed
  drawbase::geometry::Vec3 eye;
  drawbase::geometry::Vec3 target;
  drawbase::geometry::Vec3 up;
  uint16_t flags;
  double step;
  double angle;
  DbCameraRenderSettings render;
  char16_t* render_style;  // heap string owned by the camera, null when empty
  uint16_t flags_ex;
};

namespace drawbase::geometry {

// A new camera with the defaults (null, result code 1, when memory is exhausted) and its
// disposal (attached object and name released).
CameraStruct* NewCamera();
void DisposeCamera(CameraStruct* cam);

// The camera axes (see camera.h); false when the axis cannot be formed.
bool CameraZAxis(const CameraStruct* cam, Vec3* out);
bool CameraYAxis(const CameraStruct* cam, Vec3* out);
bool CameraXAxis(const CameraStruct* cam, Vec3* out);

// The view matrix of the camera into `out`; false (and the identity) when X cannot be formed.
bool CameraMatrix(const CameraStruct* cam, double* out);

// Sets eye, target and up as given (no validation); false when a value is not finite.
bool CameraStore(CameraStruct* cam, Vec3 eye, Vec3 target, Vec3 up);

}  // namespace drawbase::geometry
