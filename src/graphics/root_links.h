// The roots a drawing makes (model space, paper space, any graphic set as its current root)
// carry the drawing in their parent link. The drawing remembers them, so that its disposal
// detaches every one still linked to it (no graphic keeps a link to a disposed drawing), and a
// root that is disposed first is forgotten.
#pragma once

#include <drawbase/graphic.h>

namespace drawbase::graphics {

// Remembers `g` as a root that `drawing` made (its parent link is the drawing). False when
// memory ran out; nothing is remembered then.
bool RememberRoot(DrawingStruct* drawing, GraphicStruct* g);
// Forgets `g`, being disposed (cheap for a graphic that no drawing made a root).
void ForgetRoot(GraphicStruct* g);
// Detaches every root that `drawing` made and that still names it as parent: the parent link
// is cleared, the root flag dropped and the wrapper told; the graphics themselves live on.
void DetachRoots(DrawingStruct* drawing);

}  // namespace drawbase::graphics
