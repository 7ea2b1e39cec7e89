// Vertices: 3D points with a 16-bit flag word, an optional identifier and an optional owning
// graphic. Free vertices serve as plain points and vectors; owned vertices form the ordered
// point list of a graphic, a circular doubly-linked ring held by the graphic record.
//
// Threads: vertices are used from the thread that owns their drawing (free vertices from the
// thread that made them); the rings have no locks. The vertex record pool is safe from any
// thread.
#ifndef DRAWBASE_VERTEX_H
#define DRAWBASE_VERTEX_H

#include <drawbase/types.h>
#include <drawbase/wrapper.h>

DRAWBASE_BEGIN_C

/* The vertex record, from the "Vertex" record pool. The layout is part of the interface:
 * matrix and redraw code read the coordinates directly. */
struct VertexStruct {
  DbWrapper* wrapper;     /* automation wrapper; told code 22 when joining or leaving a graphic */
  uint16_t flags;         /* DB_VRT_* bits; DB_VRT_FLAGS_NEW for a new vertex */
  GraphicStruct* graphic; /* owning graphic, null for a free vertex */
  VertexStruct* next;     /* ring links within the owning graphic */
  VertexStruct* prev;
  double x, y, z;         /* coordinates in drawing units */
  uint32_t id;            /* identifier within the drawing, 0 when none */
  DrawingStruct* mapped_in; /* the drawing whose vertex map holds this vertex, null when none */
};

#ifdef __cplusplus
static_assert(sizeof(VertexStruct) == 80, "vertex record layout");
static_assert(offsetof(VertexStruct, flags) == 8 && offsetof(VertexStruct, graphic) == 16 &&
                  offsetof(VertexStruct, next) == 24 && offsetof(VertexStruct, prev) == 32 &&
                  offsetof(VertexStruct, x) == 40 && offsetof(VertexStruct, y) == 48 &&
                  offsetof(VertexStruct, z) == 56 && offsetof(VertexStruct, id) == 64 &&
                  offsetof(VertexStruct, mapped_in) == 72,
              "vertex record layout");
#endif

/* Vertex flags. A new vertex has 0xF3; 0xFFFF is kept as a whole by VertexSetFromEx. */
#define DB_VRT_FLAGS_NEW 0x00F3u
#define DB_VRT_FLAGS_ALL 0xFFFFu
#define DB_VRT_VISIBLE 0x0001u /* cleared in the first vertex of the empty shape graphic */
#define DB_VRT_SNAP 0x0020u    /* considered by nearest-vertex snapping */
#define DB_VRT_DRAWN 0x0040u   /* cleared in the vertices of the application's scratch graphic */
/* Iteration mask that admits every vertex. */
#define DB_VRT_MASK_ALL ((uint32_t)-1)

/* Result bits of VertexInExtents (x and y only). */
#define DB_OUT_LEFT 1
#define DB_OUT_RIGHT 2
#define DB_OUT_TOP 4
#define DB_OUT_BOTTOM 8

/* ---- creation and disposal ---------------------------------------------------------------- */
/* A new free vertex (flags 0xF3, ID 0); null and result code 1 when memory is exhausted. */
DRAWBASE_API HVERTEX VertexNewEx(double x, double y, double z);
/* A new free vertex at `source`'s coordinates (the origin when null). */
DRAWBASE_API HVERTEX VertexNewFromEx(const VertexStruct* source);
/* Releases the wrapper, unlinks an owned vertex from its graphic and takes it out of the
 * drawing's vertex map, returns the record and clears the handle. Null is a no-op. */
DRAWBASE_API void VertexDispose(HVERTEX* vertex);

/* ---- coordinates -------------------------------------------------------------------------- */
/* Store coordinates; an owned vertex marks its graphic dirty and the graphic and its ancestors
 * extents-dirty. All return 1, or 0 for a null vertex (VertexSetFromEx also for a null
 * source). */
DRAWBASE_API int VertexSet(HVERTEX vertex, double x, double y, double z);
DRAWBASE_API int VertexSetFrom(HVERTEX vertex, const VertexStruct* source, double dx, double dy,
                               double dz);
DRAWBASE_API int VertexSetFromEx(HVERTEX vertex, const VertexStruct* source, double dx, double dy,
                                 double dz);
/* Copies the coordinates into x, y, z (any may be null); 1, or 0 for a null vertex. */
DRAWBASE_API int VertexGetXYZ(const VertexStruct* vertex, double* x, double* y, double* z);
/* Tolerant equality (relative 1e-10 per axis, accumulating); 0 when either is null. */
DRAWBASE_API int VertexEqual(const VertexStruct* a, const VertexStruct* b);
/* Outside code of x and y against the extents widened by `tolerance` (DB_OUT_* bits, 0 inside);
 * a null vertex or extents gives 0xF (outside everywhere). */
DRAWBASE_API int VertexInExtents(const VertexStruct* vertex, const ExtentsStruct* extents,
                                 double tolerance);
/* 1 when the vertex lies inside the widened extents in x and y. */
DRAWBASE_API int VertexInExtentsAtAll(const VertexStruct* vertex, const ExtentsStruct* extents,
                                      double tolerance);
