// Brush styles: the fill patterns that filled graphics name by ID. Every drawing owns a brush
// style table (drawing table slot 10). A style is one of four kinds (the low two bits of its
// flags): a bitmap pattern (0 and 1), a system hatch (2) or a hatch of pattern lines (3), each
// line a direction, an origin, a row offset and a dash list.
//
// ID 0 is "None" (found by that name ignoring case; no style may take it); "None" and "Solid"
// are never written to the profile. Names are wide (UTF-16) and compared ignoring case.
//
// Changes are announced through the notification engine, in a notify record on the table:
//   new style            1 NFE_TBL_PROP_ADD     (table, ID, the record)
//   same-named overwrite 5 NFE_TBL_PROP_CHANGE  (table, ID, deep copy of the record before,
//                                                the record after, name)
//   disposal             3 NFE_TBL_PROP_DELETE  (table, ID, name, deep copy of the record)
// A deep copy travels as bytes: the record, then for a bitmap its bytes, for pattern lines the
// lines in order (312 bytes each); BrushStyleDataFromBytes turns it back into a record.
//
// Threads: a drawing's tables are used from one thread at a time.
#ifndef DRAWBASE_BRUSH_H
#define DRAWBASE_BRUSH_H

#include <drawbase/profile.h>
#include <drawbase/table.h>
#include <drawbase/types.h>

/* Kinds: the low two bits of a style's flags. */
#define DB_BRUSH_KIND_MASK 0x3u
#define DB_BRUSH_BITMAP 0u   /* "W,B": bitmap bytes */
#define DB_BRUSH_BITMAP_T 1u /* "T,B": bitmap bytes of the second form */
#define DB_BRUSH_HATCH 2u    /* "W,H": a system hatch value */
#define DB_BRUSH_LINES 3u    /* "T,H": pattern lines */

/* Most dashes of a pattern line. */
#define DB_BRUSH_MAX_DASHES 32

/* A brush style record, the entry's data block. `data` is pointer-sized: a bitmap block (kinds
 * 0, 1; `size` bytes of it are the bitmap), the hatch value itself (kind 2), or the first
 * pattern line (kind 3). */
typedef struct BrushStyleStruct {
  WORD flags;
  WORD reserved;
  DWORD size;       /* bytes of the bitmap block (kinds 0, 1) */
  DB_UINT_PTR data;
} BrushStyleStruct;

/* One pattern line (312 bytes, a heap block of the library's allocators). */
typedef struct BrushPatternStruct {
  double angle;   /* direction, radians */
  double originX; /* a point of the line */
  double originY;
  double offsetX; /* displacement between parallel lines */
  double offsetY;
  WORD count;     /* dashes used, 0 to 32 */
  double dashes[DB_BRUSH_MAX_DASHES]; /* positive dash, negative gap */
  struct BrushPatternStruct* next;
} BrushPatternStruct;

/* Gradient fill of a filled graphic: how the gradient's axis is laid over the fill. */
typedef struct BrushGradientData {
  WORD fitMode;         /* 0: the axis spans the fill's extents; 1: the axis keeps its points */
  WORD centerPointMode; /* 0: the axis passes through the centre of the extents; 1: through
                           the point `center` */
  float focusScale;     /* 0..1: where a radial gradient has its focus (clamped) */
  double angle;         /* direction of the axis, radians */
  double center[2];     /* with centerPointMode 1 */
  double start[2];      /* the axis, set by BrushStyleGradientBrushDataUpdate */
  double end[2];
} BrushGradientData;

#ifdef __cplusplus
static_assert(sizeof(BrushStyleStruct) == 16 && offsetof(BrushStyleStruct, data) == 8, "brush record layout");
static_assert(sizeof(BrushPatternStruct) == 312 && offsetof(BrushPatternStruct, count) == 40 &&
                  offsetof(BrushPatternStruct, dashes) == 48 && offsetof(BrushPatternStruct, next) == 304,
              "pattern line layout");
#endif

DRAWBASE_BEGIN_C

