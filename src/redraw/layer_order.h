// The drawing order of layers, as the redraw pass asks for it.
//
// A peer table in the shape of the library's other seams: the layer table fills the slot from
// its own source file when it is part of the library; an empty slot gives every layer order 0,
// so one walk draws everything in the order of the tree.
#pragma once

#include <drawbase/types.h>

#include <cstdint>

namespace drawbase::redraw {

struct LayerOrderPeer {
  // LayerGetOrder: the order (0 ... 65535) of layer `layer` of the drawing, drawn lowest first.
  int32_t (*order)(DrawingStruct* drawing, int32_t layer);
};

inline constinit LayerOrderPeer g_layer_order{};

inline uint16_t LayerOrderOf(DrawingStruct* drawing, int32_t layer) {
  if (!g_layer_order.order) return 0;
  int32_t order = g_layer_order.order(drawing, layer);
  return order < 0 ? 0 : order > 0xFFFF ? 0xFFFF : uint16_t(order);
}

}  // namespace drawbase::redraw
