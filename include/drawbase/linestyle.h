// Line styles and shapes. Every drawing owns a line style table (drawing table slot 3): each
// style is a repeating pattern of up to 32 items (positive: dash, negative: gap, 0: dot), and an
// item may carry a shape drawn at its point of the pattern: a symbol of a shape font or a text.
// Shapes live in the drawing's shape table (slot 33) as graphics stored by name.
//
// Identifiers: styles are entries of the table (IDs from 1); four IDs stand for special values:
// 0 "UNDEFINED", -1 "INDETERMINATE", -2 "BYLAYER", -3 "BYBLOCK". Every per-style getter reads
// style 1 for an ID that is <= 0 or not in the table; when style 1 itself is missing it answers
// neutral values (no items, length 0, flags 0, alignment 0, no shapes, width 0).
//
// Changes are announced through the notification engine, in a notify record on the table:
//   new style            1 NFE_TBL_PROP_ADD     (table, ID, the record)
//   same-named overwrite 5 NFE_TBL_PROP_CHANGE  (table, ID, copy of the record before as bytes,
//                                                the record after, name)
//   disposal             3 NFE_TBL_PROP_DELETE  (table, ID, name, copy of the record as bytes)
//   rename (copies)      7                      (table, ID, old name, new name)
// A subscriber replaying a disposal backwards re-creates the style from its name and copy.
//
// Names are wide (UTF-16) and compared ignoring case. Threads: a drawing's tables are used from
// one thread at a time; shape font files are read under one process-wide lock.
#ifndef DRAWBASE_LINESTYLE_H
#define DRAWBASE_LINESTYLE_H

#include <drawbase/profile.h>
#include <drawbase/table.h>
#include <drawbase/types.h>

/* Special line style IDs. */
#define DB_LS_UNDEFINED 0
#define DB_LS_INDETERMINATE (-1)
#define DB_LS_BYLAYER (-2)
#define DB_LS_BYBLOCK (-3)

/* Most items of a pattern. */
#define DB_LS_MAX_ITEMS 32
/* Longest name (with its terminator) LineStyleGetUniqueName writes; its buffer holds this many. */
#define DB_LS_NAME_SIZE 260

/* Shape kinds of a pattern item. */
#define DB_SHAPE_NONE 0
#define DB_SHAPE_FONT 1 /* a symbol of a shape font, named "<shape name>:<font>" */
#define DB_SHAPE_TEXT 2 /* a text written with a shape font, named "<font>:<text>" */

/* The shape of one pattern item (48 bytes). `scale` 1.0, the offsets and the angle 0 are the
 * defaults; `angle` is in radians. */
typedef struct ShapeStruct {
  WORD kind;      /* DB_SHAPE_* */
  WORD reserved;
  DWORD shapeId;  /* entry of the drawing's shape table */
  double scale;
  double angle;
  double x;       /* offset along the line */
  double y;       /* offset across the line */
  DWORD value1;   /* free for the caller */
  DWORD value2;
} ShapeStruct;

/* A line style record (1824 bytes), the entry's data block. */
typedef struct LineStyleStruct {
  WORD flags;          /* stored and returned; 0 for the styles made here */
  DWORD alignment;     /* 1: each segment carries the pattern symmetrically */
  WORD count;          /* items used, 0 to 32 */
  double length;       /* sum of the absolute values of the items */
  double items[DB_LS_MAX_ITEMS];
  ShapeStruct shapes[DB_LS_MAX_ITEMS];
  double width;        /* how far shapes reach from the line (cached; -1 while unknown) */
} LineStyleStruct;

#ifdef __cplusplus
static_assert(sizeof(ShapeStruct) == 48 && offsetof(ShapeStruct, shapeId) == 4 && offsetof(ShapeStruct, scale) == 8 &&
                  offsetof(ShapeStruct, value1) == 40,
              "shape record layout");
static_assert(sizeof(LineStyleStruct) == 1824 && offsetof(LineStyleStruct, alignment) == 4 &&
                  offsetof(LineStyleStruct, count) == 8 && offsetof(LineStyleStruct, length) == 16 &&
                  offsetof(LineStyleStruct, items) == 24 && offsetof(LineStyleStruct, shapes) == 280 &&
                  offsetof(LineStyleStruct, width) == 1816,
              "line style record layout");
#endif

/* What BYLAYER and BYBLOCK resolve against when a graphic is drawn. */
typedef struct LineStyleContext {
  HDRAWING drawing;    /* the drawing whose layer gives BYLAYER's style */
  DWORD layer;         /* the layer in force */
  LONG blockLineStyle; /* the line style of the block being drawn (for UNDEFINED and BYBLOCK) */
} LineStyleContext;

