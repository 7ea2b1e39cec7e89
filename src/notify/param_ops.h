// Copying and releasing parameter cells the way the engine does (the copy rule).
#pragma once

#include <drawbase/dbnfapi.h>

namespace drawbase::notify {

// Makes `dst` (uninitialised storage) a copy of `src` by the copy rule; a null `src` gives an
// empty cell.
void CopyParam(DbnfParam* dst, const DbnfParam* src);
// Releases a cell: lowers a counted graphic's count (traced when it was already 0) and clears
// the variant. The cell is left empty.
void ClearParam(DbnfParam* p);
void AddGraphicRef(GraphicStruct* graphic);
// Lowers the count; 0 when it was already 0.
int ReleaseGraphicRef(GraphicStruct* graphic);
// The process-wide change-notification switch that tables consult (DBAPISetGlobalNotify).
int GlobalNotifyFlag();
void SetGlobalNotifyFlag(int flag);
// While suspended, releasing a cell leaves graphic counts alone: the engine is being torn down
// with the library, when the graphics its records still name may already be gone.
void SuspendGraphicCounts(bool suspended);

}  // namespace drawbase::notify
