// Layers. Every drawing owns one layer table (drawing table slot 2, "<prefix>_Layers_", wide
// names compared ignoring case, IDs from 1 never given again while the table holds layers).
// Each graphic names its layer by ID; the layer decides whether the graphic is shown (visible
// and not frozen), can be edited (not read-only), and gives the colour, line style, width and
// blueprint style that graphics take "by layer".
//
// A new drawing has layer "0" (ID 1) and the construction layer "$CONSTRUCTION". Layer ID 0
// means "no layer" and is named "UNDEFINED". Names beginning with '$' (system layers) and with
// the character 0x02 (hidden layers) are not written to the profile.
//
// Stored values are normalised on every path that writes a record (LayerNew, LayerSet, the
// single-field setters, dbLayerSetData, the profile loader):
//   colour  values -256 .. -1 (the special colour codes) are stored as 0
//   type    0, -1, -2, -3 (the special line style IDs) are stored as 1
//   width   -2.0, -3.0, -4.0 and HUGE_VAL are stored as 0.0
//
// Changes are announced through the notification engine, each in a notify record on the table:
//   new layer          1 NFE_TBL_PROP_ADD            (table, ID, the record)           once
//   deletion           2 NFE_TBL_PROP_BEFORE_DELETE  (table, ID; delivered at once)
//                      3 NFE_TBL_PROP_DELETE         (table, ID, name, copy of the record)
//   change             4 NFE_TBL_PROP_BEFORE_CHANGE  (table, ID; at once; whole-record writes)
//                      5 NFE_TBL_PROP_CHANGE         (table, ID, copy before, record after, name)
//   rename             7                             (table, ID, old name, new name)
// A layer is removed from every layer set of the drawing before its deletion is announced.
//
// Threads: a drawing's tables are used from one thread at a time.
#ifndef DRAWBASE_LAYER_H
#define DRAWBASE_LAYER_H

#include <drawbase/profile.h>
#include <drawbase/table.h>
#include <drawbase/types.h>

#include <stddef.h>

#define DB_DWG_TABLE_LAYERS 2

/* Layer flags. */
#define DB_LAYER_VISIBLE 0x0001u
#define DB_LAYER_FROZEN 0x0002u
#define DB_LAYER_READONLY 0x0004u
#define DB_LAYER_STATE 0x0040u    /* a further state bit, read and set through dbLayer*Data */
#define DB_LAYER_EXTERNAL 0x0080u /* stands for a layer of another drawing (source fields) */

/* The layer record (40 bytes), the entry's data block. Bytes not named are zero. */
typedef struct LayerStruct {
  WORD flags;               /* DB_LAYER_* */
  WORD reserved1;
  LONG color;               /* colour value (colour.h) */
  DWORD type;               /* line style ID in the drawing's line style table */
  WORD order;               /* display order */
  WORD reserved2;
  double width;             /* line width */
  LONG blueprintStyle;      /* plot style ID; -1: none */
  DWORD sourceLayer;        /* DB_LAYER_EXTERNAL: the layer's ID in the source drawing */
  HDRAWING sourceDrawing;   /* DB_LAYER_EXTERNAL: the source drawing */
} LayerStruct;

#ifdef __cplusplus
static_assert(sizeof(LayerStruct) == 40 && offsetof(LayerStruct, color) == 4 && offsetof(LayerStruct, type) == 8 &&
                  offsetof(LayerStruct, order) == 12 && offsetof(LayerStruct, width) == 16 &&
                  offsetof(LayerStruct, blueprintStyle) == 24 && offsetof(LayerStruct, sourceLayer) == 28 &&
                  offsetof(LayerStruct, sourceDrawing) == 32,
              "layer record layout");
#endif

/* The request record of dbLayerGetData / dbLayerSetData. Every pointer after `nameSize` is
 * optional (null: not asked for / not changed). The flag fields read and take 0 or 1. */
typedef struct DbLayerData {
  HTABLE table;            /* the layer table */
  DWORD id;                /* the layer */
  int keepLineStyle;       /* set: a type naming an existing line style is not applied */
  WCHAR* name;             /* get: receives the name (size characters); set: the new name */
  LONG nameSize;
  LONG* color;
  double* width;
  DWORD* type;
  LONG* blueprintStyle;
  WORD* order;
  int* frozen;
  int* readOnly;
  int* visible;
  int* external;           /* DB_LAYER_EXTERNAL */
  int* state;              /* DB_LAYER_STATE */
  HDRAWING* sourceDrawing;
  DWORD* sourceLayer;
} DbLayerData;

