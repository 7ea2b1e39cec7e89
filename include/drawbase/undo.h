// The undo interface. Undo and redo are carried out by the undo companion module (companion
// slot 1, DB_UNDO_MODULE beside the library); every function below forwards to the module's
// entry of the same name with the prefix "api" ("apiUndoEngineUndo" for UndoEngineUndo),
// resolved on first use and cached. Without the module (not installed, not yet loaded by the
// first application, or unloaded with the last one) every forwarder does nothing and returns
// 0 (null for the record handle); the library's own operations go on, and undo records and
// sinks are simply not kept.
//
// How an undoable step is reported. The operation brackets its change in an undo record
// (CUndoEngineRecord below: UndoEngineStartRecord on entry, UndoEngineEndRecord on exit) and,
// inside it, publishes the change through the notification engine (dbnfapi.h) in a notify
// record with the data needed to reverse it: old values in the parameters (NFE_GRF_PROP_CHANGE
// carries drawing, graphic, property ID, new value, old value), or, for a change the engine
// cannot reverse by itself, an undo sink (IUndoNotifySink) sent as NFE_EXTERNALACTION with
// priority 1 (UndoNotifySinkSend below). The undo module subscribes to the codes it records,
// keeps the steps of each record, and undoes a record by replaying it through the engine's
// reverse mode; subscribers that must not react to a replay test NFF_REVERSE in their flag
// word or ask UndoEngineIsExercise.
//
// Arguments and results: handles, strings, output pointers and record handles are
// pointer-sized; identifiers, counts and flags are 32-bit. "drawing" is the drawing whose
// history the call concerns; a drawing the module does not know has no history (every query
// answers 0, undo and redo do nothing).
//
// Threads: the forwarders may be called from any thread (their caches are atomic); the undo
// module, like the database, is used from the thread that owns the drawing.
#ifndef DRAWBASE_UNDO_H
#define DRAWBASE_UNDO_H

#include <drawbase/automation.h>
#include <drawbase/dbnfapi.h>
#include <drawbase/foundation.h>
#include <drawbase/types.h>

/* The undo module's file name, looked up beside the library and in the absolute folders of
 * DRAWBASE_PLUGIN_PATH. */
#define DB_UNDO_MODULE "undo.so"

/* String resources of the undo texts (DBAPILoadString): the prompts ("Undo %s", "Redo %s")
 * and the title of a record opened without one ("Edit"). */
#define DB_STRING_UNDO_PROMPT 29100
#define DB_STRING_REDO_PROMPT 29101
#define DB_STRING_UNDO_TITLE_EDIT 29102

/* The setting that caps the bytes of history of each drawing: section "Undo", key
 * "HistoryBytes" of the default profile of the profile folder (DB_PROFILE_DEFAULT_NAME), read
 * when a drawing's history is made; default 256 MiB. Oldest steps are dropped first. */
#define DB_UNDO_SETTINGS_SECTION "Undo"
#define DB_UNDO_SETTINGS_HISTORY_BYTES "HistoryBytes"

/* UndoEngineClear: what to drop. */
#define DB_UNDO_CLEAR_UNDO 0x1   /* the undo steps */
#define DB_UNDO_CLEAR_REDO 0x2   /* the redo steps */
#define DB_UNDO_CLEAR_ALL 0x4    /* everything, the open record included (edit previews removed) */

/* UndoEngineEndRecord: flags. */
#define DB_UNDO_END_DISCARD 0x1  /* the closed record is dropped instead of kept */

DRAWBASE_BEGIN_C

/* Non-zero when `drawing` has a step to undo (redo == 0) or to redo (redo != 0); the number of
 * such steps is written to *depth when given. */
DRAWBASE_API int UndoRedoIsPossible(HDRAWING drawing, BOOL redo, DWORD* depth);
/* Makes the history of `drawing` (the module makes one by itself on the first record); 1. */
DRAWBASE_API int UndoEngineNew(HDRAWING drawing);
/* Drops everything the module holds for `drawing`: its history, open records and the
 * references they hold. DrawingDispose calls it first. 1 when there was a history. */
DRAWBASE_API int UndoEngineDispose(HDRAWING drawing);
/* Opens (or nests) the undo record of `drawing` with `title` (UTF-8; null or "" keeps the
 * title the record has, or none); returns the new nesting depth. */
DRAWBASE_API int UndoEngineStartRecord(HDRAWING drawing, const char* title);
/* Closes one level (flags: DB_UNDO_END_DISCARD drops the record); returns the depth after the
 * close. Closing the last level keeps the record as the newest undo step when it recorded
 * something and drops the redo steps. 0 without an open record. */
DRAWBASE_API int UndoEngineEndRecord(HDRAWING drawing, DWORD flags);
/* Raises (lock != 0) or lowers (not below 0) the record lock of `drawing`; while it is raised
 * nothing is recorded and undo and redo are refused. Returns the new lock count. */
