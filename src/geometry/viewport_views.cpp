// Viewports in three dimensions: the perspective projection and its data, re-centring the
// camera, the drawing's work plane and user coordinate systems.
#include <drawbase/camera.h>
#include <drawbase/drawing.h>
#include <drawbase/graphic.h>
#include <drawbase/matrix.h>
#include <drawbase/numeric.h>
#include <drawbase/vertex.h>
#include <drawbase/viewport.h>

#include "geometry/camera_record.h"
#include "geometry/matrix_record.h"
#include "geometry/viewport_record.h"
#include "platform/trace.h"

#include <cmath>

namespace drawbase::geometry {
namespace {

// The perspective projection of a view point whose z is already negated (positive in front
// of the eye).
int Project(const ViewportStruct* vp, Vec3* p) {
  // The depth must be at least 1e-6 in front of the eye before it is used as a divisor; on this
  // early return the point is left unchanged.
  if (p->z < 1e-6) return 0;
  // Without a camera the point passes through unprojected and counts as a success.
  if (!vp->camera) return 1;
  double s = vp->projection_scale;
  if (std::fabs(s) <= kZero) {
    DB_TRACE("m_projection_scale == 0");
    return 0;
  }
  // x and y scale by s / z, and z becomes s, the projection plane. For example, s = 2 and (4, 6,
  // 8) give (1, 1.5, 2). A point nearer than near_limit is still projected but reported as 0.
  double z = p->z;
  *p = {p->x * s / z, p->y * s / z, s};
  return vp->near_limit <= z ? 1 : 0;
}

// The work plane through `matrix` (usually the view matrix): "work plane then matrix", or
// whichever exists; false when there is neither.
bool PlaneMatrix(DrawingStruct* drawing, const MatrixStruct* matrix, double* out) {
  // out receives 16 doubles: either the product of the work plane and the given matrix, or a copy
  // of whichever of the two exists.
  const MatrixStruct* wp = DrawingGetWorkPlaneMatrix(drawing);
  if (!wp && !matrix) return false;
  if (wp && matrix)
    Multiply(wp->m, matrix->m, out);
  else
    std::memcpy(out, (wp ? wp : matrix)->m, 16 * sizeof(double));
  return true;
}

// Re-centring; `full` is ViewportNormalize (refits centred extents too), else the Ex form.
int Normalize(ViewportStruct* vp, bool full) {
  // Only a model space view with valid extents can be re-centred. A missing camera is created and
  // attached first.
  if (!vp || !IsModelSpaceView(vp) || !ExtentsIsValid(vp->extents)) return 0;
  if (!vp->camera) {
    CameraStruct* cam = NewCamera();
    if (!cam) return 0;
    ViewportSetCamera(vp, cam);
  }
  // The camera matrix is refreshed before the extents corners are read, since those corners are in
  // view coordinates.
  if (!ViewportUpdateCameraMatrix(vp)) return 0;
  double c[6];
  Corners(vp->extents->box, c);
  // A box already symmetric about the view origin in x and y needs no camera shift. The Ex form
  // then returns 0 and changes nothing, while the full form only refits isotropically about the
  // centre.
  bool centred = FuzzyEqual(c[0], -c[3]) && FuzzyEqual(c[1], -c[4]);
  if (centred) {
    if (!full) return 0;
    return Fit(vp, c[0], c[1], c[2], c[3], c[4], c[5], DB_VIEW_KEEP_CENTER | DB_VIEW_ISOTROPIC) ? 1 : 0;
  }
  Vec3 x, y;
  CameraStruct* cam = vp->camera;
  if (!CameraXAxis(cam, &x) || !CameraYAxis(cam, &y)) return 0;
  // Example: corners (2, 4) and (6, 8) give a centre of (4, 6) and a 4 x 4 size. Eye and target
  // both move by 4 along the camera x axis and 6 along its y axis. The box then becomes (-2, -2)
  // to (2, 2).
  double cx = 0.5 * (c[0] + c[3]), cy = 0.5 * (c[1] + c[4]);
  double w = c[3] - c[0], h = c[4] - c[1];
  Vec3 shift = x * cx + y * cy;
  if (!CameraStore(cam, cam->eye + shift, cam->target + shift, y)) return 0;
  if (!ViewportUpdateCameraMatrix(vp)) return 0;
  bool fitted = Fit(vp, -w / 2, -h / 2, c[2], w / 2, h / 2, c[5], DB_VIEW_KEEP_CENTER | DB_VIEW_ISOTROPIC);
  // The Ex form writes the centred box itself and returns 1 even when Fit failed.
  if (!full) ExtentsSet(vp->extents, -w / 2, -h / 2, c[2], w / 2, h / 2, c[5]);
  return fitted || !full ? 1 : 0;
}

}  // namespace
}  // namespace drawbase::geometry

