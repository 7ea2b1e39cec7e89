// The demo drawing: graphic number i of a grid of `columns` columns (the demo command's has
// 1,000), two units apart. Graphics
// cycle through lines (two vertices), quarter arcs of radius 1 (centre, start, end) and
// polylines (five vertices); every hundredth is a group holding a line and a polyline.
#pragma once

#include <drawbase/graphic.h>

#include <cstdint>

namespace cli {

// A new graphic of the drawing (not yet added to a tree), or null when memory is exhausted.
HGRAPHIC DemoGraphic(HDRAWING drawing, uint64_t i, uint64_t columns);

}  // namespace cli
