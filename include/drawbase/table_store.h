// The table store module ("xmltables" beside the library): table records kept in sections of
// a profile. The library reaches it by these entry names when tables are loaded from and saved
// to the profile; a module replacing it exports the same entries.
//
// A record is exchanged as a DbPropertyInfo: id, vartype, name, and the value (valueW when
// vartype is 31, value otherwise). Names longer than the record's name field travel whole in
// `label`.
//
// Threads: the library calls these entries under one process-wide lock, never from two threads
// at once, so the module needs no lock of its own.
#ifndef DRAWBASE_TABLE_STORE_H
#define DRAWBASE_TABLE_STORE_H

#include <drawbase/profile.h>
#include <drawbase/table.h>

typedef struct DbXmlSection DbXmlSection;

/* The table store module's file name, looked up beside the library and in the plug-in path. */
#define DB_TABLE_STORE_MODULE "xmltables.so"

/* A section holding the non-null `protected="1"` attribute refuses a full (not merged) save:
 * xmlWriteProfileSection reports it in its out flag. */

DRAWBASE_BEGIN_C
/* The records of a section for reading; null when the profile has no such section. */
typedef DbXmlSection* (*DbXmlGetProfileSectionFn)(HPROFILE profile, const char* section, DWORD flags);
/* A section for writing, holding its current records; *isProtected receives 1 when the section
 * is protected. Null for a null profile or name. */
typedef DbXmlSection* (*DbXmlWriteProfileSectionFn)(HPROFILE profile, const char* section, DWORD sectionFlags,
                                                    DWORD firstId, DWORD tableFlags, int* isProtected);
/* The record at *cursor (start with 0), which advances: 1, or 0 after the last. The values put
 * in `info` are the caller's to clear (DbPropertyInfoClear); `label` stays valid until the
 * next call. */
typedef int (*DbXmlTableEntryGetFn)(DbXmlSection* section, DB_UINT_PTR* cursor, DbPropertyInfo* info);
/* Appends a record; 1, or 0 on failure. */
typedef int (*DbXmlTableEntryAddFn)(DbXmlSection* section, const DbPropertyInfo* info);
/* Replaces the record of info->id (not 0); 0 when there is none. */
typedef int (*DbXmlTableEntrySetFn)(DbXmlSection* section, const DbPropertyInfo* info);
/* Removes every record. */
typedef int (*DbXmlTableRemoveEntriesFn)(DbXmlSection* section);
/* Writes a changed section to the profile file and releases it: 1, or 0 when the file could not
 * be written (it is then left as it was). */
typedef int (*DbXmlTableDisposeFn)(DbXmlSection* section);
/* Releases a section without writing what changed in it (a save that failed half-way). */
typedef void (*DbXmlTableDiscardFn)(DbXmlSection* section);
DRAWBASE_END_C

#endif /* DRAWBASE_TABLE_STORE_H */
