// Blocks, inserts and external references.
//
// A block is a named, reusable group of graphics: an entry of the drawing's block table (slot
// 5, "<prefix>_Blocks_"), whose data is the block graphic (kind 5) owned by the table; the
// block's contents are the graphic's children, its first vertex (when it has one) is its base
// point. An insert (kind 17) places a block: it carries the block table and the entry's
// identifier, and exactly four vertices that encode its transformation: the origin, origin + X
// axis, origin + Y axis and origin + Z axis (rows 3, 0, 1 and 2 of the matrix, matrix.h).
//
// A block flagged DB_BLOCK_XREF is an external reference: its contents are another drawing
// file, loaded on demand (BlockUpdate, dbBlockGetXrefDrawing) into a drawing the block owns. A
// relative reference path is taken relative to the folder of the referring drawing (its path
// name); the library itself opens regular files only, through the file filters; with an
// application callback (AppSetCallback) the host loads instead (DB_APPCB_LOAD_XREF). A
// reference cycle, or nesting deeper than DB_XREF_NESTING_LIMIT, is cut: the repeated
// reference gets one empty placeholder graphic (kind 11) when it has no contents yet, and
// loading goes on.
//
// Block names that start with the character 0x02 followed by "<ZRM>." or "_$PS$_" are
// internal blocks of the system; unit conversion leaves them alone.
//
// Threads: as the drawing (one thread at a time). The set of references being loaded is
// process-wide and locked, so that cycles through the host's callback are caught.
#ifndef DRAWBASE_BLOCK_H
#define DRAWBASE_BLOCK_H

#include <drawbase/drawing.h>
#include <drawbase/graphic.h>
#include <drawbase/matrix.h>
#include <drawbase/table.h>
#include <drawbase/types.h>

DRAWBASE_BEGIN_C

/* Block flags (GraphicBlockGetFlags); on an insert the same word holds the insert's flags. */
#define DB_BLOCK_XREF 0x0004u          /* external reference */
#define DB_BLOCK_XREF_DEFERRED 0x0008u /* loaded only while the drawing allows it (always here) */
#define DB_BLOCK_NEVER_RELOAD 0x2000u  /* never loaded on demand */
#define DB_INSERT_CLIPPED 0x0200u      /* insert clipped by a clip contour */

/* The drawing's loading flag (its state word) while an external reference loads. */
#define DB_DWG_LOADING_XREF 0x4000u

/* External references nested deeper than this count as a cycle. */
#define DB_XREF_NESTING_LIMIT 32

/* The drawing's block table; null without one. */
DRAWBASE_API HTABLE BlocksFromDrawing(DrawingStruct* drawing);
/* The block graphic of entry `id`; null for a null table, an unknown entry or identifier 0. */
DRAWBASE_API GraphicStruct* BlockGetGraphic(HTABLE blocks, uint32_t id);
/* Stores `graphic` as the entry's data (the previous graphic stays the caller's); a graphic is
 * attached to the table's owning drawing as a root of block space. 1 on success. */
DRAWBASE_API int BlockSetGraphic(HTABLE blocks, uint32_t id, GraphicStruct* graphic);
/* Adds the block `name`, or replaces the graphic of the block of that name (disposing the old
 * one, unless it is `graphic` itself); a graphic without identifier takes identifiers of the
 * owning drawing. The entry's identifier, 0 on failure. */
DRAWBASE_API uint32_t dbBlocksAddBlock(HTABLE blocks, const char* name, GraphicStruct* graphic);
/* Loads an external reference's contents when needed. 1 when the block is up to date (also
 * for a block that is no reference, is never reloaded, is loaded, or closes a cycle), 0 when
 * the reference cannot be loaded (no path, a relative path without a referring folder, a
 * missing, unreadable or damaged file, not a regular file, a refusing callback). */
DRAWBASE_API int BlockUpdate(GraphicStruct* block);
/* Binds the insert to block `id` of `blocks`, clears its flags and sets its four vertices from
 * `matrix` (null: the identity), replacing any it had. A matrix without Z axis gets one:
 * perpendicular to X and Y, of the geometric mean of their lengths (when X and Y are not
 * perpendicular it is the normal of their plane with that length). 1 on success. */
