// Extents records: an axis-aligned box with a flag word. A graphic record begins with the same
// header (mark, wrapper, flags, box), so the extents functions work on a graphic directly.
//
// Threads: an extents record is used from one thread at a time; the record pool is safe from
// any thread.
#ifndef DRAWBASE_EXTENTS_H
#define DRAWBASE_EXTENTS_H

#include <drawbase/types.h>
#include <drawbase/wrapper.h>

DRAWBASE_BEGIN_C

/* The box is empty (not valid) while every bound is DB_EXTENTS_EMPTY. */
#define DB_EXTENTS_EMPTY 1.7976931348623157e308
/* Flag bit of the header: the box must be recomputed. */
#define DB_EXTENTS_FLAG_DIRTY 0x10u

struct ExtentsStruct {
  uint8_t mark;
  DbWrapper* wrapper;
  uint32_t flags;
  double box[6]; /* x min, x max, y min, y max, z min, z max */
};

#ifdef __cplusplus
static_assert(sizeof(ExtentsStruct) == 72 && offsetof(ExtentsStruct, flags) == 16 &&
                  offsetof(ExtentsStruct, box) == 24,
              "extents header layout");
#endif

/* ---- extents records ---------------------------------------------------------------------- */
/* A new empty extents record from the "Extents" pool; null (result code 1) when memory is
 * exhausted. */
DRAWBASE_API ExtentsStruct* ExtentsNewEx(void);
/* Returns the record to its pool and clears *extents; null or a cleared handle is a no-op. */
DRAWBASE_API void ExtentsDispose(ExtentsStruct** extents);
/* Sets the box from two corners (x1, y1, z1) and (x2, y2, z2), each axis ordered so that the
 * minimum comes first. 1, or 0 (the box unchanged) for a null record or a coordinate that is
 * not finite. */
DRAWBASE_API int ExtentsSet(ExtentsStruct* extents, double x1, double y1, double z1, double x2, double y2,
                            double z2);
/* Makes the box empty; 1, or 0 for null. */
DRAWBASE_API int ExtentsSetEmpty(ExtentsStruct* extents);
/* 1 when the box is valid (not empty and ordered). */
DRAWBASE_API int ExtentsIsValid(const ExtentsStruct* extents);

DRAWBASE_END_C

#endif /* DRAWBASE_EXTENTS_H */