DRAWBASE_BEGIN_C

/* ---- the table and its records ------------------------------------------------------------ */
/* The drawing's line style table (drawing table slot 3). */
DRAWBASE_API HTABLE LineStyleGetHandle(HDRAWING drawing);
/* Creates the style, or overwrites the record of the same-named style in place (same ID).
 * `count` is clamped to 0..32 before items are read (null items: all 0); every shape is
 * cleared, the width is 0. Items must be finite and their sum must be too: else 0 and nothing
 * changes. Returns the ID, 0 on failure (bad table, empty name, memory). */
DRAWBASE_API LONG LineStyleNew(HTABLE table, const WCHAR* name, WORD flags, DWORD alignment, LONG count,
                               const double* items);
/* As LineStyleNew, with the items' shapes copied from `shapes` (`count` records) when given;
 * the width is computed from the shapes. */
DRAWBASE_API LONG LineStyleNewEx(HTABLE table, const WCHAR* name, WORD flags, DWORD alignment, LONG count,
                                 const double* items, const ShapeStruct* shapes);
/* Deletes a style. Style 1 is kept while other styles remain (graphics fall back to it); IDs
 * <= 0 and free IDs are ignored. 1 when the style was deleted. */
DRAWBASE_API int LineStyleDispose(HTABLE table, LONG id);
/* 1824. */
DRAWBASE_API DWORD LineStyleDataSize(void);
/* A copy of a record (release it with DBAPIDisposeEx); null for null or on failure. */
DRAWBASE_API LineStyleStruct* LineStyleDataCopy(const LineStyleStruct* record);

/* ---- names and identifiers ---------------------------------------------------------------- */
/* The name of a style (the special names for IDs <= 0; an empty name for a free ID). Copies at
 * most size - 1 characters, terminates, returns the full length. */
DRAWBASE_API LONG LineStyleGetName(HTABLE table, LONG id, WCHAR* buffer, LONG size);
/* "UNDEFINED" 0, "INDETERMINATE" -1, "BYLAYER" -2, "BYBLOCK" -3 (ignoring case), else the style
 * of that name, else 0. */
DRAWBASE_API LONG LineStyleGetID(HTABLE table, const WCHAR* name);
/* Writes into `out` (which holds DB_LS_NAME_SIZE characters) the first of base+"1" ...
 * base+"999999" that no style has and that fits; 1 when it wrote one, else 0 with `out`
 * untouched. */
DRAWBASE_API int LineStyleGetUniqueName(HTABLE table, const WCHAR* base, WCHAR* out);
/* BYLAYER (-2) takes the line style of the context's layer; UNDEFINED (0) and BYBLOCK (-3) take
 * the context's block line style; any result <= 0 (and every special ID without a context)
 * becomes 1. Other IDs stay. */
DRAWBASE_API LONG LineStyleGetRealID(LONG id, const LineStyleContext* context);

/* ---- per-style getters (IDs <= 0 or not in the table read style 1) ------------------------ */
DRAWBASE_API WORD LineStyleGetFlags(HTABLE table, LONG id);
/* Sets the flags of a style (not of a special ID); 1, or 0 when there is no such style. */
DRAWBASE_API int LineStyleSetFlags(HTABLE table, LONG id, WORD flags);
DRAWBASE_API DWORD LineStyleGetAlignment(HTABLE table, LONG id);
/* The number of items. */
DRAWBASE_API LONG LineStyleGetDLItems(HTABLE table, LONG id);
DRAWBASE_API double LineStyleGetPatternLength(HTABLE table, LONG id);
/* Copies the items into `items` (room for 32); returns their number. */
DRAWBASE_API LONG LineStyleGetPattern(HTABLE table, LONG id, double* items);
/* Copies the items' shape records into `shapes` (room for 32); returns their number. */
DRAWBASE_API LONG LineStyleGetShapePattern(HTABLE table, LONG id, ShapeStruct* shapes);
/* The number of items that carry a shape. */
DRAWBASE_API LONG LineStyleGetNShapes(HTABLE table, LONG id);
/* How far the style's shapes reach from the line: the largest distance of a corner of a
 * shape's box (scaled, turned, offset) from the item's point; 0 without shapes. */
DRAWBASE_API double LineStyleGetWidth(HTABLE table, LONG id);
/* The scale at which one period of the pattern is one drawing unit long (1 / pattern
 * length); 1.0 for a pattern without length. */
