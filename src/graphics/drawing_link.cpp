// The graphic module's side of the drawing link: the drawing record and its identifier maps
// belong to the application layer, reached through the seam it fills and its exported functions.
#include "graphics/drawing_link.h"

#include <drawbase/drawing.h>

#include "foundation/peers.h"
#include "foundation/seam.h"

namespace drawbase::graphics {

using seam::DrawingLink;

AppStruct* AppOfDrawing(DrawingStruct* drawing) {
  return seam::Ask<&DrawingLink::app_of>(static_cast<AppStruct*>(nullptr), drawing);
}

void MarkDrawingModified(DrawingStruct* drawing, bool keep_bit) {
  seam::Tell<&DrawingLink::mark_modified>(drawing, int(keep_bit));
}

uint32_t TakeGraphicID(DrawingStruct* drawing) { return DrawingGetNextID(drawing, 1); }
uint32_t TakeVertexID(DrawingStruct* drawing) { return DrawingGetNextVertexID(drawing, 1); }

void EnterMaps(DrawingStruct* drawing, GraphicStruct* g) { seam::Tell<&DrawingLink::enter_maps>(drawing, g); }

void LeaveMaps(DrawingStruct* drawing, GraphicStruct* g, bool drop_ties) {
  seam::Tell<&DrawingLink::leave_maps>(drawing, g, int(drop_ties));
}

void SetMapsNormal(DrawingStruct* drawing, GraphicStruct* g, bool on) {
  seam::Tell<&DrawingLink::set_maps_normal>(drawing, g, int(on));
}

void EnterVertexMap(DrawingStruct* drawing, VertexStruct* v) { seam::Tell<&DrawingLink::enter_vertex>(drawing, v); }
void LeaveVertexMap(DrawingStruct* drawing, VertexStruct* v) { seam::Tell<&DrawingLink::leave_vertex>(drawing, v); }

}  // namespace drawbase::graphics
