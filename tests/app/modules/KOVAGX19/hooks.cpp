// A stand-in for the host automation module. Its behaviour is chosen by the environment
// variable KOVAGX19_TEST_MODE, read at every call: a comma-separated list of
//   app-fail  "AppHook" answers 0x80004005
//   dwg-fail  "DwgHook" answers 0x80004005
// The calls and their arguments are counted in exported variables the tests read.
#include <drawbase/app.h>
#include <drawbase/drawing.h>

#include <cstdlib>
#include <cstring>

#define TESTMOD_API extern "C" __attribute__((visibility("default")))

extern "C" {
__attribute__((visibility("default"))) int g_kov_app_calls = 0;
}
extern "C" {
__attribute__((visibility("default"))) int g_kov_dwg_calls = 0;
}
extern "C" {
__attribute__((visibility("default"))) int g_kov_vpt_calls = 0;
}
extern "C" {
__attribute__((visibility("default"))) int g_kov_class_calls = 0;
}
extern "C" {
__attribute__((visibility("default"))) void* g_kov_last_object = nullptr;
}
extern "C" {
__attribute__((visibility("default"))) DB_UINT_PTR g_kov_last_arg1 = 0;
}
extern "C" {
__attribute__((visibility("default"))) DB_UINT_PTR g_kov_last_arg2 = 0;
}

namespace {
bool Mode(const char* word) {
  const char* mode = std::getenv("KOVAGX19_TEST_MODE");
  return mode && std::strstr(mode, word) != nullptr;
}
}  // namespace

TESTMOD_API HRESULT AppHook(AppStruct* app, DB_UINT_PTR hookArg, void* hostObject) {
  ++g_kov_app_calls;
  g_kov_last_object = app;
  g_kov_last_arg1 = hookArg;
  g_kov_last_arg2 = reinterpret_cast<DB_UINT_PTR>(hostObject);
  return Mode("app-fail") ? DB_E_FAIL : DB_S_OK;
}

TESTMOD_API HRESULT DwgHook(DrawingStruct* drawing, DB_UINT_PTR arg1, DB_UINT_PTR arg2) {
  ++g_kov_dwg_calls;
  g_kov_last_object = drawing;
  g_kov_last_arg1 = arg1;
  g_kov_last_arg2 = arg2;
  if (Mode("dwg-fail")) return DB_E_FAIL;
  // The drawing is complete and usable while the hook runs.
  DrawingSetTitle(drawing, "hooked");
  return DB_S_OK;
}

TESTMOD_API HRESULT VptHook(ViewportStruct* viewport, DB_UINT_PTR arg1, DB_UINT_PTR arg2) {
  ++g_kov_vpt_calls;
  g_kov_last_object = viewport;
  g_kov_last_arg1 = arg1;
  g_kov_last_arg2 = arg2;
  return DB_E_FAIL;  // ignored by the library
}

TESTMOD_API HRESULT DllGetClassObject(const DbGuid* clsid, const DbGuid*, void** object) {
  ++g_kov_class_calls;
  if (object) *object = const_cast<DbGuid*>(clsid);
  return 7;
}
