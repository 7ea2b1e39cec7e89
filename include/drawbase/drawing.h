// The drawing: one document with its graphic trees, tables, identifier counters and maps.
//
// DrawingNewEx builds an empty but complete drawing (no roots yet); AppDrawingNewEx wraps it,
// loads the profile defaults and links it into an application. DrawingDispose takes it down.
// Graphics and vertices carry drawing-wide 32-bit identifiers (0 means none) allocated here and
// indexed by the drawing's graphic map and vertex map.
//
// Threads: a drawing and everything in it (graphic trees, vertices, tables, identifier maps)
// is used from one thread at a time, the thread of its application; nothing in it is locked.
// Drawings of different applications may be used on different threads at once: the process's
// register of live drawings, checked by every call here, is locked, so drawings may be made and
// disposed on several threads.
#ifndef DRAWBASE_DRAWING_H
#define DRAWBASE_DRAWING_H

#include <drawbase/app.h>
#include <drawbase/table.h>
#include <drawbase/types.h>

#ifdef __cplusplus
class CZrwMap;
#else
typedef struct CZrwMap CZrwMap;
#endif

DRAWBASE_BEGIN_C

/* Number of drawing table slots (DrawingGetTableEx). */
#define DB_DRAWING_TABLE_SLOTS 37

/* Drawing table slots with a fixed role. */
#define DB_DWG_TABLE_DEFAULTS 0
#define DB_DWG_TABLE_LINESTYLES 3
#define DB_DWG_TABLE_BLOCKS 5
#define DB_DWG_TABLE_VIEWS 6 /* named views, DbNamedView records (viewport.h) */
#define DB_DWG_TABLE_BRUSHSTYLES 10
#define DB_DWG_TABLE_PROPERTYSTYLES 13
#define DB_DWG_TABLE_PROPERTYTREES 14
#define DB_DWG_TABLE_TEMPLATEMACROS 16
#define DB_DWG_TABLE_APPIDS 17
#define DB_DWG_TABLE_MAPS 25
#define DB_DWG_TABLE_SHAPES 33
#define DB_DWG_TABLE_BLUEPRINTSTYLES 34

/* Bit 0 of the drawing's state flags: modified since the last save. */
#define DB_DWG_MODIFIED 0x1u

/* Creates a drawing; when both arguments are non-zero and the host automation module is
 * loaded, its "DwgHook" is called with them. Null (result code 1 when memory ran out) on
 * failure; a half-made drawing is never returned. */
DRAWBASE_API DrawingStruct* DrawingNewEx(DB_UINT_PTR hookArg1, DB_UINT_PTR hookArg2);
/* Takes the drawing down and clears the handle; null or a cleared handle is a no-op. */
DRAWBASE_API void DrawingDispose(DrawingStruct** drawing);
/* 1 when `drawing` is a live drawing of this process. */
DRAWBASE_API int DrawingIsValid(const DrawingStruct* drawing);

/* The drawing's table in slot `index` (0 to 36); null for any other index. */
DRAWBASE_API HTABLE DrawingGetTableEx(DrawingStruct* drawing, int32_t index);
/* The maps table (slot 25): one entry per named map, its data the map. */
DRAWBASE_API HTABLE MapGetHandle(DrawingStruct* drawing);
/* A new defaults table for the drawing: one variable per drawing variable (identifiers 20358
 * to 20849, named by their string resources). */
DRAWBASE_API HTABLE DrawingDefaultsNew(DrawingStruct* drawing, int32_t unused);

/* Roots. Setting a root marks it as a root of the drawing (flag DB_GRF_ROOT, parent link the
 * drawing) and enters its subtree in the identifier maps, giving fresh identifiers to a
 * subtree without them; a model root is put in model space. DrawingSetGraphic sets the
 * current root and tells the wrapper (change code 3). DrawingCreateRootGraphic makes the
 * missing roots (containers); DrawingUpdateCurrentRoot follows the space mode. */
DRAWBASE_API int DrawingSetModelRoot(DrawingStruct* drawing, GraphicStruct* graphic);
DRAWBASE_API int DrawingSetPaperRoot(DrawingStruct* drawing, GraphicStruct* graphic);
DRAWBASE_API int DrawingSetGraphic(DrawingStruct* drawing, GraphicStruct* graphic);
DRAWBASE_API GraphicStruct* DrawingGetModelRoot(DrawingStruct* drawing);
DRAWBASE_API GraphicStruct* DrawingGetPaperRoot(DrawingStruct* drawing);
DRAWBASE_API GraphicStruct* DrawingGetGraphic(DrawingStruct* drawing);
DRAWBASE_API int DrawingCreateRootGraphic(DrawingStruct* drawing);
DRAWBASE_API int DrawingUpdateCurrentRoot(DrawingStruct* drawing);
/* Space mode: 1 model space (the model root is current), 0 paper space (the paper root, or
 * with `switchPrintSpace` the given print space's graphic, becomes current). */
