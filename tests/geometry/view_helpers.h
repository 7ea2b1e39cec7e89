// Helpers of the camera and viewport tests: owned handles, points and a wrapper that counts
// its releases.
#pragma once

#include <drawbase/camera.h>
#include <drawbase/foundation.h>
#include <drawbase/matrix.h>
#include <drawbase/vertex.h>
#include <drawbase/viewport.h>

#include <gtest/gtest.h>

#include <memory>

namespace vtest {

// The Dispose functions take the address of a handle, so each deleter passes the address of its
// own parameter.
struct CameraFree {
  void operator()(CameraStruct* c) const { CameraDispose(&c); }
};
struct ViewportFree {
  void operator()(ViewportStruct* v) const { ViewportDispose(&v); }
};
struct MatrixFree {
  void operator()(MatrixStruct* m) const { MatrixDispose(&m); }
};
struct VertexFree {
  void operator()(VertexStruct* v) const { VertexDispose(&v); }
};
struct DeviceFree {
  // A device is reference-counted: the deleter gives up the one reference the Device holds.
  void operator()(DbDevice* d) const { DeviceRelease(d); }
};
using Camera = std::unique_ptr<CameraStruct, CameraFree>;
using Viewport = std::unique_ptr<ViewportStruct, ViewportFree>;
using Matrix = std::unique_ptr<MatrixStruct, MatrixFree>;
using Vertex = std::unique_ptr<VertexStruct, VertexFree>;
using Device = std::unique_ptr<DbDevice, DeviceFree>;

struct XYZ {
  double x, y, z;
};

// Value-initialising the vertex zeroes every other member; z defaults to 0 for points in the xy
// plane.
inline VertexStruct Pt(double x, double y, double z = 0) {
  VertexStruct v{};
  v.x = x, v.y = y, v.z = z;
  return v;
}
inline XYZ Of(const VertexStruct& v) { return {v.x, v.y, v.z}; }

// Each getter fills a zeroed vertex and returns only its coordinates.
inline XYZ Eye(const CameraStruct* c) {
  VertexStruct v{};
  CameraGetEye(c, &v);
  return Of(v);
}
inline XYZ Target(const CameraStruct* c) {
  VertexStruct v{};
  CameraGetTarget(c, &v);
  return Of(v);
}
inline XYZ Up(const CameraStruct* c) {
  VertexStruct v{};
  CameraGetUp(c, &v);
  return Of(v);
}

// The do-while(0) makes the macro a single statement, and got and want are evaluated only once.
#define EXPECT_XYZ(got, want, tol)                         \
  do {                                                     \
    vtest::XYZ g_ = (got), w_ = (want);                    \
    EXPECT_NEAR(g_.x, w_.x, tol) << #got;                  \
    EXPECT_NEAR(g_.y, w_.y, tol) << #got;                  \
    EXPECT_NEAR(g_.z, w_.z, tol) << #got;                  \
  } while (0)

// A wrapper object that counts how often it was released.
struct CountingWrapper {
  // base must stay the first member: Release casts the DbWrapper pointer back to the whole
  // CountingWrapper.
  DbWrapper base;
  int releases = 0;
  // AddRef and Release return fixed counts and never free the object; only the calls to Release
  // are counted.
  static uint32_t AddRef(DbWrapper*) { return 2; }
  static uint32_t Release(DbWrapper* w) {
    ++reinterpret_cast<CountingWrapper*>(w)->releases;
    return 1;
  }
  // Query finds no interface and Change accepts every call.
  static HRESULT Query(DbWrapper*, const DbGuid*, void**) { return DB_E_NOINTERFACE; }
  static HRESULT Change(DbWrapper*, int32_t, DB_INT_PTR) { return DB_S_OK; }
  // The functions must appear in the field order of DbWrapperVtbl; every instance shares this one
  // table.
  static constexpr DbWrapperVtbl kVtbl = {Query, AddRef, Release, Change};
  CountingWrapper() { base.vtbl = &kVtbl; }
};

}  // namespace vtest
