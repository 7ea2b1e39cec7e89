// Graphic properties: every graphic exposes its attributes as numbered, typed properties, so that
// a property browser, a script or a file filter can read and write any graphic without knowing
// its kind.
//
// One ID space has three sections:
//   custom      any ID with one of its two top bits set (0x40000000 and above), and every ID of a
//               graphic with DB_GRF_CUSTOM_ONLY: values a user attached to this one graphic,
//               kept in its custom property block;
//   built-in    1 ... 159: pen, brush, text, layer, 3D and general values of the graphic itself
//               (DB_PROP_* below);
//   method      every other ID (0 and 160 ... 0x3FFFFFFF): asked of the graphic's regeneration
//               method.
// Values travel as VARIANTs. A value handed in is data of a VARTYPE (VT_VARIANT: a VARIANT);
// a value handed out is a VARIANT of the requested type, which the caller clears
// (DbVariantClear). Conversions between the numeric types keep the "undefined" markers
// (HUGE_VAL, 0x80000000, 0x8000) and fail, leaving the target alone, for a value that does not
// fit the target type.
//
// Threads: properties are used from the thread that owns the graphic's drawing.
#ifndef DRAWBASE_PROPERTY_H
#define DRAWBASE_PROPERTY_H

#include <drawbase/automation.h>
#include <drawbase/graphic.h>
#include <drawbase/table.h>
#include <drawbase/types.h>

DRAWBASE_BEGIN_C

/* Sections of the ID space (GraphicGetPropertySection). */
#define DB_PROP_SECTION_CUSTOM 0
#define DB_PROP_SECTION_BUILTIN 1
#define DB_PROP_SECTION_METHOD 2

/* Section masks of GraphicPropertyCountEx and GraphicPropertyMapEx. */
#define DB_PROP_MASK_BUILTIN 1u
#define DB_PROP_MASK_METHOD 2u
#define DB_PROP_MASK_CUSTOM 4u
#define DB_PROP_MASK_ALL 7u

/* The number of built-in properties (IDs 1 ... 159) and the first custom ID bits. */
#define DB_PROP_BUILTIN_COUNT 159u
#define DB_PROP_CUSTOM_BITS 0xC0000000u
/* A graphic with this flag has custom properties only (every ID is custom). */
#define DB_GRF_CUSTOM_ONLY 0x08000000u

/* Some built-in IDs by name. */
#define DB_PROP_PEN_COLOR 1
#define DB_PROP_PEN_WIDTH 2
#define DB_PROP_PEN_SCALE 3
#define DB_PROP_PEN_STYLE 4
#define DB_PROP_BRUSH_COLOR 5
#define DB_PROP_BRUSH_STYLE 8
#define DB_PROP_TEXT_STYLE 9
#define DB_PROP_SCALE_SYSTEM 10
#define DB_PROP_LAYER 11
#define DB_PROP_STYLE_TREE 19
#define DB_PROP_DATABASE_ID 25
#define DB_PROP_KIND 26
#define DB_PROP_SELECTED 28
#define DB_PROP_REGEN_METHOD 29
#define DB_PROP_PRINT_STYLE 47

/* "Not set": a style value that follows the graphic's object style. */
#define DB_PROP_UNSET (-1)

/* The enable query's flags: a purpose code in the low bits, 0x20 turns a positive answer for
 * the measurement IDs (106 ... 154) into 0, 0x8000 asks strictly (no fallback row). */
#define DB_PROP_ENABLE_NO_MEASURE 0x20u
#define DB_PROP_ENABLE_STRICT 0x8000u
/* The purpose code with which GraphicSetPropertiesFrom copies method properties. */
#define DB_PROP_PURPOSE_COPY 17u

/* The data block of the requests the property system puts to a regeneration method: 16 (is
 * the property enabled on this graphic: the answer is the level, 0 disabled, -1 "decide by
 * the table"), 88 and 219 (the same for a child `graphic` of the asked method's graphic; 219
 * for the point properties 139 ... 141), 144 (does changing the property change the
 * geometry: 1 yes, 0 no, -1 decide by the table) and 286 (may the change replace the graphic:
 * `type` and `value` are the new value; the method may put a replacement graphic into
 * `replacement`; an answer other than 0 and -1 replaces). */
typedef struct DbPropertyRequest {
  DWORD id;              /* the property */
  DWORD flags;           /* the enable query's flags, or the write's flags */
  HGRAPHIC graphic;      /* the graphic the request is about */
  VARTYPE type;          /* 286: the VARTYPE of `value` */
  const void* value;     /* 286: the new value */
  HGRAPHIC replacement;  /* 286: a replacement graphic made by the method, or null */
} DbPropertyRequest;

