// Tables: every named collection of the library (layers, line styles, paper sizes, units,
// defaults, ...) is a table of entries. An entry has an identifier that stays the same for its
// life, an optional name and one data pointer. Tables are reached through a table handle.
//
// Identifiers: an entry's ID is its slot + the table's first ID. ID 0 always means "none":
// a table whose first ID is 0 never gives ID 0 to an entry (its first entry gets ID 1).
// Deleted slots are reused most recently freed first, unless the table has
// DB_TABLE_NO_REUSE; when a table becomes empty numbering starts again at its first ID.
//
// Names: narrow names are UTF-8, wide names UTF-16. Named tables (DB_TABLE_NAMED) keep names
// unique and find them by hash, case-insensitively (full Unicode case folding) unless
// DB_TABLE_CASE_SENSITIVE is set. A name may be at most DB_TABLE_NAME_LIMIT characters long.
//
// Data: the table takes the data pointer as given. EntrySetData never frees the previous
// data: the caller fetches and frees it. Data is freed by TableEntryDelete with its dispose
// argument, by TableDispose with its dispose argument, and by TableDestroy for data kinds 2, 3.
//
// Threads: a table is used from one thread at a time, the thread that owns its drawing or
// application; its entries, names and name index have no locks. The process's table list is
// locked, so tables may be made (TableNew*), disposed (TableDispose, TableDestroy), found
// (TableGetHandle) and walked (TableFirst, TableNext) from any thread: a table leaves the list
// before it is destroyed, and TableNext ends the walk (null) when the table at the cursor was
// disposed meanwhile. A table found this way may belong to another thread's application: use
// it only when it is yours. The property information registry is locked. The calls that reach
// the table store module (loading and saving sections) are serialised by one process-wide
// lock.
#ifndef DRAWBASE_TABLE_H
#define DRAWBASE_TABLE_H

#include <drawbase/automation.h>
#include <drawbase/profile.h>
#include <drawbase/types.h>

typedef struct TableHandleStruct TableHandleStruct;
typedef TableHandleStruct* HTABLE;

/* Table flags. */
#define DB_TABLE_NAMED 0x0002u           /* names unique and indexed */
#define DB_TABLE_NO_REUSE 0x0004u        /* never reuse the slot (ID) of a deleted entry */
#define DB_TABLE_CASE_SENSITIVE 0x0008u  /* names compare case-sensitively */
#define DB_TABLE_CAN_NOTIFY 0x0010u      /* the table may notify about changes */
#define DB_TABLE_DROP_COLLISIONS 0x0020u /* kept for the table's users */
#define DB_TABLE_DATA_KEYED 0x0040u      /* with DB_TABLE_NAMED: entries keyed by data bytes */
#define DB_TABLE_VARIABLES 0x0080u       /* variable table: text values */
#define DB_TABLE_LOCKED 0x0100u          /* data and names cannot change */
#define DB_TABLE_VAR_FLAGS 0x0092u       /* the flags of every TableNewVar table */

/* Data kinds: how TableCopy copies data and whether TableDestroy frees it. */
#define DB_TABLE_DATA_SHARED 1 /* a pointer, shared by copies, never freed by TableDestroy */
#define DB_TABLE_DATA_STRING 2 /* a zero-terminated narrow string */
#define DB_TABLE_DATA_BLOCK 3  /* a block of a given size */

/* Table generations (TableNew*): names kept narrow or wide. */
#define DB_TABLE_GEN_NARROW 2
#define DB_TABLE_GEN_WIDE 3

/* Longest name (in characters) a table takes. */
#define DB_TABLE_NAME_LIMIT 4096

/* Entry VARTYPEs recorded by the table: narrow text, wide text. */
#define DB_TABLE_TEXT 30
#define DB_TABLE_WIDE_TEXT 31

/* Keys of the property info registry for the defaults tables. */
#define DB_PROPINFO_APP_DEFAULTS ((DB_UINT_PTR)1)
#define DB_PROPINFO_DRAWING_DEFAULTS ((DB_UINT_PTR)2)

