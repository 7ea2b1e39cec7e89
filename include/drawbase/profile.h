// The profile store: the host's settings, one XML file per profile.
//
// A profile holds named sections. A section carries keys (name = text value), read and written
// with the dbGet/dbWritePrivateProfile* functions, and table records, written and read by the
// table store module through TableSaveSectionToINI / TableLoadSectionFromINI.
//
// Section and key names compare case-insensitively. Narrow text is UTF-8; the `_w` forms take
// UTF-16. Every write goes to a temporary file that is renamed over the profile, serialised
// with other processes by a lock file beside it, so a crash never leaves a half-written
// profile. A profile file that cannot be read (damaged, truncated, not a profile) is left in
// place and reads answer their defaults; the first write renames it aside with the suffix
// ".damaged" (".damaged.1", ... when taken) before writing a fresh file, so it is never
// overwritten. A file the system refuses to read (an I/O error, no permission) is not taken
// for damaged (DB_PROFILE_STATE_UNREADABLE): reads answer their defaults, the next access
// tries again, and writes are refused with 0 until it reads, so it is neither set aside nor
// replaced.
//
// Only a regular file is a profile. A path that leads to a directory, a named pipe, a socket
// or a device (directly or through a symbolic link), or a symbolic link to nothing, is never
// opened for writing, renamed or replaced: the profile answers its defaults, its state is
// DB_PROFILE_STATE_NOT_A_FILE and every write is refused with 0. The same holds for the lock
// file beside it. A symbolic link to a regular file is followed: writes replace the file it
// leads to and the link stays.
//
// Values come back exactly as written: leading, trailing and only spaces, tabs, CR and CR LF,
// any Unicode text. A write keeps what the library does not own in the file: comments,
// processing instructions, the XML declaration and document type, elements it does not know
// and the white space in and between them (the text before and after the root element byte for
// byte; inside it, markup is written in one form: attributes in double quotes, one space
// between them, empty elements as <name/>, characters escaped where XML needs it).
//
// Threads: any thread. The calls on one profile handle are serialised by the handle's own lock,
// and writes to one file by the lock file, within the process as across processes.
#ifndef DRAWBASE_PROFILE_H
#define DRAWBASE_PROFILE_H

#include <drawbase/types.h>

typedef struct DbProfile DbProfile;
typedef DbProfile* HPROFILE;

/* dbLoadPrivateProfile flags. */
#define DB_PROFILE_READONLY 0x0001u /* writes are refused with 0 */

/* dbProfileGetState results. */
#define DB_PROFILE_STATE_LOADED 0  /* read from its file */
#define DB_PROFILE_STATE_NEW 1     /* no file yet: empty, created by the first write */
#define DB_PROFILE_STATE_DAMAGED 2 /* the file cannot be read: empty until the first write */
#define DB_PROFILE_STATE_NOT_A_FILE 3 /* the path does not lead to a regular file: empty, and
                                         every write is refused */
#define DB_PROFILE_STATE_UNREADABLE 4 /* the system refused to read the file (I/O error, no
                                         permission): empty, every write is refused, and the
                                         next access reads it again */

/* The file name used when a load names none. */
#define DB_PROFILE_DEFAULT_NAME "drawbase.xml"

DRAWBASE_BEGIN_C

/* Opens the profile `name` in `folder`. A null or empty folder means the profile folder
 * (DRAWBASE_PROFILE_DIR, else $XDG_CONFIG_HOME/drawbase, else ~/.config/drawbase); a null or
 * empty name means DB_PROFILE_DEFAULT_NAME; a name that holds a '/' is a path (relative paths
 * are taken from the folder). A missing file is not an error: the profile starts empty and the
 * file is made by the first write. Returns null only when memory runs out (result code 1).
 * The folder of the profile becomes the current profile path. */
DRAWBASE_API HPROFILE dbLoadPrivateProfile(DWORD flags, const char* folder, const char* name);
DRAWBASE_API HPROFILE dbLoadPrivateProfile_w(DWORD flags, const WCHAR* folder, const WCHAR* name);
/* Releases a profile and clears the handle; null is a no-op. Nothing is written. */
DRAWBASE_API void dbDisposePrivateProfile(HPROFILE* profile);

/* The integer value of a key: decimal with an optional sign, or hexadecimal after "0x".
 * Answers `defaultValue` when the profile, section or key is missing, and (with a trace line)
 * when the value is not a whole integer of 32 bits. */