DRAWBASE_API double LineStyleGetPreferredScale(HTABLE table, LONG id);
/* The ID of another style with exactly the same definition (flags, alignment, items, pattern
 * length and shapes) as `record`, or as style `id` when `record` is null; 0 when none. */
DRAWBASE_API LONG LineStyleCheck(HTABLE table, LONG id, const LineStyleStruct* record);

/* ---- copies -------------------------------------------------------------------------------- */
/* Gives the target style (or, with `targetId` 0, a new style) the source's definition and
 * names it `newName` (null or empty: the target keeps its name). 0 when the source is not a
 * style, `newName` belongs to another style, or the target is not a style; nothing changes
 * then. */
DRAWBASE_API LONG LineStyleCopy(HTABLE table, LONG sourceId, LONG targetId, const WCHAR* newName);
/* Copies style `id` of `source` into `target` as `newName` (null: the source's name). With
 * `copyShapes` every shape graphic is copied into the target's shape table under the new name
 * followed by the shape's name (made unique with "(n)" when that name is taken); without it
 * the shapes are found in the target by name, and a shape the target lacks is dropped from
 * its item. Returns the target's ID, or 0. */
DRAWBASE_API LONG LineStyleNewTemplate(HDRAWING target, HDRAWING source, LONG id, const WCHAR* newName,
                                       int copyShapes);
/* With `id` 0 copies every style of `source` into `target` under its own name (returns the
 * number copied); otherwise as LineStyleNewTemplate (returns the ID). */
DRAWBASE_API LONG LineStyleTableCopy(HDRAWING target, HDRAWING source, LONG id, const WCHAR* newName,
                                     int copyShapes);

/* ---- the style sets ------------------------------------------------------------------------ */
/* "$INVISIBLE" (items -100, -100), made when missing (`*created` 1 then); its ID. */
DRAWBASE_API LONG LineStyleInvisible(HTABLE table, int* created);
/* Makes the 31 standard styles ("$Solid", "$Dashed" ... "$ISO Double Dash Triple Dot") with
 * LineStyleNew (flags 0, alignment 1); returns how many were made. */
DRAWBASE_API LONG LineStyleAppendACADStyles(HTABLE table);
/* Deletes every style whose name is one of the standard set; returns how many. */
DRAWBASE_API LONG LineStyleDeleteACADStyles(HTABLE table);
/* Makes "$CONSTRUCTION", "$AUXILIARY" and "$SNAPEXT" in the drawing when missing (flags 0,
 * alignment 0); 1, or 0 when one could not be made. */
DRAWBASE_API int dblsCreateAuxiliaryStyles(HDRAWING drawing);

/* ---- profile --------------------------------------------------------------------------------
 * A style is one record named by the style, whose value is the number of items followed by one
 * piece per item: ", <length>" for a plain item, or for a shape item
 *   , <f="font", n="shape name"[, l=...][, s=...][, a=...][, x=...][, y=...]>
 *   , <f="font", t="text"[, l=...]...>
 * l is the negated item length, s the scale, a the angle in degrees, x and y the offsets, each
 * written only when it differs from its default (0, 1, 0, 0, 0); n is left out for the default
 * shape name. Numbers use '.' whatever the locale: "%g" when that reads back exactly, else the
 * shortest text that does. A '"' inside a name or text is written doubled. A shape that is not
 * of a font (a simple shape, or one registered under its own name) is written as <n="name">
 * and found again by that name. */
/* Writes every style (not '$' nor 0x02 names) into `section`, replacing its records; with an
 * ID (invalid: style 1) only that style (not a 0x02 name), replacing that style's earlier
 * record; with `merge` each style replaces its record of the same name or is added. `shapes`
 * names the shapes (null: the table's drawing's shape table). Returns the number written, -1
 * when the section cannot be written, 0 when it is protected and `merge` is 0. */
DRAWBASE_API LONG LineStyleSaveToINI(HTABLE table, HPROFILE profile, const char* section, HTABLE shapes, LONG id,
                                     DWORD sectionFlags, int merge);
/* Creates or overwrites a style (flags 0, alignment 1) for every record of `section`, making
 * the shapes it names in the table's drawing's shape table (an item whose shape cannot be
 * made is dropped, as are malformed or non-finite numbers; items beyond 32 are ignored).
 * Returns the number of records read, -1 when the section is missing or cannot be read. */
