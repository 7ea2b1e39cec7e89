// Field access, the drawing ring, settings and the small services of the application object.
#include "app/app_internal.h"
#include "app/app_state.h"
#include "app/notify_bridge.h"
#include "app/plugin_dir.h"
#include "app/resources.h"
#include "foundation/scene_commands.h"
#include "platform/boundary.h"
#include "platform/environment.h"
#include "platform/module.h"
#include "platform/text.h"
#include "platform/trace.h"

#include <drawbase/app.h>
#include <drawbase/drawing.h>
#include <drawbase/foundation.h>

#include <atomic>
#include <cstdio>
#include <cstring>

using drawbase::platform::Guarded;

using namespace drawbase;
using namespace drawbase::app;

// ---- the drawing ring ------------------------------------------------------------------------

extern "C" DRAWBASE_API int AppAddDrawing(AppStruct* handle, DrawingStruct* drawing) {
  // A dead application or drawing handle makes the call fail with 0, so no other step runs.
  AppStruct* app = LiveApp(handle);
  DrawingStruct* d = LiveDrawing(drawing);
  if (!app || !d) {
    DB_TRACE("AppAddDrawing: no application or drawing");
    return 0;
  }
  // A drawing that is linked to no application can be taken. One that is already bound to a
  // different application is refused, so a drawing never sits in two rings at once.
  if (d->app && d->app != app) {
    DB_TRACE("AppAddDrawing: the drawing belongs to another application");
    return 0;
  }
  // Already in the ring: nothing to do.
  DrawingStruct* last = nullptr;
  // The walk ends either at a null link or at a link back to the first drawing, so it stops
  // whether the ring is closed or ends in null. `last` ends on the final member, and an early
  // return of 1 makes adding the same drawing twice harmless.
  for (DrawingStruct* x = app->first_drawing; x; x = x->next_drawing) {
    if (x == d) return 1;
    last = x;
    if (x->next_drawing == app->first_drawing) break;
  }
  // The new drawing is appended with a null link, so after the append the ring ends in null at
  // this drawing.
  d->next_drawing = nullptr;
  if (last) last->next_drawing = d;
  else app->first_drawing = d;
  // The drawing's application is set before the notification, so listeners already see the drawing
  // bound to this application.
  SetDrawingApp(d, app);
  NotifyApp(app, kNotifyAppDrawingAdd, d);
  return 1;
}

extern "C" DRAWBASE_API int AppDeleteDrawing(AppStruct* handle, DrawingStruct* drawing) {
  AppStruct* app = LiveApp(handle);
  DrawingStruct* d = LiveDrawing(drawing);
  if (!app || !d) return 0;
  DrawingStruct* prev = nullptr;
  // `prev` trails `x` so the predecessor's link can skip over the removed drawing. The same two
  // stop conditions as in AppAddDrawing keep the loop finite on a closed ring.
  for (DrawingStruct* x = app->first_drawing; x; prev = x, x = x->next_drawing) {
    if (x == d) {
      // With no predecessor the drawing is the head. The new head is its successor, unless the
      // drawing links to itself (a one-member closed ring), in which case the ring becomes empty.
      if (prev) prev->next_drawing = d->next_drawing;
      else app->first_drawing = d->next_drawing == d ? nullptr : d->next_drawing;
      d->next_drawing = nullptr;
      // The drawing is unbound before the delete notification. A drawing not found in the ring is
      // left untouched and the call returns 0.
      SetDrawingApp(d, nullptr);
      NotifyApp(app, kNotifyAppDrawingDelete, d);
      return 1;
    }
    if (x->next_drawing == app->first_drawing) break;
  }
  return 0;
}

extern "C" DRAWBASE_API DrawingStruct* AppDrawingFirst(AppStruct* handle, DB_UINT_PTR* pos) {
  AppStruct* app = LiveApp(handle);
  if (!app) {
    if (pos) *pos = 0;
    return nullptr;
  }
  DrawingStruct* first = app->first_drawing;
  // The position holds the drawing that AppDrawingNext will return, not the one just returned. For
  // the ring A→B→A, this returns A and stores B.
  if (pos) *pos = reinterpret_cast<DB_UINT_PTR>(first ? first->next_drawing : nullptr);
  return first;
}