/* ---- the table and its records ------------------------------------------------------------ */
/* The drawing's brush style table (drawing table slot 10). */
DRAWBASE_API HTABLE BrushStyleGetHandle(HDRAWING drawing);
/* Creates a style with `flags` and no data, or, when the name exists, releases that style's
 * data and reuses its record (same ID). 0 for an empty name, "None", a bad table or memory. */
DRAWBASE_API DWORD BrushStyleNew(HTABLE table, const WCHAR* name, WORD flags);
/* Releases the style's data and deletes it; 1 when it existed. */
DRAWBASE_API int BrushStyleDispose(HTABLE table, DWORD id);
/* Releases a record's data (pattern lines or bitmap block; nothing for a hatch) and clears
 * the field; with `freeRecord` the record itself is released too. */
DRAWBASE_API void BrushStyleDataDisposeEx(BrushStyleStruct* record, int freeRecord);
/* The same on a style's record. */
DRAWBASE_API void BrushStyleDataDispose(HTABLE table, DWORD id);
/* A deep copy of a record (pattern lines and bitmap copied); null for null or on failure. */
DRAWBASE_API BrushStyleStruct* BrushStyleDataCopy(const BrushStyleStruct* record);
/* The deep record of a notification's copy (see above); null when the bytes are not one. */
DRAWBASE_API BrushStyleStruct* BrushStyleDataFromBytes(const void* bytes, DWORD size);
/* Deletes every style of the table without notifications, releasing each record with its data
 * when `disposeData` (else the records stay with whoever holds them); returns how many. */
DRAWBASE_API LONG BrushStyleTableClear(HTABLE table, int disposeData);
/* Exchanges the kind, size and data of style `id` with those of `record`; 1, or 0 when there is
 * no such style. */
DRAWBASE_API int BrushStyleSwitchData(HTABLE table, DWORD id, BrushStyleStruct* record);

/* ---- names and fields ---------------------------------------------------------------------- */
DRAWBASE_API WORD BrushStyleGetFlags(HTABLE table, DWORD id);
/* 0 for "None" (ignoring case) and for an unknown name. */
DRAWBASE_API DWORD BrushStyleGetID(HTABLE table, const WCHAR* name);
/* ID 0 gives "None"; copies at most size - 1 characters, terminates, returns the full length. */
DRAWBASE_API LONG BrushStyleGetName(HTABLE table, DWORD id, WCHAR* buffer, LONG size);
/* Kinds 2 and 3: the data field (hatch value or first line). Kinds 0 and 1: stores the bitmap
 * block in *block and returns its size (0 without a block). 0 for an unknown style. */
DRAWBASE_API DB_INT_PTR BrushStyleGetBitmap(HTABLE table, DWORD id, void** block);
/* Releases the style's data and stores `block` (a block of the library's allocators, taken
 * over; its whole allocated size counts as the bitmap). 1, or 0 for an unknown style. */
DRAWBASE_API int BrushStyleSetBitmapData(HTABLE table, DWORD id, void* block);
/* Releases the style's data and makes it kind `kind`: kinds 0 and 1 take a copy of the `size`
 * bytes, kind 2 takes `hatch` as its value, kind 3 starts without lines. 1, or 0 on failure
 * (nothing changed). */
DRAWBASE_API int BrushStyleSetBitmap(HTABLE table, DWORD id, WORD kind, const void* bytes, DWORD size,
                                     DB_UINT_PTR hatch);

/* ---- pattern lines ------------------------------------------------------------------------- */
/* A pattern line: the count is clamped to 0..32; a leading gap moves to the end (merged with a
 * trailing gap, the origin moving along the line by its length); each dot (|dash| <= 1e-7) of
 * a pattern with length becomes a dash of 1/1000 of the pattern's length, taken from the
 * element after it (which never changes sign: it stops at 0). Null for a non-finite value or
 * when memory is short. Release with DBAPIDisposeEx, or hand it to a style. */
DRAWBASE_API BrushPatternStruct* BrushPatternNew(double angle, double originX, double originY, double offsetX,
                                                 double offsetY, LONG count, const double* dashes);
/* Reads a line's fields (null outputs are skipped; `dashes` holds 32); 1, or 0 for null. */
DRAWBASE_API int BrushPatternGetData(const BrushPatternStruct* pattern, double* angle, double* originX,
                                     double* originY, double* offsetX, double* offsetY, LONG* count,
                                     double* dashes);