DRAWBASE_API LONG LineStyleTableLoadSectionFromINI(HTABLE table, HPROFILE profile, const char* section);
/* The IDs of the styles named in the application profile's "LineStyle_Table" section that
 * exist in the drawing, in profile order, each once, ending with 0 (release with
 * DBAPIDisposeEx); null when none or on failure. */
DRAWBASE_API LONG* dbLineStyleGetPreset(HDRAWING drawing);

/* ---- shapes ---------------------------------------------------------------------------------
 * A shape is a graphic of kind 11 whose vertices are its strokes: a vertex whose flag
 * DB_VRT_VISIBLE is clear starts a new stroke (the pen moves there without drawing). Shapes of
 * fonts are measured in font heights (text is one unit high). Shape fonts are files in the
 * application's fonts folder (AppGetFontsLocation); a font is named by its file name, without
 * folders. The file format is described in docs/shape_files.md. */
/* Fills a shape record; 1, or 0 for a null record. */
DRAWBASE_API int ShapeStructNew(ShapeStruct* out, WORD kind, DWORD shapeId, double angle, double scale, double x,
                                double y, DWORD value);
/* The drawing's shape table (drawing table slot 33). */
DRAWBASE_API HTABLE ShapeGetHandle(HDRAWING drawing);
/* Registers `graphic` under `name`; the table owns it from then on (ShapeDispose). 0 when the
 * name is taken (the caller keeps the graphic) or on bad input. */
DRAWBASE_API DWORD ShapeNew(HTABLE shapes, const char* name, HGRAPHIC graphic);
/* The shape `name` (or, with a null or empty name, number `number`; neither: the default
 * shape name, else the font's first shape) of shape font `font`, named "<shape name>:<font>";
 * an existing shape of that name is returned as it is. 0 when the font or shape is missing
 * or the font name holds a folder. */
DRAWBASE_API DWORD ShapeNewFromSHX(HTABLE shapes, const char* font, const char* name, LONG number);
/* A simple shape, named "$<kind>:<count>:<size>" ("%f"): 'C' a circle of `count` segments
 * (at least 3), 'P' a regular polygon of `count` sides (3 to 1024), 'X' a cross, 'S' a square,
 * each of diameter `size` (finite, > 0) centred on the point. 0 for another kind. */
DRAWBASE_API DWORD ShapeNewSimple(HTABLE shapes, char kind, LONG count, double size);
/* `text` written with shape font `font`, one unit high, starting at the point, named
 * "<font>:<text>". 0 when the font is missing or has no glyph for any character. */
DRAWBASE_API DWORD ShapeNewText(HTABLE shapes, const char* font, const char* text);
/* Disposes the shape's graphic and entry; 1 when it existed. */
DRAWBASE_API int ShapeDispose(HTABLE shapes, DWORD id);
DRAWBASE_API HGRAPHIC ShapeGetGraphic(HTABLE shapes, DWORD id);
DRAWBASE_API LONG ShapeGetName(HTABLE shapes, DWORD id, char* buffer, LONG size);
DRAWBASE_API DWORD ShapeGetID(HTABLE shapes, const char* name);
/* "SHAPE": the shape name used when a font shape names none. */
DRAWBASE_API LONG ShapeGetDefaultName(char* buffer, LONG size);
/* Makes every shape of `font` (not its description, number 0); returns how many the table now
 * holds of it, -1 when the font cannot be read. */
DRAWBASE_API LONG ShapeLoadAll(HTABLE shapes, const char* font);
/* Disposes every shape of the drawing that no line style uses (the drawing's first shape is
 * kept); returns how many. */
DRAWBASE_API LONG ShapeDeleteUnused(HDRAWING drawing);
/* The matrix that places the graphic of `shape` at `at`, its x axis turned towards `toward`
 * (null: along x) and then by the shape's angle, scaled by its scale and moved by its offsets
 * (taken along and across that direction). Release it with MatrixDispose; null for a null
 * shape or point. */
DRAWBASE_API HMATRIX ShapeGetDrawMatrix(const ShapeStruct* shape, const VertexStruct* at, const VertexStruct* toward);
/* Lays `text` out with shape font `font`: writes one matrix per character that has a glyph
 * (at most `max`; each moves the glyph to its place on a one-unit-high line) and returns the
 * number of glyphs placed; -1 when the font cannot be read. The caller releases the
 * matrices. With a null `matrices` only counts. */
DRAWBASE_API LONG ShapeCreateMatrixesForText(HTABLE shapes, const char* font, const char* text, HMATRIX* matrices,
                                             LONG max);

DRAWBASE_END_C

#endif /* DRAWBASE_LINESTYLE_H */
