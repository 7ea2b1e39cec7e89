// Regeneration methods: plug-in objects that own the geometry of parametric graphics.
//
// A parametric graphic stores only the ID of its method (GraphicStruct::regen_method) and the
// method's own parameters; the method rebuilds the graphic's children and vertices from them
// ("Regen"). Methods live in native plug-in modules of the "Regens" plug-in folders: the
// folder beside libdrawbase.so and the "Regens" folder of each absolute DRAWBASE_PLUGIN_PATH
// entry. When an application is created every module there is loaded by its absolute path,
// its "RegenInit" declares its methods, and each method is entered in the application's
// regeneration method table (application table 8) and opened. The table's entry ID is the
// method ID used everywhere else; ID 0 is the internal method "Internal", which has no entry.
//
// Each method receives a block of property IDs: `baseID` ... `baseID` + `propertyCount`, taken
// from a process-wide counter that starts at 160 and only grows. Graphic property IDs in that
// block are routed to the method.
//
// Automation servers, script modules and managed assemblies are other kinds of method module:
// they are recognised when scanned (a module exporting "DllRegisterServer", a file ending in
// "exe" or "vbp"), traced as unsupported and skipped. Every lookup answers for them as for an
// absent method.
//
// Writing a method (see plugins/regens/ for complete examples). A module exports
//
//   int32_t RegenInit(DbSafeArray** names, DbSafeArray** descriptions);
//
// which returns the number of methods and two vectors of strings (VT_BSTR, or VT_VARIANT
// holding VT_BSTR): the method names and their descriptions. The library reads
// min(count, elements of either vector) entries, stops at the first element that is not a
// string, and destroys both vectors. Each method M then exports functions named M followed by
// a suffix: "PropertyCount", "PropertyName" and "PropertyType" are mandatory, every other
// entry point is optional (DB_REGEN_ENTRY_* below lists them with their types). Entry points
// receive the arguments of the dispatch function after `app` and `id`, unchanged; property
// IDs are absolute (a method finds its block with RegenMethodGetBaseID). "PropertyCount" is
// called with a null graphic at registration: its answer must lie in 0 ... 65535.
//
// Threads: a method table belongs to its application; dispatch runs on the thread that owns the
// graphic's drawing. The property ID counter is safe from any thread.
#ifndef DRAWBASE_REGEN_H
#define DRAWBASE_REGEN_H

#include <drawbase/automation.h>
#include <drawbase/extents.h>
#include <drawbase/table.h>
#include <drawbase/types.h>
#include <drawbase/vertex.h>

/* ---- descriptors --------------------------------------------------------------------------- */

/* Method kinds (RegenMethodInfo::kind, RegenMethodGetType). Only native methods run here. */
#define DB_REGEN_KIND_NATIVE 0
#define DB_REGEN_KIND_AUTOMATION 1 /* automation server: recognised, not supported */
#define DB_REGEN_KIND_SCRIPT 2     /* script module: recognised, not supported */
#define DB_REGEN_KIND_MANAGED 3    /* managed assembly: recognised, not supported */
#define DB_REGEN_KIND_PLACEHOLDER (-1) /* AddDummyRegenMethod: an uninstalled method's name */

/* The first property ID given to a method, and the bound every block stays below. */
#define DB_REGEN_FIRST_PROPERTY_ID 160u
#define DB_REGEN_PROPERTY_ID_LIMIT 0x40000000u
/* The largest property count a method may declare. */
#define DB_REGEN_MAX_PROPERTY_COUNT 65535

/* The entry points of a native method, in descriptor order; the export is the method's name
 * followed by the suffix in the comment. */
