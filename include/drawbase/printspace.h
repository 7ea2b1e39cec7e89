// Print spaces: the paper layouts of a drawing.
//
// A drawing has one model space and any number of print spaces. Each print space owns its
// paper-space root graphic, its own settings table (a defaults table like the drawing's table
// 0) and an optional margins graphic, and carries a print order (a positive number used to
// print them in sequence). One print space is active: its root is the drawing's paper root, and
// its paper settings (the print-space variables, DrawingMapPrintSpaceVariables) live in the
// drawing's table 0 while it is active. Switching saves the outgoing settings into the
// outgoing print space's table and loads the incoming ones into table 0.
//
// The print spaces are the entries of the drawing's table "<prefix>_PrintSpace_"
// (PrintSpaceGetHandle): wide names, unique without regard to case, at most 260 characters;
// identifiers start at 1. A new drawing has one print space, "Paper 1", active.
//
// Threads: as the drawing (one thread at a time).
#ifndef DRAWBASE_PRINTSPACE_H
#define DRAWBASE_PRINTSPACE_H

#include <drawbase/drawing.h>
#include <drawbase/graphic.h>
#include <drawbase/table.h>
#include <drawbase/types.h>

DRAWBASE_BEGIN_C

/* Longest print-space name, in characters. */
#define DB_PRINTSPACE_NAME_LIMIT 260

/* Paper background answered when nothing is stored: white. */
#define DB_BACKGROUND_DEFAULT 0xFFFFFFu

/* The drawing's print-space table; null without one. */
DRAWBASE_API HTABLE PrintSpaceGetHandle(DrawingStruct* drawing);

/* A new print space named `name`; its identifier, or the identifier of the print space that
 * already has the name. `root` (or a new paper-space container) and `settings` (or a new
 * defaults table loaded from the profile section "Drawing_Defaults") are taken over by the
 * print space, which disposes them with itself. With `order` 0 it takes the free number, else
 * every print space at or above `order` moves up by one and it takes `order`. 0 for a missing
 * drawing or table, an empty or too long name, or a root that already belongs to a tree. */
DRAWBASE_API uint32_t DrawingNewPrintSpace(DrawingStruct* drawing, const WCHAR* name, GraphicStruct* root,
                                           HTABLE settings, uint32_t order);
/* Replaces the root and the settings table of print space `id`. The print space takes over
 * what it is given and disposes what it held (a root with its whole tree, a table with its
 * entries), except what it is given again. A root may not be null. When the print space is
 * active, the new root becomes the drawing's paper root. 1 on success, 0 (nothing changed) for
 * an unknown identifier, a null root or a root that belongs to another tree. */
DRAWBASE_API int DrawingSetPrintSpace(DrawingStruct* drawing, uint32_t id, GraphicStruct* root, HTABLE settings);
/* The identifier of the print space named `name` (case ignored), 0 when none. */
DRAWBASE_API uint32_t DrawingGetPrintSpaceID(DrawingStruct* drawing, const WCHAR* name);
/* Copies the name with its terminating zero; 1 when copied, 0 (empty buffer) for an unknown
 * identifier or a buffer too small for the whole name. */
DRAWBASE_API int DrawingGetPrintSpaceName(DrawingStruct* drawing, uint32_t id, WCHAR* buffer, int size);
/* Renames; 1 on success, 0 for an unknown print space, an empty or too long name or a name
 * another print space has. NFE_PS_RENAMED is sent (drawing, identifier). */
DRAWBASE_API int DrawingSetPrintSpaceName(DrawingStruct* drawing, uint32_t id, const WCHAR* name);
DRAWBASE_API int DrawingRenamePrintSpace(DrawingStruct* drawing, const WCHAR* oldName, const WCHAR* newName);
/* The print space's root and settings table; null for an unknown identifier. */
DRAWBASE_API GraphicStruct* DrawingGetPrintSpaceGraphic(DrawingStruct* drawing, uint32_t id);
DRAWBASE_API HTABLE DrawingGetPrintSpaceTable(DrawingStruct* drawing, uint32_t id);
/* The margins graphic (owned by the print space); setting disposes the previous one. */
DRAWBASE_API GraphicStruct* DrawingPrintSpaceGetMargins(DrawingStruct* drawing, uint32_t id);
DRAWBASE_API int DrawingPrintSpaceSetMargins(DrawingStruct* drawing, uint32_t id, GraphicStruct* margins);
/* Print spaces in table order; `cursor` is the caller's (any value for the first). 0 at the end. */
DRAWBASE_API uint32_t DrawingGetFirstPrintSpace(DrawingStruct* drawing, uint32_t* cursor);
DRAWBASE_API uint32_t DrawingGetNextPrintSpace(DrawingStruct* drawing, uint32_t* cursor);
/* Makes print space `id` active (see above); 1 on success, 0 for an unknown identifier. */
DRAWBASE_API int DrawingSetActivePaperSpace(DrawingStruct* drawing, uint32_t id);
/* Copies every print-space variable from `from` to `to` (the target's change notification is
 * off meanwhile). A variable the source lacks is cleared in the target, except the margins,
 * which are written as 0, as are negative margins. `flag` is kept for callers; the copy does
 * not depend on it. 1 on success. */
