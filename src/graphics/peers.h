// Calls from the graphic module into subsystems that plug into it (regeneration methods,
// layers, matrices). Each call degrades to the documented neutral answer while the subsystem
// is not part of the library.
#pragma once

#include <drawbase/graphic.h>

#include "foundation/peers.h"

#include <cstdint>

namespace drawbase::graphics {

// RegenMethodOnNewGraphic / RegenMethodOnDisposeGraphic for the graphic's method; `app` may be
// an application, a drawing or null (the current application).
void RegenOnNew(void* app, GraphicStruct* g);
void RegenOnDispose(GraphicStruct* g);
// RegenMethodOnCopyGraphic for the method of a finished copy.
void RegenOnCopy(GraphicStruct* copy, GraphicStruct* source);
// The graphic's method's answer to `request` (a seam::RegenRequestCode); -1 when not handled or there is no method.
int32_t RegenRequest(GraphicStruct* g, uint32_t request, void* data);
// Regenerates through the method (the application's intrinsic-property method standing in
// for a graphic without one); false when no method could be called.
bool RegenThroughMethod(GraphicStruct* g);
// Tells the regeneration lock that the subtree was linked into, unlinked or detached from a
// tree, or that a graphic whose lock count is positive is disposed.
void RegenLockMoved(GraphicStruct* subtree);
void RegenLockDisposed(GraphicStruct* g);

// The kind-specific update that comes before (or instead of) the method's regeneration: arcs,
// texts, viewport graphics, blocks, OLE graphics and the block of an insert.
void UpdateByType(GraphicStruct* g);

// The picture extents of an insert from its block (block queries); false when there are none
// (no block, an empty block, or no block code), and `box` is then untouched.
bool InsertExtents(GraphicStruct* insert, double* box);

// True when the graphic's pen makes its extents flexible (scale system 2 or 4 and width 0);
// false while pen records cannot be read.
bool PenIsFlexi(GraphicStruct* g);

// Layer states of the graphic's layer: hidden (invisible or frozen) and, with `read_only`,
// also read-only. False (not hidden) when the layer subsystem or the layer is missing.
bool LayerHidden(GraphicStruct* g, bool read_only);
// True when the graphic's layer is shown in the viewport (also when it cannot be told).
bool LayerInViewport(GraphicStruct* g, ViewportStruct* viewport);

// True when inserting `insert` under `parent` would make a block contain an insert of itself,
// directly or through the inserts nested in its block.
bool InsertWouldContainItself(GraphicStruct* parent, GraphicStruct* insert);

// Returns a matrix record to its pool.
void ReleaseMatrix(MatrixStruct* m);

}  // namespace drawbase::graphics