enum DbRegenEntry {
  DB_REGEN_ENTRY_REGEN = 0,           /* "Regen" */
  DB_REGEN_ENTRY_GET_IDS_OF_NAMES,    /* "GetIDsOfNames" */
  DB_REGEN_ENTRY_GET_PROPERTY,        /* "GetProperty" */
  DB_REGEN_ENTRY_SET_PROPERTY,        /* "SetProperty" */
  DB_REGEN_ENTRY_PROPERTY_COUNT,      /* "PropertyCount" (mandatory) */
  DB_REGEN_ENTRY_PROPERTY_MAP,        /* "PropertyMap" */
  DB_REGEN_ENTRY_PROPERTY_NAME,       /* "PropertyName" (mandatory) */
  DB_REGEN_ENTRY_PROPERTY_TYPE,       /* "PropertyType" (mandatory) */
  DB_REGEN_ENTRY_GET_PROP_PAGE,       /* "GetPropPage" */
  DB_REGEN_ENTRY_SET_DEFAULTS,        /* "SetDefaults" */
  DB_REGEN_ENTRY_UPDATE_DEFAULTS,     /* "UpdateDefaults" */
  DB_REGEN_ENTRY_OPEN,                /* "Open" */
  DB_REGEN_ENTRY_CLOSE,               /* "Close" */
  DB_REGEN_ENTRY_GET_METRICS,         /* "GetMetrics" */
  DB_REGEN_ENTRY_GET_DISTANCE,        /* "GetDistance" */
  DB_REGEN_ENTRY_GET_NODEED_DATA,     /* "GetNODEEDData" */
  DB_REGEN_ENTRY_SET_NODEED_VERTEX,   /* "SetNODEEDVertex" */
  DB_REGEN_ENTRY_GET_NODEED_WORKPLANE, /* "GetNODEEDWorkPlaneMatrix" */
  DB_REGEN_ENTRY_CAN_NODEED,          /* "CanNODEED" */
  DB_REGEN_ENTRY_CAN_SUB_SELECT,      /* "CanSubSelect" */
  DB_REGEN_ENTRY_REQUEST,             /* "Request" */
  DB_REGEN_ENTRY_ON_NEW_GRAPHIC,      /* "OnNewGraphic" */
  DB_REGEN_ENTRY_ON_COPY_GRAPHIC,     /* "OnCopyGraphic" */
  DB_REGEN_ENTRY_GET_SURFACE,         /* "GetSurface" */
  DB_REGEN_ENTRY_ON_DISPOSE_GRAPHIC,  /* "OnDisposeGraphic" */
  DB_REGEN_ENTRY_ON_TRANSFORM,        /* "OnTransformGraphic" */
  DB_REGEN_ENTRY_BEFORE_TRANSFORM,    /* "BeforeTransformGraphic" */
  DB_REGEN_ENTRY_AFTER_TRANSFORM,     /* "AfterTransformGraphic" */
  DB_REGEN_ENTRY_TRIM,                /* "Trim" */
  DB_REGEN_ENTRY_CREATE_TRIM_DATA,    /* "CreateTrimData" */
  DB_REGEN_ENTRY_SPLIT_BY_VERTEX,     /* "SplitByVertexToTwo" */
  DB_REGEN_ENTRY_DRAW,                /* "Draw" */
  DB_REGEN_ENTRY_GET_EXTENTS,         /* "GetExtents" */
  DB_REGEN_ENTRY_EXPLODE,             /* "Explode" */
  DB_REGEN_ENTRY_COUNT
};

/* A method descriptor: the data of an entry of the regeneration method table
 * (TableEntryGetData). Pointer fields and the module are pointer-sized; the description
 * follows the record, terminated. Owned by the table's application; read-only for callers. */
typedef struct RegenMethodInfo {
  int32_t kind;            /* DB_REGEN_KIND_* */
  uint32_t baseID;         /* first property ID of the method's block */
  uint32_t propertyCount;  /* number of method properties */
  DbGuid classID;          /* from the optional "PropertyInfo" entry, else zero */
  DbSafeArray* names;      /* property names ("PropertyInfo"), or null */
  DbSafeArray* info;       /* per-property information ("PropertyInfo"), or null */
  DbSafeArray* ids;        /* property IDs in the order of the names ("PropertyInfo"), or null */
  DbSafeArray* defaults;   /* per-property defaults, or null */
  void* module;            /* the module the method holds a reference to (native) */
  void* entries[DB_REGEN_ENTRY_COUNT]; /* native entry points, null when not exported */
  char description[1];     /* terminated; allocated to its length */
} RegenMethodInfo;

