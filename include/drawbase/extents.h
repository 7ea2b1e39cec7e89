// Extents records: an axis-aligned box with a flag word. A graphic record begins with the same
// header (mark, wrapper, flags, box), so the extents functions work on a graphic directly.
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

DRAWBASE_END_C

#endif /* DRAWBASE_EXTENTS_H */