extern "C" DRAWBASE_API DrawingStruct* AppDrawingNext(AppStruct* handle, DB_UINT_PTR* pos) {
  AppStruct* app = LiveApp(handle);
  if (!app || !pos) return nullptr;
  auto* d = reinterpret_cast<DrawingStruct*>(*pos);
  // Iteration ends at a null position, at the head again (a closed ring has wrapped), or at a
  // drawing no longer registered as live. Continuing A→B→A: the next call returns B and stores A,
  // and the call after that sees A as the head and returns null with the position cleared.
  if (!d || d == app->first_drawing || !LiveDrawing(d)) {
    *pos = 0;
    return nullptr;
  }
  if (d->app != app) {
    // A position from another application's ring (or no ring) would walk that ring.
    DB_TRACE("AppDrawingNext: the position is a drawing of another application");
    *pos = 0;
    return nullptr;
  }
  *pos = reinterpret_cast<DB_UINT_PTR>(d->next_drawing);
  return d;
}

extern "C" DRAWBASE_API int AppDrawingCount(AppStruct* handle) {
  AppStruct* app = LiveApp(handle);
  if (!app) return 0;
  int n = 0;
  // The same two stop conditions as the walks above, so a closed ring is counted once.
  for (DrawingStruct* x = app->first_drawing; x; x = x->next_drawing) {
    ++n;
    if (x->next_drawing == app->first_drawing) break;
  }
  return n;
}

// ---- new drawings of the application ---------------------------------------------------------

extern "C" DRAWBASE_API DrawingStruct* AppDrawingNewEx(AppStruct* handle, int loadDefaults,
                                                       DB_UINT_PTR a, DB_UINT_PTR b,
                                                       int addToApp) {
  // A null handle is allowed and makes a drawing that belongs to no application. A non-null handle
  // that is no longer live fails instead of silently making such a drawing.
  AppStruct* app = handle ? LiveApp(handle) : nullptr;
  if (handle && !app) {
    DB_TRACE("AppDrawingNewEx: not a live application");
    return nullptr;
  }
  DrawingStruct* d = DrawingNewEx(a, b);
  if (!d) return nullptr;
  // The second lambda is the fallback GuardedElse takes when the first does not complete, and it
  // disposes the half-made drawing.
  return platform::GuardedElse(
      [&]() -> DrawingStruct* {
        // Profile defaults are loaded only when there is an application and the caller asked for
        // them. On failure the drawing is disposed and result code 1 is left for the caller.
        if (app && loadDefaults && !LoadDrawingDefaults(app, d)) {
          DrawingDispose(&d);
          DBAPISetResult(1);
          return nullptr;
        }
        SetDrawingApp(d, app);
        if (app) {
          // The counter is bumped before formatting, so each titled drawing of the application
          // gets the next number. With the counter at 4, the fallback format gives "Drawing 5".
          // snprintf cuts longer titles to 255 characters.
          ++app->drawing_counter;
          std::string format = ResourceText(28773, "Drawing %lu");
          char title[256];
          std::snprintf(title, sizeof title, format.c_str(), long(app->drawing_counter));
          if (!DrawingSetTitle(d, title)) {
            DrawingDispose(&d);
            DBAPISetResult(1);
            return nullptr;
          }
          if (addToApp) {
            AppAddDrawing(app, d);
            // Defaults that could not be made for want of memory fail the drawing as a whole
            // (a result code left pending by the caller is kept, and not taken for theirs).
            if (loadDefaults) {
              uint16_t pending = DBAPIResult(1);
              // A false return disposes the drawing only when DBAPIResult(0) then reports a
              // nonzero code. A false return that leaves the code at 0 keeps the drawing.
              if (!DrawingMakeDefaults(d) && DBAPIResult(0) != 0) {
                DrawingDispose(&d);
                DBAPISetResult(1);
                return nullptr;
              }
              // The caller's pending code, read before the call, is put back.
              if (pending) DBAPISetResult(pending);
            }
          }
        }
        return d;
      },
      [&]() -> DrawingStruct* {
        // The failure's result code outlives the disposal of the half-made drawing.
        uint16_t code = DBAPIResult(0);
        DrawingDispose(&d);
        if (code) DBAPISetResult(code);
        return nullptr;
      });
}

// ---- fields -----------------------------------------------------------------------------------

extern "C" DRAWBASE_API int AppGetAppName(AppStruct* handle, WCHAR* buffer, int length) {
  AppStruct* app = LiveApp(handle);
  if (!app) {
    if (buffer && length > 0) buffer[0] = 0;
    return 0;
  }
  // The result is the full length of the name, not the count copied. For a 12-character name and a
  // length of 8, seven characters and a terminator are written and 12 is returned, so the caller
  // can detect truncation.
  return CopyOutFull(app->app_name, buffer, length);
}

