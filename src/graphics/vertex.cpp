// Vertex records: creation and disposal, coordinates, tolerant comparison, extents tests,
// transformations, flags and identifiers.
#include "graphics/drawing_link.h"
#include "graphics/graphic_internal.h"

#include <drawbase/foundation.h>
#include <drawbase/matrix.h>

#include "geometry/matrix_math.h"
#include "platform/boundary.h"
#include "platform/record_pool.h"
#include "platform/trace.h"

#include <cmath>
#include <new>

using drawbase::platform::GuardedRun;

using drawbase::geometry::Vec3;
using drawbase::platform::Pool;
using drawbase::platform::PoolKind;

namespace drawbase::graphics {

// Takes a record from the vertex pool and sets only its flags, to DB_VRT_FLAGS_NEW, and its
// coordinates; returns nullptr when the pool gives no record.
VertexStruct* NewVertexRecord(double x, double y, double z) {
  auto* v = static_cast<VertexStruct*>(Pool(PoolKind::Vertex).Alloc());
  if (!v) return nullptr;
  v->flags = DB_VRT_FLAGS_NEW;
  v->x = x;
  v->y = y;
  v->z = z;
  return v;
}

// Releases the wrapper, leaves the map named by mapped_in, and clears the owner and ring links
// before the record goes back to the pool. It does not unlink the vertex from a ring, so callers
// either unlink it first or drop the whole ring.
void ReleaseVertexRecord(VertexStruct* v) {
  ReleaseWrapper(v->wrapper);
  if (v->mapped_in) LeaveVertexMap(v->mapped_in, v);
  v->graphic = nullptr;
  v->next = v->prev = nullptr;
  Pool(PoolKind::Vertex).Free(v);
}

namespace {

// Every coordinate write in this file goes through Store, so the owning graphic is touched after
// each change.
void Store(VertexStruct* v, double x, double y, double z) {
  v->x = x;
  v->y = y;
  v->z = z;
  TouchVertexOwner(v->graphic);
}

void Store(VertexStruct* v, Vec3 p) { Store(v, p.x, p.y, p.z); }

Vec3 Point(const VertexStruct* v) { return {v->x, v->y, v->z}; }

}  // namespace
}  // namespace drawbase::graphics

using namespace drawbase::graphics;
namespace geometry = drawbase::geometry;