/* The request codes of the property system. */
#define DB_REGEN_REQUEST_PROPERTY_ENABLED 16
#define DB_REGEN_REQUEST_CHILD_PROPERTY_ENABLED 88
#define DB_REGEN_REQUEST_PROPERTY_CHANGES_GEOMETRY 144
#define DB_REGEN_REQUEST_CHILD_POINT_ENABLED 219
#define DB_REGEN_REQUEST_PROPERTY_REPLACE 286

/* ---- the ID space ------------------------------------------------------------------------- */
/* 0 custom, 1 built-in, 2 method (DB_PROP_SECTION_*); -1 for a null graphic. */
DRAWBASE_API int GraphicGetPropertySection(HGRAPHIC graphic, DWORD id);
/* 0 for an ID with one of the two top bits set, else 1 (the section of a graphic without
 * DB_GRF_CUSTOM_ONLY decides between built-in and method by the ID itself). */
DRAWBASE_API int IsGraphicBuiltInProperty(DWORD id);
/* The number of IDs in the sections of `mask` (DB_PROP_MASK_*); a graphic with
 * DB_GRF_CUSTOM_ONLY counts its custom properties only. */
DRAWBASE_API DWORD GraphicPropertyCountEx(HGRAPHIC graphic, DWORD mask);
DRAWBASE_API DWORD GraphicPropertyCount(HGRAPHIC graphic);
/* Writes the IDs in section order (built-in, method, custom) to `ids`, which has room for
 * GraphicPropertyCountEx(graphic, mask) of them; returns how many were written. */
DRAWBASE_API DWORD GraphicPropertyMapEx(HGRAPHIC graphic, DWORD* ids, DWORD mask);
DRAWBASE_API DWORD GraphicPropertyMap(HGRAPHIC graphic, DWORD* ids);
/* The property's name (the script name; with `display`, the display name), at most size - 1
 * bytes and a terminator (size 0 writes nothing); returns the name's length, 0 when unknown. */
DRAWBASE_API LONG GraphicPropertyName(HGRAPHIC graphic, DWORD id, char* buffer, LONG size, int display);
/* Every `ids[i]` starts as -1 and receives the ID of `names[i]`: built-in script names first,
 * then the method's names, then the custom names. 1 when every name was resolved. */
DRAWBASE_API int GraphicGetIDsOfNames(HGRAPHIC graphic, const char* const* names, UINT count, DWORD locale,
                                      LONG* ids);
/* The value type, or with `asText` the type read as text (entry IDs read as VT_BSTR names);
 * VT_EMPTY for an unknown ID. */
DRAWBASE_API VARTYPE GraphicPropertyType(HGRAPHIC graphic, DWORD id, int asText);
/* What property pages need of a property (the graphic's method may answer for its graphic; a
 * null graphic gives the table's answer): the query type (1 a number, 2 a text, 3 an entry's
 * name, 4 a point or list, 0 nothing to edit), whether it applies to a selection of several
 * graphics (1) and whether it can be a symbol parameter (1). 0 for an unknown ID. */
DRAWBASE_API LONG dbGetPropertyQueryType(HGRAPHIC graphic, DWORD id);
DRAWBASE_API LONG dbGetPropertyAggEnableTypes(HGRAPHIC graphic, DWORD id);
DRAWBASE_API LONG dbGraphicPropertyCanbeParameter(HGRAPHIC graphic, DWORD id);
/* 1 only for the object ID (25). */
DRAWBASE_API int GraphicIsReadOnlyProperty(HGRAPHIC graphic, DWORD id);
/* 1 when the property applies to the graphic, with its level (> 0) through `level`; else 0
 * and level 0. A null graphic asks for the table's answer alone. */
DRAWBASE_API int GraphicGetPropertyEnable(HGRAPHIC graphic, DWORD id, DWORD flags, LONG* level);

/* ---- values ------------------------------------------------------------------------------- */
/* Reads the property into `value` (cleared first) converted to `type` (VT_VARIANT: as held);
 * with `asText`, an entry-ID property reads as the entry's name. 1 when read, -1 when a
 * method property is not set, 0 on failure (unknown ID, no value, failed conversion). */
DRAWBASE_API int GraphicGetPropertyEx(HGRAPHIC graphic, DWORD id, int asText, VARTYPE type, VARIANT* value,
                                      DWORD flags);
