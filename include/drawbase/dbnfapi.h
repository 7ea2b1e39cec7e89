// The notification interface: the process-wide notification engine (subscribe to changes of
// a source object, report changes, gather them in notify records, replay them in reverse),
// its parameter cell, its code vocabulary, and the per-object notification managers that
// applications and drawings own.
//
// Threads: one recursive lock guards every NotifyEngine* call for its whole duration,
// subscriber callbacks included. A subscriber may therefore call any NotifyEngine* function
// from its callback on the same thread; another thread waits until the call returns. The
// global notification switch (DBAPISetGlobalNotify) and the registry of managers by owner are
// safe from any thread; a notification manager itself is used from the thread that owns its
// application or drawing.
#ifndef DRAWBASE_DBNFAPI_H
#define DRAWBASE_DBNFAPI_H

#include <drawbase/automation.h>
#include <drawbase/foundation.h>
#include <drawbase/table.h>
#include <drawbase/types.h>

#include <cstddef>

/* ---- parameter cell ------------------------------------------------------------------ */

/* Variant type of an object cell: a raw pointer to a database object (application, drawing,
 * table, graphic) in the pointer member. */
#define DBNF_VT_OBJECT ((VARTYPE)(VT_BYREF | VT_VOID))
#define DBNF_VT_MATRIX ((VARTYPE)(VT_ARRAY | VT_R8))
#define DBNF_VT_BYTES ((VARTYPE)(VT_ARRAY | VT_UI1))

/* A 16-double matrix (4 x 4, row by row) to place in a parameter. */
struct DbnfMatrix {
  const double* values;
};
/* A block of bytes to place in a parameter (copied into a byte array). */
struct DbnfBytes {
  const void* block;
  size_t size;
};
/* A heap block of the library's allocators, copied with its whole allocated size. */
inline DbnfBytes DbnfHeapBlock(const void* block) { return DbnfBytes{block, DBAPIMemSize(block)}; }

/* One notification parameter: a 16-byte variant cell, the counted flag (only its low byte is
 * tested; set for a graphic whose notification reference count this cell holds) and 4
 * reserved bytes. Subscribers receive a contiguous array of these cells.
 *
 * Copying (copy constructor, and the engine's own copies) follows one rule: an object cell is
 * copied as the same pointer; a by-reference boolean with a plain variant copy; every other
 * cell with an indirect copy (by-reference values are dereferenced). The counted flag is
 * copied, and a counted graphic's count is raised again. Destroying a cell lowers the count
 * of a counted graphic (never below 0) and clears the variant. */
struct DRAWBASE_API DbnfParam {
  VARIANT var;
  DWORD counted;
  DWORD reserved;

  /* An empty cell. */
  DbnfParam();
  /* An object cell, not counted (application, drawing, table, or any database object). */
  explicit DbnfParam(const void* object);
  /* A graphic cell, counted: raises the graphic's notification reference count. */
  explicit DbnfParam(HGRAPHIC graphic);
  /* An interface cell (an undo sink): holds one reference, released with the cell. */
  explicit DbnfParam(IDbUnknown* sink);
  /* Integer cells (identifiers, property identifiers, indexes), stored as VT_UI4. */
  explicit DbnfParam(DWORD value);
  explicit DbnfParam(int value);
  /* A double cell. */
  explicit DbnfParam(double value);
  /* A matrix cell: an array of 16 doubles; a null pointer stores the identity. */
  explicit DbnfParam(DbnfMatrix matrix);
  /* String cells (titles, names): narrow (UTF-8) or wide text; null stores a null string. */
  explicit DbnfParam(const char* text);
  explicit DbnfParam(const WCHAR* text);
  /* A byte-block cell holding a copy of the bytes. */
  explicit DbnfParam(DbnfBytes bytes);
  /* A value cell: a copy of `value`. */
  explicit DbnfParam(const VARIANT& value);
  DbnfParam(const DbnfParam& other);
  DbnfParam& operator=(const DbnfParam& other);
  ~DbnfParam();

