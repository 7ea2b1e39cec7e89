// The application object: the root of everything the library holds for one host program.
//
// A host creates an application with AppNewEx, opens drawings in it (AppDrawingNewEx), and
// takes it down with AppDispose. Several applications may live in one process; each has its
// own profile, tables (named with its own prefix) and drawing ring.
//
// Threads: applications may live on different threads of one process. An application, its
// drawings and everything in them are used from one thread at a time, normally the thread that
// made it; the library takes no lock around them. What the applications share is locked and
// may be used from any thread: the chain of applications (AppNewEx, AppDispose,
// AppGetCurrentApp), the register of live drawings, the scratch graphic and the pen, brush,
// text and 3D style tables (made by the first application, released by the last, their owner
// passed on to a remaining application), the companion modules (loaded with the first
// application, unloaded with the last), the progress meter (one lock), the wait cursor,
// AppSetInRegen/AppGetInRegen, DBAPILoadString, DBAPIWinIniChanged, GetPlugInDir,
// DBLoadLibrary and LoadLibraryCWD. The contents of the shared style tables are changed from
// one thread at a time.
//
// The current application (AppGetCurrentApp) is the newest live application made on the
// calling thread; a thread that made none gets the newest of the process, and must then leave
// it unchanged while its own thread uses it. An application that another thread is disposing
// is no longer current anywhere. AppDispose waits while other threads are reading the
// application through the unit parsers, and does nothing for an application that is already
// being disposed (by another thread, or by a subscriber of its closing notification).
#ifndef DRAWBASE_APP_H
#define DRAWBASE_APP_H

#include <drawbase/table.h>
#include <drawbase/types.h>
#include <drawbase/wrapper.h>

DRAWBASE_BEGIN_C

/* Progress meter callbacks of the host. The start callback receives the four arguments of
 * AppStartMeter, the increment callback the two of AppIncMeter. A non-zero result is success. */
typedef int (*DbMeterStartProc)(int32_t maxPos, const char* text, DB_INT_PTR c, DB_INT_PTR d);
typedef int (*DbMeterIncProc)(int32_t position, const char* text);
typedef int (*DbMeterKillProc)(void);

/* The host's application callback: `op` names the request, the three arguments are the
 * request's. DB_APPCB_LOAD_XREF asks the host to load an external reference: `a` is the block's
 * name (const WCHAR*), `b` the reference's canonical path (const WCHAR*), `c` the drawing
 * (HDRAWING) whose block table holds the block; the host loads the file, attaches the loaded
 * drawing with dbXrefDrawingAttach and answers > 0 on success. An unknown request answers 0. */
typedef int32_t (*DbAppCallbackProc)(AppStruct* app, uint32_t op, DB_UINT_PTR a, DB_UINT_PTR b, DB_UINT_PTR c);
#define DB_APPCB_LOAD_XREF 12u

/* Entries of the host automation module ("KOVAGX19.so"). A negative status is a failure. */
typedef HRESULT (*DbAppHookProc)(AppStruct* app, DB_UINT_PTR hookArg, void* hostObject);
typedef HRESULT (*DbDwgHookProc)(DrawingStruct* drawing, DB_UINT_PTR arg1, DB_UINT_PTR arg2);
typedef HRESULT (*DbVptHookProc)(ViewportStruct* viewport, DB_UINT_PTR arg1, DB_UINT_PTR arg2);
typedef HRESULT (*DbGetClassObjectProc)(const DbGuid* clsid, const DbGuid* iid, void** object);

/* Bits of the sixth argument of AppNewEx. */
#define DB_APP_NO_GRAPHIC_GREEKING 0x1u
#define DB_APP_NO_TEXT_GREEKING 0x2u
#define DB_APP_SAVE_FLAG 0x8u

/* Bits of the application's settings flags ("App_settings"). */
#define DB_APPSET_OVERSHADOW_IN_EP 0x1u
#define DB_APPSET_SHOW_DWG_ALL_CONTENT 0x2u
#define DB_APPSET_SHOW_MS_PROPERTIES 0x4u
#define DB_APPSET_MEMORY_ONLY 0x8u
#define DB_APPSET_SHOW_ST_PROPERTIES 0x10u
#define DB_APPSET_SHOW_PART_TREE_MODE 0x20u

/* Number of application table slots. */
#define DB_APP_TABLE_SLOTS 37

/* Creates an application. `profileName` is the profile file (a bare name lives in the profile
 * folder; null uses the default profile). Returns the handle, or null (result code 1 when
 * memory ran out). When `hostObject` is not null the host automation module's "AppHook" is
 * called; a failing hook leaves no application behind. */
DRAWBASE_API AppStruct* AppNewEx(void* instance, void* window, const WCHAR* profileName,
                                 DB_UINT_PTR messageBar, const WCHAR* appName, uint32_t flags,
                                 DB_UINT_PTR hookArg, void* hostObject);