/* Scales to length 1 when longer than 1e-10; 1 when scaled, 0 when left unchanged. */
DRAWBASE_API int VertexNormalize(HVERTEX vertex);

/* ---- transformations (a null matrix is the identity) ------------------------------------ */
/* The point's image p' = p * M; marks the owner as VertexSet does. 1, or 0 for a null vertex. */
DRAWBASE_API int VertexTransform(HVERTEX vertex, const MatrixStruct* matrix);
/* Only x and y are transformed (z taken as 0 for the product, and kept). */
DRAWBASE_API int VertexTransformXY(HVERTEX vertex, const MatrixStruct* matrix);
/* Transformed as a direction: the translation row is not applied. */
DRAWBASE_API int VertexTransformAsVector(HVERTEX vertex, const MatrixStruct* matrix);
/* Inverse of an orthonormal matrix: the translation is removed, then the transposed rotation
 * applied. */
DRAWBASE_API int VertexBackOrthoTransform(HVERTEX vertex, const MatrixStruct* matrix);
/* Transformed, then projected onto the plane z = 0 of the target system. */
DRAWBASE_API int VertexTransformToPlane(HVERTEX vertex, const MatrixStruct* matrix);
/* A new free vertex: `source`'s coordinates transformed by `matrix`, flags 0xF3, no ID. */
DRAWBASE_API HVERTEX VertexCopy(const VertexStruct* source, const MatrixStruct* matrix);

/* ---- flags, identifiers, wrapper -------------------------------------------------------- */
DRAWBASE_API int VertexCopyFlags(HVERTEX to, const VertexStruct* from);
DRAWBASE_API int prVertexSetFlags(HVERTEX vertex, uint32_t flags);
DRAWBASE_API int prVertexSetSomeFlags(HVERTEX vertex, uint32_t set, uint32_t clear);
DRAWBASE_API uint32_t prVertexGetFlags(const VertexStruct* vertex);
DRAWBASE_API uint32_t VertexGetID(const VertexStruct* vertex);
/* Acts only on an owned vertex: a vertex of a normal graphic in a drawing that already has a
 * different non-zero ID leaves the vertex map, takes the new ID and re-enters the map. */
DRAWBASE_API int VertexSetID(HVERTEX vertex, uint32_t id);
DRAWBASE_API DbWrapper* VertexGetWrapper(const VertexStruct* vertex);
/* Takes over one reference of `wrapper` and releases the previous one. */
DRAWBASE_API int VertexSetWrapper(HVERTEX vertex, DbWrapper* wrapper);

/* ---- the vertex ring of a graphic -------------------------------------------------------- */
/* Appends `vertex` (a copy of it with `copy`) to the graphic's ring; identifiers as the graphic
 * carries them. The linked vertex, or null on allocation failure or bad input. */
DRAWBASE_API HVERTEX GraphicVertexAddEx(HGRAPHIC graphic, HVERTEX vertex, int keepID, int copy);
/* GraphicVertexAddEx(graphic, vertex, 0, 1). */
DRAWBASE_API HVERTEX GraphicVertexAdd(HGRAPHIC graphic, const VertexStruct* vertex);
/* Links a copy of `vertex` (no ID) after `after`, or first when `after` is null; the copy, or
 * null for a surface graphic, an `after` of another graphic or an allocation failure. */
DRAWBASE_API HVERTEX GraphicVertexInsert(HGRAPHIC graphic, HVERTEX after,
                                         const VertexStruct* vertex);
/* Unlinks an owned vertex (not disposed, ID kept); the vertex, or null when it is not in the
 * graphic's ring. */
DRAWBASE_API HVERTEX GraphicVertexDelete(HGRAPHIC graphic, HVERTEX vertex);
/* Iteration over the vertices whose flags contain all bits of `mask` (-1: all). `pos` is the
 * caller's position word. A position that no longer belongs to `graphic` ends the iteration
 * (null). */
DRAWBASE_API HVERTEX GraphicVertexFirst(HGRAPHIC graphic, DB_UINT_PTR* pos, uint32_t reserved,
                                        uint32_t mask);
DRAWBASE_API HVERTEX GraphicVertexNext(HGRAPHIC graphic, DB_UINT_PTR* pos, uint32_t reserved,
                                       uint32_t mask);
DRAWBASE_API HVERTEX GraphicVertexLast(HGRAPHIC graphic, DB_UINT_PTR* pos, uint32_t reserved,
                                       uint32_t mask);
DRAWBASE_API HVERTEX GraphicVertexPrev(HGRAPHIC graphic, DB_UINT_PTR* pos, uint32_t reserved,
                                       uint32_t mask);
DRAWBASE_API uint32_t GraphicVertexCount(HGRAPHIC graphic, uint32_t reserved, uint32_t mask);
/* The vertex at 0-based `index`, null past the end. */
DRAWBASE_API HVERTEX GraphicVertexAt(HGRAPHIC graphic, uint32_t index);

DRAWBASE_END_C

#endif /* DRAWBASE_VERTEX_H */