extern "C" DRAWBASE_API int AppGetINIFileName(AppStruct* handle, WCHAR* buffer, int length) {
  AppStruct* app = LiveApp(handle);
  if (!app) {
    if (buffer && length > 0) buffer[0] = 0;
    return 0;
  }
  return CopyOutFull(app->profile_name, buffer, length);
}

extern "C" DRAWBASE_API void* AppGetWindow(AppStruct* handle) {
  // Unlike the other accessors, a null handle means the current application. The pin keeps the
  // application from being disposed while its window is read, and AppPin::Of yields an empty pin
  // for a handle that is not live or is closing on another thread.
  AppPin app = handle ? AppPin::Of(handle) : AppPin::Current();
  return app ? app.get()->window : nullptr;
}

extern "C" DRAWBASE_API void AppSetWindow(AppStruct* handle, void* window) {
  if (AppStruct* app = LiveApp(handle)) app->window = window;
}

extern "C" DRAWBASE_API void AppSetMessageBar(AppStruct* handle, DB_UINT_PTR messageBar) {
  if (AppStruct* app = LiveApp(handle)) app->message_bar = messageBar;
}

extern "C" DRAWBASE_API int AppGetGraphicGreeking(AppStruct* handle) {
  AppStruct* app = LiveApp(handle);
  // The flag records that greeking is off, so the result is 1 when the bit is clear. A dead handle
  // also reports 1.
  return app ? !(app->flags & DB_APP_NO_GRAPHIC_GREEKING) : 1;
}

extern "C" DRAWBASE_API int AppGetTextGreeking(AppStruct* handle) {
  AppStruct* app = LiveApp(handle);
  return app ? !(app->flags & DB_APP_NO_TEXT_GREEKING) : 1;
}

extern "C" DRAWBASE_API void AppGetIdentity(AppStruct* handle, DbGuid* identity) {
  if (!identity) return;
  AppStruct* app = LiveApp(handle);
  // A dead handle yields an all-zero identity, so the caller's structure is always written.
  if (app) *identity = app->identity;
  else std::memset(identity, 0, sizeof *identity);
}

extern "C" DRAWBASE_API DbWrapper* AppGetWrapper(AppStruct* handle) {
  AppStruct* app = LiveApp(handle);
  return app ? app->wrapper : nullptr;
}

extern "C" DRAWBASE_API void AppSetWrapper(AppStruct* handle, DbWrapper* wrapper) {
  AppStruct* app = LiveApp(handle);
  // ReplaceWrapper takes a reference on the new wrapper before releasing the old one. Setting the
  // same pointer again changes nothing.
  if (app) ReplaceWrapper(app->wrapper, wrapper);
}

extern "C" DRAWBASE_API DbWrapper* AppGetCustomInterface(AppStruct* handle) {
  AppStruct* app = LiveApp(handle);
  if (!app || !app->custom_interface) return nullptr;
  // The returned interface carries a reference that the caller owns. AppSetCustomInterface below
  // stores its pointer without taking or dropping references.
  AddRefWrapper(app->custom_interface);
  return app->custom_interface;
}

extern "C" DRAWBASE_API void AppSetCustomInterface(AppStruct* handle, DbWrapper* custom) {
  if (AppStruct* app = LiveApp(handle)) app->custom_interface = custom;
}

extern "C" DRAWBASE_API HRESULT AppGetClassObject(AppStruct* handle, const DbGuid* clsid,
                                                  const DbGuid* iid, void** object) {
  AppStruct* app = LiveApp(handle);
  // Without a registered class-object entry, every request fails with DB_E_FAIL.
  if (!app || !app->class_object_entry) return DB_E_FAIL;
  return app->class_object_entry(clsid, iid, object);
}

// ---- settings ---------------------------------------------------------------------------------

extern "C" DRAWBASE_API void AppSetSettingsValue(AppStruct* handle, uint32_t mask, int on) {
  AppStruct* app = LiveApp(handle);
  if (!app) return;
  uint32_t old = app->settings_flags;
  // For example, old flags 0x5, mask 0x4 and `on` 0 give 0x1.
  uint32_t now = on ? (old | mask) : (old & ~mask);
  app->settings_flags = now;
  for (const SettingKey& s : kSettingKeys) {
    // Only keys whose bit actually changed are written, so 0x5→0x1 writes ShowMSProperties as "0".
    // Bits with no entry in kSettingKeys, such as 0x8, change in memory but are never saved.
    if ((old ^ now) & s.bit) ProfileWrite(app, "App_settings", s.key, (now & s.bit) ? "1" : "0");
  }
}

extern "C" DRAWBASE_API uint32_t AppGetSettingsValue(AppStruct* handle) {
  AppStruct* app = LiveApp(handle);
  return app ? app->settings_flags : 0;
}

