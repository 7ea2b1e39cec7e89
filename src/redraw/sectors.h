// Sector masks inside the library: the border mask of a view box, and the checks the pass makes
// before it trusts an index.
#pragma once

#include <drawbase/graphic.h>
#include <drawbase/redraw.h>

namespace drawbase::redraw {

// Calls `f` for each direct child of `g` in ring order; the next child is read before the call.
template <typename F>
void ForEachChild(GraphicStruct* g, F&& f) {
  GraphicStruct* first = g->first_child;
  if (!first) return;
  GraphicStruct* c = first;
  do {
    GraphicStruct* next = c->next;
    f(c);
    c = next;
  } while (c != first);
}

// The mask of the grid cells that the edges of `extents` cross: the columns of its left and
// right edges and the rows of its bottom and top edges (an edge beside the grid adds nothing).
uint16_t SectorsCheckBorder(const DbSectorIndex* index, const ExtentsStruct* extents);

// True when the box (x min, x max, y min, y max first) lies within the grid's outer bounds.
bool SectorsCover(const DbSectorIndex* index, const double* box);

// Brings a root's index up to date for a pass over `box` (the root's extents): a root whose
// index waits for a reset, or whose extents reach beyond the grid, has it laid over `box` and
// every child's mask marked to be recomputed. True when the index is ready for culling.
bool SectorsPrepare(GraphicStruct* root, const double* box);

}  // namespace drawbase::redraw