/* Takes the application down and clears the handle; null or a cleared handle is a no-op. */
DRAWBASE_API void AppDispose(AppStruct** app);
/* The current application: the one created last (matched by process when several exist). */
DRAWBASE_API AppStruct* AppGetCurrentApp(void);

/* Drawings of the application. */
DRAWBASE_API DrawingStruct* AppDrawingNewEx(AppStruct* app, int loadDefaults, DB_UINT_PTR a,
                                            DB_UINT_PTR b, int addToApp);
DRAWBASE_API int AppAddDrawing(AppStruct* app, DrawingStruct* drawing);
DRAWBASE_API int AppDeleteDrawing(AppStruct* app, DrawingStruct* drawing);
/* Walk the ring: AppDrawingFirst returns the first drawing and sets `pos`; AppDrawingNext
 * returns the drawing at `pos` and advances it, null at the end of the ring and for a position
 * at a drawing of another application (or of none). */
DRAWBASE_API DrawingStruct* AppDrawingFirst(AppStruct* app, DB_UINT_PTR* pos);
DRAWBASE_API DrawingStruct* AppDrawingNext(AppStruct* app, DB_UINT_PTR* pos);
DRAWBASE_API int AppDrawingCount(AppStruct* app);

/* Names: copy at most length - 1 characters, terminate, return the full length; with a null
 * buffer only the length. */
DRAWBASE_API int AppGetAppName(AppStruct* app, WCHAR* buffer, int length);
DRAWBASE_API int AppGetINIFileName(AppStruct* app, WCHAR* buffer, int length);

/* Fields. AppGetWindow(null) answers for the current application. */
DRAWBASE_API void* AppGetWindow(AppStruct* app);
DRAWBASE_API void AppSetWindow(AppStruct* app, void* window);
DRAWBASE_API void AppSetMessageBar(AppStruct* app, DB_UINT_PTR messageBar);
DRAWBASE_API int AppGetGraphicGreeking(AppStruct* app);
DRAWBASE_API int AppGetTextGreeking(AppStruct* app);
DRAWBASE_API void AppGetIdentity(AppStruct* app, DbGuid* identity);

/* Automation wrapper (released at disposal) and custom interface (not referenced by the
 * application; AppGetCustomInterface adds a reference for the caller). */
DRAWBASE_API DbWrapper* AppGetWrapper(AppStruct* app);
DRAWBASE_API void AppSetWrapper(AppStruct* app, DbWrapper* wrapper);
DRAWBASE_API DbWrapper* AppGetCustomInterface(AppStruct* app);
DRAWBASE_API void AppSetCustomInterface(AppStruct* app, DbWrapper* custom);
/* Forwards a class-object request to the host automation module kept by the application;
 * 0x80004005 when there is none. */
DRAWBASE_API HRESULT AppGetClassObject(AppStruct* app, const DbGuid* clsid, const DbGuid* iid,
                                       void** object);

/* Application tables. AppGetTable looks a table up by the application's prefix followed by
 * `name` ("_Paper_", "_LUnits_" ...); AppGetTableEx by slot (0 to 36). */
DRAWBASE_API HTABLE AppGetTable(AppStruct* app, const char* name);
DRAWBASE_API HTABLE AppGetTableEx(AppStruct* app, int32_t index);
DRAWBASE_API HTABLE AppGetLUnits(AppStruct* app);
DRAWBASE_API HTABLE AppGetScaleSystems(AppStruct* app);
DRAWBASE_API HTABLE NamedColorsGetHandle(AppStruct* app);
DRAWBASE_API HTABLE AppGetInfoTableHandle(AppStruct* app);

/* "App_settings" switches. */
DRAWBASE_API void AppSetSettingsValue(AppStruct* app, uint32_t mask, int on);
DRAWBASE_API uint32_t AppGetSettingsValue(AppStruct* app);

/* Fonts folder: the plug-in folder + "Fonts/" unless "FontsLocation" says otherwise. The
 * returned text belongs to the application and lives until the next call. */
DRAWBASE_API const WCHAR* AppGetFontsLocation(AppStruct* app, int defaultOnly);
DRAWBASE_API int AppSetFontsLocation(AppStruct* app, const WCHAR* path);

/* 3D modeler bridge and expression calculator: loaded on demand from the plug-in folder. */
DRAWBASE_API int AppIs3DModelerEnable(AppStruct* app);
DRAWBASE_API void* AppGet3DModeler(AppStruct* app, int load);
DRAWBASE_API void* AppGetExprCalculator(AppStruct* app);

/* The plug-in folder (the library's own folder, with a trailing '/'), optionally followed by
 * the sub-folder named by string resource `resourceId`. Returns the length. */