#ifdef __cplusplus
static_assert(offsetof(RegenMethodInfo, names) == 32 && offsetof(RegenMethodInfo, module) == 64 &&
                  offsetof(RegenMethodInfo, entries) == 72 &&
                  offsetof(RegenMethodInfo, description) == 72 + 8 * DB_REGEN_ENTRY_COUNT,
              "regeneration method descriptor layout");
#endif

/* ---- requests ------------------------------------------------------------------------------ */

/* Request codes the library sends through RegenMethodRequestEx / the "Request" entry point. An
 * answer of -1 means "not handled": the library then does what it does without a method.
 * The data block of each code is named beside it. The property system's requests (16, 88, 144,
 * 219, 286) carry its DbPropertyRequest block, declared with the property functions. */
#define DB_REGEN_REQ_PROPERTY_ENABLED 16  /* property system; the level, 0 disabled */
#define DB_REGEN_REQ_STOCK_PROP_PAGES 17  /* passed through from RegenMethodGetStockPropPages */
#define DB_REGEN_REQ_CHILD_SELECTABLE 38  /* the child graphic; 0: the child may not be selected */
#define DB_REGEN_REQ_SELECTABLE 44        /* the viewport; 0: the graphic may not be selected */
#define DB_REGEN_REQ_BASE_ID 54           /* DbRegenBaseIdRequest */
#define DB_REGEN_REQ_CHILD_PROPERTY_ENABLED 88 /* property system */
#define DB_REGEN_REQ_CHANGES_GEOMETRY 144 /* property system; 1 yes, 0 no */
#define DB_REGEN_REQ_DRAWING_DEFAULTS 180 /* DbRegenDrawingDefaults */
#define DB_REGEN_REQ_TRANSFORM_ENABLED 219 /* property system (IDs 139 ... 141) */
#define DB_REGEN_REQ_IS_PLACEHOLDER 243   /* null; 1: the method is a placeholder */
#define DB_REGEN_REQ_COPY_VERTICES 273    /* null; 0: a copy does not take the vertices */
#define DB_REGEN_REQ_COPY_CHILDREN 274    /* null; 0: a copy does not take the children */
#define DB_REGEN_REQ_REPLACE_ON_CHANGE 286 /* property system; not 0 or -1: replace the graphic */

/* Request 54: the method may store its block's first ID through `result` and answer anything
 * but -1; -1 keeps the block the library gave it. */
typedef struct DbRegenBaseIdRequest {
  uint32_t* result;
} DbRegenBaseIdRequest;

/* Request 180: the method makes its own defaults in `drawing`. */
typedef struct DbRegenDrawingDefaults {
  HDRAWING drawing;
} DbRegenDrawingDefaults;

/* ---- native entry points ------------------------------------------------------------------- */

typedef int32_t (*DbRegenInitProc)(DbSafeArray** names, DbSafeArray** descriptions);
typedef int32_t (*DbRegenGraphicProc)(HGRAPHIC graphic); /* Regen, OnNewGraphic, OnDisposeGraphic */
typedef int (*DbRegenGetIDsOfNamesProc)(HGRAPHIC graphic, const char* const* names, uint32_t count,
                                        DWORD locale, int32_t* ids);
/* 1 read, 0 failed, -1 not set (the graphic follows its object style). */
typedef int32_t (*DbRegenGetPropertyProc)(HGRAPHIC graphic, DWORD property, int asText, VARTYPE type,
                                          VARIANT* value);
/* 1 only when the value was stored. `value` points to data of VARTYPE `type` (VT_VARIANT: a
 * VARIANT); text is passed as itself (VT_BSTR: the BSTR, VT_LPSTR: a narrow text). */