  /* The object pointer of an object cell, else null. */
  void* Object() const { return var.vt == DBNF_VT_OBJECT ? var.byref : nullptr; }
};
#ifdef __cplusplus
static_assert(sizeof(DbnfParam) == 24, "the parameter cell is 24 bytes");
static_assert(offsetof(DbnfParam, counted) == 16, "the counted flag follows the variant");
#endif

/* ---- flags and codes ------------------------------------------------------------------ */

/* Flag word passed to subscribers. */
#define NFF_REVERSE 0x1   /* from a record closed in reverse mode; the engine reverses after */
#define NFF_FIRST 0x2     /* first notification delivered in this flush */
#define NFF_LAST 0x4      /* last notification delivered in this flush */
#define NFF_IMMEDIATE 0x8 /* not taken from a record */

enum DbnfCode : DWORD {
  NFE_UNKNOWN = 0,
  NFE_TBL_PROP_ADD = 1,
  NFE_TBL_PROP_BEFORE_DELETE = 2,
  NFE_TBL_PROP_DELETE = 3,
  NFE_TBL_PROP_BEFORE_CHANGE = 4,
  NFE_TBL_PROP_CHANGE = 5,
  NFE_TBL_PROP_CHANGE_EX = 6,
  NFE_TBL_PROP_RENAME = 7, /* sent by tables; has no trace name */
  NFE_APP_BEFORECLOSE = 8,
  NFE_APP_BEFOREDISPOSE = 9,
  NFE_APP_DWG_ADD = 10,
  NFE_APP_DWG_DELETE = 11,
  NFE_APP_DWG_CHANGEACTIVE = 12,
  NFE_APP_DWG_ROOT_CHANGING = 13,
  NFE_APP_DWG_ROOT_CHANGED = 14,
  NFE_APP_TOOL_START = 15,
  NFE_APP_TOOL_FINISH = 16,
  NFE_APP_TOOL_CHANGE_ACTIVE = 17,
  NFE_DWG_MODIFIED = 18,
  NFE_DWG_ACTIVATE = 19,
  NFE_DWG_DEACTIVATE = 20,
  NFE_DWG_BEFORESAVE = 21,
  NFE_DWG_AFTERSAVE = 22,
  NFE_DWG_BEFORECLOSE = 23,
  NFE_DWG_AFTEROPEN = 24,
  NFE_DWG_BEFOREOPEN = 25,
  NFE_DWG_VIEW_ADD = 26,
  NFE_DWG_VIEW_DELETE = 27,
  NFE_DWG_VIEW_CHANGE_ACTIVE = 28,
  NFE_DWG_GRF_ADD = 29,
  NFE_DWG_GRF_DELETE = 30,
  NFE_DWG_GRF_REMOVE = 31,
  NFE_DWG_SEL_CHANGE = 32,
  NFE_LYR_GRF_DELETE = 33,
  NFE_GRF_PROP_ADD = 34,
  NFE_GRF_PROP_DELETE = 35,
  NFE_GRF_PROP_CHANGE = 36,
  NFE_GRF_VRT_ADD = 37,
  NFE_GRF_VRT_DELETE = 38,
  NFE_GRF_VRT_CHANGE = 39,
  NFE_GRF_BEFORE_TFM_CSFIX = 40,
  NFE_GRF_TFM_CSFIX = 41,
  NFE_GRF_BEFORE_TFM_CS = 42,
  NFE_GRF_TFM_CS = 43,
  NFE_GRF_BEFORE_TFM = 44,
  NFE_GRF_TFM = 45,
  NFE_GRF_BEFORE_CS_CHANGE = 46,
  NFE_GRF_CS_CHANGE = 47,
  NFE_GRF_CHANGE = 48,
  NFE_GRF_ZORDER_CHANGE = 49,
  NFE_GRF_ID_CHANGE = 50,
  NFE_GRF_RPT_CHANGE = 51,
  NFE_GRF_EXPLODE = 52,
  NFE_TIE_ADD = 53,
  NFE_TIE_DELETE = 54,
  NFE_UND_GRF_RELEASE = 55,
  NFE_DWG_BEFORE_ATTACHING_XREF = 56,
  NFE_DWG_AFTER_ATTACHING_XREF = 57,
  NFE_APP_SYMBOL_DWG_ADD = 58,
  NFE_APP_SYMBOL_DWG_DELETE = 59,
  NFE_APP_ASSERT_MSG = 60,
  NFE_DWG_DRAFTING = 61,
  NFE_DWG_CHANGE_SPACE = 62,
  NFE_DWG_SPACE_CHANGED = 63,
  NFE_DWG_INITIALIZED = 64,
  NFE_APP_DWG_BEGINRENDER = 65,
  NFE_APP_DWG_ENDRENDER = 66,
  NFE_PS_ADDED = 67,
  NFE_PS_REMOVED = 68,
  NFE_PS_RENAMED = 69,
  NFE_PS_ACTIVATED = 70,
  NFE_DWG_RENAMED = 71,
  NFE_DWG_AFTERINSERT = 72,
  NFE_DWG_BEFOREUNDOREDO = 73,
  NFE_DWG_AFTERUNDOREDO = 74,
  NFE_DWG_AFTERMERGE = 75,
  NFE_GRF_COPYWITHCONSTRAINTS = 76,
  NFE_GRF_CHECK_TFM = 77,
  NFE_EXT_GRF_ADD = 78,
  NFE_EXT_GRF_DELETE = 79,
  NFE_FIRST_NOTIFY = 80,
  NFE_LAST_NOTIFY = 81,
  NFE_GRF_TFM_PASTE = 82,
  NFE_EXTERNALACTION = 83,
  NFE_DRAWING_REDRAW = 84,
  NFE_DWG_CREATE_PARTTREE = 85,
  NFE_FACET_MAT_CHANGE = 86,
  NFE_DWG_GRF_ATTACH = 87,
  NFE_DWG_GRF_DETACH = 88,
  NFE_GRF_PROP_CHANGE_FORCE = 89,
  NFE_DWG_MARK_EXPRESSION = 90,
  NFE_DWG_ADDINS_SAVE = 91,
  NFE_DWG_ADDINS_LOAD = 92,
  NFE_DWG_VIEW_CHANGE = 93,
  NFE_DWG_BEFOREMERGE = 94,
  NFE_APP_XREF_DWG_DELETE = 95,
  NFE_DWG_STYLES_CHANGE = 96, /* drawing styles, six parameters; has no trace name */
  NFE_APP_DRAGLM_CHANGED = 101,
  NFE_APP_DRAGPROMPT_CHANGED = 103,
  NFE_APP_TOOLPROMPT_CHANGED = 104,
  NFE_DWG_VIEWPORT_EXPLODE_GRF_ADD = 112,
  NFE_DWG_LAYERSFILTER_ADD = 113,
  NFE_DWG_LAYERSFILTER_DELETE = 114,
  NFE_DWG_LAYERSFILTER_CHANGE = 115,
  NFE_DWG_LAYERSFILTER_RENAME = 116,
  NFE_DWG_LAYERSOVERPROPS_ADD = 118,
  NFE_DWG_LAYERSOVERPROPS_DELETE = 119,
  NFE_DWG_LAYERSOVERPROPS_CHANGE = 120,
  NFE_DWG_LAYERSOVERPROPS_RENAME = 121,
  NFE_DWG_UNDERLAYDEF_ADD = 123,    /* has no trace name */
  NFE_DWG_UNDERLAYDEF_DELETE = 124, /* has no trace name */
  NFE_DWG_UNDERLAYDEF_CHANGE = 125, /* has no trace name */
  NFE_GRF_ADDAXIS = 127,
  NFE_GRF_CHANGE_FORRS = 128
};