/* Writes the property from `value`, data of VARTYPE `type` (VT_VARIANT: a VARIANT; VT_BSTR: a
 * BSTR; VT_LPSTR: a narrow text). A text for an entry-ID property names the entry. 1 when
 * stored; 0 for the object ID, an unknown ID or entry name, a value that does not fit. */
DRAWBASE_API int GraphicSetProperty(HGRAPHIC graphic, DWORD id, VARTYPE type, const void* value, DWORD flags);
/* GraphicSetProperty as one undoable step of the graphic's drawing: inside an undo record and a
 * notify record it sends NFE_GRF_PROP_CHANGE (drawing, graphic, ID, new value, old value). A
 * method that answers request 286 with a value other than 0 and -1 has the graphic replaced
 * instead: its replacement (or a copy with the value set) goes after it in its parent, the
 * graphic is switched off, and NFE_DWG_GRF_DELETE and NFE_DWG_GRF_ADD are sent. A write that
 * fails records and sends nothing (0); when the old value cannot be read the value is written
 * but no step is recorded. A graphic outside a drawing is written plainly.
 * GraphicSetPropertyUndo is the same with flags 0. */
DRAWBASE_API int GraphicSetPropertyUndoEx(HGRAPHIC graphic, DWORD id, VARTYPE type, const void* value, DWORD flags);
DRAWBASE_API int GraphicSetPropertyUndo(HGRAPHIC graphic, DWORD id, VARTYPE type, const void* value);
/* Converts `variant` into `out` of type `type` (VT_VARIANT: a copy); 1, or 0 with `out`
 * unchanged when the value does not fit or the types do not convert. */
DRAWBASE_API int GraphicGetPropertyConvertType(const VARIANT* variant, VARTYPE type, VARIANT* out);
/* Converts data of VARTYPE `type` at `in` into the type `variant` already has (VT_EMPTY or
 * VT_VARIANT: takes the value as it is); 1, or 0 with `variant` unchanged. */
DRAWBASE_API int GraphicSetPropertyConvertType(VARTYPE type, const void* in, VARIANT* variant);
/* 1 when changing the property changes the graphic's geometry (its extents must be made
 * again); 0 when it changes only how the graphic looks. */
DRAWBASE_API int IsPropertyChangesGeometry(HGRAPHIC graphic, DWORD id);
/* Copies the styles (layer, pen, brush, text and 3D records), the object style with
 * `withStyle` when both graphics have the same method, the method's properties and the custom
 * properties from `source` to `target`. 1, or 0 on bad input. */
DRAWBASE_API int GraphicSetPropertiesFrom(HGRAPHIC target, HGRAPHIC source, int withStyle);
/* Copies the layer and the pen, brush, text and 3D style records (and with `withStyleTree`
 * the object style). 1, or 0 on bad input. */
DRAWBASE_API int GraphicSetStyles(HGRAPHIC target, HGRAPHIC source, int withStyleTree);

/* ---- custom properties -------------------------------------------------------------------- */
/* Attaches `name` with `value` (its type is kept); returns the property's ID (custom bits
 * set), or 0. A name the graphic already has takes the new value under its ID. */
DRAWBASE_API DWORD GraphicAddProperty(HGRAPHIC graphic, const char* name, const VARIANT* value);
/* Removes the custom property `id`; the block goes when it becomes empty. 1, or 0. */
DRAWBASE_API int GraphicDeleteProperty(HGRAPHIC graphic, DWORD id);
/* Removes the whole custom property block. */
DRAWBASE_API int GraphicDeleteCustomProperties(HGRAPHIC graphic);
/* The serialized custom properties (a property-set section) and their size; the bytes are the
 * graphic's and stay valid until its custom properties change. A damaged block is given back
 * byte for byte as it was attached. 0 / null when the graphic has none. */
DRAWBASE_API DWORD GraphicGetCustomDataSize(HGRAPHIC graphic);
DRAWBASE_API const void* GraphicGetCustomData(HGRAPHIC graphic);
/* Gives the graphic a custom block of `size` serialized bytes for the caller to fill (a file
 * reader), and returns where they go; the bytes are checked when first read. Null when the
 * graphic already has custom properties ("Unexpected Custom Properties Data"), or size 0. */
DRAWBASE_API void* GraphicSetCustomDataSize(HGRAPHIC graphic, DWORD size);
/* The application's ID of a custom property name; a new name is registered. 0 on bad input. */
DRAWBASE_API DWORD AppFindPropertyID(HAPP app, const char* name);
/* Moves custom properties of the older form (a kind-14 child marked with the legacy
 * identifier) into the graphic's block. 1 when converted, 0 when there was nothing to convert
 * or the old data is malformed (then it stays as it was). */