typedef int (*DbRegenSetPropertyProc)(HGRAPHIC graphic, DWORD property, VARTYPE type, const void* value,
                                      DWORD flags);
typedef int32_t (*DbRegenPropertyCountProc)(HGRAPHIC graphic);
typedef int32_t (*DbRegenPropertyMapProc)(HGRAPHIC graphic, DWORD* ids);
typedef int32_t (*DbRegenPropertyNameProc)(HGRAPHIC graphic, DWORD property, char* buffer, int32_t size,
                                           DWORD flags);
typedef VARTYPE (*DbRegenPropertyTypeProc)(HGRAPHIC graphic, DWORD property, int asText);
typedef int32_t (*DbRegenPassProc)(DB_UINT_PTR a, DB_UINT_PTR b); /* GetPropPage, GetMetrics */
typedef int32_t (*DbRegenDefaultsProc)(HGRAPHIC graphic, void* data);
typedef int32_t (*DbRegenOpenCloseProc)(void);
typedef int32_t (*DbRegenDistanceProc)(HGRAPHIC graphic, const VertexStruct* point, double* distance);
typedef int32_t (*DbRegenNodeEditProc)(HGRAPHIC graphic, DB_UINT_PTR a, DB_UINT_PTR b, DB_UINT_PTR c,
                                       DB_UINT_PTR d);
typedef int32_t (*DbRegenSubSelectProc)(HGRAPHIC graphic, DB_UINT_PTR a);
typedef int32_t (*DbRegenRequestProc)(HGRAPHIC graphic, uint32_t request, void* data);
typedef int32_t (*DbRegenCopyProc)(HGRAPHIC copy, HGRAPHIC source);
typedef int32_t (*DbRegenGraphicPassProc)(HGRAPHIC graphic, DB_UINT_PTR a, DB_UINT_PTR b);
typedef int32_t (*DbRegenTransformProc)(HGRAPHIC graphic, const MatrixStruct* matrix);
typedef int32_t (*DbRegenDrawProc)(HGRAPHIC graphic, const MatrixStruct* matrix, ViewportStruct* viewport,
                                   int drawMode);
typedef int32_t (*DbRegenExtentsProc)(HGRAPHIC graphic, ExtentsStruct* out, const MatrixStruct* matrix);
typedef int32_t (*DbRegenExplodeProc)(HGRAPHIC graphic, DB_UINT_PTR b);
/* Optional "PropertyInfo": the class ID and the name, information and ID vectors. */
typedef int32_t (*DbRegenPropertyInfoProc)(DbGuid* classID, DbSafeArray** names, DbSafeArray** info,
                                           DbSafeArray** ids);

DRAWBASE_BEGIN_C

/* ---- the registry -------------------------------------------------------------------------- */

/* Scans `directory` (the caller's folder, made canonical) for method modules, loads each by
 * its absolute path and registers its methods in `table`; then the table's registration is
 * complete. Returns the number of methods registered (0 for a missing table or folder). */
DRAWBASE_API int RegenMethodTableInit(HTABLE table, const char* directory);
/* Number of methods (and placeholders) of the application; 0 without a table. */
DRAWBASE_API int32_t RegenMethodCount(HAPP app);
/* The ID of the method called `name`, 0 for "Internal" and for an unknown name. Placeholders are
 * never handed out; once registration is complete an unknown name stays 0 for the table's life. */
DRAWBASE_API uint32_t RegenMethodFromName(HAPP app, const char* name);
/* The ID of the first method whose whole description equals `description` (case ignored); 0
 * for "Internal" (exact) and for no match. */
DRAWBASE_API uint32_t RegenMethodFromDescription(HAPP app, const char* description);
/* The method's name and its length (at most size - 1 characters and a terminator; size 0 writes
 * nothing). ID 0 is "Internal"; 0 for an unknown ID. */
