// The drawing order of a graphic's layer, as the redraw pass asks the layer table for it.
#pragma once

#include <drawbase/types.h>

#include "foundation/peers.h"
#include "foundation/seam.h"

#include <cstdint>

namespace drawbase::redraw {

// The order of layer `layer` clamped to 0 ... 65535; 0 while the layer table does not answer.
inline uint16_t LayerOrderOf(DrawingStruct* drawing, int32_t layer) {
  int32_t order = seam::Ask<&seam::LayerQueries::order>(int32_t(0), drawing, layer);
  return order < 0 ? 0 : order > 0xFFFF ? 0xFFFF : uint16_t(order);
}

}  // namespace drawbase::redraw