/* Description of one entry for user interfaces and the profile: value (narrow or wide, one of
 * the two set), VARTYPE, display name, entry ID, a category and a label, and editor hints.
 * Field order is the exchanged record's; pointer fields are pointer-sized. The value strings
 * are allocated with DBAPINewEx and released with DbPropertyInfoClear. */
typedef struct DbPropertyInfo {
  char* value;           /* narrow value */
  WCHAR* valueW;         /* wide value */
  uint32_t valueFlags;   /* cleared with the values */
  uint16_t vartype;      /* VT_* of the value */
  WCHAR name[260];       /* display name */
  uint32_t id;           /* entry ID */
  WCHAR* category;       /* optional text, not owned */
  WCHAR* label;          /* label shown by the UI, not owned */
  uint16_t editorKind;   /* 2 text, 5 binary, others defined by the UI */
  uint32_t editorFlags;
  uint8_t editorOption;
} DbPropertyInfo;

#ifdef __cplusplus
static_assert(offsetof(DbPropertyInfo, value) == 0 && offsetof(DbPropertyInfo, valueW) == 8 &&
                  offsetof(DbPropertyInfo, valueFlags) == 16 && offsetof(DbPropertyInfo, vartype) == 20 &&
                  offsetof(DbPropertyInfo, name) == 22 && offsetof(DbPropertyInfo, id) == 544 &&
                  offsetof(DbPropertyInfo, category) == 552 && offsetof(DbPropertyInfo, label) == 560 &&
                  offsetof(DbPropertyInfo, editorKind) == 568 && offsetof(DbPropertyInfo, editorFlags) == 572 &&
                  offsetof(DbPropertyInfo, editorOption) == 576 && sizeof(DbPropertyInfo) == 584,
              "property info record layout");
#endif

/* What a variable-change callback receives when a '$' entry of a notifying table changes. */
typedef struct DbTableVarChange {
  HTABLE table;
  DWORD id;
  void* data;       /* the new data */
  DWORD variableId; /* the variable ID given to the change, or the entry ID when none */
} DbTableVarChange;

/* The operation record of ZRTableInvoke: an operation code, the narrow/wide flag (1 = texts
 * are WCHAR*), then pointer-sized fields: the operation's arguments, and its result in the
 * field right after them (layouts in DB_TBLOP_* comments, fN = field[N]). */
typedef struct DbTableInvoke {
  uint32_t op;
  uint32_t wide;
  DB_INT_PTR field[12];
} DbTableInvoke;

#define DB_TBLOP_NEW 0          /* f0 name, f1 max name length, f2 flags, f3 owner, f4 data kind,
                                   f5 generation, f6 register -> f7 handle */
#define DB_TBLOP_DISPOSE 1      /* f0 table, f1 dispose entry data -> f2 1 */
#define DB_TBLOP_GET_NAME 2     /* f0 table, f1 buffer, f2 size -> f3 length */
#define DB_TBLOP_SET_NAME 3     /* f0 table, f1 name -> f2 1 */
#define DB_TBLOP_GET_OWNER 4    /* f0 table -> f1 owner */
#define DB_TBLOP_COUNT 5        /* f0 table, f1 filter (0 all, 1 not hidden, 2 hidden) -> f2 count */
#define DB_TBLOP_ADD 6          /* f0 table, f1 name (null: empty), f2 variable ID, f3 data,
                                   f4 size, f5 data is wide text -> f6 ID */
#define DB_TBLOP_DELETE 7       /* f0 table, f1 ID, f2 dispose data -> f3 1 when it existed */
#define DB_TBLOP_EXISTS 8       /* f0 table, f1 ID -> f2 bool */
#define DB_TBLOP_GET_ENTRY_NAME 9  /* f0 table, f1 ID, f2 buffer, f3 size (-1: length only) -> f4 length */
#define DB_TBLOP_RENAME 10      /* f0 table, f1 ID, f2 name -> f3 ID or 0; a taken name is made unique */
#define DB_TBLOP_GET_DATA 11    /* f0 table, f1 ID, f2 as variant, f3 out (void** or DbVariant*) -> f4 1/0 */
#define DB_TBLOP_SET_DATA 12    /* f0 table, f1 ID, f2 from variant, f3 data or const DbVariant* -> f4 ID */
#define DB_TBLOP_GET_TEXT 13    /* f0 table, f1 ID, f2 buffer, f3 size -> f4 length, -1 not text */
#define DB_TBLOP_SET_TEXT 14    /* f0 table, f1 ID, f2 text -> f3 ID or 0 */
#define DB_TBLOP_FIND 15        /* f0 table, f1 name, f2 0 exact / 1 prefix, f3 cursor (-1 first,
                                   updated) -> f4 ID or 0 */