/* Replaces a line's fields as BrushPatternNew would make them (the link is kept); 1, or 0 for
 * null or a non-finite value (nothing changed). */
DRAWBASE_API int BrushPatternSetData(BrushPatternStruct* pattern, double angle, double originX, double originY,
                                     double offsetX, double offsetY, LONG count, const double* dashes);
/* Inserts the line at the head of a kind-3 style's list (the style owns it then); 1, or 0 when
 * the style is not kind 3 (the caller keeps the line). */
DRAWBASE_API int BrushStyleAddPattern(HTABLE table, DWORD id, BrushPatternStruct* pattern);
/* Unlinks and releases a line of a kind-3 style; 1 when it was there. */
DRAWBASE_API int BrushStyleDeletePattern(HTABLE table, DWORD id, BrushPatternStruct* pattern);
/* Walks the lines of a kind-3 style: the cursor holds the next line. Null at the end and for
 * other kinds. */
DRAWBASE_API BrushPatternStruct* BrushStyleGetFirstPattern(HTABLE table, DWORD id, DB_UINT_PTR* cursor);
DRAWBASE_API BrushPatternStruct* BrushStyleGetNextPattern(HTABLE table, DWORD id, DB_UINT_PTR* cursor);

/* ---- comparison and gradients -------------------------------------------------------------- */
/* The ID of another style with exactly the same definition (kind, bitmap bytes, hatch value,
 * pattern lines in order) as `record`, or as style `id` when `record` is null; 0 when none. */
DRAWBASE_API DWORD BrushStyleCheck(HTABLE table, DWORD id, const BrushStyleStruct* record);
/* Lays a gradient's axis over a fill whose extents are {x min, y min, x max, y max}: with fit
 * mode 0 the axis runs through the centre (of the extents, or `center` with centre mode 1) in
 * the gradient's direction from the first to the last point of the extents met; with fit mode
 * 1 the points stay. The focus scale is clamped to 0..1. 1, or 0 for null or empty extents. */
DRAWBASE_API int BrushStyleGradientBrushDataUpdate(BrushGradientData* data, const double* extents);

/* ---- profile --------------------------------------------------------------------------------
 * Each style is a record named by the style (pattern lines: one record per line), valued
 *   kind 3  "T,H,<angle degrees>,<origin x>,<origin y>,<offset x>,<offset y>,<count>,<dash>..."
 *   kind 2  "W,H,<index>" where index 0..6 stands for the hatch values 112, 3, 4, 5, 2, 0, 1
 *   kind 0  "W,B,<hex>" and kind 1 "T,B,<hex>", the bitmap bytes as upper-case hexadecimal.
 * Numbers use '.' whatever the locale. */
/* Writes every style (not "None", "Solid", '$' or 0x02 names), replacing the section's records,
 * or with an ID only that style, replacing its earlier records; with `merge` each style
 * replaces its records of the same name or is added. A hatch value outside the table is not
 * written (traced). Returns the number of records written, -1 when the section cannot be
 * written, 0 when it is protected and `merge` is 0. */
DRAWBASE_API LONG BrushStyleSaveToINI(HTABLE table, HPROFILE profile, const char* section, DWORD id,
                                      DWORD sectionFlags, int merge);
/* Loads every record of `section` (not "None" nor "Solid", ignoring case), creating or
 * overwriting styles; consecutive "T,H" records of one name make one style with its lines in
 * file order. Malformed records are skipped (traced). Returns the number of records read, -1
 * when the section is missing or cannot be read. */
DRAWBASE_API LONG BrushStyleTableLoadSectionFromINI(HTABLE table, HPROFILE profile, const char* section);
/* The IDs of the styles named in the application profile's "BrushStyle_Table" section that
 * exist in the drawing, in profile order, each once, ending with 0 (release with
 * DBAPIDisposeEx); null when none or on failure. */
DRAWBASE_API DWORD* dbBrushStyleGetPreset(HDRAWING drawing);

DRAWBASE_END_C

#endif /* DRAWBASE_BRUSH_H */