struct ViewportStruct;

DRAWBASE_BEGIN_C

/* ---- the table and its records ------------------------------------------------------------ */
/* The drawing's layer table (drawing table slot 2); null without a drawing. */
DRAWBASE_API HTABLE LayerGetHandle(HDRAWING drawing);
/* Adds a layer, or overwrites the record of the same-named layer in place (same ID; the change
 * is announced as 5 when the record differs, and its blueprint style reference moves). A new
 * visible "$CONSTRUCTION" layer joins every layer set. The ID, or 0 (no table, an empty name,
 * memory). */
DRAWBASE_API DWORD LayerNew(HDRAWING drawing, const WCHAR* name, int visible, int frozen, int readOnly,
                            LONG color, DWORD type, WORD order, double width, LONG blueprintStyle);
/* Sets every field of a layer, and renames it when `name` is not null. 0 when the layer does
 * not exist or another layer has the name; else the ID. */
DRAWBASE_API DWORD LayerSet(HDRAWING drawing, DWORD id, const WCHAR* name, int visible, int frozen, int readOnly,
                            LONG color, DWORD type, WORD order, double width, LONG blueprintStyle);
/* Deletes a layer (after releasing its blueprint style, unless it has DB_LAYER_STATE). Layer 1
 * is kept while other layers remain (graphics of deleted layers move to it): 0 and a trace.
 * 1 when the layer was deleted. */
DRAWBASE_API int LayerDispose(HDRAWING drawing, DWORD id);
/* The name of a layer ("UNDEFINED" for ID 0; empty for an unknown layer). Copies at most
 * size - 1 characters, terminates, returns the full length. */
DRAWBASE_API LONG LayerGetName(HDRAWING drawing, DWORD id, WCHAR* buffer, LONG size);
/* Renames a layer; a name another layer has becomes the next free "name(1)", "name(2)" ...
 * The ID, or 0 (unknown layer, empty name). */
DRAWBASE_API DWORD LayerSetName(HDRAWING drawing, DWORD id, const WCHAR* name);
/* The ID of a layer name (ignoring case); 0 for "UNDEFINED" and for an unknown name. */
DRAWBASE_API DWORD LayerGetID(HDRAWING drawing, const WCHAR* name);

/* One field each. Getters of an unknown layer answer colour -2, width -2.0, blueprint style
 * -1, the rest 0. Setters store the value (normalised), announce 5, and return the ID; the
 * current value returns the ID and announces nothing; an unknown layer gives 0. */
DRAWBASE_API int LayerGetReadOnly(HDRAWING drawing, DWORD id);
DRAWBASE_API DWORD LayerSetReadOnly(HDRAWING drawing, DWORD id, int on);
DRAWBASE_API int LayerGetFrozen(HDRAWING drawing, DWORD id);
DRAWBASE_API DWORD LayerSetFrozen(HDRAWING drawing, DWORD id, int on);
DRAWBASE_API int LayerGetVisible(HDRAWING drawing, DWORD id);
DRAWBASE_API DWORD LayerSetVisible(HDRAWING drawing, DWORD id, int on);
DRAWBASE_API LONG LayerGetColor(HDRAWING drawing, DWORD id);
DRAWBASE_API DWORD LayerSetColor(HDRAWING drawing, DWORD id, LONG color);
DRAWBASE_API WORD LayerGetOrder(HDRAWING drawing, DWORD id);
DRAWBASE_API DWORD LayerSetOrder(HDRAWING drawing, DWORD id, WORD order);
DRAWBASE_API LONG LayerGetType(HDRAWING drawing, DWORD id);
DRAWBASE_API DWORD LayerSetType(HDRAWING drawing, DWORD id, DWORD type);
DRAWBASE_API double LayerGetWidth(HDRAWING drawing, DWORD id);
DRAWBASE_API DWORD LayerSetWidth(HDRAWING drawing, DWORD id, double width);
DRAWBASE_API LONG LayerGetBlueprintStyle(HDRAWING drawing, DWORD id);
DRAWBASE_API DWORD LayerSetBlueprintStyle(HDRAWING drawing, DWORD id, LONG style);
/* 40. */
DRAWBASE_API DWORD LayerDataSize(void);

