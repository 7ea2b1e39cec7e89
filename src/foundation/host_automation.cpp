#include "foundation/host_automation.h"

#include "app/plugin_dir.h"
#include "platform/trace.h"

namespace drawbase::foundation {

void* AcquireHostModule() {
  if (void* loaded = app::FindLoadedModule(kHostModuleName)) return loaded;
  return app::LoadModuleCWD(kHostModuleName);
}

void* FindLoadedHostModule() { return app::FindLoadedModule(kHostModuleName); }

void ReleaseHostModule(void* module) { app::FreeModule(module); }

HRESULT CallAppHook(void* module, AppStruct* app, DB_UINT_PTR hookArg, void* hostObject) {
  auto hook = reinterpret_cast<DbAppHookProc>(app::ModuleEntry(module, "AppHook"));
  if (!hook) {
    DB_TRACE("host automation module has no \"AppHook\"");
    return DB_E_FAIL;
  }
  return hook(app, hookArg, hostObject);
}

HRESULT CallDwgHook(void* module, DrawingStruct* drawing, DB_UINT_PTR arg1, DB_UINT_PTR arg2) {
  auto hook = reinterpret_cast<DbDwgHookProc>(app::ModuleEntry(module, "DwgHook"));
  if (!hook) {
    DB_TRACE("host automation module has no \"DwgHook\"");
    return DB_E_FAIL;
  }
  return hook(drawing, arg1, arg2);
}

HRESULT RunDrawingHook(DrawingStruct* drawing, DB_UINT_PTR arg1, DB_UINT_PTR arg2) {
  if (arg1 == 0 || arg2 == 0) return DB_S_OK;
  void* module = FindLoadedHostModule();
  if (!module) return DB_S_OK;
  HRESULT hr = CallDwgHook(module, drawing, arg1, arg2);
  ReleaseHostModule(module);
  return hr;
}

int RunViewportHook(ViewportStruct* viewport, DB_UINT_PTR arg1, DB_UINT_PTR arg2) {
  if (arg1 == 0 || arg2 == 0) return 0;
  void* module = FindLoadedHostModule();
  if (!module) return 0;
  int ran = 0;
  if (auto hook = reinterpret_cast<DbVptHookProc>(app::ModuleEntry(module, "VptHook"))) {
    hook(viewport, arg1, arg2);
    ran = 1;
  }
  ReleaseHostModule(module);
  return ran;
}

DbGetClassObjectProc ClassObjectEntry(void* module) {
  return reinterpret_cast<DbGetClassObjectProc>(app::ModuleEntry(module, "DllGetClassObject"));
}

}  // namespace drawbase::foundation