DRAWBASE_API int32_t RegenMethodName(HAPP app, uint32_t id, char* buffer, int32_t size);
/* The method's description, as RegenMethodName; a null buffer gives the length only. */
DRAWBASE_API int32_t RegenMethodDescription(HAPP app, uint32_t id, char* buffer, int32_t size);
/* Adds a placeholder for an uninstalled method called `name` and returns its ID (0 on failure,
 * or when `name` is already taken). Graphics naming the method keep a valid ID. */
DRAWBASE_API uint32_t AddDummyRegenMethod(HTABLE table, const char* name);
/* 1 when `id` is a placeholder (`table` null: the current application's). With `ask`, a real
 * method answering request 243 with 1 is one too. ID 0 gives 0. */
DRAWBASE_API int IsRegenMethodDummy(HTABLE table, uint32_t id, int ask);
/* A new graphic for method `method` of `type` in the drawing's application (always made with
 * vertices: GraphicNewEx(app, method, type, templ, 1)). */
DRAWBASE_API HGRAPHIC RegenMethodNewGraphic(HDRAWING drawing, uint32_t method, int type, HGRAPHIC templ,
                                            uint32_t flags);
/* Non-zero when `path` is a managed assembly; always 0 here (no managed bridge). */
DRAWBASE_API int IsDotnetModule(const char* path);

/* ---- dispatch ------------------------------------------------------------------------------ */
/* Unless said otherwise, a call answers 0 when the descriptor is missing, the method is not a
 * native one, or the entry point is absent. */
DRAWBASE_API int32_t RegenMethodOpen(HAPP app, uint32_t id);
DRAWBASE_API int32_t RegenMethodClose(HAPP app, uint32_t id);
DRAWBASE_API int32_t RegenMethodSetDefaults(HAPP app, uint32_t id, HGRAPHIC graphic, void* data);
DRAWBASE_API int32_t RegenMethodUpdateDefaults(HAPP app, uint32_t id, HGRAPHIC graphic, void* data);
/* The node-edit calls take the method from the graphic. */
DRAWBASE_API int32_t RegenMethodGetNODEEDData(HAPP app, HGRAPHIC graphic, DB_UINT_PTR a, DB_UINT_PTR b,
                                              DB_UINT_PTR c, DB_UINT_PTR d);
DRAWBASE_API int32_t RegenMethodSetNODEEDVertex(HAPP app, HGRAPHIC graphic, DB_UINT_PTR a, DB_UINT_PTR b,
                                                DB_UINT_PTR c, DB_UINT_PTR d);
DRAWBASE_API int32_t RegenMethodGetNODEEDWorkPlaneMatrix(HAPP app, HGRAPHIC graphic, DB_UINT_PTR a,
                                                         DB_UINT_PTR b, DB_UINT_PTR c, DB_UINT_PTR d);
DRAWBASE_API int32_t RegenMethodCanNODEED(HAPP app, HGRAPHIC graphic, DB_UINT_PTR a, DB_UINT_PTR b,
                                          DB_UINT_PTR c, DB_UINT_PTR d);
DRAWBASE_API int32_t RegenMethodCanSubSelect(HAPP app, uint32_t id, HGRAPHIC graphic, DB_UINT_PTR a);
DRAWBASE_API int32_t RegenMethodGetPropPage(HAPP app, uint32_t id, DB_UINT_PTR a, DB_UINT_PTR b);
DRAWBASE_API int32_t RegenMethodGetMetrics(HAPP app, uint32_t id, DB_UINT_PTR a, DB_UINT_PTR b);
/* ID 0 answers 1. */
DRAWBASE_API int32_t RegenMethodOnDisposeGraphic(HAPP app, uint32_t id, HGRAPHIC graphic);
DRAWBASE_API int32_t RegenMethodExplode(HAPP app, uint32_t id, HGRAPHIC graphic, DB_UINT_PTR b);
DRAWBASE_API int32_t RegenMethodGetSurface(HAPP app, uint32_t id, HGRAPHIC graphic, DB_UINT_PTR a,
                                           DB_UINT_PTR b);