// ---- fonts folder -----------------------------------------------------------------------------

namespace {
std::string DefaultFontsFolder() { return PlugInFolder() + "Fonts/"; }

bool ReplaceWide(char16_t*& field, const std::string& utf8) {
  // The new copy is made before the old field is disposed, so a failed conversion leaves the field
  // as it was.
  char16_t* copy = CopyWideFromUtf8(utf8.c_str());
  if (!copy) return false;
  DBAPIDisposeEx(field);
  field = copy;
  return true;
}
}  // namespace

extern "C" DRAWBASE_API const WCHAR* AppGetFontsLocation(AppStruct* handle, int defaultOnly) {
  AppStruct* app = LiveApp(handle);
  if (!app) return nullptr;
  return Guarded<const WCHAR*>(nullptr, [&]() -> const WCHAR* {
    // The default folder is built on first use and cached in the record.
    if (!app->fonts_default && !ReplaceWide(app->fonts_default, DefaultFontsFolder()))
      return nullptr;
    if (defaultOnly) return app->fonts_default;
    // The profile is read only once per application. An empty or missing value falls back to the
    // default folder. The returned pointer is the cached field, which a later AppSetFontsLocation
    // disposes and replaces.
    if (!app->fonts_location_read) {
      std::string loc = ProfileString(app, "App_settings", "FontsLocation", "");
      if (loc.empty()) loc = DefaultFontsFolder();
      if (!ReplaceWide(app->fonts_location, loc)) return nullptr;
      app->fonts_location_read = 1;
    }
    return app->fonts_location;
  });
}

extern "C" DRAWBASE_API int AppSetFontsLocation(AppStruct* handle, const WCHAR* path) {
  AppStruct* app = LiveApp(handle);
  if (!app) return 0;
  return Guarded<int>(0, [&]() -> int {
    std::string value = ToUtf8(path);
    std::string def = DefaultFontsFolder();
    // An empty or null path resets the location to the default folder.
    if (value.empty()) value = def;
    if (!ReplaceWide(app->fonts_location, value)) return 0;
    app->fonts_location_read = 1;
    // A path equal to the default, ignoring case, is saved as an empty value, so reading it back
    // yields the default again. The in-memory location is already changed even when the profile
    // write fails.
    bool is_default = platform::CompareNoCase(value, def) == 0;
    return ProfileWrite(app, "App_settings", "FontsLocation", is_default ? "" : value.c_str())
               ? 1
               : 0;
  });
}

// ---- 3D modeler and expression calculator -------------------------------------------------------

extern "C" DRAWBASE_API int AppIs3DModelerEnable(AppStruct* handle) {
  AppStruct* app = LiveApp(handle);
  return app ? app->modeler_available : 0;
}


extern "C" DRAWBASE_API void* AppGet3DModeler(AppStruct* handle, int load) {
  AppStruct* app = LiveApp(handle);
  if (!app) return nullptr;
  // The modeler is created only when `load` is nonzero. Once created it stays cached, and a failed
  // creation leaves null, so the next call tries again.
  if (!app->modeler && load)
    app->modeler = platform::CreateDynamicObject(app->modeler_module, "Zr2Acis.dll", "Zr2Acis", app);
  return app->modeler;
}

extern "C" DRAWBASE_API void* AppGetExprCalculator(AppStruct* handle) {
  AppStruct* app = LiveApp(handle);
  if (!app) return nullptr;
  // Unlike the modeler, the calculator is created on the first call that finds none, with no
  // request flag.
  if (!app->calculator)
    app->calculator =
        platform::CreateDynamicObject(app->calculator_module, "dbCalculator.dll", "ZRExprCalculator", app);
  return app->calculator;
}

// ---- modules of the application -------------------------------------------------------------

// The position runs over the library's own module and then the regeneration methods'
// modules. No module carries a description, so the description is always empty; the name is
// the module's file, and the result is 1 while there is a module at the position.
extern "C" DRAWBASE_API int AppGetFirstDLL(AppStruct* handle, DB_UINT_PTR* pos, char* name,
                                           char* description, int length) {
  if (pos) *pos = 0;
  return AppGetNextDLL(handle, pos, name, description, length);
}