DRAWBASE_API int DrawingSetSpaceMode(DrawingStruct* drawing, int32_t mode, int switchPrintSpace,
                                     GraphicStruct* printSpace);
/* Scale: the linear factors of the defaults table; the scale text of the current space. */
DRAWBASE_API double DrawingGetScale(DrawingStruct* drawing);
DRAWBASE_API int DrawingSetScale(DrawingStruct* drawing, double scale);
DRAWBASE_API int DrawingSetScaleString(DrawingStruct* drawing, const char* text);
/* The previous view (null until a view is kept). */
DRAWBASE_API ExtentsStruct* DrawingGetPreviousViewExtents(DrawingStruct* drawing);
DRAWBASE_API CameraStruct* DrawingGetPreviousViewCamera(DrawingStruct* drawing);

/* Settings kept in the defaults table. The space mode is 1 in model space and 0 in paper
 * space (1 when unknown); the coordinate space is 0 in model space and 1 otherwise. */
DRAWBASE_API int32_t DrawingGetSpaceMode(DrawingStruct* drawing);
DRAWBASE_API int32_t DrawingGetCoordSpace(DrawingStruct* drawing);
DRAWBASE_API int DrawingSetCoordSpace(DrawingStruct* drawing, int32_t space);
DRAWBASE_API int DrawingReplaceDuplicates(DrawingStruct* drawing);
/* Scale system name of the current space; the getter follows the text getter rules of the
 * tables (full length returned). */
DRAWBASE_API LONG DrawingGetScaleSystem(DrawingStruct* drawing, char* buffer, LONG size);
DRAWBASE_API int DrawingSetScaleSystem(DrawingStruct* drawing, const char* name);

/* Applies the drawing defaults (property trees, each regeneration method's defaults) after
 * the profile defaults were loaded; 1 when every step succeeded. */
DRAWBASE_API int DrawingMakeDefaults(DrawingStruct* drawing);

/* The application the drawing belongs to (null outside an application). */
DRAWBASE_API AppStruct* DrawingGetApp(DrawingStruct* drawing);
/* The drawing's state flags (bit 0: modified) and their setter. */
DRAWBASE_API uint32_t DrawingGetStateFlags(DrawingStruct* drawing);
DRAWBASE_API void DrawingSetModified(DrawingStruct* drawing, int modified);

/* Identifier allocation. With `take` 0 the next identifier is only peeked at; with `take`
 * set a free identifier is reused first, else the counter advances. 0 when identifiers are
 * exhausted or the drawing is null. */
DRAWBASE_API uint32_t DrawingGetNextID(DrawingStruct* drawing, int take);
DRAWBASE_API uint32_t DrawingGetNextVertexID(DrawingStruct* drawing, int take);
/* Forget every free identifier: new ones come only from the counters afterwards. */
DRAWBASE_API void DrawingMapDeleteFreeIDs(DrawingStruct* drawing);
DRAWBASE_API void DrawingMapVertexDeleteFreeIDs(DrawingStruct* drawing);
/* Withdraw one identifier from reuse. */
DRAWBASE_API void DrawingDeleteFreeID(DrawingStruct* drawing, uint32_t id);
DRAWBASE_API void DrawingDeleteFreeVertexID(DrawingStruct* drawing, uint32_t id);

/* Named identifier maps of the drawing. GraphicMapInit with a null or empty name makes the
 * graphic map ("Graphic_Map"); with "Vertex_Map" the vertex map; with any other name a map of
 * graphic chains under that name. A live map of that name is never replaced: it is returned.
 * The Update functions put `map` in place of the current one and return the previous one,
 * which is not released. Dispose releases the chain entries of a graphic or vertex map (never
 * the values of a regulating map), destroys the map and clears only that map's reference. */
DRAWBASE_API CZrwMap* GraphicMapInit(DrawingStruct* drawing, const char* name);
DRAWBASE_API CZrwMap* VertexMapInit(DrawingStruct* drawing, const char* name);
DRAWBASE_API CZrwMap* GraphicMapUpdate(DrawingStruct* drawing, CZrwMap* map);
DRAWBASE_API CZrwMap* VertexMapUpdate(DrawingStruct* drawing, CZrwMap* map);
DRAWBASE_API void GraphicMapDispose(DrawingStruct* drawing, const char* name);
DRAWBASE_API void VertexMapDispose(DrawingStruct* drawing, const char* name);
/* A named map of the drawing, or null. */
DRAWBASE_API CZrwMap* DrawingGetNamedMap(DrawingStruct* drawing, const char* name);
/* Regulating maps that are only got or created here. */
DRAWBASE_API CZrwMap* DrawingGetBlocksRegulatingMap(DrawingStruct* drawing);
DRAWBASE_API CZrwMap* DrawingGetPrintSpacesRegulatingMap(DrawingStruct* drawing);