/* A subscriber: (code, user data, parameter count, the engine's parameter array, valid only
 * during the call, flag word). Returning exactly 1 stops delivery of this notification to the
 * remaining subscribers; any other value lets it go on. */
typedef LONG (*DbNotifyCallback)(DWORD code, DB_UINT_PTR userData, DWORD count, DbnfParam* params,
                                 WORD flags);

/* ---- the engine ------------------------------------------------------------------------ */

DRAWBASE_BEGIN_C

/* Subscribes `callback` for each of the `count` codes that follow, on `object`. Subscribers
 * with a priority (>= 0) are called before those without (-1), smaller values first, equal
 * values in subscription order. Returns an array of `count` cookies (one per code, in order),
 * allocated with DBAPINewEx and handed back to NotifyEngineUnadviseDbNotify; null for a null
 * object, a count of 0 or an allocation failure (result code 1). */
DRAWBASE_API void** NotifyEngineAdviseDbNotifyEx(LONG priority, const void* object,
                                                 DbNotifyCallback callback, DB_UINT_PTR userData,
                                                 DWORD count, ...);
/* As above without a priority (-1). */
DRAWBASE_API void** NotifyEngineAdviseDbNotify(const void* object, DbNotifyCallback callback,
                                               DB_UINT_PTR userData, DWORD count, ...);