#define DB_TBLOP_ENUM 16        /* f0 table, f1 cursor (-1 first, updated), f2 name buffer, f3 size
                                   -> f4 ID or 0 at the end */

DRAWBASE_BEGIN_C

/* ---- tables ------------------------------------------------------------------------------ */
/* A new table (first ID 1) of generation 2 (narrow names) or 3 (wide names); registered in the
 * process's table list when `registerTable` is non-zero. Any other generation gives null. */
DRAWBASE_API HTABLE TableNew(const char* name, LONG maxNameLength, WORD flags, BYTE dataKind, BYTE generation,
                             BOOL registerTable);
DRAWBASE_API HTABLE TableNewEx(const char* name, LONG maxNameLength, WORD flags, void* owner, BYTE dataKind,
                               BYTE generation, BOOL registerTable);
/* A variable table: flags 0x0092, first ID `firstId`, always registered. */
DRAWBASE_API HTABLE TableNewVar(const char* name, DWORD firstId, DWORD unused1, DWORD unused2, LONG maxNameLength,
                                BYTE dataKind, BYTE generation);
DRAWBASE_API HTABLE TableNewVarEx(const char* name, DWORD firstId, DWORD unused1, DWORD unused2,
                                  LONG maxNameLength, BYTE dataKind, BYTE generation, void* owner);
/* Destroys the table (freeing entry data when `disposeData`), unlinks and frees the handle,
 * drops its property info, clears *table. */
DRAWBASE_API void TableDispose(HTABLE* table, BOOL disposeData);
/* Frees every entry's data for kinds 2 and 3 (kind 1 keeps it), then disposes the table
 * without data. Takes the handle itself, which is invalid afterwards; returns 1, or 0 for a
 * null handle. */
DRAWBASE_API int TableDestroy(HTABLE table, BYTE dataKind);
/* The first registered table whose name equals `name` ignoring case, or null. */
DRAWBASE_API HTABLE TableGetHandle(const char* name);
/* Walk the registered tables: the cursor holds the next handle. */
DRAWBASE_API HTABLE TableFirst(DB_UINT_PTR* cursor);
DRAWBASE_API HTABLE TableNext(DB_UINT_PTR* cursor);
DRAWBASE_API void* TableGetOwner(HTABLE table);
DRAWBASE_API DWORD TableCount(HTABLE table);
DRAWBASE_API WORD TableGetFlags(HTABLE table);
/* The table's data kind (DB_TABLE_DATA_*), 0 for a handle without a table. */
DRAWBASE_API BYTE TableGetDataKind(HTABLE table);
DRAWBASE_API LONG TableGetName(HTABLE table, char* buffer, LONG size);
/* Kept for callers; table names do not change. Returns 0. */
DRAWBASE_API int TableSetName(HTABLE table, const char* name);
DRAWBASE_API BOOL TableGetIsNotifyChanges(HTABLE table);
DRAWBASE_API void TableSetIsNotifyChanges(HTABLE table, BOOL on);
DRAWBASE_API void TableSetIsLocked(HTABLE table, BOOL on);
DRAWBASE_API BOOL TableGetIsLocked(HTABLE table);
DRAWBASE_API void TableSetDropCollisions(HTABLE table, BOOL on);
DRAWBASE_API DWORD TableGetChanged(HTABLE table);
DRAWBASE_API void TableSetChanged(HTABLE table, DWORD changed);
/* Adds every entry of `source` to `destination` under its whole name: kind 1 shares the data
 * pointer, kind 2 copies the string (wide text stays wide), kind 3 makes a zero-filled block
 * of `size` bytes and copies into it no more than the source entry's block holds (a smaller
 * source leaves the rest of the copy zero). */