/* ---- visibility --------------------------------------------------------------------------- */
/* 1 when the graphic's layer is invisible or frozen; 0 for layer 0, an unknown layer, a
 * graphic without a drawing. A graphic whose layer is -1 (taken from its style tree) counts as
 * shown. */
DRAWBASE_API int LayersGetInvisibleOrFrozen(HGRAPHIC graphic);
/* The same, or read-only. */
DRAWBASE_API int LayersGetInvisibleOrFrozenOrReadOnly(HGRAPHIC graphic);
/* 1 when the layer is visible and not frozen. */
DRAWBASE_API int dbLayerIsVisible(HDRAWING drawing, DWORD id);
/* 1 for an unknown layer or a viewport without a drawing; 0 when the layer is not shown. */
DRAWBASE_API int LayerIsVisibleInViewport(DWORD layer, struct ViewportStruct* viewport);

/* ---- copies ------------------------------------------------------------------------------- */
/* Copies record `sourceId` of `source` over the same-named layer of `destination`, or adds a
 * copy named `name` (the source's name when null). The ID in `destination`, or 0. */
DRAWBASE_API DWORD LayerNewTemplate(HTABLE destination, HTABLE source, DWORD sourceId, const WCHAR* name);
/* A new unregistered narrow-named table ("_Layers_" when `name` is null) holding copies of
 * every layer record under the layers' names; dispose it with TableDestroy(table, 3). */
DRAWBASE_API HTABLE LayerTableCopy(HDRAWING drawing, const char* name);

/* ---- request records ---------------------------------------------------------------------- */
/* Fills every requested field of layer `id`; 1, or 0 for an unknown layer. */
DRAWBASE_API int dbLayerGetData(DbLayerData* request);
/* Applies every given field (normalised); 1 when anything changed, else 0. For an external
 * layer a changed line style and blueprint style are carried over to the layer of the source
 * drawing while that drawing is still open (else skipped with a trace). */
DRAWBASE_API int dbLayerSetData(const DbLayerData* request);

/* ---- profile ------------------------------------------------------------------------------ */
/* Writes one record per layer (skipping '$' and 0x02 names), named by the layer, valued
 * "flags,colour,line style name,order,width" (width with 4 decimals). Section flags and merge as
 * TableSaveSectionToINI. The number written, -1 when the section cannot be written. */
DRAWBASE_API LONG LayerTableSaveSectionToINI(HTABLE table, HPROFILE profile, const char* section,
                                             DWORD sectionFlags, int merge);
/* Reads every record of `section` into the table: the layer of the record's name is
 * overwritten, or added. A record whose flags or colour is missing or not a whole number is
 * skipped (traced). The number of records, -1 when the section is missing. */
DRAWBASE_API LONG LayerTableLoadSectionFromINI(HTABLE table, HPROFILE profile, const char* section);

/* ---- layer filters ------------------------------------------------------------------------ */
/* Named filters of a drawing's layers (a hidden table, "\x02_$CT$_LayerFilters_", made with the
 * drawing): each has flags, a query text and a parent filter (0: none). `notify` or `undo` set:
 * the change is announced in a notify record on the drawing (113 add, 114 delete, 115 change,
 * 116 rename; parameters drawing, filter ID). A missing table is traced and gives 0. */
DRAWBASE_API HTABLE LayersFilterTableNew(HDRAWING drawing);
DRAWBASE_API HTABLE LayersFilterGetHandle(HDRAWING drawing);
/* The ID of a new filter, or of the filter already named so. */
DRAWBASE_API DWORD LayersFilterNew(HDRAWING drawing, const WCHAR* name, const WCHAR* query, WORD flags, DWORD parent,
                                   int notify, int undo);
