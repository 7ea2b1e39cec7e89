// The drawing's tables: the slots made by DrawingNewEx, the maps table (slot 25) whose
// entries carry the named identifier maps, and their release with the drawing.
#pragma once

#include "app/records.h"

namespace drawbase::app {

// The tables DrawingNewEx makes itself (slots 13, 3, 33, 10, 16, 17, 14), each in its step.
// False when a table cannot be made.
bool CreateDrawingTable(DrawingStruct* drawing, int slot);
// Disposes a slot's table (its entries' data stay with their owners), clearing the slot.
void DisposeDrawingTable(DrawingStruct* drawing, int slot);

// The maps table "<prefix>_Maps_" in slot 25.
bool CreateMapsTable(DrawingStruct* drawing);
void DisposeMapsTable(DrawingStruct* drawing);
bool MapsTableAdd(DrawingStruct* drawing, NamedMap* map);
void MapsTableUpdate(DrawingStruct* drawing, NamedMap* map);
void MapsTableRemove(DrawingStruct* drawing, NamedMap* map);

}  // namespace drawbase::app
