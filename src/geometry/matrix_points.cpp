// The matrix functions that take vertices as points and vectors: builders from points, bases,
// planes, rotations about lines, shears, decomposition and the basis properties.
#include <drawbase/foundation.h>
#include <drawbase/matrix.h>
#include <drawbase/vertex.h>

#include "geometry/matrix_build.h"
#include "geometry/matrix_record.h"
#include "platform/trace.h"

#include <cmath>

namespace drawbase::geometry {
namespace {

// A vertex as a point; a null vertex is the origin.
Vec3 P(const VertexStruct* v) { return v ? Vec3{v->x, v->y, v->z} : Vec3{}; }

// Stores a point in a caller's vertex; an owned vertex marks its graphic as any change does.
void Store(VertexStruct* v, Vec3 p) { VertexSet(v, p.x, p.y, p.z); }

// "m then x" as a new record.
MatrixStruct* Then(const MatrixStruct* m, const double* x) {
  // AllocMatrix leaves the record's contents undefined, which is fine because Multiply writes all
  // 16 elements. A null m contributes the identity's elements, so Then(nullptr, x) returns a plain
  // copy of x. A null result comes straight from the pool.
  MatrixStruct* r = AllocMatrix();
  if (r) Multiply(ElementsOf(m), x, r->m);
  return r;
}

// Builds the rotation about the axis through center (a null center is the origin) and appends it
// after m. For a null m the result is the rotation itself.
MatrixStruct* Rotated(const MatrixStruct* m, char axis, double angle, const VertexStruct* center) {
  double r[16];
  Rotation(axis, angle, P(center), r);
  return Then(m, r);
}

}  // namespace
}  // namespace drawbase::geometry

using namespace drawbase::geometry;

// Row i of the 3x3 part is the vector from origin to the i-th point, and row 3 is origin. So
// (1,0,0) maps to xPt, (0,1,0) to yPt and (0,0,1) to zPt. Example: origin (1,2,3) and xPt (2,2,3)
// give row 0 = (1,0,0). A null vertex counts as the origin.
extern "C" DRAWBASE_API int MatrixSet(MatrixStruct* m, const VertexStruct* origin, const VertexStruct* xPt,
                                      const VertexStruct* yPt, const VertexStruct* zPt) {
  if (!m) {
    DB_TRACE("MatrixSet: null matrix");
    return 0;
  }
  Vec3 o = P(origin);
  SetAffine(m->m, P(xPt) - o, P(yPt) - o, P(zPt) - o, o);
  return 1;
}

// Copies m (the identity for a null m) and adds v to the translation row. A null v adds zero, so
// the result is an unchanged copy.
extern "C" DRAWBASE_API MatrixStruct* MatrixOffsetEx(const MatrixStruct* m, const VertexStruct* v) {
  MatrixStruct* r = NewMatrix(ElementsOf(m));
  if (r) SetRow(r->m, 3, Row(r->m, 3) + P(v));
  return r;
}

extern "C" DRAWBASE_API MatrixStruct* MatrixScaleEx(const MatrixStruct* m, const VertexStruct* s,
                                                    const VertexStruct* center) {
  // A null scale is only traced and replaced by (1,1,1), so the call still succeeds and returns a
  // copy of m.
  if (!s) DB_TRACE("MatrixScaleEx: null scale, scaling by 1");
  double e[16];
  Scaling(s ? P(s) : Vec3{1, 1, 1}, P(center), e);
  return Then(m, e);
}

extern "C" DRAWBASE_API MatrixStruct* MatrixRotateXEx(const MatrixStruct* m, double angle, const VertexStruct* center) {
  return Rotated(m, 'X', angle, center);
}

extern "C" DRAWBASE_API MatrixStruct* MatrixRotateYEx(const MatrixStruct* m, double angle, const VertexStruct* center) {
  return Rotated(m, 'Y', angle, center);
}

extern "C" DRAWBASE_API MatrixStruct* MatrixRotateZEx(const MatrixStruct* m, double angle, const VertexStruct* center) {
  return Rotated(m, 'Z', angle, center);
}

// Accepts either case and passes the upper-case letter that Rotation expects. An unknown letter
// returns null without allocating a record.
extern "C" DRAWBASE_API MatrixStruct* MatrixRotateEx(const MatrixStruct* m, char axis, double angle,
                                                     const VertexStruct* center) {
  switch (axis) {
    case 'X': case 'x': return Rotated(m, 'X', angle, center);
    case 'Y': case 'y': return Rotated(m, 'Y', angle, center);
    case 'Z': case 'z': return Rotated(m, 'Z', angle, center);
    default:
      DB_TRACE("MatrixRotateEx: unknown axis %d", int(axis));
      return nullptr;
  }
}

