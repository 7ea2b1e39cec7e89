// The drawing's object styles: their block graphics are released with the drawing.
#pragma once

#include <drawbase/types.h>

namespace drawbase::graphics {

// Disposes the block graphic of every entry of the drawing's property-tree table (the entries
// are left empty); called by the drawing before it disposes the table.
void DisposePropertyTrees(DrawingStruct* drawing);

}  // namespace drawbase::graphics
