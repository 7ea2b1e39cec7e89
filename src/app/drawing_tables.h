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

// Puts a table a subsystem made into slot `slot` (the block table), or clears the slot; the
// subsystem disposes it.
void SetDrawingTable(DrawingStruct* drawing, int slot, HTABLE table);
// Sets (`on`) or clears the `bits` of the drawing's 16-bit state word; returns the word as it
// was before.
uint16_t ChangeDrawingState(DrawingStruct* drawing, uint16_t bits, bool on);

// The maps table "<prefix>_Maps_" in slot 25.
bool CreateMapsTable(DrawingStruct* drawing);
void DisposeMapsTable(DrawingStruct* drawing);
bool MapsTableAdd(DrawingStruct* drawing, NamedMap* map);
void MapsTableUpdate(DrawingStruct* drawing, NamedMap* map);
void MapsTableRemove(DrawingStruct* drawing, NamedMap* map);

}  // namespace drawbase::app