DRAWBASE_API int InsertSetData(GraphicStruct* insert, HTABLE blocks, uint32_t id, const MatrixStruct* matrix);
/* Binds the insert to a block only. */
DRAWBASE_API int InsertSetDataEx(GraphicStruct* insert, HTABLE blocks, uint32_t id);
DRAWBASE_API uint32_t InsertGetBlockID(GraphicStruct* insert);
/* The bound block's graphic; an insert read from a file (no table) finds its block in its own
 * drawing's block table. Null when the block does not exist. */
DRAWBASE_API GraphicStruct* InsertGetBlockGraphic(GraphicStruct* insert);
DRAWBASE_API uint16_t InsertGetFlags(GraphicStruct* insert);
/* A new matrix from the insert's four vertices; with a block graphic that has a base point b,
 * a translation by -b comes first, so that the base point lands on the insert's origin. Null
 * when the insert has no vertices. */
DRAWBASE_API MatrixStruct* InsertGetMatrix(GraphicStruct* insert, GraphicStruct* block);
/* Rescales every block (internal ones aside) from one linear unit to another by the to-unit's
 * value over the from-unit's, compensating the inserts so that the picture stays. 1 when a
 * block changed; 0, with nothing changed, when a unit is unknown or its value is not a finite
 * number > 0, or the factor is 1. */
DRAWBASE_API int BlocksConvertUnits(HTABLE blocks, const char* fromUnit, const char* toUnit);
/* Transforms every block (internal ones aside) by `matrix`; every insert of such a block is
 * given the inverse in front of its own transformation (its origin stays) and marked dirty,
 * every other graphic of a regeneration method receives request 272. 1 when a block changed;
 * 0, with nothing changed, for the identity or a singular or non-finite matrix. `reserved`: 0. */
DRAWBASE_API int BlocksConvertUnitsEx(HTABLE blocks, const MatrixStruct* matrix, int32_t reserved);
DRAWBASE_API int GraphicBlockSetFlags(GraphicStruct* block, uint16_t flags);
DRAWBASE_API uint16_t GraphicBlockGetFlags(GraphicStruct* block);
/* The reference path (wide text, any length). The getters answer 0 for a block that is not an
 * external reference; GraphicBlockGetXRefPath copies at most size - 1 characters, terminates
 * and returns the copied length. */
DRAWBASE_API int GraphicBlockSetXRefPath(GraphicStruct* block, const WCHAR* path);
DRAWBASE_API int32_t GraphicBlockGetXRefPathLength(GraphicStruct* block);
DRAWBASE_API int32_t GraphicBlockGetXRefPath(GraphicStruct* block, WCHAR* buffer, int32_t size);
/* The referenced drawing of an external-reference block, loaded first when `load` is set; null
 * for other blocks and when it is not (or cannot be) loaded. The block owns the drawing. */
DRAWBASE_API DrawingStruct* dbBlockGetXrefDrawing(HTABLE blocks, uint32_t id, int load);
/* Non-zero when no external reference of the drawing is named `name` (case ignored). */
DRAWBASE_API int dbCheckXrefNameIsUnique(DrawingStruct* drawing, const char* name);
/* Gives a loaded drawing to the external-reference block `id` (the host's callback does this);
 * the block owns it from then on. 0 when the block is no reference, already has a drawing, or
 * `xref` is the block's own drawing. */
DRAWBASE_API int dbXrefDrawingAttach(HTABLE blocks, uint32_t id, DrawingStruct* xref);
/* Unloads the reference: its drawing is disposed and the block's contents emptied; the block
 * keeps its path and flags, so the next BlockUpdate loads the file again (a reload). 1 when a
 * drawing was released. */
DRAWBASE_API int dbXrefDrawingDetach(HTABLE blocks, uint32_t id);
/* Disposes the referenced drawing of a block, if any. */
DRAWBASE_API void GraphicBlockXRefDispose(GraphicStruct* block);
/* Loads the block's reference file through the file filters into a new drawing owned by the
 * block (what BlockUpdate does without a host callback). 1 on success. */
DRAWBASE_API int ReadXRef(GraphicStruct* block, const WCHAR* path);

DRAWBASE_END_C

#endif /* DRAWBASE_BLOCK_H */