DRAWBASE_API int32_t RegenMethodCreateTrimData(HAPP app, uint32_t id, HGRAPHIC graphic, DB_UINT_PTR a,
                                               DB_UINT_PTR b);
DRAWBASE_API int32_t RegenMethodSplitByVertexToTwo(HAPP app, uint32_t id, HGRAPHIC graphic, DB_UINT_PTR a,
                                                   DB_UINT_PTR b);
DRAWBASE_API int32_t RegenMethodTrim(HAPP app, uint32_t id, HGRAPHIC graphic, DB_UINT_PTR a, DB_UINT_PTR b);

/* Regenerates the graphic through method `id` (its "Regen" entry, for a graphic of a drawing).
 * The drawing's modified mark is left as it was: regeneration never marks a drawing modified
 * by itself. The method's answer, 0 when it was not called. */
DRAWBASE_API int32_t RegenMethodRegen(HAPP app, uint32_t id, HGRAPHIC graphic);
/* Reads `property` into `value` as `type` (VT_VARIANT: as stored): 1 read, 0 failed, -1 not
 * set. */
DRAWBASE_API int32_t RegenMethodGetPropertyEx(HAPP app, uint32_t id, HGRAPHIC graphic, DWORD property,
                                              int asText, VARTYPE type, VARIANT* value);
/* Writes `property` from data of VARTYPE `type` (as GraphicSetProperty: VT_VARIANT a VARIANT,
 * VT_BSTR the BSTR itself, VT_LPSTR a narrow text); 1 only when the value was stored. */
DRAWBASE_API int RegenMethodSetProperty(HAPP app, uint32_t id, HGRAPHIC graphic, DWORD property,
                                        VARTYPE type, const void* value, DWORD flags);
DRAWBASE_API int32_t RegenMethodDraw(HAPP app, uint32_t id, HGRAPHIC graphic, const MatrixStruct* matrix,
                                     ViewportStruct* viewport, int drawMode);
DRAWBASE_API int32_t RegenMethodOnNewGraphic(HAPP app, uint32_t id, HGRAPHIC graphic);
DRAWBASE_API int32_t RegenMethodOnCopyGraphic(HAPP app, uint32_t id, HGRAPHIC copy, HGRAPHIC source);
DRAWBASE_API int32_t RegenMethodOnTransformGraphic(HAPP app, uint32_t id, HGRAPHIC graphic,
                                                   const MatrixStruct* matrix);
DRAWBASE_API int32_t RegenMethodBeforeTransformGraphic(HAPP app, uint32_t id, HGRAPHIC graphic,
                                                       const MatrixStruct* matrix);
DRAWBASE_API int32_t RegenMethodAfterTransformGraphic(HAPP app, uint32_t id, HGRAPHIC graphic,
                                                      const MatrixStruct* matrix);
DRAWBASE_API int32_t RegenMethodGetDistance(HAPP app, uint32_t id, HGRAPHIC graphic,
                                            const VertexStruct* point, double* distance);
DRAWBASE_API int32_t RegenMethodGetExtents(HAPP app, uint32_t id, HGRAPHIC graphic, ExtentsStruct* out,
                                           const MatrixStruct* matrix);
/* Automatic property pages belong to automation and managed methods: 0 here. */
DRAWBASE_API int32_t RegenMethodDoAutoPage(HAPP app, uint32_t id, HGRAPHIC graphic, DB_UINT_PTR data);

/* The method's answer to `request` with its data block; -1 when the descriptor is missing, the
 * method has no "Request" entry or does not handle the request. */
DRAWBASE_API int32_t RegenMethodRequestEx(HAPP app, uint32_t id, HGRAPHIC graphic, uint32_t request,
                                          void* data);