DRAWBASE_API int dbUpdateOldVersionCustomProperty(HGRAPHIC graphic);
/* The regeneration data graphic of a graphic with a method: its first kind-14 child that is
 * not legacy custom property data; null otherwise. */
DRAWBASE_API HGRAPHIC GetRegenDataGraphic(HGRAPHIC graphic);

/* ---- per-property accessors --------------------------------------------------------------- */
/* Getters read the graphic's own value; a graphic with an object style reads an unset (-1)
 * value from the style's prototype graphic. Setters return 1 when stored; on a graphic with an
 * object style (not the prototype itself) a value other than the prototype's is stored as -1,
 * so the graphic keeps following its style. */
DRAWBASE_API LONG GraphicGetLayer(HGRAPHIC graphic);
DRAWBASE_API int GraphicSetLayer(HGRAPHIC graphic, LONG layer);
DRAWBASE_API LONG GraphicGetPenColor(HGRAPHIC graphic);
DRAWBASE_API int GraphicSetPenColor(HGRAPHIC graphic, LONG color);
DRAWBASE_API LONG GraphicGetPenStyle(HGRAPHIC graphic);
DRAWBASE_API int GraphicSetPenStyle(HGRAPHIC graphic, LONG style);
DRAWBASE_API double GraphicGetPenScale(HGRAPHIC graphic);
DRAWBASE_API int GraphicSetPenScale(HGRAPHIC graphic, double scale);
DRAWBASE_API double GraphicGetPenWidth(HGRAPHIC graphic);
DRAWBASE_API int GraphicSetPenWidth(HGRAPHIC graphic, double width);
DRAWBASE_API LONG GraphicGetPenAlignment(HGRAPHIC graphic);
DRAWBASE_API int GraphicSetPenAlignment(HGRAPHIC graphic, LONG alignment);
DRAWBASE_API LONG GraphicGetBrushColor(HGRAPHIC graphic);
DRAWBASE_API int GraphicSetBrushColor(HGRAPHIC graphic, LONG color);
DRAWBASE_API LONG GraphicGetBrushStyle(HGRAPHIC graphic);
DRAWBASE_API int GraphicSetBrushStyle(HGRAPHIC graphic, LONG style);
DRAWBASE_API double GraphicGetBrushScale(HGRAPHIC graphic);
DRAWBASE_API int GraphicSetBrushScale(HGRAPHIC graphic, double scale);
DRAWBASE_API double GraphicGetBrushAngle(HGRAPHIC graphic);
DRAWBASE_API int GraphicSetBrushAngle(HGRAPHIC graphic, double angle);
/* The brush's background colour is its hatch background colour (property 53). */
DRAWBASE_API LONG GraphicGetBrushBackgroundColor(HGRAPHIC graphic);
DRAWBASE_API int GraphicSetBrushBackgroundColor(HGRAPHIC graphic, LONG color);
DRAWBASE_API int GraphicGetBrushOriginOffset(HGRAPHIC graphic, double* x, double* y);
DRAWBASE_API int GraphicSetBrushOriginOffset(HGRAPHIC graphic, double x, double y);
/* The hatch origin mode (property 20, 0 ... 3). */
DRAWBASE_API LONG GraphicGetBrushOriginByEntity(HGRAPHIC graphic);
DRAWBASE_API int GraphicSetBrushOriginByEntity(HGRAPHIC graphic, LONG mode);
DRAWBASE_API LONG GraphicGetHatchCross(HGRAPHIC graphic);
DRAWBASE_API int GraphicSetHatchCross(HGRAPHIC graphic, LONG cross);
/* The brush draw mode (property 17, 0 ... 3). */
DRAWBASE_API LONG GraphicGetBrushWinding(HGRAPHIC graphic);
DRAWBASE_API int GraphicSetBrushWinding(HGRAPHIC graphic, LONG mode);
/* 0 ... 100 percent. */
DRAWBASE_API LONG GraphicGetBrushTransparency(HGRAPHIC graphic);
DRAWBASE_API int GraphicSetBrushTransparency(HGRAPHIC graphic, LONG percent);
DRAWBASE_API LONG GraphicGetHatchBGColor(HGRAPHIC graphic);
DRAWBASE_API int GraphicSetHatchBGColor(HGRAPHIC graphic, LONG color);
DRAWBASE_API LONG GraphicGetGFFitMode(HGRAPHIC graphic);
DRAWBASE_API int GraphicSetGFFitMode(HGRAPHIC graphic, LONG mode);
DRAWBASE_API LONG GraphicGetGFCenterPointMode(HGRAPHIC graphic);
DRAWBASE_API int GraphicSetGFCenterPointMode(HGRAPHIC graphic, LONG mode);
DRAWBASE_API float GraphicGetGFFocusScale(HGRAPHIC graphic);
DRAWBASE_API int GraphicSetGFFocusScale(HGRAPHIC graphic, float scale);
/* The points a gradient fill spans: the corners (x, y, z min; x, y, z max) of the graphic's
 * extents, which follow its geometry; 0 when the graphic has no extents. The points cannot be
 * set apart from the geometry: the setter answers 0. */