DRAWBASE_API int TableCopy(HTABLE source, HTABLE destination, BYTE dataKind, DWORD size);

/* ---- entries ----------------------------------------------------------------------------- */
/* Adds an entry; 0 when the name (or data key) is taken, too long, or the table is invalid.
 * A null name is the empty name (here and on every other add path, ZRTableInvoke's included).
 * With `wideText` the data is a wide string: it is copied and the caller's block is released
 * with DBAPIDisposeEx, whatever the result. */
DRAWBASE_API DWORD TableEntryNew(HTABLE table, const char* name, void* data, DWORD size, BOOL wideText);
DRAWBASE_API void TableEntryDelete(HTABLE table, DWORD id, BOOL disposeData);
/* Puts a deleted entry back under its old ID `id` with `name` and `data` (a block of the
 * library's allocators of `size` bytes that the table takes; wide text with `wideText`), as
 * undo does after a deletion. Returns `id`, or 0 (the caller keeps `data`) when the ID is
 * live, was never handed out by the table, or the name is taken. The table's observer hears of
 * the entry as of an addition. */
DRAWBASE_API DWORD TableEntryRestore(HTABLE table, DWORD id, const WCHAR* name, void* data, DWORD size,
                                     BOOL wideText);
DRAWBASE_API DWORD TableEntryFirst(HTABLE table, DWORD* cursor);
DRAWBASE_API DWORD TableEntryNext(HTABLE table, DWORD* cursor);
/* Entries by name: a named table answers from its index and TableEntryGetIDNext returns 0;
 * an unnamed table scans in ID order, the cursor holding the last ID found. */
DRAWBASE_API DWORD TableEntryGetIDFirst(HTABLE table, DWORD* cursor, const char* name);
DRAWBASE_API DWORD TableEntryGetIDNext(HTABLE table, DWORD* cursor, const char* name);
DRAWBASE_API void* TableEntryGetData(HTABLE table, DWORD id, BOOL* wide);
DRAWBASE_API DWORD TableEntrySetData(HTABLE table, DWORD id, void* data, BOOL wide);
DRAWBASE_API LONG TableEntryGetName(HTABLE table, DWORD id, char* buffer, LONG size);
/* Renames; 0 when locked, not live, too long, or the name belongs to another entry. */
DRAWBASE_API DWORD TableEntrySetName(HTABLE table, DWORD id, const char* name);
DRAWBASE_API BOOL IsTableEntryExists(HTABLE table, DWORD id);
DRAWBASE_API DB_UINT_PTR TableEntryGetWrapper(HTABLE table, DWORD id);
DRAWBASE_API void TableEntrySetWrapper(HTABLE table, DWORD id, DB_UINT_PTR wrapper);

/* ---- variables --------------------------------------------------------------------------- */
/* Values are text. Getters return 1 when the variable exists and reads as the asked kind, else
 * 0 with the output untouched. String getters return the length, or -1 with an empty buffer
 * when the variable does not exist, or holds wide text and `wideAllowed` is 0. On a table
 * without DB_TABLE_VARIABLES the ID of the Int and Numeric getters is a string-resource ID
 * whose text names the entry. Numbers are written in the shortest form that reads back
 * exactly; vertices are "x,y[,z]" (a component of +-HUGE_VAL does not read); only x, y, z
 * of the vertex record are read and written. */
DRAWBASE_API int TableGetIntVar(HTABLE table, DWORD id, LONG* value);
DRAWBASE_API int TableGetNumericVar(HTABLE table, DWORD id, double* value);
DRAWBASE_API int TableGetVertexVar(HTABLE table, DWORD id, VertexStruct* value);
DRAWBASE_API LONG TableGetStringVar(HTABLE table, DWORD id, char* buffer, LONG size, BOOL wideAllowed);
DRAWBASE_API LONG TableGetStringVar_w(HTABLE table, DWORD id, WCHAR* buffer, LONG size);
DRAWBASE_API int TableGetIntVarEx(HTABLE table, const char* name, LONG* value);
DRAWBASE_API int TableGetNumericVarEx(HTABLE table, const char* name, double* value);
DRAWBASE_API int TableGetVertexVarEx(HTABLE table, const char* name, VertexStruct* value);
DRAWBASE_API LONG TableGetStringVarEx(HTABLE table, const char* name, char* buffer, LONG size, BOOL wideAllowed);
DRAWBASE_API LONG TableGetStringVarEx_w(HTABLE table, const char* name, WCHAR* buffer, LONG size);
DRAWBASE_API LONG TableGetStringVarEx_w2(HTABLE table, const WCHAR* name, WCHAR* buffer, LONG size);
/* Setters store a copy of the value's text and free the previous block; 1 when the variable
 * holds the value afterwards (unchanged when equal), 0 when it does not exist or is locked. */