/* The same with the graphic's method; -1 for a graphic without one. */
DRAWBASE_API int32_t RegenMethodRequest(HAPP app, HGRAPHIC graphic, uint32_t request, void* data);
/* The first property ID of the method's block: the method is asked first (request 54, unless it
 * is already being asked on this thread); its stored answer counts only inside
 * DB_REGEN_FIRST_PROPERTY_ID ... DB_REGEN_PROPERTY_ID_LIMIT - 1, else the block the library
 * gave it. 0 for a missing descriptor. */
DRAWBASE_API DWORD RegenMethodGetBaseID(HAPP app, uint32_t id, HGRAPHIC graphic);
/* The description (as RegenMethodDescription); a non-null buffer is emptied first, also for an
 * unknown method. */
DRAWBASE_API int32_t RegenMethodGetDesc(HAPP app, uint32_t id, char* buffer, int32_t size);
DRAWBASE_API int32_t RegenMethodPropertyCount(HAPP app, uint32_t id, HGRAPHIC graphic);
/* Writes the method's property IDs to `ids` (room for RegenMethodPropertyCount of them);
 * returns how many were written. */
DRAWBASE_API int32_t RegenMethodPropertyMap(HAPP app, uint32_t id, HGRAPHIC graphic, DWORD* ids);
/* The name of `property` (size 0 writes nothing) and its length; 0 when unknown. */
DRAWBASE_API int32_t RegenMethodGetPropertyName(HAPP app, uint32_t id, HGRAPHIC graphic, DWORD property,
                                                char* buffer, int32_t size, DWORD flags);
/* The value type of `property` (its text type with `asText`); VT_EMPTY when unknown. */
DRAWBASE_API VARTYPE RegenMethodGetPropertyType(HAPP app, uint32_t id, HGRAPHIC graphic, DWORD property,
                                                int asText);
/* The IDs of `count` names (an unknown name gives -1); 1 when every name was resolved. */
DRAWBASE_API int RegenMethodGetIDsOfNames(HAPP app, uint32_t id, HGRAPHIC graphic,
                                          const char* const* names, uint32_t count, DWORD locale,
                                          int32_t* ids);
/* Asks the method with request 17. */
DRAWBASE_API int32_t RegenMethodGetStockPropPages(HAPP app, uint32_t id, HGRAPHIC graphic, void* data);
/* RegenMethodGetStockPropPages for the graphic's method; -1 without one. */
DRAWBASE_API int32_t GraphicGetStockPropPages(HGRAPHIC graphic, void* data);
/* The property page of the graphic's method ("GetPropPage" with the graphic and `parent`). */
DRAWBASE_API int32_t RegenMethodEditProperties(HAPP app, uint32_t id, HGRAPHIC graphic, DB_UINT_PTR parent);
/* The method's kind (DB_REGEN_KIND_*), -1 without a descriptor. */
DRAWBASE_API int16_t RegenMethodGetType(HAPP app, uint32_t id);
/* The application's detail level, for ID 0 only (other IDs give 0); Set returns the previous
 * level. */
DRAWBASE_API int16_t RegenMethodGetDetail(HAPP app, uint32_t id);
DRAWBASE_API int16_t RegenMethodSetDetail(HAPP app, uint32_t id, int16_t value);

/* ---- the regeneration lock ----------------------------------------------------------------- */
/* Raises the graphic's lock count and returns the previous one (0 for a null graphic). While
 * any graphic of a drawing is locked, the notifications of the drawing and of its layer, line
 * style, defaults and named view tables are frozen. */
DRAWBASE_API int32_t GraphicRegenLock(HGRAPHIC graphic);
/* Sets the lock count to `count` (>= 0), or lowers it by one (not below 0); the drawing thaws
 * when its last locked graphic reaches 0. A locked graphic that is disposed or leaves its
 * drawing gives back its share. Returns the new count. */
DRAWBASE_API int32_t GraphicRegenUnlock(HGRAPHIC graphic, int32_t count);

DRAWBASE_END_C

#endif /* DRAWBASE_REGEN_H */