/* Graphic and vertex maps over graphics (their bodies live with the graphic records). */
DRAWBASE_API int DrawingMapAddGraphic(DrawingStruct* drawing, GraphicStruct* graphic);
DRAWBASE_API int DrawingMapDeleteGraphic(DrawingStruct* drawing, GraphicStruct* graphic);
DRAWBASE_API int DrawingMapDeleteGraphicEx(DrawingStruct* drawing, GraphicStruct* graphic,
                                           uint32_t tieFlags);
DRAWBASE_API void DrawingMapGraphicSetNormal(DrawingStruct* drawing, GraphicStruct* graphic,
                                             int on);
DRAWBASE_API GraphicStruct* DrawingMapGetGraphic(DrawingStruct* drawing, uint32_t id);
DRAWBASE_API uint32_t DrawingMapGetGraphicCopiesCount(DrawingStruct* drawing, uint32_t id);
DRAWBASE_API DB_UINT_PTR DrawingMapGetFirstGraphicPosition(DrawingStruct* drawing, uint32_t id,
                                                           uint32_t mask);
DRAWBASE_API GraphicStruct* DrawingMapGetNextGraphic(DB_UINT_PTR* position, uint32_t mask);
DRAWBASE_API int DrawingMapAddGraphicVertices(DrawingStruct* drawing, GraphicStruct* graphic);
DRAWBASE_API int DrawingMapDeleteGraphicVertices(DrawingStruct* drawing, GraphicStruct* graphic);
DRAWBASE_API int DrawingMapAddVertex(DrawingStruct* drawing, VertexStruct* vertex);
DRAWBASE_API int DrawingMapDeleteVertex(DrawingStruct* drawing, VertexStruct* vertex);
DRAWBASE_API VertexStruct* DrawingMapGetVertex(DrawingStruct* drawing, uint32_t id);
DRAWBASE_API uint32_t DrawingMapGetVertexCopiesCount(DrawingStruct* drawing, uint32_t id);
DRAWBASE_API DB_UINT_PTR DrawingMapGetFirstVertexPosition(DrawingStruct* drawing, uint32_t id,
                                                          uint32_t graphicMask,
                                                          uint32_t vertexMask);
DRAWBASE_API VertexStruct* DrawingMapGetNextVertex(DB_UINT_PTR* position, uint32_t graphicMask,
                                                   uint32_t vertexMask);
DRAWBASE_API CZrwMap* DrawingGetRegulatingMap(DrawingStruct* drawing, uint32_t* counter,
                                              int regen);
DRAWBASE_API CZrwMap* GraphicGetRegulatingMap(GraphicStruct* graphic, uint32_t* counter,
                                              int regen);
DRAWBASE_API CZrwMap* DrawingGetVertexRegulatingMap(DrawingStruct* drawing, uint32_t* counter,
                                                    int regen);

/* Names. The getters copy at most length - 1 characters, terminate and return the number of
 * characters copied; with a null buffer they return the full length; a length below 1 gives
 * 0. The narrow forms take and give UTF-8. */
DRAWBASE_API int DrawingSetTitle(DrawingStruct* drawing, const char* title);
DRAWBASE_API int DrawingGetTitle(DrawingStruct* drawing, char* buffer, int length);
DRAWBASE_API int DrawingSetTitle_w(DrawingStruct* drawing, const WCHAR* title);
DRAWBASE_API int DrawingGetTitle_w(DrawingStruct* drawing, WCHAR* buffer, int length);
DRAWBASE_API int DrawingSetPathName(DrawingStruct* drawing, const char* path);
DRAWBASE_API int DrawingGetPathName(DrawingStruct* drawing, char* buffer, int length);
DRAWBASE_API int DrawingSetPathName_w(DrawingStruct* drawing, const WCHAR* path);
DRAWBASE_API int DrawingGetPathName_w(DrawingStruct* drawing, WCHAR* buffer, int length);
DRAWBASE_API int DrawingSetVersion(DrawingStruct* drawing, const char* version);
DRAWBASE_API int DrawingGetVersion(DrawingStruct* drawing, char* buffer, int length);

/* Automation wrapper and custom interface, as for the application. */
DRAWBASE_API DbWrapper* DrawingGetWrapper(DrawingStruct* drawing);
DRAWBASE_API void DrawingSetWrapper(DrawingStruct* drawing, DbWrapper* wrapper);
DRAWBASE_API DbWrapper* DrawingGetCustomInterface(DrawingStruct* drawing);
DRAWBASE_API void DrawingSetCustomInterface(DrawingStruct* drawing, DbWrapper* custom);

/* Snap data record of the drawing (owned by the drawing when set through here). */
DRAWBASE_API void* DrawingGetSnapData(DrawingStruct* drawing);
DRAWBASE_API void DrawingSetSnapData(DrawingStruct* drawing, void* snapData);

/* Expression calculator of the drawing, loaded on first use; null when unavailable. */
DRAWBASE_API void* DrawingGetCalculator(DrawingStruct* drawing);

DRAWBASE_END_C

#endif /* DRAWBASE_DRAWING_H */
