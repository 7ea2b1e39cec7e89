// File filters: the plug-ins that read and write drawing files, and the opening, saving and
// previewing of drawings through them.
//
// The library reads and writes no file format itself. Each format is handled by a filter: a
// module in a "Filters" plug-in folder that declares its formats with registration strings
// and exports entry points named by a prefix of its own followed by a fixed suffix (below).
// The application registers the filters when it is created, keeps one descriptor per format
// in its "_Filters_" table, builds the file-type lists of open and save dialogs, and runs the
// candidate filters of a file to open it into a graphic tree or save a tree into it.
#ifndef DRAWBASE_FILTER_H
#define DRAWBASE_FILTER_H

#include <drawbase/automation.h>
#include <drawbase/storage.h>
#include <drawbase/types.h>

/* Descriptor kinds. */
#define DB_FILTER_KIND_MODULE 0     /* a module with prefixed entry points */
#define DB_FILTER_KIND_AUTOMATION 1 /* an automation object (not available on this platform) */
#define DB_FILTER_KIND_MANAGED 2    /* a managed module (not available on this platform) */

/* Descriptor flags. */
#define DB_FILTER_CAN_READ 0x01u
#define DB_FILTER_READ_SETUP 0x02u
#define DB_FILTER_CAN_WRITE 0x04u
#define DB_FILTER_WRITE_SETUP 0x08u
#define DB_FILTER_HIDDEN 0x10u  /* never listed (description began with '*') */
#define DB_FILTER_NATIVE 0x20u  /* native format (description began with '!') */
#define DB_FILTER_CHECKVER 0x40u

/* Selection flags of CreateFilterList and of the open and save functions' `flags`; `value`
 * says more for the first four. */
#define DB_FILTER_SELECT_MIN_RANK 0x80u  /* value: the lowest rank taken */
#define DB_FILTER_SELECT_GROUP 0x40u     /* value: a group mask that must share a bit */
#define DB_FILTER_SELECT_NAME 0x200u     /* value: a filter name (const char*) */
#define DB_FILTER_SELECT_ID 0x100u       /* value: a filter table entry identifier */
#define DB_FILTER_SELECT_EXTENSION 0x20u /* the extension (and, saving, the description) match */
/* Open flags the library adds or reads. */
#define DB_FILTER_OPEN_PREVIEW 0x400u

/* Field sizes of a descriptor (each NUL-terminated inside its field). */
#define DB_FILTER_EXT_SIZE 16
#define DB_FILTER_PREFIX_SIZE 128
#define DB_FILTER_DESC_SIZE 128
#define DB_FILTER_NAME_SIZE 32
#define DB_FILTER_PATH_SIZE 260

/* The fixed part of a filter descriptor. The data of a "_Filters_" table entry points at one;
 * kind 0 and 2 descriptors continue at `variable` with the module path (kind 2: then the
 * filter's name), kind 1 descriptors with a pointer-sized interface pointer and nine 32-bit
 * dispatch identifiers. The first 296 bytes also begin each record of the registration cache
 * "FltLoad.inf". */
typedef struct DbFilterDescriptor {
  uint32_t kind;
  uint32_t flags;
  uint32_t groupMask;
  uint32_t rank;
  char extension[DB_FILTER_EXT_SIZE];
  char prefix[DB_FILTER_PREFIX_SIZE];
  char description[DB_FILTER_DESC_SIZE];
  char variable[8];
} DbFilterDescriptor;

#ifdef __cplusplus
static_assert(offsetof(DbFilterDescriptor, flags) == 4 && offsetof(DbFilterDescriptor, groupMask) == 8 &&
                  offsetof(DbFilterDescriptor, rank) == 12 && offsetof(DbFilterDescriptor, extension) == 16 &&
                  offsetof(DbFilterDescriptor, prefix) == 32 && offsetof(DbFilterDescriptor, description) == 160 &&
                  offsetof(DbFilterDescriptor, variable) == 288 && sizeof(DbFilterDescriptor) == 296,
              "filter descriptor layout");
#endif

/* Entry points of a filter module: the descriptor's prefix followed by the suffix in the
 * comment. `path` is UTF-16 in the W forms and UTF-8 in the others. A result of 0 or more is
 * success, a negative one a failure that EXPLAIN can put in words. */
/* "CHECK" / "CHECKW": non-zero when the file belongs to the filter. */
typedef int32_t (*DbFilterCheckProc)(const char* path, IStream* stream);
typedef int32_t (*DbFilterCheckWProc)(const WCHAR* path, IStream* stream);
/* "ISNOTIFY": called with 1 before reading or writing. */
typedef int32_t (*DbFilterIsNotifyProc)(int32_t on);
/* "READ" / "READW". `extra` is the caller's last open argument; `readFlag` 1 when the open
 * flags contain 0x4. */