/* Removes the subscriptions whose cookies are in `cookies` (matched in array order against the
 * `count` codes); matched slots are set to 0 and the subscription's user data is written to
 * `userDataOut` when given. The cookie array is always released, also when the object has no
 * subscriptions. Cookies that match nothing are ignored (traced). */
DRAWBASE_API void NotifyEngineUnadviseDbNotify(const void* object, void** cookies,
                                               DB_UINT_PTR* userDataOut, DWORD count, ...);
/* With count > 0: sets the frozen flag of each named code's subscriber list of `object` to
 * `freeze`. With count 0: raises (freeze != 0) or lowers (not below 0) the freeze count of the
 * object's open notify record, or, without an open record, sets the frozen flag of all its
 * lists. A frozen list receives nothing; a frozen record drops what is sent to it. */
DRAWBASE_API void NotifyEngineFreezeDbNotify(const void* object, BOOL freeze, DWORD count, ...);
/* The priority of the notification being (or last) delivered. */
DRAWBASE_API LONG NotifyEngineGetCurrentPriority(void);
/* Opens (nests) the notify record of `object` and returns its new open count. Without an open
 * record one is created when `create` is non-zero; otherwise 0 is returned. */
DRAWBASE_API LONG NotifyEngineOpenNotifyRecord(const void* object, BOOL create);
/* Closes one level; returns the open count after the close, 0 when there was no record (and
 * also after closing the last level). Closing the last level delivers the gathered
 * notifications, in reverse mode when `reverse` is non-zero. */
DRAWBASE_API LONG NotifyEngineCloseNotifyRecord(const void* object, DB_INT_PTR reverse);
/* Raises (lock != 0) or lowers the lock count of the open record of `object`; while it is
 * non-zero notifications are delivered at once. Returns the new count, 0 without a record. */
DRAWBASE_API LONG NotifyEngineLockNotifyRecord(const void* object, BOOL lock);
/* During a flush only: keeps (lock != 0) or no longer keeps `callback` from receiving the
 * notifications of the open record of `object`. Always returns 0. */
DRAWBASE_API LONG NotifyEngineLockNotifyRecordSink(const void* object, BOOL lock,
                                                   DbNotifyCallback callback);
/* Reports a change. `sourceFile` and `sourceLine` are used only for tracing. With mode 0 the
 * notification is queued in the open record of parameter 0's object, if any; any other mode
 * delivers at once. The `count` arguments are `DbnfParam*`; the engine copies them and the
 * caller keeps its own cells. The engine cannot check that `count` matches the number of
 * pointers passed (pass exactly `count`); null pointers are traced and read as empty cells. */
