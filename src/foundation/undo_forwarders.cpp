// The undo interface and the tie forwarder of the undo records: each exported function
// forwards to the entry of the same name, prefixed "api", of the undo companion module (slot
// 1), resolved on first use and cached; without the module or the entry it returns 0.
#include "foundation/companions.h"
#include "foundation/undo_link.h"

#include <drawbase/undo.h>

using drawbase::foundation::CompanionForwarder;
using drawbase::foundation::kCompanionTies;
using drawbase::foundation::kCompanionUndo;

// `#name` turns the function name into a literal, which joins "api". UndoEngineUndo thus forwards
// to the entry "apiUndoEngineUndo". `params` becomes the exported signature, and `args` must name
// those parameters in the same order for the call through.
#define DB_UNDO_FORWARDER(ret, name, params, args) \
  DB_COMPANION_FORWARDER(ret, name, kCompanionUndo, "api" #name, params, args)

// The declared return type is also the type of the 0 given when the module or entry is missing;
// for UndoEngineGetCurrentRecord and UndoEngineGetHistoryBytes that is a DB_UINT_PTR. The module
// entry is looked up by name, so each parameter list here has to match what that entry takes.
// Every forwarder below uses the undo slot and the "api" prefix except dbUndoRecordAddTie. That
// one goes to the ties slot and names its entry in full, "UndoRecordAddTies", so its exported name
// and entry name differ.
DB_UNDO_FORWARDER(int, UndoRedoIsPossible, (HDRAWING drawing, BOOL redo, DWORD* depth), (drawing, redo, depth))
DB_UNDO_FORWARDER(int, UndoEngineNew, (HDRAWING drawing), (drawing))
DB_UNDO_FORWARDER(int, UndoEngineDispose, (HDRAWING drawing), (drawing))
DB_UNDO_FORWARDER(int, UndoEngineStartRecord, (HDRAWING drawing, const char* title), (drawing, title))
DB_UNDO_FORWARDER(int, UndoEngineEndRecord, (HDRAWING drawing, DWORD flags), (drawing, flags))
DB_UNDO_FORWARDER(int, UndoEngineLockRecord, (HDRAWING drawing, BOOL lock), (drawing, lock))
DB_UNDO_FORWARDER(int, UndoEngineIsRecordLocked, (HDRAWING drawing), (drawing))
DB_UNDO_FORWARDER(DB_UINT_PTR, UndoEngineGetCurrentRecord, (HDRAWING drawing), (drawing))
DB_UNDO_FORWARDER(int, UndoEngineGetRecordTitle, (DB_UINT_PTR record, char* buffer, int size), (record, buffer, size))
DB_UNDO_FORWARDER(int, UndoEngineSetRecordTitle, (DB_UINT_PTR record, const char* title, DWORD titleId),
                  (record, title, titleId))
DB_UNDO_FORWARDER(int, UndoEngineUndo, (HDRAWING drawing), (drawing))
DB_UNDO_FORWARDER(int, UndoEngineRedo, (HDRAWING drawing), (drawing))
DB_UNDO_FORWARDER(int, UndoEngineUndoPrompt, (HDRAWING drawing, char* buffer, int size), (drawing, buffer, size))
DB_UNDO_FORWARDER(int, UndoEngineRedoPrompt, (HDRAWING drawing, char* buffer, int size), (drawing, buffer, size))
DB_UNDO_FORWARDER(int, UndoEngineDropLast, (HDRAWING drawing), (drawing))
DB_UNDO_FORWARDER(int, UndoEngineClear, (HDRAWING drawing, DWORD what), (drawing, what))
DB_UNDO_FORWARDER(int, UndoEngineSetPS, (HDRAWING drawing, DWORD previous, DWORD current, DWORD flags),
                  (drawing, previous, current, flags))
DB_UNDO_FORWARDER(int, UndoEngineActivate, (HDRAWING drawing, BOOL active), (drawing, active))
DB_UNDO_FORWARDER(int, UndoEngineIsExercise, (HDRAWING drawing, int* exercise), (drawing, exercise))
DB_UNDO_FORWARDER(int, UndoEngineAddGraphic, (HDRAWING drawing, HGRAPHIC graphic), (drawing, graphic))
DB_UNDO_FORWARDER(int, UndoEngineAddLink, (HDRAWING drawing, HGRAPHIC from, HGRAPHIC to, DWORD kind),
                  (drawing, from, to, kind))
DB_UNDO_FORWARDER(int, UndoEngineAddTie, (HDRAWING drawing, HGRAPHIC from, HGRAPHIC to, DWORD kind),
                  (drawing, from, to, kind))
DB_UNDO_FORWARDER(int, UndoEngineIsFreshGraphic, (HGRAPHIC graphic), (graphic))
DB_UNDO_FORWARDER(int, UndoEngineUnFreshGraphic, (HGRAPHIC graphic), (graphic))
DB_UNDO_FORWARDER(int, UndoAddGraphicCS, (HDRAWING drawing, HGRAPHIC graphic), (drawing, graphic))
DB_UNDO_FORWARDER(int, UndoAddGraphicFixCS, (HDRAWING drawing, HGRAPHIC graphic), (drawing, graphic))
DB_UNDO_FORWARDER(int, UndoAddGraphicRefPoint, (HDRAWING drawing, HGRAPHIC graphic), (drawing, graphic))
DB_UNDO_FORWARDER(int, UndoAddGraphicProp, (HDRAWING drawing, HGRAPHIC graphic, DWORD propertyId, DWORD type),
                  (drawing, graphic, propertyId, type))
DB_UNDO_FORWARDER(DB_UINT_PTR, UndoEngineGetHistoryBytes, (HDRAWING drawing, DWORD* records), (drawing, records))

DB_COMPANION_FORWARDER(int, dbUndoRecordAddTie, kCompanionTies, "UndoRecordAddTies",
             (HDRAWING drawing, HGRAPHIC from, HGRAPHIC to, DWORD kind), (drawing, from, to, kind))

namespace drawbase::foundation {

namespace {
// Written out by hand because this function is internal rather than exported. constinit makes the
// forwarder constant-initialised, so it can be used even from another file's static initialiser.
constinit CompanionForwarder g_forward_record_struct_dispose(kCompanionUndo, "apiUndoRecordStructDispose");
}  // namespace

// The module's own result is passed through unchanged. `record` is handed over as is, without
// being read here.
int UndoRecordStructDispose(void* record) {
  auto fn = g_forward_record_struct_dispose.As<int (*)(void*)>();
  return fn ? fn(record) : 0;
}

}  // namespace drawbase::foundation
