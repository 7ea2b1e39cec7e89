// The application object's start-up (AppNewEx) and shut-down (AppDispose).
//
// Start-up runs its steps in a fixed order and records in the application what each step
// made. Whatever fails part way (memory, a subsystem's step, the host automation hook) tears
// down exactly what was made, in reverse order, and writes nothing to the profile: a failed
// start never changes the user's settings. Shut-down saves the application's tables and then
// releases everything, and the process-wide services go with the last application.
#include "app/app_internal.h"
#include "app/app_state.h"
#include "app/layer_followers.h"
#include "app/notify_bridge.h"
#include "app/plugin_dir.h"
#include "app/resources.h"
#include "foundation/companions.h"
#include "foundation/host_automation.h"
#include "notify/subscriptions.h"
#include "platform/boundary.h"
#include "platform/guid.h"
#include "platform/memory.h"
#include "platform/module.h"
#include "platform/text.h"
#include "platform/trace.h"

#include <drawbase/app.h>
#include <drawbase/drawing.h>
#include <drawbase/foundation.h>
#include <drawbase/profile.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

using drawbase::platform::Guarded;

namespace drawbase::app {

namespace {

bool FileExists(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Bits of services_started.
constexpr uint32_t kStartedCompanions = 1u << 31;

void ReadSettings(AppStruct* app) {
  uint32_t flags = 0;
  for (const SettingKey& s : kSettingKeys)
    if (ProfileInt(app, "App_settings", s.key, s.def)) flags |= s.bit;
  app->settings_flags = flags;
}

// Everything after the record itself, in the reverse order of creation. `save` is set only by
// AppDispose: a start-up that failed writes nothing back.
void Teardown(AppStruct* app, bool save) {
  const bool last = LiveAppCount() <= 1;
  // Automation state.
  DBAPIDisposeEx(app->aux_record);
  app->aux_record = nullptr;
  for (DbWrapper*& c : app->companions) ReleaseWrapper(c);

  // Every drawing of the ring.
  DB_UINT_PTR pos = 0;
  while (DrawingStruct* d = AppDrawingFirst(app, &pos)) {
    DrawingStruct* victim = d;
    DrawingDispose(&victim);
    if (victim) break;  // could not be disposed: do not loop forever
  }
  ForgetAppInDrawings(app);
  if (app->services_started & kStartedCompanions) {
    foundation::CompanionsDetach();
    app->services_started &= ~kStartedCompanions;
  }

  ChainRemove(app);
  app->custom_interface = nullptr;
  ReleaseWrapper(app->wrapper);

  ReleaseLayerFollowers(app);
  // Saving the tables may run out of memory; the tables are released all the same.
  platform::GuardedRun([&] { ReleaseAppTables(app, save, last); });

  if (app->hook_module) {
    foundation::ReleaseHostModule(app->hook_module);
    app->hook_module = nullptr;
    app->class_object_entry = nullptr;
  }
  platform::DestroyDynamicObject(app->modeler_module, "Zr2Acis", app->modeler);
  platform::DestroyDynamicObject(app->calculator_module, "ZRExprCalculator", app->calculator);

  DisposeOwnerManager(app);
  app->notify_manager = nullptr;

  dbDisposePrivateProfile(reinterpret_cast<HPROFILE*>(&app->profile));
  DBAPIDisposeEx(app->profile_name);
  DBAPIDisposeEx(app->app_name);
  DBAPIDisposeEx(app->fonts_location);
  DBAPIDisposeEx(app->fonts_default);
  notify::DropSubscriptions(app);
  app->mark = 0;
}

// The selection settings of "DBAPI_General_Data"; texts are cut to 31 characters.
void ReadSelectionSettings(AppStruct* app) {
  const char* section = "DBAPI_General_Data";
  app->selection_colors[0] = ProfileInt(app, section, "GENERAL_SelColor", -1);
  app->selection_setting = ProfileInt(app, section, "GENERAL_SelBT", -1);
  std::string ls = ProfileString(app, section, "GENERAL_SelLS", ResourceText(29029, "By Object").c_str());
  std::string sb = ProfileString(app, section, "GENERAL_SelSB", ResourceText(28807, "Solid").c_str());
  CopyOutFull(ls.c_str(), app->selection_line_style, int(sizeof app->selection_line_style));
  CopyOutFull(sb.c_str(), app->selection_brush, int(sizeof app->selection_brush));
}

}  // namespace

bool RunAppStep(AppStruct* app, AppStep step, bool first) {
  const AppStepHooks& h = AppStepAt(step);
  if (!h.init) return true;
  if (!h.init(app, first ? 1 : 0)) {
    DB_TRACE("application start-up step %d failed", int(step));
    return false;
  }
  app->services_started |= 1u << int(step);
  return true;
}

void StopAppStep(AppStruct* app, AppStep step, bool last) {
  const AppStepHooks& h = AppStepAt(step);
  if (h.init && !(app->services_started & (1u << int(step)))) return;
  if (h.done) h.done(app, last ? 1 : 0);
  app->services_started &= ~(1u << int(step));
}

int ProfileInt(AppStruct* app, const char* section, const char* key, int def) {
  if (!app->profile) return def;
  return dbGetPrivateProfileInt(static_cast<HPROFILE>(app->profile), section, key, def);
}

std::string ProfileString(AppStruct* app, const char* section, const char* key,
                          const char* def) {
  if (!app->profile) return def ? def : "";
  auto profile = static_cast<HPROFILE>(app->profile);
  DWORD n = dbGetPrivateProfileString(profile, section, key, def, nullptr, 0);
  std::string text(n + 1, '\0');
  dbGetPrivateProfileString(profile, section, key, def, text.data(), n + 1);
  text.resize(std::strlen(text.c_str()));
  return text;
}

bool ProfileWrite(AppStruct* app, const char* section, const char* key, const char* value) {
  if (!app->profile) return false;
  return dbWritePrivateProfileString(static_cast<HPROFILE>(app->profile), section, key, value) != 0;
}

}  // namespace drawbase::app

using namespace drawbase;
using namespace drawbase::app;

namespace {

AppStruct* NewApp(void* instance, void* window, const WCHAR* profileName, DB_UINT_PTR messageBar,
                  const WCHAR* appName, uint32_t flags, DB_UINT_PTR hookArg, void* hostObject) {
  // 1. Trace (the environment was read at load; a switch the host set since stands) and
  // identity.
  platform::InitTraceOnce();
  DbGuid identity = platform::NewGuid();

  // 2. The record and its arguments.
  auto* app = static_cast<AppStruct*>(DBAPINewEx(sizeof(AppStruct)));
  if (!app) return nullptr;
  app->instance = instance;
  app->process = getpid();
  app->window = window;
  app->message_bar = messageBar;
  app->flags = flags;
  app->identity = identity;

  // 3. Names. 4. Profile. 5. Table prefix.
  app->app_name = CopyWide(appName);
  std::u16string default_name = platform::Utf8ToUtf16(DB_PROFILE_DEFAULT_NAME);
  const char16_t* profile_name =
      profileName && *profileName ? profileName : default_name.c_str();
  app->profile_name = CopyWide(profile_name);
  if (app->app_name && app->profile_name)
    app->profile = dbLoadPrivateProfile_w(0, nullptr, app->profile_name);
  if (!app->app_name || !app->profile_name || !app->profile) {
    dbDisposePrivateProfile(reinterpret_cast<HPROFILE*>(&app->profile));
    DBAPIDisposeEx(app->app_name);
    DBAPIDisposeEx(app->profile_name);
    DBAPIDisposeEx(app);
    DBAPISetResult(1);
    return nullptr;
  }
  foundation::FormatTablePrefix(app, app->table_prefix);
  app->mark = kAppMark;

  // 6. The new application becomes current. 7. Slots and meter are clear (zero-filled).
  const bool first = ChainPush(app);

  // 8 to 27. The application tables, loaded from the profile, with the regeneration methods,
  // filters, colours, style tables, fonts, materials, renderers and the scratch graphic.
  app->modeler_available = FileExists(PlugInFolder() + platform::ModuleFileName("Zr2Acis.dll"));
  bool ok = CreateAppTables(app, first);

  // 28. The host automation hook.
  if (ok && hostObject) {
    if (platform::Module* module = foundation::AcquireHostModule()) {
      HRESULT hr = foundation::CallAppHook(*module, app, hookArg, hostObject);
      if (hr < 0) {
        DB_TRACE("\"AppHook\" failed with 0x%08X", unsigned(hr));
        foundation::ReleaseHostModule(module);
        BeginClose(app);
        Teardown(app, false);
        DBAPIDisposeEx(app);
        return nullptr;
      }
      app->hook_module = module;
      app->class_object_entry = foundation::ClassObjectEntry(*module);
    }
  }

  // 29. Follow-ups, the notification manager, selection settings, engines, companions.
  ok = ok && RunAppStep(app, AppStep::RegenFollowUp, first) &&
       RunAppStep(app, AppStep::FilterFollowUp, first);
  if (ok) {
    app->notify_manager = CreateOwnerManager(app);
    ok = app->notify_manager != nullptr;
  }
  if (ok) ReadSelectionSettings(app);
  ok = ok && RunAppStep(app, AppStep::TextEngine, first);
  if (ok) {
    foundation::CompanionsAttach();
    app->services_started |= kStartedCompanions;
  }
  ok = ok && RunAppStep(app, AppStep::HighlightStyles, first);

  // 30. "App_settings". 31. The auxiliary record.
  if (ok) {
    ReadSettings(app);
    app->aux_record = DBAPINewEx(64);
    ok = app->aux_record != nullptr;
  }
  // Last: nothing after it can fail, so a start-up that fails never leaves them subscribed.
  ok = ok && SubscribeLayerFollowers(app);
  if (!ok) {
    BeginClose(app);
    Teardown(app, false);
    DBAPIDisposeEx(app);
    DBAPISetResult(1);
    return nullptr;
  }
  return app;
}

}  // namespace

extern "C" DRAWBASE_API AppStruct* AppNewEx(void* instance, void* window,
                                            const WCHAR* profileName, DB_UINT_PTR messageBar,
                                            const WCHAR* appName, uint32_t flags,
                                            DB_UINT_PTR hookArg, void* hostObject) {
  return Guarded<AppStruct*>(nullptr, [&]() -> AppStruct* {
    return NewApp(instance, window, profileName, messageBar, appName, flags, hookArg,
                  hostObject);
  });
}

extern "C" DRAWBASE_API void AppDispose(AppStruct** handle) {
  if (!handle) return;
  // Refused for an application that is not live or is already being disposed (a second call
  // from another thread, or from a subscriber of the closing notification).
  AppStruct* app = *handle;
  if (!BeginClose(app)) {
    if (app) DB_TRACE("AppDispose: not a live application");
    *handle = nullptr;
    return;
  }
  // Nothing crosses the edge: a failure while the subscribers are told or while a step stops
  // still lets the rest of the disposal run.
  platform::GuardedRun([&] {
    NotifyApp(app, kNotifyAppBeforeClose, nullptr);
    FlushOwnerRecords(app);
  });
  platform::GuardedRun([&] { Teardown(app, true); });
  DBAPIDisposeEx(app);
  *handle = nullptr;
}

extern "C" DRAWBASE_API AppStruct* AppGetCurrentApp(void) { return CurrentApp(); }