DRAWBASE_API int DrawingCopyPrintSpaceVariables(DrawingStruct* drawing, HTABLE from, HTABLE to, int flag);
/* A new zero-terminated array (DBAPIDisposeEx) of the print-space variable identifiers in
 * `*array`; returns their number, 0 (and null) when memory ran out. */
DRAWBASE_API int DrawingMapPrintSpaceVariables(uint32_t** array);
/* Deletes print space `id` with its root tree, margins and settings table. The active print
 * space and the last one are not deleted (0). NFE_PS_REMOVED is sent first. */
DRAWBASE_API int DrawingDeletePrintSpace(DrawingStruct* drawing, uint32_t id);
/* A copy of the active print space named `name` (its settings and the copies of its root's
 * children); the new identifier, 0 when the name is empty or taken or a part failed. */
DRAWBASE_API uint32_t DrawingDuplicatePrintSpace(DrawingStruct* drawing, const WCHAR* name);
/* A copy, in `target`, of the print space named `name` of `source`. When `target` has a print
 * space of that name the copy is named after it with the first free number (" 1", " 2" ...). */
DRAWBASE_API uint32_t DrawingDuplicatePrintSpaceEx(DrawingStruct* source, DrawingStruct* target,
                                                   const WCHAR* name);
/* The print order of print space `id` (0 for an unknown one); setting 0 is refused. */
DRAWBASE_API uint32_t DrawingGetPrintSpaceOrder(DrawingStruct* drawing, uint32_t id);
DRAWBASE_API int DrawingSetPrintSpaceOrder(DrawingStruct* drawing, uint32_t id, uint32_t order);
/* The highest print order + 1 (1 for none). */
DRAWBASE_API uint32_t DrawingGetPrintSpaceFreeNumber(DrawingStruct* drawing);
/* Print spaces by increasing order, ties by increasing identifier: each call returns the next
 * one after the last returned and stores its order in `*order` (0 and no print space at the
 * end). The First form starts the walk; a walk continues only while `*order` is the order the
 * previous call stored (any other value starts after that order). */
DRAWBASE_API uint32_t DrawingGetFirstPrintSpaceInPrintOrder(DrawingStruct* drawing, uint32_t* order);
DRAWBASE_API uint32_t DrawingGetNextPrintSpaceInPrintOrder(DrawingStruct* drawing, uint32_t* order);
/* Places print space `id` right after `order`: every other print space with an order above
 * `order` moves up by one and `id` takes `order` + 1. 1 on success. */
DRAWBASE_API int DrawingInsertPrintSpaceInPrintOrder(DrawingStruct* drawing, uint32_t id, uint32_t order);
/* Every print space with an order >= `order` moves up by one. 1 on success. */
DRAWBASE_API int DrawingPrintSpaceShiftPrintOrder(DrawingStruct* drawing, uint32_t order);
/* Backgrounds (colours as stored): the model background "$MODELBACKGROUND" of table 0; the
 * paper background "$PAPERBACKGROUND" of a print space (in table 0 while it is active). The
 * getters answer DB_BACKGROUND_DEFAULT when nothing is stored. With a null drawing these use
 * the first drawing of the current application. DrawingSetCurrentBackground writes both
 * variables of table 0; DrawingGetCurrentBackground is the active print space's paper
 * background in paper space and the model background in model space. */
DRAWBASE_API int DrawingSetModelBackground(DrawingStruct* drawing, uint32_t colour);
DRAWBASE_API uint32_t DrawingGetModelBackground(DrawingStruct* drawing);
DRAWBASE_API int DrawingSetPaperBackground(DrawingStruct* drawing, uint32_t printSpace, uint32_t colour);
DRAWBASE_API uint32_t DrawingGetPaperBackground(DrawingStruct* drawing, uint32_t printSpace);
DRAWBASE_API int DrawingSetCurrentBackground(DrawingStruct* drawing, uint32_t colour);
DRAWBASE_API uint32_t DrawingGetCurrentBackground(DrawingStruct* drawing);
/* The identifier of the active print space, 0 for none. */
DRAWBASE_API uint32_t DrawingGetActivePaperSpace(DrawingStruct* drawing);

DRAWBASE_END_C

#endif /* DRAWBASE_PRINTSPACE_H */
