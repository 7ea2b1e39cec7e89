// Layer sets. Every drawing owns one layer-set table (drawing table slot 26,
// "<prefix>_LayerSets_", wide names compared ignoring case). A set is a named list of layer
// IDs: its entry's data is a zero-terminated array of distinct non-zero layer IDs, allocated
// exactly (count + 1) * 4 bytes, or no block at all (an empty set).
//
// The layer table keeps sets consistent: a deleted layer leaves every set (sets it empties
// stay, empty), and a new construction layer joins every set.
//
// Hidden-layer cache: for each set the table keeps the zero-terminated array of the set's
// layers that are not shown (invisible or frozen), in the set's order. It is rebuilt when the
// set changes and when a layer's display fields change, and freed with the set.
//
// Changes are announced through the notification engine in a notify record on the table:
//   new set 1 NFE_TBL_PROP_ADD (table, ID, the array); member change 5 NFE_TBL_PROP_CHANGE
//   (table, ID, copy of the old array, the new array, name); deletion 3 NFE_TBL_PROP_DELETE
//   (table, ID, name, copy of the array); rename 7 (table, ID, old name, new name).
//
// Threads: a drawing's tables are used from one thread at a time.
#ifndef DRAWBASE_LAYERSET_H
#define DRAWBASE_LAYERSET_H

#include <drawbase/table.h>
#include <drawbase/types.h>

#define DB_DWG_TABLE_LAYERSETS 26

DRAWBASE_BEGIN_C

/* The drawing's layer-set table; with a null drawing, that of the current application's first
 * drawing (null when there is none). */
DRAWBASE_API HTABLE LSTableGetHandle(HDRAWING drawing);
/* Makes set `name` from `count` IDs (0 IDs are skipped, each ID is kept once, in first-seen
 * order). An existing set of that name keeps its ID and gets the new members. The set ID, or
 * 0 (no table, an empty name, a negative count, a count too large to allocate, memory). */
DRAWBASE_API DWORD LSetNew(HTABLE table, const WCHAR* name, LONG count, const DWORD* layers);
/* Deletes a set; 1 when it was deleted. */
DRAWBASE_API int LSetDelete(HTABLE table, DWORD set);
/* Appends a layer not yet in the set; 1 when the set holds the layer afterwards. */
DRAWBASE_API int LSetAddItem(HTABLE table, DWORD set, DWORD layer);
/* Removes every occurrence of a layer. When it was the only member and `deleteWhenEmpty` is
 * set, the set is deleted. 1 when the layer was in the set. */
DRAWBASE_API int LSetDeleteItem(HTABLE table, DWORD set, DWORD layer, int deleteWhenEmpty);
/* The number of members; 0 for an empty or unknown set. */
DRAWBASE_API LONG LSetGetLayersCount(HTABLE table, DWORD set);
/* Member `index` (from 0); 0 for an index outside 0 .. count - 1 or an unknown set. */
DRAWBASE_API DWORD LSetGetItem(HTABLE table, DWORD set, LONG index);
/* 1 when the layer is a member. */
DRAWBASE_API int IsLayerInLSet(HTABLE table, DWORD set, DWORD layer);
/* The set's hidden layers, zero-terminated, or null for an unknown set. The array belongs to
 * the table: do not free it. It stays valid until the set or a layer of the drawing next
 * changes, the set is deleted, or the table is disposed. */
DRAWBASE_API const DWORD* LSetGetInvisibleLayers(HTABLE table, DWORD set);

DRAWBASE_END_C

#endif