extern "C" {

DRAWBASE_API HVERTEX VertexNewEx(double x, double y, double z) { return NewVertexRecord(x, y, z); }

DRAWBASE_API HVERTEX VertexNewFromEx(const VertexStruct* source) {
  return source ? NewVertexRecord(source->x, source->y, source->z) : NewVertexRecord(0, 0, 0);
}

// The caller's handle is cleared before any work, so it never points at the record that
// ReleaseVertexRecord returns to the pool.
DRAWBASE_API void VertexDispose(HVERTEX* vertex) {
  if (!vertex || !*vertex) return;
  VertexStruct* v = *vertex;
  *vertex = nullptr;
  GuardedRun([&] {
    // An owned vertex is unlinked from its graphic first. The map leave here is skipped when the
    // drawing is mapped_in, because ReleaseVertexRecord leaves that map itself.
    if (GraphicStruct* g = v->graphic) {
      GraphicVertexDelete(g, v);
      // The owner's drawing's map, or the one the vertex was entered in on its own.
      if (DrawingStruct* d = DrawingOf(g); d && d != v->mapped_in) LeaveVertexMap(d, v);
    }
    ReleaseVertexRecord(v);
  });
}

DRAWBASE_API int VertexSet(HVERTEX vertex, double x, double y, double z) {
  if (!vertex) return 0;
  Store(vertex, x, y, z);
  return 1;
}

// With a null source the offsets become the coordinates. For example, source (1, 2, 3) with
// offsets (0.5, 0, 0) stores (1.5, 2, 3).
DRAWBASE_API int VertexSetFrom(HVERTEX vertex, const VertexStruct* source, double dx, double dy,
                               double dz) {
  if (!vertex) return 0;
  if (source)
    Store(vertex, source->x + dx, source->y + dy, source->z + dz);
  else
    Store(vertex, dx, dy, dz);
  return 1;
}

DRAWBASE_API int VertexSetFromEx(HVERTEX vertex, const VertexStruct* source, double dx, double dy,
                                 double dz) {
  if (!vertex || !source) {
    DB_TRACE("VertexSetFromEx: a source vertex is required");
    return 0;
  }
  VertexSetFrom(vertex, source, dx, dy, dz);
  // Only the all-flags state carries over; any other source flags leave the target with
  // DB_VRT_FLAGS_NEW.
  vertex->flags = source->flags == DB_VRT_FLAGS_ALL ? DB_VRT_FLAGS_ALL : DB_VRT_FLAGS_NEW;
  return 1;
}

// Each null output pointer is skipped, and the result is 1 whenever the vertex exists.
DRAWBASE_API int VertexGetXYZ(const VertexStruct* vertex, double* x, double* y, double* z) {
  if (!vertex) return 0;
  if (x) *x = vertex->x;
  if (y) *y = vertex->y;
  if (z) *z = vertex->z;
  return 1;
}

// The tolerances grow with the magnitudes of a's coordinates only, and each axis difference is
// added into the next, so z is tested against the sum of all three differences. Example: a = (1,
// 0, 0) and b = (1 + 5e-11, 0, 0) give dx = 5e-11 <= 2e-10, dy = 5e-11 <= 1.1e-10 and dz = 5e-11
// <= 1.001e-10, so the result is 1.
DRAWBASE_API int VertexEqual(const VertexStruct* a, const VertexStruct* b) {
  if (!a || !b) return 0;
  constexpr double kRel = 1e-10;
  double ax = std::fabs(a->x), ay = std::fabs(a->y), az = std::fabs(a->z);
  double dx = std::fabs(a->x - b->x);
  // The test is written as a negated <=, so a NaN difference fails it.
  if (!(dx <= ax * kRel + 1e-10)) return 0;
  double dy = std::fabs(a->y - b->y) + dx;
  if (!(dy <= (ay + ax) * kRel + 1e-11)) return 0;
  double dz = std::fabs(a->z - b->z) + dy;
  return dz <= (az + ay + ax) * kRel + 1e-12 ? 1 : 0;
}

DRAWBASE_API int VertexInExtents(const VertexStruct* vertex, const ExtentsStruct* extents,
                                 double tolerance) {
  // A missing vertex or extents counts as outside on all four sides.
  if (!vertex || !extents) return DB_OUT_LEFT | DB_OUT_RIGHT | DB_OUT_TOP | DB_OUT_BOTTOM;
  // box is read as left, right, bottom, top, and z is not tested. Example: box (0, 10, 0, 10) with
  // tolerance 0.5 and point (-1, 5) gives DB_OUT_LEFT, since -1 < -0.5.
  const double* b = extents->box;
  int code = 0;
  if (vertex->x < b[0] - tolerance) code |= DB_OUT_LEFT;
  if (vertex->x > b[1] + tolerance) code |= DB_OUT_RIGHT;
  if (vertex->y < b[2] - tolerance) code |= DB_OUT_BOTTOM;
  if (vertex->y > b[3] + tolerance) code |= DB_OUT_TOP;
  return code;
}

DRAWBASE_API int VertexInExtentsAtAll(const VertexStruct* vertex, const ExtentsStruct* extents,
                                      double tolerance) {
  if (!vertex || !extents) return 0;
  // The result is 1 only when no outcode bit is set, that is, when the point lies within the
  // extents widened by the tolerance.
  return VertexInExtents(vertex, extents, tolerance) == 0 ? 1 : 0;
}

DRAWBASE_API int VertexNormalize(HVERTEX vertex) {
  if (!vertex) return 0;
  double len = std::sqrt(vertex->x * vertex->x + vertex->y * vertex->y + vertex->z * vertex->z);
  // A length at or below 1e-10, or one that is NaN or infinite, leaves the vertex as it was and
  // returns 0. Example: (3, 4, 0) becomes (0.6, 0.8, 0).
  if (!(len > 1e-10) || !std::isfinite(len)) return 0;
  Store(vertex, vertex->x / len, vertex->y / len, vertex->z / len);
  return 1;
}

DRAWBASE_API int VertexTransform(HVERTEX vertex, const MatrixStruct* matrix) {
  if (!vertex) return 0;
  // A null matrix acts as identity: nothing changes and the call still succeeds.
  if (!matrix) return 1;
  Store(vertex, geometry::TransformPoint(matrix->m, Point(vertex)));
  return 1;
}

DRAWBASE_API int VertexTransformXY(HVERTEX vertex, const MatrixStruct* matrix) {
  if (!vertex) return 0;
  if (!matrix) return 1;
  // The point is transformed with its z set to 0, and the vertex keeps its own z.
  Vec3 p = geometry::TransformPoint(matrix->m, {vertex->x, vertex->y, 0});
  Store(vertex, p.x, p.y, vertex->z);
  return 1;
}

DRAWBASE_API int VertexTransformAsVector(HVERTEX vertex, const MatrixStruct* matrix) {
  if (!vertex) return 0;
  if (!matrix) return 1;
  // Works like VertexTransform but goes through TransformVector instead of TransformPoint.
  Store(vertex, geometry::TransformVector(matrix->m, Point(vertex)));
  return 1;
}

DRAWBASE_API int VertexBackOrthoTransform(HVERTEX vertex, const MatrixStruct* matrix) {
  if (!vertex) return 0;
  if (!matrix) return 1;
  const double* m = matrix->m;
  // Row 3 is taken as the origin and subtracted first. This inverts M only when rows 0 to 2 are
  // orthonormal. Example: rows (0,1,0), (-1,0,0) and (0,0,1) with origin (5,0,0) map (5,2,0) to
  // (2,0,0).
  Vec3 p = Point(vertex) - geometry::Row(m, 3);
  // The transposed rotation: each row of M is one axis, so the local coordinate along an axis
  // is the dot product with that row.
  Store(vertex, geometry::Dot(p, geometry::Row(m, 0)), geometry::Dot(p, geometry::Row(m, 1)),
        geometry::Dot(p, geometry::Row(m, 2)));
  return 1;
}

DRAWBASE_API int VertexTransformToPlane(HVERTEX vertex, const MatrixStruct* matrix) {
  if (!vertex) return 0;
  Vec3 p = Point(vertex);
  // Flattens the point onto z = 0 after the optional transform; with a null matrix only z is
  // dropped.
  if (matrix) p = geometry::TransformPoint(matrix->m, p);
  Store(vertex, p.x, p.y, 0.0);
  return 1;
}

DRAWBASE_API HVERTEX VertexCopy(const VertexStruct* source, const MatrixStruct* matrix) {
  if (!source) return nullptr;
  // The copy starts with DB_VRT_FLAGS_NEW; neither the source's flags nor its id are copied.
  VertexStruct* v = NewVertexRecord(source->x, source->y, source->z);
  if (v && matrix) VertexTransform(v, matrix);
  return v;
}

DRAWBASE_API int VertexCopyFlags(HVERTEX to, const VertexStruct* from) {
  if (!to || !from) return 0;
  to->flags = from->flags;
  return 1;
}

DRAWBASE_API int prVertexSetFlags(HVERTEX vertex, uint32_t flags) {
  if (!vertex) return 0;
  // Flags are kept in 16 bits, so higher bits are dropped: 0x10001 stores 0x0001.
  vertex->flags = static_cast<uint16_t>(flags);
  return 1;
}

DRAWBASE_API int prVertexSetSomeFlags(HVERTEX vertex, uint32_t set, uint32_t clear) {
  if (!vertex) return 0;
  // Clear is applied before set, so a bit named in both ends up set.
  vertex->flags = static_cast<uint16_t>((vertex->flags & ~clear) | set);
  return 1;
}

DRAWBASE_API uint32_t prVertexGetFlags(const VertexStruct* vertex) { return vertex ? vertex->flags : 0; }

DRAWBASE_API uint32_t VertexGetID(const VertexStruct* vertex) { return vertex ? vertex->id : 0; }

DRAWBASE_API int VertexSetID(HVERTEX vertex, uint32_t id) {
  if (!vertex) return 0;
  GraphicStruct* g = vertex->graphic;
  if (!g) return 0;  // a free vertex keeps its identifier
  // The vertex leaves the drawing's map before its id changes, and re-enters it only under a
  // non-zero new id. This happens only when the old id is non-zero and different, the graphic is
  // normal and it has a drawing. In every other case the id is simply stored.
  const bool done = GuardedRun([&] {
    DrawingStruct* d = DrawingOf(g);
    if (vertex->id && vertex->id != id && IsNormal(g) && d) {
      LeaveVertexMap(d, vertex);
      vertex->id = id;
      if (id) EnterVertexMap(d, vertex);
    } else {
      vertex->id = id;
    }
  });
  // A false result from GuardedRun is passed on as 0.
  if (!done) return 0;
  return 1;
}

DRAWBASE_API DbWrapper* VertexGetWrapper(const VertexStruct* vertex) {
  return vertex ? vertex->wrapper : nullptr;
}

DRAWBASE_API int VertexSetWrapper(HVERTEX vertex, DbWrapper* wrapper) {
  if (!vertex) return 0;
  // The old wrapper is released only when a different one is set, so setting the same wrapper
  // again changes nothing. The new wrapper is released later by ReleaseVertexRecord.
  if (vertex->wrapper != wrapper) {
    ReleaseWrapper(vertex->wrapper);
    vertex->wrapper = wrapper;
  }
  return 1;
}

}  // extern "C"
