// Families forwarded to companion modules other than undo (undo.h) and the table store
// (table_store.h). Each function forwards to an entry of the companion of its slot, resolved
// on first use and cached until the module is freed; without the module or the entry it
// returns 0 (null). Handles and pointers cross as pointer-sized values; identifiers, counts
// and flags as 32-bit ones. The meaning of the arguments is the companion's.
//
//   slot 2   3D operations          entries "api" + the name (GraphicGetSurface ->
//                                   "apiGraphicGetSurface")
//   slot 6   drafting engine        the same name
//   slot 8   material manager       the same name
//   slot 11  drawing-database provider   the same name
//   slot 13  thread summator        the same name; before the first call into a newly loaded
//                                   summator its "dbThreadSetCallbacks" entry receives the
//                                   library's render-scene callbacks (DbThreadSumCallbacks)
#ifndef DRAWBASE_COMPANION_H
#define DRAWBASE_COMPANION_H

#include <drawbase/types.h>

/* A render-scene command the thread summator hands to the library, and the callbacks it gets:
 * `post` queues a command for the thread that owns the applications and returns 1 (0 when no
 * application is open); `wait` runs it there and returns its result, blocking the calling
 * thread until it ran (0 when no application is open or the last one closes meanwhile); the
 * owning thread runs queued commands in AppOnIdle (a command asked for on the owning thread
 * runs at once). `interrupted` marks a render as interrupted from the editor. */
typedef LONG (*DbSceneCommandProc)(DB_UINT_PTR data);
typedef LONG (*DbSceneCommandRunner)(DbSceneCommandProc command, DB_UINT_PTR data);
typedef void (*DbThreadSumSetCallbacksProc)(DbSceneCommandRunner post, DbSceneCommandRunner wait,
                                            void (*interrupted)(void));

DRAWBASE_BEGIN_C

/* 3D operations (slot 2). */
DRAWBASE_API DB_UINT_PTR GraphicGetSurface(HGRAPHIC graphic, DWORD flags);
DRAWBASE_API HGRAPHIC GraphicBooleanOp(HGRAPHIC first, HGRAPHIC second, DWORD operation);
DRAWBASE_API DB_UINT_PTR PTOperationCreate(HDRAWING drawing, DWORD kind);
/* Drafting engine (slot 6). */
DRAWBASE_API DB_UINT_PTR dbCreateDrafting(HDRAWING drawing, DB_UINT_PTR parameters);
/* Material manager (slot 8). */
DRAWBASE_API DWORD dbAddRedSDKMaterial(HDRAWING drawing, const char* name);
DRAWBASE_API int dbDisposeMaterialManager(HAPP app);
/* Drawing-database provider (slot 11). */
DRAWBASE_API int dbIsOdDbObject(HGRAPHIC graphic);
DRAWBASE_API int dbOpeningOrient(HGRAPHIC opening, DB_UINT_PTR orientation);
DRAWBASE_API int dbLinkWindowWithWall(HGRAPHIC window, HGRAPHIC wall);
/* Thread summator (slot 13). */
DRAWBASE_API int dbThreadSumAddNormalCommand(DB_UINT_PTR command, DB_UINT_PTR data);

DRAWBASE_END_C

#endif /* DRAWBASE_COMPANION_H */