DRAWBASE_API int LayersFilterDispose(HDRAWING drawing, DWORD id, int notify, int undo);
DRAWBASE_API LONG LayersFilterGetName(HDRAWING drawing, DWORD id, WCHAR* buffer, LONG size);
/* Renames; a name another filter has is refused with 0. */
DRAWBASE_API DWORD LayersFilterSetName(HDRAWING drawing, DWORD id, const WCHAR* name, int notify, int undo);
DRAWBASE_API DWORD LayersFilterGetParent(HDRAWING drawing, DWORD id);
/* A parent that is the filter itself or one of its descendants is refused with 0. */
DRAWBASE_API DWORD LayersFilterSetParent(HDRAWING drawing, DWORD id, DWORD parent, int notify, int undo);
/* The query text (valid until the filter changes), or null. */
DRAWBASE_API const WCHAR* LayersFilterGetWildCardPtr(HDRAWING drawing, DWORD id);
DRAWBASE_API DWORD LayersFilterSetWildCardPtr(HDRAWING drawing, DWORD id, const WCHAR* query, int notify, int undo);
/* Flags and parent; 1, or 0 for an unknown filter. */
DRAWBASE_API int LayersFilterGetData(HDRAWING drawing, DWORD id, WORD* flags, DWORD* parent);
DRAWBASE_API DWORD LayersFilterSetData(HDRAWING drawing, DWORD id, WORD flags, DWORD parent, int notify, int undo);
/* The names from the top filter down to this one, joined by '/'. */
DRAWBASE_API LONG LayersFilterGetFullName(HDRAWING drawing, DWORD id, WCHAR* buffer, LONG size);
/* The filter of a full name ("Top/Child") or of a plain name; 0 when none. */
DRAWBASE_API DWORD LayersFilterFind(HDRAWING drawing, const WCHAR* fullName);
/* Sets every filter's parent again from the parent's full name kept with it (after filters
 * were read back with new IDs); the number of filters whose parent changed. */
DRAWBASE_API LONG LayersFiltersUpdateParentIDs(HDRAWING drawing);

/* ---- layer property overrides ------------------------------------------------------------- */
/* Named sets of per-layer overrides of a drawing (a hidden table, "\x02_$CT$_LayerOverProps_"):
 * each set holds, by layer name, a layer record whose fields override the layer's own in the
 * viewports that use the set. Announced like the filters (118 add, 119 delete, 120 change,
 * 121 rename). A missing table is traced "<operation> table == 0" and gives 0. */
DRAWBASE_API HTABLE LayersOverPropsTableNew(HDRAWING drawing);
DRAWBASE_API HTABLE LayersOverPropsTableHandle(HDRAWING drawing);
/* The ID of the set of that name, 0 when none. */
DRAWBASE_API DWORD LayersOverProps(HDRAWING drawing, const WCHAR* name);
/* The table of a set's per-layer records (entries named by layer), by name or by ID. */
DRAWBASE_API HTABLE LayersOverPropsHandle(HDRAWING drawing, const WCHAR* name);
DRAWBASE_API HTABLE LayersOverPropsGetItemData(HDRAWING drawing, DWORD id);
/* The ID of a new set, or of the set already named so. A viewport graphic ID is traced and
 * ignored: viewport graphics do not name override sets in this library yet. */
DRAWBASE_API DWORD LayersOverPropsNew(HDRAWING drawing, const WCHAR* name, DWORD viewportGraphic, int notify,
                                      int undo);
DRAWBASE_API int LayersOverPropsDispose(HDRAWING drawing, DWORD id, int notify, int undo);
DRAWBASE_API LONG LayersOverPropsGetName(HDRAWING drawing, DWORD id, WCHAR* buffer, LONG size);
DRAWBASE_API DWORD LayersOverPropsSetName(HDRAWING drawing, DWORD id, const WCHAR* name, int notify, int undo);
/* A layer's override record in set `id`: 1 and the record, or 0 when the set has none for it. */
DRAWBASE_API int LayersOverPropsGetDataByName(HDRAWING drawing, DWORD id, const WCHAR* layer, LayerStruct* out);
/* Stores (normalised) or, with a null record, removes a layer's override; 1 on success. */
DRAWBASE_API int LayersOverPropsSetDataByName(HDRAWING drawing, DWORD id, const WCHAR* layer,
                                              const LayerStruct* record, int notify, int undo);
/* The same by layer ID (the layer's name is used). */
DRAWBASE_API int LayersOverPropsGetData(HDRAWING drawing, DWORD id, DWORD layer, LayerStruct* out);
DRAWBASE_API int LayersOverPropsSetData(HDRAWING drawing, DWORD id, DWORD layer, const LayerStruct* record,
                                        int notify, int undo);

DRAWBASE_END_C

#endif