DRAWBASE_API int TableSetIntVar(HTABLE table, DWORD id, LONG value);
DRAWBASE_API int TableSetNumericVar(HTABLE table, DWORD id, double value);
DRAWBASE_API int TableSetVertexVar(HTABLE table, DWORD id, const VertexStruct* value);
DRAWBASE_API int TableSetStringVar(HTABLE table, DWORD id, const char* value);
DRAWBASE_API int TableSetStringVar_w(HTABLE table, DWORD id, const WCHAR* value);
DRAWBASE_API int TableSetIntVarEx(HTABLE table, const char* name, LONG value);
DRAWBASE_API int TableSetNumericVarEx(HTABLE table, const char* name, double value);
DRAWBASE_API int TableSetVertexVarEx(HTABLE table, const char* name, const VertexStruct* value);
DRAWBASE_API int TableSetStringVarEx(HTABLE table, const char* name, const char* value);
DRAWBASE_API int TableSetStringVarEx_w(HTABLE table, const char* name, const WCHAR* value);

/* ---- profile ----------------------------------------------------------------------------- */
/* Loads the records of `section` into the table: a record whose ID is a live entry replaces
 * that entry's data (the old block is freed), any other record adds an entry under its name
 * ('_' read as ' '). Returns the number of records read; 0 when the section is missing or the
 * profile cannot be read (with a trace line); -1 when the table store module is missing. */
DRAWBASE_API LONG TableLoadSectionFromINI(HTABLE table, HPROFILE profile, const char* section,
                                          BOOL suspendNotify, BOOL storeWide);
/* Writes the table's entries (not '$' system entries nor 0x02 hidden ones) into `section`,
 * replacing its records, or, with `merge`, updating records by ID and adding the others.
 * Returns the number written; -1 when the section cannot be opened or written; 0 when the
 * section is protected and `merge` is 0. */
DRAWBASE_API LONG TableSaveSectionToINI(HTABLE table, HPROFILE profile, const char* section, DWORD sectionFlags,
                                        BOOL merge);

/* ---- property info ----------------------------------------------------------------------- */
/* Describes entry `id` of a table (or of the registry key 1 / 2): 1 when found. `ui` and
 * `enabled` may be null. The values put in `info`/`ui` are the caller's to clear. */
DRAWBASE_API int TableGetPropertyInfo(DB_UINT_PTR tableOrKey, DWORD id, DbPropertyInfo* info, DbPropertyInfo* ui,
                                      BOOL* enabled);
/* Registers a copy of `info` under info->id for the table or key, replacing an earlier one. */
DRAWBASE_API int TableAddPropertyInfo(DB_UINT_PTR tableOrKey, const DbPropertyInfo* info);
/* Value helpers: each frees both values first; the wide setter also sets VARTYPE VT_LPWSTR. */
DRAWBASE_API int DbPropertyInfoSetValue(DbPropertyInfo* info, const char* value);
DRAWBASE_API int DbPropertyInfoSetValueW(DbPropertyInfo* info, const WCHAR* value);
DRAWBASE_API void DbPropertyInfoClear(DbPropertyInfo* info);

/* ---- one entry point for scripting hosts -------------------------------------------------- */
/* Runs record->op; returns 1 when the operation ran, 0 for an unknown operation or a null
 * record. */
DRAWBASE_API int ZRTableInvoke(DbTableInvoke* record);

DRAWBASE_END_C

#endif /* DRAWBASE_TABLE_H */
