// The drawing's identifier maps as the graphic and vertex code reach them.
//
// The graphic map and the vertex map hold, for each identifier, a chain of entries allocated
// with DBAPINewEx: the map's value is the chain's first entry. Several graphics (copies) may
// share an identifier; the entry's normal bit follows the graphic's normal flag, and the
// holder is the first entry with the bit set.
#pragma once

#include "app/records.h"

#include <drawbase/maps.h>

namespace drawbase::app {

struct GraphicMapEntry {
  GraphicStruct* graphic;
  GraphicMapEntry* next;
  uint32_t flags;  // bit 0: normal
};
inline constexpr uint32_t kMapEntryNormal = 0x1;

struct VertexMapEntry {
  VertexStruct* vertex;
  VertexMapEntry* next;
};

// What a named map holds, which decides what disposing it releases.
enum class MapRole : uint8_t {
  GraphicChains,  // values are chains of GraphicMapEntry
  VertexChains,   // values are chains of VertexMapEntry
  Sequence,       // values are sequence numbers (regulating maps): nothing to release
};

// The current graphic and vertex maps (null when the drawing has none).
CZrwMap* DrawingGraphicMap(DrawingStruct* drawing);
CZrwMap* DrawingVertexMap(DrawingStruct* drawing);
// The next graphic or vertex identifier becomes id + 1 when `id` is not below it, so that
// identifiers read from files are never handed out again.
void DrawingRaiseNextID(DrawingStruct* drawing, uint32_t id);
void DrawingRaiseNextVertexID(DrawingStruct* drawing, uint32_t id);
// The named map `name`, created as CZrwMap(1117, 0, 0) with the sequence role when absent
// (regulating maps). Null when it cannot be made.
CZrwMap* GetOrCreateSequenceMap(DrawingStruct* drawing, const char* name);

// Creation and release of the whole set of maps with the drawing.
bool CreateDrawingMaps(DrawingStruct* drawing);
void DisposeDrawingMaps(DrawingStruct* drawing);

}  // namespace drawbase::app