// Scales uniformly about origin, then rotates about Z through the same point, then shifts by
// offset. Example: scale 2, origin (1,0,0), angle 0 and a null offset map (2,0,0) to (3,0,0).
extern "C" DRAWBASE_API MatrixStruct* MatrixNewOSRzEx(const VertexStruct* origin, const VertexStruct* offset,
                                                      double scale, double angle) {
  Vec3 o = P(origin);
  double e[16], step[16];
  Scaling({scale, scale, scale}, o, e);
  Rotation('Z', angle, o, step);
  // Multiply allows the output to alias an input, so e receives "scale then rotate" in place.
  Multiply(e, step, e);
  // The offset is added to the translation row last, so it shifts the already scaled and rotated
  // result. A null offset adds nothing.
  SetRow(e, 3, Row(e, 3) + P(offset));
  return NewMatrix(e);
}

extern "C" DRAWBASE_API MatrixStruct* MatrixRotateAxis(const VertexStruct* p0, const VertexStruct* p1, double angle) {
  double e[16];
  // RotateAxis leaves e unwritten on failure, so returning null here keeps uninitialized elements
  // out of a record.
  if (!RotateAxis(P(p0), P(p1), angle, e)) {
    DB_TRACE("MatrixRotateAxis: coincident axis points");
    return nullptr;
  }
  return NewMatrix(e);
}

extern "C" DRAWBASE_API MatrixStruct* MatrixRotateVector1ToVector2(const VertexStruct* origin, const VertexStruct* p1,
                                                                   const VertexStruct* p2) {
  double e[16];
  RotateVector1ToVector2(P(origin), P(p1), P(p2), e);
  return NewMatrix(e);
}

extern "C" DRAWBASE_API MatrixStruct* MatrixShear(double angle, const VertexStruct* p1, const VertexStruct* p2,
                                                  int shiftFlag) {
  double e[16];
  // The baseline points count only when both are given; with either one null, Shear is told there
  // are none.
  Shear(angle, p1 && p2, P(p1), P(p2), shiftFlag != 0, e);
  return NewMatrix(e);
}

extern "C" DRAWBASE_API MatrixStruct* MatrixBasisTo(const VertexStruct* origin, const VertexStruct* xPt,
                                                    const VertexStruct* yPt, const VertexStruct* zPt, int* ok) {
  double e[16];
  // On failure BasisTo fills e with the identity, so a record is still returned. Only *ok (when
  // given) and the trace tell the caller that it is not a real basis.
  bool good = BasisTo(P(origin), P(xPt), P(yPt), P(zPt), e);
  if (!good) DB_TRACE("MatrixBasisTo: the points span no basis");
  if (ok) *ok = good;
  return NewMatrix(e);
}

extern "C" DRAWBASE_API MatrixStruct* MatrixBasisFm(const VertexStruct* origin, const VertexStruct* xPt,
                                                    const VertexStruct* yPt, const VertexStruct* zPt) {
  double e[16];
  // There is no ok output here: a degenerate set of points yields the identity record, and that is
  // reported only by the trace.
  if (!BasisFm(P(origin), P(xPt), P(yPt), P(zPt), e)) DB_TRACE("MatrixBasisFm: the points span no basis");
  return NewMatrix(e);
}

extern "C" DRAWBASE_API MatrixStruct* MatrixBasis1ToBasis2(const VertexStruct* o1, const VertexStruct* x1,
                                                           const VertexStruct* y1, const VertexStruct* z1,
                                                           const VertexStruct* o2, const VertexStruct* x2,
                                                           const VertexStruct* y2, const VertexStruct* z2,
                                                           int scaleFlag) {
  // Null vertices become the origin, like everywhere else in this file. The flag is reduced to a
  // bool.
  Vec3 b1[4] = {P(o1), P(x1), P(y1), P(z1)};
  Vec3 b2[4] = {P(o2), P(x2), P(y2), P(z2)};
  double e[16];
  Basis1ToBasis2(b1, b2, scaleFlag != 0, e);
  return NewMatrix(e);
}

extern "C" DRAWBASE_API MatrixStruct* MatrixPlaneTo(const VertexStruct* origin, const VertexStruct* xPt,
                                                    const VertexStruct* yPt, int* ok) {
  double e[16];
  // Like MatrixBasisTo: the identity is returned on failure, and *ok is optional.
  bool good = PlaneTo(P(origin), P(xPt), P(yPt), e);
  if (!good) DB_TRACE("MatrixPlaneTo: the points span no plane");
  if (ok) *ok = good;
  return NewMatrix(e);
}

extern "C" DRAWBASE_API MatrixStruct* MatrixPlaneFrom(const VertexStruct* origin, const VertexStruct* xPt,
                                                      const VertexStruct* yPt) {
  double e[16];
  if (!PlaneFrom(P(origin), P(xPt), P(yPt), e)) DB_TRACE("MatrixPlaneFrom: the points span no plane");
  return NewMatrix(e);
}

extern "C" DRAWBASE_API MatrixStruct* MatrixFromPlane(double a, double b, double c, double d) {
  double e[16];
  FromPlane(a, b, c, d, e);
  return NewMatrix(e);
}