DRAWBASE_API int UndoEngineLockRecord(HDRAWING drawing, BOOL lock);
/* The record lock count of `drawing`. */
DRAWBASE_API int UndoEngineIsRecordLocked(HDRAWING drawing);
/* The open record of `drawing` as a handle for the title functions, or 0 when none is open. */
DRAWBASE_API DB_UINT_PTR UndoEngineGetCurrentRecord(HDRAWING drawing);
/* Copies the title of `record` into `buffer` (at most size - 1 bytes, always terminated);
 * returns its full length, 0 for an unknown record. */
DRAWBASE_API int UndoEngineGetRecordTitle(DB_UINT_PTR record, char* buffer, int size);
/* Sets the title of `record`: `title` (UTF-8), or string resource `titleId` when `title` is
 * null. 1, or 0 for an unknown record. */
DRAWBASE_API int UndoEngineSetRecordTitle(DB_UINT_PTR record, const char* title, DWORD titleId);
/* Undoes the newest step of `drawing` (replayed backwards through the notification engine's
 * reverse mode) and makes it the newest redo step. 1, or 0 when there is nothing to undo or
 * a record is open or locked. */
DRAWBASE_API int UndoEngineUndo(HDRAWING drawing);
/* Redoes the newest undone step; 1, or 0 as for UndoEngineUndo. */
DRAWBASE_API int UndoEngineRedo(HDRAWING drawing);
/* The prompt of the next undo (redo) step, "Undo <title>" ("Redo <title>"), copied as by
 * UndoEngineGetRecordTitle; 0 when there is no such step. */
DRAWBASE_API int UndoEngineUndoPrompt(HDRAWING drawing, char* buffer, int size);
DRAWBASE_API int UndoEngineRedoPrompt(HDRAWING drawing, char* buffer, int size);
/* Drops the newest undo step without undoing it; 1, or 0 when there is none. */
DRAWBASE_API int UndoEngineDropLast(HDRAWING drawing);
/* Drops steps (DB_UNDO_CLEAR_* bits); returns 1 when the drawing has a history. */
DRAWBASE_API int UndoEngineClear(HDRAWING drawing, DWORD what);
/* The active print space of `drawing` changes from `previous` to `current`: each print space
 * keeps a history of its own, and the one of `current` becomes the active one. */
DRAWBASE_API int UndoEngineSetPS(HDRAWING drawing, DWORD previous, DWORD current, DWORD flags);
/* Switches the recording of `drawing` on (active != 0, the default) or off; returns the
 * previous state. */
DRAWBASE_API int UndoEngineActivate(HDRAWING drawing, BOOL active);
/* Writes to *exercise (when given) and returns non-zero while an undo or redo of `drawing` is
 * being carried out. */
DRAWBASE_API int UndoEngineIsExercise(HDRAWING drawing, int* exercise);
/* Makes the open record of `drawing` hold `graphic` (a counted reference) until the record
 * is dropped; the graphic counts as fresh (created in this record). 1, or 0 without an open
 * record. */
DRAWBASE_API int UndoEngineAddGraphic(HDRAWING drawing, HGRAPHIC graphic);
/* Notes in the open record of `drawing` a link (a tie) between two graphics of kind `kind`,
 * kept with the record; 1, or 0 without an open record. */
DRAWBASE_API int UndoEngineAddLink(HDRAWING drawing, HGRAPHIC from, HGRAPHIC to, DWORD kind);
DRAWBASE_API int UndoEngineAddTie(HDRAWING drawing, HGRAPHIC from, HGRAPHIC to, DWORD kind);
/* Non-zero when `graphic` was added to its drawing in the open record. */
DRAWBASE_API int UndoEngineIsFreshGraphic(HGRAPHIC graphic);
/* Makes `graphic` no longer fresh; 1 when it was. */
DRAWBASE_API int UndoEngineUnFreshGraphic(HGRAPHIC graphic);
/* Record in the open record of `drawing` the current coordinate system (matrix), the current
 * fixed coordinate system, or the current reference point of `graphic`, so that undoing the
 * record restores it. 1, or 0 without an open record or graphic. */
DRAWBASE_API int UndoAddGraphicCS(HDRAWING drawing, HGRAPHIC graphic);
DRAWBASE_API int UndoAddGraphicFixCS(HDRAWING drawing, HGRAPHIC graphic);
DRAWBASE_API int UndoAddGraphicRefPoint(HDRAWING drawing, HGRAPHIC graphic);
/* Records the current value of property `propertyId` of `graphic` (of type `type`) so that
 * undoing the record restores it. 1, or 0 as above. */
DRAWBASE_API int UndoAddGraphicProp(HDRAWING drawing, HGRAPHIC graphic, DWORD propertyId, DWORD type);
/* The bytes of history `drawing` holds now (every print space's undo and redo steps and the
 * open record); the number of kept records is written to *records when given. */
DRAWBASE_API DB_UINT_PTR UndoEngineGetHistoryBytes(HDRAWING drawing, DWORD* records);
/* Forwarded to the ties module (companion slot 0, entry "UndoRecordAddTies"): adds the ties
 * between `from` and `to` to the open undo record of `drawing`. 0 without the module. */