DRAWBASE_API int GetPlugInDir(uint32_t resourceId, char* buffer, int length);
DRAWBASE_API int GetPlugInDir_w(uint32_t resourceId, WCHAR* buffer, int length);
/* Loads a module from the library's folder (DBLoadLibrary), or a module given by path, else
 * from the plug-in folders and then the ordinary search (LoadLibraryCWD). ".dll" names are
 * taken as ".so". Returns the module handle or null. */
DRAWBASE_API void* DBLoadLibrary(const char* name);
DRAWBASE_API void* LoadLibraryCWD(const char* name);

/* Modules of the application: the library itself, then each regeneration method's module. */
DRAWBASE_API int AppGetFirstDLL(AppStruct* app, DB_UINT_PTR* pos, char* name, char* description,
                                int length);
DRAWBASE_API int AppGetNextDLL(AppStruct* app, DB_UINT_PTR* pos, char* name, char* description,
                               int length);

/* Progress meter. */
DRAWBASE_API void AppSetupMeter(AppStruct* app, DbMeterStartProc start, DbMeterIncProc inc,
                                DbMeterKillProc kill);
DRAWBASE_API int AppStartMeter(AppStruct* app, int32_t maxPos, const char* text, DB_INT_PTR c,
                               DB_INT_PTR d);
DRAWBASE_API int AppIncMeter(AppStruct* app, int32_t position, const char* text);
DRAWBASE_API int AppKillMeter(AppStruct* app);
DRAWBASE_API int AppGetMeterCount(AppStruct* app);

/* The host's application callback (null: none, the library does the work itself). */
DRAWBASE_API void AppSetCallback(AppStruct* app, DbAppCallbackProc callback);
DRAWBASE_API DbAppCallbackProc AppGetCallback(AppStruct* app);

/* Host idle time, on the thread that owns the applications: render-scene commands queued by
 * other threads (companion.h, the thread summator) run now; returns how many ran. */
DRAWBASE_API int AppOnIdle(AppStruct* app, int32_t x);
/* User-interface updates: nothing to do in the database. */
DRAWBASE_API int AppUIUpdate(AppStruct* app);
/* Recomputes the display selection colours from the settings. */
DRAWBASE_API int AppUpdate(AppStruct* app);
/* Selection colours computed by AppUpdate: index 0 the selection colour, 1 and 2 the
 * highlight colours, 3 to 9 the fixed companion colours. -1 for a null application. */
DRAWBASE_API int32_t AppGetSelectionColor(AppStruct* app, int index);
/* "InfoTable:\n" and a line "%4d %s\n" per info-table entry; returns the text's length. */
DRAWBASE_API int AppGetInfoTable(AppStruct* app, char* buffer, int length);

/* Wait cursor: no cursor is shown by the library; the nesting is kept for the host. */
DRAWBASE_API DB_UINT_PTR DBAPIWaitCursor(void);
DRAWBASE_API void DBAPIEndWaitCursor(DB_UINT_PTR previous);
/* Reads the decimal separator of the user's numeric locale again. */
DRAWBASE_API void DBAPIWinIniChanged(void);
/* The process-wide regeneration-in-progress switch. */
DRAWBASE_API void AppSetInRegen(int on);
DRAWBASE_API int AppGetInRegen(void);
/* One-time warnings: kind 1 corrupt pre-release data, 2 vector brush too detailed, 3 world
 * scaled line pattern too detailed. `state` remembers the kinds already shown (a bit per
 * kind). The warning goes to the trace; the library shows no boxes. */
DRAWBASE_API void RUNASSERT(int condition, int kind, uint32_t* state);

DRAWBASE_END_C

#ifdef __cplusplus
#include <ctime>

/* Shows a progress meter only for long operations: nothing until `delaySeconds` have passed,
 * then AppStartMeter(app, maxPos, text, 0, 0) and AppIncMeter on every position change. */
class DRAWBASE_API GSmartMeter {
 public:
  GSmartMeter(AppStruct* app, int32_t maxPos, const char* text, int32_t delaySeconds);
  ~GSmartMeter();
  GSmartMeter(const GSmartMeter&) = delete;
  GSmartMeter& operator=(const GSmartMeter&) = delete;

  /* Stores the position (and a new text) and runs the test; returns its result. */
  int Inc(int32_t position, const char* text = nullptr);
  int32_t GetMaxPos() const { return max_pos_; }
  int32_t GetCurPos() const { return cur_pos_; }
  int IsShown() const { return shown_; }

 private:
  int Test();
  void SetText(const char* text);

  AppStruct* app_;
  int32_t max_pos_;
  int32_t cur_pos_ = 0;
  int32_t last_pos_ = -1;
  int64_t deadline_ms_;
  char* text_ = nullptr;
  int shown_ = 0;
};
#endif

#endif /* DRAWBASE_APP_H */