DRAWBASE_API void NotifyEngineNotify(LONG priority, const char* sourceFile, int sourceLine,
                                     DWORD code, DWORD mode, DWORD count, ...);
/* Sets the process-wide change-notification switch (initially 1) that tables consult when they
 * switch their own change notifications; returns `flag`. */
DRAWBASE_API BOOL DBAPISetGlobalNotify(BOOL flag);
/* Publishes the entry changes of `table` through the engine (on != 0) or stops doing so. While
 * the table may notify (its change notifications and the process-wide switch are on), each
 * change is sent in a notify record on the table handle: an added entry as NFE_TBL_PROP_ADD
 * (table, ID, the entry's data); a deletion as NFE_TBL_PROP_BEFORE_DELETE (table, ID; at once)
 * and NFE_TBL_PROP_DELETE (table, ID, name, copy of the data); a data change as
 * NFE_TBL_PROP_CHANGE (table, ID, copy of the data before, the data after, name); a rename as
 * NFE_TBL_PROP_RENAME (table, ID, old name, new name). Copies are byte blocks of the whole
 * data block, or the value of a variant entry. Returns 1, or 0 for a handle without a table
 * or a table that another observer watches. */
DRAWBASE_API BOOL NotifyEngineWatchTable(HTABLE table, BOOL on);
/* The trace name of `code` ("NFE_UNKNOWN" for codes without one), as traced (names of codes
 * 0 to 66 and 86 are padded with blanks to 32 characters). */
DRAWBASE_API const char* NotifyEngineGetCodeName(DWORD code);

DRAWBASE_END_C

/* ---- notify record scope ----------------------------------------------------------------- */

/* Brackets a compound change: opens the notify record of `object` on construction and closes
 * it on destruction (after releasing its lock, and before releasing its freeze, when taken).
 * Its parameter doubles as parameter 0 of every notification sent inside it. */
class DRAWBASE_API NotifyRecordScope {
 public:
  explicit NotifyRecordScope(const void* object, BOOL create = TRUE);
  ~NotifyRecordScope();
  NotifyRecordScope(const NotifyRecordScope&) = delete;
  NotifyRecordScope& operator=(const NotifyRecordScope&) = delete;

  /* Parameter 0 of notifications sent in this scope (the object). */
  DbnfParam* Object() { return &object_; }
  /* Delivers in reverse mode when the scope closes the last level. */
  void SetReverse(BOOL reverse) { reverse_ = reverse ? 1 : 0; }
  /* Locks the record (notifications are delivered at once) until the scope ends. */
  void Lock();
  /* Freezes the record (notifications are dropped) until the scope ends. */
  void Freeze();

 private:
  DbnfParam object_;
  DB_INT_PTR reverse_ = 0;
  BOOL lock_ = 0;
  BOOL freeze_ = 0;
};

/* Sends a notification naming the calling statement for the trace:
 * DBNF_NOTIFY(priority, code, mode, count, param1, ...). */
#define DBNF_NOTIFY(priority, code, mode, ...) \
  NotifyEngineNotify((priority), __FILE__, __LINE__, (code), (mode), __VA_ARGS__)

/* ---- object notification managers --------------------------------------------------------- */

class CNotifyManager;

/* A subscriber of a notification manager. */
class CNotifySink {
 public:
  /* One notification: `count` and `data` are the sender's, passed through unchanged. */
  virtual LONG OnNotify(CNotifyManager* manager, DWORD code, DWORD count, void* data) = 0;
  /* A batch: `codeCount` codes, the number of values of each, and all values in order. */
  virtual LONG OnNotifyMany(CNotifyManager* manager, DWORD codeCount, const DWORD* codes,
                            const WORD* counts, const VARIANT* values) = 0;
};

/* The notification manager of an application or drawing: sinks subscribe with an optional
 * code filter and receive codes with values, one at a time or gathered in numbered records
 * delivered as one batch on close. No locking: used from the owner's thread. */
