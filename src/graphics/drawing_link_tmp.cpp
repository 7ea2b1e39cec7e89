// Interim drawing link while the library has no drawing record: nothing can make a graphic
// belong to a drawing yet (a root's owner is never a drawing), so none of these is reached.
// Replaced by the link to the drawing record as soon as drawings exist.
#include "graphics/drawing_link.h"

namespace drawbase::graphics {
AppStruct* AppOfDrawing(DrawingStruct*) { return nullptr; }
void MarkDrawingModified(DrawingStruct*, bool) {}
uint32_t TakeGraphicID(DrawingStruct*) { return 0; }
uint32_t TakeVertexID(DrawingStruct*) { return 0; }
void EnterMaps(DrawingStruct*, GraphicStruct*) {}
void LeaveMaps(DrawingStruct*, GraphicStruct*, bool) {}
void SetMapsNormal(DrawingStruct*, GraphicStruct*, bool) {}
void EnterVertexMap(DrawingStruct*, VertexStruct*) {}
void LeaveVertexMap(DrawingStruct*, VertexStruct*) {}
}  // namespace drawbase::graphics
