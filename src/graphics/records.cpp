// The graphic and vertex records live in fixed-size pools; their layouts must fit the blocks.
#include <drawbase/extents.h>
#include <drawbase/graphic.h>
#include <drawbase/vertex.h>

#include "platform/record_pool.h"

namespace drawbase::graphics {

using platform::kPoolBlockSize;
using platform::PoolKind;

static_assert(sizeof(GraphicStruct) <= kPoolBlockSize[int(PoolKind::Graphic)],
              "the graphic record must fit a Graphic pool block");
static_assert(sizeof(VertexStruct) <= kPoolBlockSize[int(PoolKind::Vertex)],
              "the vertex record must fit a Vertex pool block");
static_assert(sizeof(ExtentsStruct) <= kPoolBlockSize[int(PoolKind::Extents)],
              "the extents record must fit an Extents pool block");
// Extents functions work on a graphic through the common header.
static_assert(offsetof(GraphicStruct, flags) == offsetof(ExtentsStruct, flags) &&
                  offsetof(GraphicStruct, extents) == offsetof(ExtentsStruct, box),
              "graphic and extents records share their header");

}  // namespace drawbase::graphics