class DRAWBASE_API CNotifyManager {
 public:
  virtual ~CNotifyManager();
  /* Subscribes `sink` with an empty filter (every code); returns the subscription ID. */
  virtual DWORD Advise(CNotifySink* sink) = 0;
  /* Replaces the filter of subscription `id` by `count` codes (0: empty); 1, or 0 for an
   * unknown ID or a count above 65535. */
  virtual LONG SetFilter(DWORD id, DWORD count, const DWORD* codes) = 0;
  /* Ends subscription `id`; 1, or 0 for an unknown ID. */
  virtual LONG Unadvise(DWORD id) = 0;
  /* Calls OnNotify of every sink whose filter is empty or holds `code`. */
  virtual LONG Notify(DWORD code, DWORD count, void* data) = 0;
  /* Calls OnNotifyMany of every sink whose filter is empty or holds one of the codes. */
  virtual LONG NotifyMany(DWORD codeCount, const DWORD* codes, const WORD* counts,
                          const VARIANT* values) = 0;
  /* Opens a new, empty record; returns its ID (0 on allocation failure). */
  virtual DWORD OpenRecord() = 0;
  /* Appends `code` with copies of `count` values; 1, or 0 for an unknown record or a count
   * above 65535. */
  virtual LONG AddToRecord(DWORD recordID, DWORD code, DWORD count, const VARIANT* values) = 0;
  /* Appends `n` codes, the i-th with counts[i] values taken consecutively from `values`. */
  virtual LONG AddManyToRecord(DWORD recordID, DWORD n, const DWORD* codes, const DWORD* counts,
                               const VARIANT* values) = 0;
  /* Delivers the record as one NotifyMany (when it holds a code) and deletes it; 1, or 0 for
   * an unknown record. */
  virtual LONG CloseRecord(DWORD recordID) = 0;
};

class CZRNotifyManagerImpl;

/* The library's notification manager. */
class DRAWBASE_API CZRNotifyManager : public CNotifyManager {
 public:
  CZRNotifyManager();
  ~CZRNotifyManager() override;
  CZRNotifyManager(const CZRNotifyManager&) = delete;
  CZRNotifyManager& operator=(const CZRNotifyManager&) = delete;
  DWORD Advise(CNotifySink* sink) override;
  LONG SetFilter(DWORD id, DWORD count, const DWORD* codes) override;
  LONG Unadvise(DWORD id) override;
  LONG Notify(DWORD code, DWORD count, void* data) override;
  LONG NotifyMany(DWORD codeCount, const DWORD* codes, const WORD* counts,
                  const VARIANT* values) override;
  DWORD OpenRecord() override;
  LONG AddToRecord(DWORD recordID, DWORD code, DWORD count, const VARIANT* values) override;
  LONG AddManyToRecord(DWORD recordID, DWORD n, const DWORD* codes, const DWORD* counts,
                       const VARIANT* values) override;
  LONG CloseRecord(DWORD recordID) override;

 private:
  CZRNotifyManagerImpl* impl_;
};

/* Managers by owner. The application and drawing creators make their owner's manager with
 * NotifyManagerCreate(owner) and their disposers release it with NotifyManagerDispose(owner);
 * anyone reaches it in between with NotifyManagerGet(owner). `owner` is the application,
 * drawing or table handle. */
DRAWBASE_BEGIN_C
/* Creates the manager of `owner` (or returns the one it has); null for a null owner or on
 * allocation failure (result code 1). */
DRAWBASE_API CNotifyManager* NotifyManagerCreate(const void* owner);
/* The manager of `owner`, or null. */
DRAWBASE_API CNotifyManager* NotifyManagerGet(const void* owner);
/* Destroys the manager of `owner`, releasing its subscriptions and open records; no-op when
 * it has none. */
DRAWBASE_API void NotifyManagerDispose(const void* owner);
DRAWBASE_END_C

#endif /* DRAWBASE_DBNFAPI_H */
