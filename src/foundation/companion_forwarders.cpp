// The forwarders of the companion slots other than undo: each resolves its entry in its
// slot's module on first use and caches it (companions.h); 0 without the module or entry.
#include "foundation/companions.h"
#include "foundation/scene_commands.h"

#include <drawbase/companion.h>

using drawbase::foundation::CompanionForwarder;
using drawbase::foundation::CompanionMark;

using namespace drawbase::foundation;

// Each line below defines an exported C function that calls the named entry of its slot's module
// with the same arguments. The entry name need not match the export (GraphicGetSurface resolves
// "apiGraphicGetSurface").
DB_COMPANION_FORWARDER(DB_UINT_PTR, GraphicGetSurface, kCompanion3DOps, "apiGraphicGetSurface",
                       (HGRAPHIC graphic, DWORD flags), (graphic, flags))
DB_COMPANION_FORWARDER(HGRAPHIC, GraphicBooleanOp, kCompanion3DOps, "apiGraphicBooleanOp",
                       (HGRAPHIC first, HGRAPHIC second, DWORD operation), (first, second, operation))
DB_COMPANION_FORWARDER(DB_UINT_PTR, PTOperationCreate, kCompanion3DOps, "apiPTOperationCreate",
                       (HDRAWING drawing, DWORD kind), (drawing, kind))
DB_COMPANION_FORWARDER(DB_UINT_PTR, dbCreateDrafting, kCompanionDrafting, "dbCreateDrafting",
                       (HDRAWING drawing, DB_UINT_PTR parameters), (drawing, parameters))
DB_COMPANION_FORWARDER(DWORD, dbAddRedSDKMaterial, kCompanionMaterials, "dbAddRedSDKMaterial",
                       (HDRAWING drawing, const char* name), (drawing, name))
DB_COMPANION_FORWARDER(int, dbDisposeMaterialManager, kCompanionMaterials, "dbDisposeMaterialManager", (HAPP app),
                       (app))
DB_COMPANION_FORWARDER(int, dbIsOdDbObject, kCompanionDbProvider, "dbIsOdDbObject", (HGRAPHIC graphic), (graphic))
DB_COMPANION_FORWARDER(int, dbOpeningOrient, kCompanionDbProvider, "dbOpeningOrient",
                       (HGRAPHIC opening, DB_UINT_PTR orientation), (opening, orientation))
DB_COMPANION_FORWARDER(int, dbLinkWindowWithWall, kCompanionDbProvider, "dbLinkWindowWithWall",
                       (HGRAPHIC window, HGRAPHIC wall), (window, wall))

namespace {

// Both forwarders resolve entries of the thread-summator module; the second is used only to hand
// over the callbacks before the first command.
constinit CompanionForwarder g_forward_thread_sum(kCompanionThreadSum, "dbThreadSumAddNormalCommand");
constinit CompanionForwarder g_forward_set_callbacks(kCompanionThreadSum, "dbThreadSetCallbacks");
// The summator has been given the callbacks (cleared when it is freed).
constinit CompanionMark g_callbacks_given(kCompanionThreadSum);

// Plain functions with the signatures the summator expects, passing its scene-command requests to
// this library's posting and running and its interruption report to MarkRenderInterrupted.
LONG PostCommand(DbSceneCommandProc command, DB_UINT_PTR data) { return PostSceneCommand(command, data); }
LONG WaitCommand(DbSceneCommandProc command, DB_UINT_PTR data) { return RunSceneCommand(command, data); }
void Interrupted() { MarkRenderInterrupted(); }

}  // namespace

extern "C" DRAWBASE_API int dbThreadSumAddNormalCommand(DB_UINT_PTR command, DB_UINT_PTR data) {
  auto fn = g_forward_thread_sum.As<int (*)(DB_UINT_PTR, DB_UINT_PTR)>();
  // Without the module or its entry, 0 is returned before the mark is touched, so the callbacks
  // are still offered on the first call that finds the module.
  if (!fn) return 0;
  // TrySet is true for one caller per load of the module, and CompanionsDetach clears the mark, so
  // a reloaded summator is given the callbacks again. If "dbThreadSetCallbacks" is missing, the
  // mark stays set and the lookup is not retried until the next unload.
  if (g_callbacks_given.TrySet())
    if (auto set = g_forward_set_callbacks.As<DbThreadSumSetCallbacksProc>()) set(&PostCommand, &WaitCommand, &Interrupted);
  // The command is forwarded whether or not the callbacks could be given.
  return fn(command, data);
}
