#include "foundation/host_automation.h"

#include "platform/trace.h"

#include <new>
#include <string>

namespace drawbase::foundation {

namespace {

// The module when the process has it already, loaded from its path in a plug-in folder (the
// dynamic loader is asked about that very file). A module of the same name loaded from
// anywhere else is not ours to call. Never loads it.
bool TakeLoadedHostModule(platform::Module& module) {
  std::string file = platform::ModuleFileName(kHostModuleName);
  for (const std::string& dir : platform::PluginFolders())
    if (module.TakeLoaded(dir + "/" + file)) return true;
  return false;
}

template <typename Fn>
Fn EntryOf(const platform::Module& module, const char* name) {
  return reinterpret_cast<Fn>(module.Entry(name));
}

}  // namespace

platform::Module* AcquireHostModule() {
  auto* module = new (std::nothrow) platform::Module;
  if (!module) return nullptr;
  if (TakeLoadedHostModule(*module) || module->LoadPlugin(kHostModuleName)) return module;
  delete module;
  return nullptr;
}

void ReleaseHostModule(platform::Module*& module) {
  delete module;
  module = nullptr;
}

HRESULT CallAppHook(const platform::Module& module, AppStruct* app, DB_UINT_PTR hookArg, void* hostObject) {
  auto hook = EntryOf<DbAppHookProc>(module, "AppHook");
  if (!hook) {
    DB_TRACE("host automation module has no \"AppHook\"");
    return DB_E_FAIL;
  }
  return hook(app, hookArg, hostObject);
}

HRESULT CallDwgHook(const platform::Module& module, DrawingStruct* drawing, DB_UINT_PTR arg1, DB_UINT_PTR arg2) {
  auto hook = EntryOf<DbDwgHookProc>(module, "DwgHook");
  if (!hook) {
    DB_TRACE("host automation module has no \"DwgHook\"");
    return DB_E_FAIL;
  }
  return hook(drawing, arg1, arg2);
}

HRESULT RunDrawingHook(DrawingStruct* drawing, DB_UINT_PTR arg1, DB_UINT_PTR arg2) {
  if (arg1 == 0 || arg2 == 0) return DB_S_OK;
  platform::Module module;
  if (!TakeLoadedHostModule(module)) return DB_S_OK;
  return CallDwgHook(module, drawing, arg1, arg2);
}

int RunViewportHook(ViewportStruct* viewport, DB_UINT_PTR arg1, DB_UINT_PTR arg2) {
  if (arg1 == 0 || arg2 == 0) return 0;
  platform::Module module;
  if (!TakeLoadedHostModule(module)) return 0;
  auto hook = EntryOf<DbVptHookProc>(module, "VptHook");
  if (!hook) return 0;
  hook(viewport, arg1, arg2);
  return 1;
}

DbGetClassObjectProc ClassObjectEntry(const platform::Module& module) {
  return EntryOf<DbGetClassObjectProc>(module, "DllGetClassObject");
}

}  // namespace drawbase::foundation