typedef int32_t (*DbFilterReadProc)(const char* path, IStream* stream, HGRAPHIC graphic, HDRAWING drawing,
                                    HAPP app, DB_UINT_PTR extra, int32_t readFlag);
typedef int32_t (*DbFilterReadWProc)(const WCHAR* path, IStream* stream, HGRAPHIC graphic, HDRAWING drawing,
                                     HAPP app, DB_UINT_PTR extra, int32_t readFlag);
/* "READEX2" / "READEX2W", tried after a negative READ. */
typedef int32_t (*DbFilterReadEx2Proc)(const char* path, IStorage* storage, IStream* stream, HGRAPHIC graphic,
                                       HDRAWING drawing, HAPP app, DB_UINT_PTR extra, int32_t readFlag);
typedef int32_t (*DbFilterReadEx2WProc)(const WCHAR* path, IStorage* storage, IStream* stream, HGRAPHIC graphic,
                                        HDRAWING drawing, HAPP app, DB_UINT_PTR extra, int32_t readFlag);
/* "READEX3" / "READEX3W", tried after a negative or missing READEX2. */
typedef int32_t (*DbFilterReadEx3Proc)(const char* path, uint32_t flags, IStorage* storage, IStream* stream,
                                       HGRAPHIC graphic, HDRAWING drawing, HAPP app, DB_UINT_PTR extra,
                                       int32_t readFlag);
typedef int32_t (*DbFilterReadEx3WProc)(const WCHAR* path, uint32_t flags, IStorage* storage, IStream* stream,
                                        HGRAPHIC graphic, HDRAWING drawing, HAPP app, DB_UINT_PTR extra,
                                        int32_t readFlag);
/* "WRITE" / "WRITEW". `mode` is 4 when the save flags contain 0x4, else 1, with 0x80000000
 * added when they contain 0x8. */
typedef int32_t (*DbFilterWriteProc)(const char* path, IStream* stream, HGRAPHIC graphic, HDRAWING drawing,
                                     HAPP app, uint32_t mode);
typedef int32_t (*DbFilterWriteWProc)(const WCHAR* path, IStream* stream, HGRAPHIC graphic, HDRAWING drawing,
                                      HAPP app, uint32_t mode);
/* "WRITEEX2" / "WRITEEX2W". */
typedef int32_t (*DbFilterWriteEx2Proc)(const char* path, IStorage* storage, IStream* stream, HGRAPHIC graphic,
                                        HDRAWING drawing, HAPP app, uint32_t mode);
typedef int32_t (*DbFilterWriteEx2WProc)(const WCHAR* path, IStorage* storage, IStream* stream, HGRAPHIC graphic,
                                         HDRAWING drawing, HAPP app, uint32_t mode);
/* "WRITEEX3" / "WRITEEX3W"; `description` is the caller's save description. */
typedef int32_t (*DbFilterWriteEx3Proc)(const char* path, uint32_t flags, const char* description,
                                        IStorage* storage, IStream* stream, HGRAPHIC graphic, HDRAWING drawing,
                                        HAPP app, uint32_t mode);
typedef int32_t (*DbFilterWriteEx3WProc)(const WCHAR* path, uint32_t flags, const char* description,
                                         IStorage* storage, IStream* stream, HGRAPHIC graphic, HDRAWING drawing,
                                         HAPP app, uint32_t mode);
/* "EXPLAIN": puts the text of a negative status into `errorText` (at most `errorLen` bytes,
 * terminated). */
typedef int32_t (*DbFilterExplainProc)(int32_t status, char* errorText, uint32_t errorLen);
/* "SETUP": the filter's options for reading (`forRead` 1) or writing. */
typedef int32_t (*DbFilterSetupProc)(HAPP app, int32_t forRead);
/* "CHECKVER": version check of a file. */
typedef int32_t (*DbFilterCheckVerProc)(uint32_t value, HDRAWING drawing, const WCHAR* path);
/* "FilterInit": the number of the module's formats; `*strings` receives a new vector of
 * VT_BSTR registration strings "name,description,group mask,rank,prefix,extension" (the
 * library destroys it). */
typedef int32_t (*DbFilterInitProc)(DbSafeArray** strings);

DRAWBASE_BEGIN_C

/* ---- registration ------------------------------------------------------------------------ */
/* Registers the formats of one module; the number of descriptors added. With `moduleOut` the
 * loaded module (a dlopen handle) is handed to the caller, otherwise it is released. */
DRAWBASE_API int FilterRegister(HAPP app, const char* modulePath, void** moduleOut);
/* "description (*.ext)|*.ext||" for one filter, a new block (DBAPIDisposeEx); null when the
 * entry is not a filter. */
DRAWBASE_API char* FilterGetFilterString(HAPP app, uint32_t entryId);