extern "C" DRAWBASE_API int AppGetNextDLL(AppStruct* handle, DB_UINT_PTR* pos, char* name,
                                          char* description, int length) {
  // The buffers are emptied first, so every failing return leaves empty strings.
  if (name && length > 0) name[0] = 0;
  if (description && length > 0) description[0] = 0;
  AppStruct* app = LiveApp(handle);
  if (!app || !pos || !name || length < 1) return 0;
  // Position 0 is the library itself and moves the position to 1. Any later position ends the list
  // with 0.
  if (*pos == 0) {
    std::string self = platform::LibraryFolder() + "/libdrawbase.so";
    CopyOutFull(self.c_str(), name, length);
    *pos = 1;
    return 1;
  }
  // Regeneration methods register their modules with the regeneration method registry; until
  // one is registered the list ends after the library itself.
  return 0;
}

// ---- small services -----------------------------------------------------------------------------

// Idle time of the thread that owns the applications: render-scene commands other threads
// queued run now. Returns how many ran.
extern "C" DRAWBASE_API int AppOnIdle(AppStruct*, int32_t) {
  // Both arguments are ignored. A failure inside the scene commands yields 0.
  return drawbase::platform::Guarded(0, [] { return drawbase::foundation::RunPendingSceneCommands(); });
}
extern "C" DRAWBASE_API int AppUIUpdate(AppStruct*) { return 0; }

extern "C" DRAWBASE_API int AppUpdate(AppStruct* handle) {
  AppStruct* app = LiveApp(handle);
  if (!app) return 0;
  // Entry 0 is left as it was, and entries 1 and 2 are derived from it.
  int32_t sel = app->selection_colors[0];
  // Without a palette display the highlight colours are the selection colour inverted (the
  // result of drawing it with XOR on white) and the colour itself.
  app->selection_colors[1] = sel == -1 ? 0 : int32_t(~uint32_t(sel) & 0xFFFFFF);
  app->selection_colors[2] = sel == -1 ? 0xFFFFFF : sel;
  const int32_t fixed[7] = {0xFF0000, 0xFFFF, 0xFFFF, 0xFF00, 0xFF, 0, 0xFF0000};
  // Entries 3 to 9 are fixed colours that every call rewrites.
  for (int i = 0; i < 7; ++i) app->selection_colors[3 + i] = fixed[i];
  return 1;
}

extern "C" DRAWBASE_API int32_t AppGetSelectionColor(AppStruct* handle, int index) {
  AppStruct* app = LiveApp(handle);
  // Valid indexes are 0 to 9. -1 also comes back for a dead handle, and entry 0 itself may hold
  // -1.
  if (!app || index < 0 || index >= 10) return -1;
  return app->selection_colors[index];
}

namespace {
std::atomic<int> g_wait_nesting{0};
std::atomic<int> g_in_regen{0};
}  // namespace

extern "C" DRAWBASE_API DB_UINT_PTR DBAPIWaitCursor(void) {
  // The depth before the increment is returned. Starting at 0, two nested calls return 0 and 1 and
  // leave the depth at 2.
  return DB_UINT_PTR(g_wait_nesting.fetch_add(1));
}

extern "C" DRAWBASE_API void DBAPIEndWaitCursor(DB_UINT_PTR previous) {
  // The depth is restored, not decremented. Ending with 1 and then 0 brings it back to 0, so
  // nested pairs must end in reverse order. The depth is shared by the whole process.
  g_wait_nesting.store(int(previous));
}

extern "C" DRAWBASE_API void DBAPIWinIniChanged(void) { platform::ReloadDecimalSeparator(); }

// This is a single process-wide flag, not a count: one call with 0 clears it however many calls
// set it.
extern "C" DRAWBASE_API void AppSetInRegen(int on) { g_in_regen.store(on ? 1 : 0); }
extern "C" DRAWBASE_API int AppGetInRegen(void) { return g_in_regen.load(); }

extern "C" DRAWBASE_API void RUNASSERT(int condition, int kind, uint32_t* state) {
  // Only kinds 1 to 3 report, and only when the condition is false.
  if (condition || kind < 1 || kind > 3) return;
  // Bit 1<<kind in the caller's state word marks the kind as reported, so each kind reports once
  // per state word, and without a state word it reports on every call. Kind 2 uses 0x4, and kind 1
  // also sets bit 0.
  uint32_t bit = 1u << kind;
  if (state) {
    if (*state & bit) return;
    *state |= bit;
    if (kind == 1) *state |= 1u;
  }
  static const uint32_t ids[4] = {0, 28743, 28744, 28782};
  std::string text = ResourceText(ids[kind], "");
  std::string title;
  // The line is prefixed with the current application's name, or with nothing when there is no
  // application.
  if (AppPin app = AppPin::Current()) title = ToUtf8(app.get()->app_name);
  ZRDebugLine(__FILE__, __LINE__, "%s: %s", title.c_str(), text.c_str());
}