using namespace drawbase::geometry;

extern "C" {

// The point is written back whatever the outcome, so a failed projection still leaves its partial
// result in place.
DRAWBASE_API int ViewportNormalizeVertexProjection(const ViewportStruct* vp, VertexStruct* point) {
  if (!vp || !point) return 0;
  Vec3 p = PointOf(point);
  int ok = Project(vp, &p);
  Store(point, p);
  return ok;
}

DRAWBASE_API int ViewportUpdatePerspectiveDataEx(ViewportStruct* vp, const ExtentsStruct* extents) {
  if (!vp || !vp->camera) return DB_PERSPECTIVE_DONE;
  if (!CameraIsPerspective(vp->camera)) {
    SetPerspectiveDirty(vp);
    return DB_PERSPECTIVE_DONE;
  }
  const double* v = vp->extents->box;
  double width = v[1] - v[0], height = v[3] - v[2];
  if (!ExtentsIsValid(vp->extents)) width = height = 0;
  // The projection scale is half the view height over the tangent of half the camera angle. For
  // example, height 10 and angle pi/2 give 5 / tan(pi/4) = 5.
  double ps = (0.5 * height) / std::tan(0.5 * vp->camera->angle);
  if (!Finite(ps)) ps = 0;
  vp->view_width = width, vp->view_height = height, vp->projection_scale = ps;
  bool valid = ExtentsIsValid(extents);
  double z1 = valid ? extents->box[4] : 0, z2 = valid ? extents->box[5] : 0;
  // A box whose z range is exactly 0..0 carries no depth and is treated like a missing box.
  bool flat = z1 == z2 && z1 == 0;
  // In this case the distances are left as they were.
  if (valid && !flat && z1 >= 0) {
    // The whole scene lies at or behind the eye.
    if (std::fabs(ps) <= kZero) SetPerspectiveDirty(vp);
    return DB_PERSPECTIVE_BEHIND;
  }
  // Without usable depths, the scene is assumed to lie between 10 and 1 units in front of the eye.
  if (!valid || flat) z1 = -10.0, z2 = -1.0;
  // For example, z1 = -10 and z2 = -1 give a middle of 5.5, a far distance of 10 and a near limit
  // of 0.01. When z2 >= 0, the box reaches the eye plane, so only half of -z1 is used.
  vp->middle_distance = z2 >= 0 ? -0.5 * z1 : -0.5 * (z1 + z2);
  vp->far_distance = -z1;
  vp->near_limit = 0.001 * vp->far_distance;
  // A projection scale below the near limit pulls that limit down to a tenth of the scale, for
  // example 0.005 gives 0.0005.
  if (ps < vp->near_limit) vp->near_limit = 0.1 * ps;
  return DB_PERSPECTIVE_DONE;
}

DRAWBASE_API int ViewportUpdatePerspectiveData(ViewportStruct* vp, GraphicStruct* graphic,
                                               const MatrixStruct* matrix) {
  // EMPTY is returned for a missing graphic, a failed allocation or empty extents. The copy is
  // disposed on every path after it is allocated.
  if (!vp || !graphic) return DB_PERSPECTIVE_EMPTY;
  ExtentsStruct* copy = ExtentsNewEx();
  if (!copy) return DB_PERSPECTIVE_EMPTY;
  int result = DB_PERSPECTIVE_EMPTY;
  if (GraphicGetExtents(graphic, copy, matrix, DB_GRF_MASK_ALL, 0, 0, 0) && ExtentsIsValid(copy))
    result = ViewportUpdatePerspectiveDataEx(vp, copy);
  ExtentsDispose(&copy);
  return result;
}

DRAWBASE_API int ViewportUpdatePerspectiveDataEx2(ViewportStruct* vp, DrawingStruct* drawing) {
  if (!vp || !IsModelSpaceView(vp)) return DB_PERSPECTIVE_EMPTY;
  // A non-perspective camera only marks the data out of date, as in the Ex form.
  if (!vp->camera || !CameraIsPerspective(vp->camera)) {
    SetPerspectiveDirty(vp);
    return DB_PERSPECTIVE_DONE;
  }
  GraphicStruct* root = drawing ? DrawingGetModelRoot(drawing) : nullptr;
  if (!root) return DB_PERSPECTIVE_EMPTY;
  ExtentsStruct* copy = ExtentsNewEx();
  if (!copy) return DB_PERSPECTIVE_EMPTY;
  int result = DB_PERSPECTIVE_EMPTY;
  if (GraphicGetExtents(root, copy, nullptr, DB_GRF_MASK_ALL, 0, 0, 0) && ExtentsIsValid(copy)) {
    double* b = copy->box;
    // Flat extents get the same default depths before the transform, so the corners keep a z
    // range.
    if (b[4] == 0 && b[5] == 0) b[4] = -10.0, b[5] = -1.0;
    if (vp->matrix) {
      // The eight corners through the view matrix.
      double c[6] = {HUGE_VAL, -HUGE_VAL, HUGE_VAL, -HUGE_VAL, HUGE_VAL, -HUGE_VAL};
      for (int k = 0; k < 8; ++k) {
        // The bits of k choose the min or max of each axis: bit 0 for x, bit 1 for y and bit 2 for
        // z. For example, k = 5 gives (b[1], b[2], b[5]).
        Vec3 p = TransformPoint(vp->matrix->m, {b[k & 1], b[2 + ((k >> 1) & 1)], b[4 + ((k >> 2) & 1)]});
        c[0] = std::fmin(c[0], p.x), c[1] = std::fmax(c[1], p.x);
        c[2] = std::fmin(c[2], p.y), c[3] = std::fmax(c[3], p.y);
        c[4] = std::fmin(c[4], p.z), c[5] = std::fmax(c[5], p.z);
      }
      // The copy becomes the axis-aligned bounds of the eight transformed corners, in the box's
      // own order.
      std::memcpy(b, c, sizeof c);
    }
    result = ViewportUpdatePerspectiveDataEx(vp, copy);
  }
  ExtentsDispose(&copy);
  return result;
}

DRAWBASE_API int ViewportNormalize(ViewportStruct* vp) { return Normalize(vp, true); }
DRAWBASE_API int ViewportNormalizeEx(ViewportStruct* vp) { return Normalize(vp, false); }

DRAWBASE_API int WorkPlaneToWorld(DrawingStruct* drawing, const VertexStruct* in, VertexStruct* out,
                                  const MatrixStruct* matrix, const ViewportStruct* vp) {
  if (!in || !out) return 0;
  Vec3 p = PointOf(in);
  // Without a drawing, the point is copied through unchanged but reported as 0.
  if (!drawing) {
    Store(out, p);
    return 0;
  }
  // The order is the work plane matrix first, then the given matrix, then in perspective the z
  // negation and projection.
  if (const MatrixStruct* wp = DrawingGetWorkPlaneMatrix(drawing)) p = TransformPoint(wp->m, p);
  if (matrix) p = TransformPoint(matrix->m, p);
  int ok = 1;
  if (vp && IsPerspectiveView(vp)) {
    p.z = -p.z;
    ok = Project(vp, &p);
  }
  Store(out, p);
  return ok && Finite(p) ? 1 : 0;
}

DRAWBASE_API int WorldToWorkPlane(DrawingStruct* drawing, const VertexStruct* in, VertexStruct* out,
                                  const MatrixStruct* matrix, const ViewportStruct* vp) {
  if (!in || !out) return 0;
  Vec3 q = PointOf(in);
  // Every failure path below leaves the input's x and y with z set to 0.
  Store(out, {q.x, q.y, 0});
  if (!drawing) return 0;
  double plane[16];
  // When there is neither a work plane nor a matrix, the flattened input is the result and counts
  // as a success.
  if (!PlaneMatrix(drawing, matrix, plane)) return 1;
  // The ray through the point along the view direction (view z), or from the eye in a
  // perspective view, where the point's z is the negated depth of the projection plane.
  Vec3 origin = q, dir{0, 0, 1};
  if (vp && IsPerspectiveView(vp)) origin = {0, 0, 0}, dir = {q.x, q.y, -q.z};
  // Row 2 of the plane matrix serves as the plane normal and row 3 as a point on it. Example: n =
  // (0, 0, 1), o = (0, 0, 5), origin (1, 2, 0) and dir (0, 0, 1) give t = 5 and a hit at (1, 2,
  // 5).
  Vec3 n = Row(plane, 2), o = Row(plane, 3);
  double along = Dot(n, dir);
  if (IsZero(along)) {
    DB_TRACE("the view direction runs along the work plane");
    return 0;
  }
  Vec3 hit = origin + dir * (Dot(n, o - origin) / along);
  double inverse[16];
  if (!InvertAffine(plane, inverse)) return 0;
  // The hit is mapped back into plane-local coordinates, and its local z is dropped.
  Vec3 local = TransformPoint(inverse, hit);
  Store(out, {local.x, local.y, 0});
  return Finite(local) ? 1 : 0;
}

DRAWBASE_API int UserCStoViewportCS(const MatrixStruct* viewMatrix, const MatrixStruct* userMatrix,
                                    const VertexStruct* in, VertexStruct* out) {
  if (!in || !out) return 0;
  Vec3 p = PointOf(in);
  // The user matrix is applied before the view matrix; ViewportCStoUserCS undoes them in the
  // reverse order.
  if (userMatrix) p = TransformPoint(userMatrix->m, p);
  if (viewMatrix) p = TransformPoint(viewMatrix->m, p);
  Store(out, p);
  return 1;
}

DRAWBASE_API int ViewportCStoUserCS(const MatrixStruct* viewMatrix, const MatrixStruct* userMatrix,
                                    const VertexStruct* in, VertexStruct* out) {
  if (!in || !out) return 0;
  Vec3 p = PointOf(in);
  double inverse[16];
  // The same scratch array holds each inverse in turn, first the view matrix's and then the user
  // matrix's.
  if (viewMatrix) {
    OrthoInvert(viewMatrix->m, inverse);
    p = TransformPoint(inverse, p);
  }
  if (userMatrix) {
    OrthoInvert(userMatrix->m, inverse);
    p = TransformPoint(inverse, p);
  }
  Store(out, p);
  return 1;
}

DRAWBASE_API int CSystemViewportToUser(const ViewportStruct* vp, const MatrixStruct* userMatrix,
                                       const VertexStruct* in, VertexStruct* out) {
  // These wrappers supply the viewport's own view matrix, which may be null, and return 0 for a
  // null viewport.
  return vp ? ViewportCStoUserCS(vp->matrix, userMatrix, in, out) : 0;
}

DRAWBASE_API int CSystemUserToViewport(const ViewportStruct* vp, const MatrixStruct* userMatrix,
                                       const VertexStruct* in, VertexStruct* out) {
  return vp ? UserCStoViewportCS(vp->matrix, userMatrix, in, out) : 0;
}

}  // extern "C"