/* ---- file-type lists (NUL-separated parts, ended by an extra NUL; DBAPIDisposeEx) --------- */
DRAWBASE_API char* AppGetFileFilter(HAPP app, uint16_t flagMask, const char* extra);
DRAWBASE_API char* AppGetFileFilterEx(HAPP app, int forRead, int native, const char* extra);
DRAWBASE_API char* AppGetFileFilterEx2(HAPP app, int forRead, int native, uint32_t groupMask, const char* extra);
DRAWBASE_API WCHAR* AppGetFileFilter_w(HAPP app, uint16_t flagMask, const WCHAR* extra);
DRAWBASE_API WCHAR* AppGetFileFilterEx_w(HAPP app, int forRead, int native, const WCHAR* extra);
DRAWBASE_API WCHAR* AppGetFileFilterEx2_w(HAPP app, int forRead, int native, uint32_t groupMask,
                                          const WCHAR* extra);

/* ---- queries ------------------------------------------------------------------------------ */
/* Walks the current application's filter table from `*cursor` (0xFFFFFFFF: from the start) to
 * the next filter that is native or whose prefix equals `prefixInOut` (ignoring case); 1 with
 * its module path and prefix copied out and the cursor advanced, 0 at the end. */
DRAWBASE_API int AppGetNativeFileFilter(char* modulePathOut, uint32_t len1, char* prefixInOut, uint32_t len2,
                                        uint32_t* cursor);
DRAWBASE_API int AppHasFilter(HAPP app, const WCHAR* path, uint16_t flagMask);
DRAWBASE_API int AppHasSetupFilter(HAPP app, int forRead, const char* ext, const char* description);
DRAWBASE_API int32_t AppSetupFilter(HAPP app, int forRead, const char* ext, const char* description);
DRAWBASE_API int32_t AppCheckFilterFileVersion(HDRAWING drawing, uint32_t value, const WCHAR* path,
                                               const char* description);
/* 1 when the filter that saves `path` writes a compound file (its registration group mask has
 * DB_FILTER_GROUP_STORAGE). */
DRAWBASE_API int AppIsStorageFile(HAPP app, const WCHAR* path);
/* The number of candidates; `*idsOut` receives a new array (DBAPIDisposeEx) of their entry
 * identifiers, highest rank first. */
DRAWBASE_API uint32_t CreateFilterList(int forRead, const WCHAR* path, HAPP app, uint32_t selectFlags,
                                       DB_UINT_PTR value, const char* description, uint32_t** idsOut);

/* ---- opening, saving, previewing ---------------------------------------------------------- */
/* Opens a file into the graphic tree (graphic null or the model root: the drawing's roots).
 * 1 on success; 0 with the error text cut into `errorText`. */
DRAWBASE_API int GraphicFileOpenEx(HGRAPHIC graphic, HDRAWING drawing, HAPP app, const char* path,
                                   IStream* stream, char* errorText, uint32_t errorLen, uint32_t flags,
                                   DB_UINT_PTR value, DB_UINT_PTR extra);
DRAWBASE_API int GraphicFileOpenEx_w(HGRAPHIC graphic, HDRAWING drawing, HAPP app, const WCHAR* path,
                                     IStream* stream, char* errorText, uint32_t errorLen, uint32_t flags,
                                     DB_UINT_PTR value, DB_UINT_PTR extra);
DRAWBASE_API int GraphicStgOpenEx(HGRAPHIC graphic, HDRAWING drawing, HAPP app, const WCHAR* path,
                                  IStorage* storage, IStream* stream, char* errorText, uint32_t errorLen,
                                  uint32_t flags, DB_UINT_PTR value, DB_UINT_PTR extra);
DRAWBASE_API int GraphicFileSaveEx(HGRAPHIC graphic, HDRAWING drawing, HAPP app, const char* path,
                                   IStream* stream, char* errorText, uint32_t errorLen, uint32_t flags,
                                   DB_UINT_PTR value, const char* description);
DRAWBASE_API int GraphicFileSaveEx_w(HGRAPHIC graphic, HDRAWING drawing, HAPP app, const WCHAR* path,
                                     IStream* stream, char* errorText, uint32_t errorLen, uint32_t flags,
                                     DB_UINT_PTR value, const char* description);
DRAWBASE_API int GraphicStgSaveEx(HGRAPHIC graphic, HDRAWING drawing, HAPP app, const WCHAR* path,
                                  IStorage* storage, IStream* stream, char* errorText, uint32_t errorLen,
                                  uint32_t flags, DB_UINT_PTR value, const char* description);
/* Reads the file into a temporary drawing (open flag 0x400 added) and returns the read
 * result; `arg1` and `arg2` are the caller's selection value and extra argument. */
DRAWBASE_API int GraphicFilePreview(HAPP app, const WCHAR* path, uint32_t flags, DB_UINT_PTR arg1,
                                    DB_UINT_PTR arg2, char* errorText, uint32_t errorLen);

DRAWBASE_END_C

/* Group mask bit of formats stored in a compound file's "Contents" stream. */
#define DB_FILTER_GROUP_STORAGE 0x80000000u

#endif /* DRAWBASE_FILTER_H */