// Returns origin plus the cross product of the two offsets, which is a point rather than a unit
// vector; its distance from origin is the area of their parallelogram. Example: origin 0, p1
// (1,0,0), p2 (0,1,0) give (0,0,1). Collinear points give origin itself. The caller owns the new
// vertex.
extern "C" DRAWBASE_API VertexStruct* OrtoVector(const VertexStruct* origin, const VertexStruct* p1,
                                                 const VertexStruct* p2) {
  Vec3 o = P(origin);
  Vec3 p = o + Cross(P(p1) - o, P(p2) - o);
  return VertexNewEx(p.x, p.y, p.z);
}

extern "C" DRAWBASE_API int IsOrtoBasis(const VertexStruct* origin, const VertexStruct* p1, const VertexStruct* p2,
                                        const VertexStruct* p3) {
  Vec3 o = P(origin);
  Vec3 a = P(p1) - o, b = P(p2) - o, c = P(p3) - o;
  // The tolerance kZero is absolute, so the test depends on the vectors' magnitudes. A zero-length
  // vector passes, because its dot products are all zero.
  return IsZero(Dot(a, b)) && IsZero(Dot(a, c)) && IsZero(Dot(b, c));
}

extern "C" DRAWBASE_API int MatrixSeparate(const MatrixStruct* m, VertexStruct** translation, VertexStruct** scale,
                                           MatrixStruct** rotation) {
  if (!translation || !scale || !rotation) {
    DB_TRACE("MatrixSeparate: null output address");
    return 0;
  }
  // Any record already in *rotation is disposed before anything else, so the caller's old rotation
  // is released on every path past the null checks.
  MatrixDispose(rotation);
  VertexStruct* made_scale = nullptr;
  VertexStruct* made_translation = nullptr;
  // Missing outputs are created before any caller pointer is written. If the translation vertex
  // cannot be made, the new scale is disposed and neither *scale nor *translation changes.
  if (!*scale && !(made_scale = VertexNewEx(1, 1, 1))) return 0;
  if (!*translation && !(made_translation = VertexNewEx(0, 0, 0))) {
    VertexDispose(&made_scale);
    return 0;
  }
  if (made_scale) *scale = made_scale;
  if (made_translation) *translation = made_translation;
  // A null or identity matrix gives zero translation and unit scale and makes no rotation record.
  if (!m || IsIdentity(m->m)) {
    Store(*translation, {});
    Store(*scale, {1, 1, 1});
    return 1;
  }
  // Each scale factor is the length of the image of a unit axis, which is row i of the 3x3 part.
  // Example: row 0 = (0,2,0) gives s.x = 2 and axis (0,1,0). An axis shorter than 1e-10 is kept
  // unnormalized, and a reflection stays inside the rotation.
  Vec3 axes[3], s;
  for (int i = 0; i < 3; ++i) {
    axes[i] = TransformVector(m->m, {i == 0 ? 1.0 : 0.0, i == 1 ? 1.0 : 0.0, i == 2 ? 1.0 : 0.0});
    double len = Length(axes[i]);
    (&s.x)[i] = len;
    if (len >= 1e-10) axes[i] = axes[i] * (1.0 / len);
  }
  double e[16];
  // The normalized axes are passed as points around a zero origin. If they span no basis (for
  // example with a zero scale), BasisFm yields the identity, and that becomes the rotation.
  BasisFm({}, axes[0], axes[1], axes[2], e);
  MatrixStruct* r = NewMatrix(e);
  if (!r) {
    // Only the vertices created by this call are disposed; the caller's own vertices remain.
    if (made_scale) VertexDispose(scale);
    if (made_translation) VertexDispose(translation);
    return 0;
  }
  // The translation is the image of the origin, which is row 3.
  Store(*translation, TransformPoint(m->m, {}));
  Store(*scale, s);
  *rotation = r;
  return 1;
}

extern "C" DRAWBASE_API int MatrixBasisGetProperties(const VertexStruct* origin, const VertexStruct* xPt,
                                                     const VertexStruct* yPt, const VertexStruct* zPt,
                                                     double props[9]) {
  if (!props) {
    DB_TRACE("MatrixBasisGetProperties: null properties");
    return 0;
  }
  BasisGetProperties(P(origin), P(xPt), P(yPt), P(zPt), props);
  return 1;
}

extern "C" DRAWBASE_API int MatrixBasisSetProperties(VertexStruct* origin, VertexStruct* xPt, VertexStruct* yPt,
                                                     VertexStruct* zPt, const double props[9]) {
  if (!props) {
    DB_TRACE("MatrixBasisSetProperties: null properties");
    return 0;
  }
  Vec3 points[4];
  // The points are computed from props before any vertex is touched. A null vertex pointer simply
  // skips storing its point.
  BasisSetProperties(props, points);
  VertexStruct* out[4] = {origin, xPt, yPt, zPt};
  for (int i = 0; i < 4; ++i)
    if (out[i]) Store(out[i], points[i]);
  return 1;
}