DRAWBASE_API int GraphicGetGFPoints(HGRAPHIC graphic, double* points6);
DRAWBASE_API int GraphicSetGFPoints(HGRAPHIC graphic, const double* points6);
/* The pen's line-width scale system, 0 ... 4. */
DRAWBASE_API LONG GraphicGetScaleSystem(HGRAPHIC graphic);
DRAWBASE_API int GraphicSetScaleSystem(HGRAPHIC graphic, LONG system);
DRAWBASE_API LONG GraphicGetWidthGeometric(HGRAPHIC graphic);
DRAWBASE_API int GraphicSetWidthGeometric(HGRAPHIC graphic, LONG on);
DRAWBASE_API LONG GraphicGetConvertPenColor(HGRAPHIC graphic);
DRAWBASE_API int GraphicSetConvertPenColor(HGRAPHIC graphic, LONG on);
DRAWBASE_API LONG GraphicGetConvertBrushColor(HGRAPHIC graphic);
DRAWBASE_API int GraphicSetConvertBrushColor(HGRAPHIC graphic, LONG on);
DRAWBASE_API LONG GraphicGetTextStyle(HGRAPHIC graphic);
DRAWBASE_API int GraphicSetTextStyle(HGRAPHIC graphic, LONG style);
DRAWBASE_API LONG GraphicGetTextFormat(HGRAPHIC graphic);
DRAWBASE_API int GraphicSetTextFormat(HGRAPHIC graphic, LONG format);
DRAWBASE_API double GraphicGetTextHeight(HGRAPHIC graphic);
DRAWBASE_API int GraphicSetTextHeight(HGRAPHIC graphic, double height);
DRAWBASE_API LONG GraphicGetTextMode(HGRAPHIC graphic);
DRAWBASE_API int GraphicSetTextMode(HGRAPHIC graphic, LONG mode);
DRAWBASE_API double GraphicGetTextGlyphSlant(HGRAPHIC graphic);
DRAWBASE_API int GraphicSetTextGlyphSlant(HGRAPHIC graphic, double angle);
/* The font's ID in the application's font table ("_Fonts_"); 0: the default font. */
DRAWBASE_API LONG GraphicGetTextFont(HGRAPHIC graphic);
DRAWBASE_API int GraphicSetTextFont(HGRAPHIC graphic, LONG font);
DRAWBASE_API LONG GraphicGetTextBGColor(HGRAPHIC graphic);
DRAWBASE_API int GraphicSetTextBGColor(HGRAPHIC graphic, LONG color);
DRAWBASE_API double GraphicGetThickness(HGRAPHIC graphic);
DRAWBASE_API LONG GraphicGetThicknessBody(HGRAPHIC graphic);
/* The object style: an entry ID of the drawing's property-tree table, 0 when none. */
DRAWBASE_API LONG GraphicGetStyleTree(HGRAPHIC graphic);
DRAWBASE_API int GraphicSetStyleTree(HGRAPHIC graphic, LONG tree);
/* The drawing's property-tree table (object styles). */
DRAWBASE_API HTABLE DrawingGetPropertyTrees(HDRAWING drawing);
/* The object style `name` of the drawing: its entry ID. A missing style is made: a block
 * graphic holding one first graphic of kind `type`, its prototype. `reserved` is 0. 0 on
 * failure. */
DRAWBASE_API DWORD DrawingGetDefaultsTree(HDRAWING drawing, const char* name, int type, int reserved);
/* The prototype graphic of an object style: the first graphic of its tree with the method
 * `method` (0xFFFFFFFF: any); null when none. */
DRAWBASE_API HGRAPHIC DrawingGetStylePrototype(HDRAWING drawing, DWORD tree, DWORD method);

DRAWBASE_END_C

#endif /* DRAWBASE_PROPERTY_H */
