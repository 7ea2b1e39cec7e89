// What the graphic module needs of a drawing: its application, its modified mark, identifier
// allocation, the identifier maps and the notification engine. The drawing record and its maps
// belong to the application layer above: these calls go through its drawing link
// (foundation/peers.h) and its exported functions.
#pragma once

#include <drawbase/graphic.h>

#include <cstdint>

namespace drawbase::graphics {

AppStruct* AppOfDrawing(DrawingStruct* drawing);
// Sets the modified bit and the last-change tick; with `keep_bit` the bit keeps its value.
void MarkDrawingModified(DrawingStruct* drawing, bool keep_bit);
// A new graphic or vertex ID (free IDs first); 0 when the drawing cannot give one.
uint32_t TakeGraphicID(DrawingStruct* drawing);
uint32_t TakeVertexID(DrawingStruct* drawing);

// The identifier maps over a subtree (DrawingMapAddGraphic, DrawingMapDeleteGraphicEx,
// DrawingMapGraphicSetNormal) and for one vertex. The drawing must be a drawing record.
void EnterMaps(DrawingStruct* drawing, GraphicStruct* g);
void LeaveMaps(DrawingStruct* drawing, GraphicStruct* g, bool drop_ties = true);
void SetMapsNormal(DrawingStruct* drawing, GraphicStruct* g, bool on);
void EnterVertexMap(DrawingStruct* drawing, VertexStruct* v);
void LeaveVertexMap(DrawingStruct* drawing, VertexStruct* v);

// Publishes a change of the graphic tree: `code` with (drawing, parent, child counted).
void NotifyTreeChange(DrawingStruct* drawing, uint32_t code, GraphicStruct* parent,
                      GraphicStruct* child);

// Notification codes sent by the graphic module.
constexpr uint32_t kNfeGraphicAdd = 29;     // NFE_DWG_GRF_ADD
constexpr uint32_t kNfeGraphicRemove = 31;  // NFE_DWG_GRF_REMOVE

}  // namespace drawbase::graphics
