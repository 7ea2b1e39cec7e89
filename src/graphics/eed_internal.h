// The EED table a kind-16 graphic owns: made with the graphic, copied with it (every entry's
// data deep-copied) and released with it (every entry's data released).
#pragma once

#include <drawbase/table.h>

namespace drawbase::graphics {

HTABLE EedNewTable();
HTABLE EedCopyTable(HTABLE from);
void EedDisposeTable(HTABLE* table);

}  // namespace drawbase::graphics