DRAWBASE_API int dbUndoRecordAddTie(HDRAWING drawing, HGRAPHIC from, HGRAPHIC to, DWORD kind);

DRAWBASE_END_C

/* ---- undo sinks ------------------------------------------------------------------------- */

/* {6A4811F1-8D02-11D2-8DAF-000021452DB6} */
inline constexpr DbGuid IID_IUndoNotifySink = {0x6A4811F1, 0x8D02, 0x11D2, {0x8D, 0xAF, 0x00, 0x00, 0x21, 0x45, 0x2D, 0xB6}};

/* A change that the notification engine cannot reverse by itself, with the means to undo and
 * redo it. Undo and Redo take no argument and return 0. */
struct IUndoNotifySink : IDbUnknown {
  virtual HRESULT Undo() = 0;
  virtual HRESULT Redo() = 0;

 protected:
  ~IUndoNotifySink() = default;
};

/* What a table-entry sink records (the before state is captured when the sink is made, except
 * for an addition; the after state once the action is done, except for a deletion). */
enum DbUndoSinkAction : DWORD {
  DB_UNDO_SINK_ADDED = 1,
  DB_UNDO_SINK_DELETED = 2,
  DB_UNDO_SINK_RENAMED = 3,
  DB_UNDO_SINK_DATA_CHANGED = 4,
};

/* The reference counting and interface answers of every undo sink: a new sink has count 0
 * (whoever sends it takes the first reference, where DbRefCounted starts at 1);
 * QueryInterface answers IDbUnknown and IUndoNotifySink (storing the interface and adding a
 * reference) and otherwise stores null and returns DB_E_NOINTERFACE; Release destroys the sink
 * when the count reaches 0. A derived sink implements Undo and Redo. */
class CUndoNotifySinkBase : public IUndoNotifySink {
 public:
  HRESULT QueryInterface(const DbGuid& iid, void** object) override {
    if (!object) return DB_E_POINTER;
    if (iid == IID_IUndoNotifySink || iid == IID_IDbUnknown) {
      *object = static_cast<IUndoNotifySink*>(this);
      AddRef();
      return DB_S_OK;
    }
    *object = nullptr;
    return DB_E_NOINTERFACE;
  }
  uint32_t AddRef() override { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
  uint32_t Release() override {
    uint32_t left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
  }

 protected:
  CUndoNotifySinkBase() = default;
  virtual ~CUndoNotifySinkBase() = default;
  CUndoNotifySinkBase(const CUndoNotifySinkBase&) = delete;
  CUndoNotifySinkBase& operator=(const CUndoNotifySinkBase&) = delete;

 private:
  std::atomic<uint32_t> refs_{0};
};

/* Sends `sink` as NFE_EXTERNALACTION (priority 1, mode 0) with `object` (the drawing or table
 * whose notify record is open) as parameter 0, so that the undo module keeps it with the open
 * undo record. The caller holds its own reference for the duration of the call (a sink with
 * count 0 would otherwise go with the notification's cell). */
inline void UndoNotifySinkSend(const void* object, IUndoNotifySink* sink) {
  if (!object || !sink) return;
  sink->AddRef();
  {
    DbnfParam source(object);
    DbnfParam cell(static_cast<IDbUnknown*>(sink));
    DBNF_NOTIFY(1, NFE_EXTERNALACTION, 0, 2, &source, &cell);
  }
  sink->Release();
}

/* ---- undo record scope ------------------------------------------------------------------ */

/* Brackets an undoable step: construction with (drawing, title) calls
 * UndoEngineStartRecord(drawing, title) when the drawing is not null; destruction calls
 * UndoEngineEndRecord(drawing, 0) unless the scope was released. Open the undo record before
 * the notify record of the change (NotifyRecordScope) and close it after, so that the
 * notifications reach the module while its record is open. */
class CDbUndoRecord {
 public:
  virtual ~CDbUndoRecord() = default;
  /* Loads string resource `id` (when not 0) into `buffer` (at most length - 1 bytes); returns
   * its full length. */
  virtual int GetTitle(DWORD id, char* buffer, int length) {
    return id != 0 ? DBAPILoadString(id, buffer, length) : 0;
  }
};

template <class Base>
class CUndoEngineRecord : public Base {
 public:
  CUndoEngineRecord(HDRAWING drawing, const char* title) : drawing_(drawing) {
    if (drawing_) UndoEngineStartRecord(drawing_, title ? title : "");
  }
  ~CUndoEngineRecord() override {
    if (drawing_ && !released_) UndoEngineEndRecord(drawing_, 0);
  }
  CUndoEngineRecord(const CUndoEngineRecord&) = delete;
  CUndoEngineRecord& operator=(const CUndoEngineRecord&) = delete;
  /* The record stays open past the scope (the caller ends it). */
  void Release() { released_ = 1; }
  HDRAWING drawing() const { return drawing_; }

 private:
  HDRAWING drawing_;
  int32_t released_ = 0;
};

#endif /* DRAWBASE_UNDO_H */
