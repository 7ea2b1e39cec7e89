// Extents records: boxes from the "Extents" pool, made and set through one set of functions.
#include <drawbase/extents.h>

#include "platform/record_pool.h"
#include "platform/trace.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace {

// Fills all six slots with the DB_EXTENTS_EMPTY marker. ExtentsIsValid checks only box[0] for that
// marker, so box[0] alone decides emptiness.
void Empty(ExtentsStruct* e) { std::fill(e->box, e->box + 6, DB_EXTENTS_EMPTY); }

}  // namespace

extern "C" {

DRAWBASE_API ExtentsStruct* ExtentsNewEx(void) {
  // A new record is made empty before it is returned. It stays invalid until ExtentsSet fills it.
  auto* e = static_cast<ExtentsStruct*>(drawbase::platform::Pool(drawbase::platform::PoolKind::Extents).Alloc());
  if (!e) {
    DB_TRACE("no memory for an extents record");
    return nullptr;
  }
  Empty(e);
  return e;
}

DRAWBASE_API void ExtentsDispose(ExtentsStruct** extents) {
  if (!extents || !*extents) return;
  drawbase::platform::Pool(drawbase::platform::PoolKind::Extents).Free(*extents);
  *extents = nullptr;
}

DRAWBASE_API int ExtentsSet(ExtentsStruct* e, double x1, double y1, double z1, double x2, double y2, double z2) {
  if (!e) return 0;
  // Any non-finite corner rejects the whole call and leaves the box unchanged.
  for (double v : {x1, y1, z1, x2, y2, z2})
    if (!std::isfinite(v)) return 0;
  // Slots are (min, max) pairs per axis, in the order x, y, z. For example, x1 = 5 and x2 = 2 give
  // box[0] = 2 and box[1] = 5, so corners may come in any order.
  e->box[0] = std::min(x1, x2), e->box[1] = std::max(x1, x2);
  e->box[2] = std::min(y1, y2), e->box[3] = std::max(y1, y2);
  e->box[4] = std::min(z1, z2), e->box[5] = std::max(z1, z2);
  return 1;
}

DRAWBASE_API int ExtentsSetEmpty(ExtentsStruct* e) {
  if (!e) return 0;
  Empty(e);
  return 1;
}

// Valid means non-null, not marked empty, and min <= max on all three axes.
DRAWBASE_API int ExtentsIsValid(const ExtentsStruct* e) {
  return e && e->box[0] != DB_EXTENTS_EMPTY && e->box[0] <= e->box[1] && e->box[2] <= e->box[3] &&
                 e->box[4] <= e->box[5]
             ? 1
             : 0;
}

}  // extern "C"