DRAWBASE_API int dbGetPrivateProfileInt(HPROFILE profile, const char* section, const char* key, int defaultValue);
DRAWBASE_API int dbGetPrivateProfileInt_w(HPROFILE profile, const WCHAR* section, const WCHAR* key, int defaultValue);

/* The text of a key, or `defaultValue` (null = "") when the profile, section or key is missing.
 * With a null key the text is the list of the section's key names, with a null section the
 * list of section names: each name ends with '\0' and the list with a second '\0'.
 * Copies at most size - 1 characters and terminates (a cut list ends with two '\0' when size
 * allows); returns the full length in characters without the final terminator. A null buffer
 * returns the length only. */
DRAWBASE_API DWORD dbGetPrivateProfileString(HPROFILE profile, const char* section, const char* key,
                                             const char* defaultValue, char* buffer, DWORD size);
DRAWBASE_API DWORD dbGetPrivateProfileString_w(HPROFILE profile, const WCHAR* section, const WCHAR* key,
                                               const WCHAR* defaultValue, WCHAR* buffer, DWORD size);

/* Sets a key and writes the profile file. A null value removes the key, a null key removes the
 * whole section. Returns 1 when the file holds the change, 0 on failure (null profile or
 * section, read-only profile, file not writable); a failed write leaves the file as it was. */
DRAWBASE_API int dbWritePrivateProfileString(HPROFILE profile, const char* section, const char* key,
                                             const char* value);
DRAWBASE_API int dbWritePrivateProfileString_w(HPROFILE profile, const WCHAR* section, const WCHAR* key,
                                               const WCHAR* value);

/* The folder of the most recently loaded profile (of the profile folder when none was loaded),
 * ending with '/'. Copies at most size - 1 characters, terminates, returns the full length. */
DRAWBASE_API DWORD zrGetCurrentProfilePath(char* buffer, DWORD size);
DRAWBASE_API DWORD zrGetCurrentProfilePath_w(WCHAR* buffer, DWORD size);

/* The full path of a profile's file; same buffer rules; 0 for a null profile. */
DRAWBASE_API DWORD dbProfileGetPath(HPROFILE profile, char* buffer, DWORD size);
/* DB_PROFILE_STATE_*, as of the last read of the file; -1 for a null profile. */
DRAWBASE_API int dbProfileGetState(HPROFILE profile);
/* Why the profile is DB_PROFILE_STATE_DAMAGED, _NOT_A_FILE or _UNREADABLE, as one line of
 * text naming the file (such as "... is a named pipe, not a regular file; it is left alone");
 * empty in the other states. Same buffer rules as dbGetPrivateProfileString. */
DRAWBASE_API DWORD dbProfileGetStateText(HPROFILE profile, char* buffer, DWORD size);

/* Document access for the modules that store their own records in sections (the table store).
 * `root` is the profile's root element, a `pugi::xml_node*` of the pugixml library; sections
 * are its "section" children with a "name" attribute.
 * dbProfileRead calls `fn` with the current contents of the file and returns its result
 * (-1 for a null profile or callback). The callback must not change the document.
 * dbProfileUpdate takes the profile's file lock, brings the document up to date with the file,
 * calls `fn` and, when it returns 1 (changed), writes the file. It returns 1 when the file
 * holds the change (or `fn` returned 0, nothing to write), 0 when `fn` failed (< 0; its
 * partial changes are dropped) or the file could not be written. */
typedef int (*DbProfileDocumentFn)(void* root, void* user);
DRAWBASE_API int dbProfileRead(HPROFILE profile, DbProfileDocumentFn fn, void* user);
DRAWBASE_API int dbProfileUpdate(HPROFILE profile, DbProfileDocumentFn fn, void* user);
/* Inside such a callback: the section element named `section` (names ignore case), created at
 * the end when missing and `create` is non-zero. Returns its `pugi::xml_node_struct*` (wrap it
 * in a pugi::xml_node), or null. */
DRAWBASE_API void* dbProfileSection(void* root, const char* section, int create);
/* Inside such a callback: adds an element named `element` to `parent` (a pugi::xml_node_struct*)
 * before its child `before` (an element, comment or processing instruction; null: at the end),
 * on a line of its own indented like its neighbours, since the file is written as the document
 * holds it. Returns the new element's pugi::xml_node_struct*, or null. */
DRAWBASE_API void* dbProfileNewElement(void* parent, const char* element, void* before);
/* Inside such a callback: removes an element (a pugi::xml_node_struct*) with the white space
 * that puts it on its own line. */
DRAWBASE_API void dbProfileRemoveElement(void* element);

DRAWBASE_END_C

#endif /* DRAWBASE_PROFILE_H */
