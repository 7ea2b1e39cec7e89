// The host automation module ("KOVAGX19.so"): an optional module of the host that wraps the
// library's records in automation objects. The library calls its "AppHook", "DwgHook" and
// "VptHook" entries when it creates an application, a drawing or a viewport, and forwards
// class-object requests to its "DllGetClassObject".
#pragma once

#include <drawbase/app.h>

#include "platform/module.h"

namespace drawbase::foundation {

inline constexpr const char* kHostModuleName = "KOVAGX19.dll";

// For a new application: the module when that file of the plug-in folders is already loaded in
// the process, else loaded from the plug-in folders by its absolute path. Null when it cannot
// be had; each application owns the counted reference it gets and gives it back with
// ReleaseHostModule.
platform::Module* AcquireHostModule();
void ReleaseHostModule(platform::Module*& module);

// The hooks. A missing "AppHook" or "DwgHook" entry counts as 0x80004005 (failure).
HRESULT CallAppHook(const platform::Module& module, AppStruct* app, DB_UINT_PTR hookArg, void* hostObject);
HRESULT CallDwgHook(const platform::Module& module, DrawingStruct* drawing, DB_UINT_PTR arg1, DB_UINT_PTR arg2);
// The whole drawing rule: only with both arguments non-zero and the module already loaded;
// answers 0 when no hook ran.
HRESULT RunDrawingHook(DrawingStruct* drawing, DB_UINT_PTR arg1, DB_UINT_PTR arg2);
// The viewport rule: only with both arguments non-zero and the module already loaded; the
// result is ignored and a missing entry is skipped. Returns 1 when the hook ran.
int RunViewportHook(ViewportStruct* viewport, DB_UINT_PTR arg1, DB_UINT_PTR arg2);
// The module's "DllGetClassObject", or null.
DbGetClassObjectProc ClassObjectEntry(const platform::Module& module);

}  // namespace drawbase::foundation
