// The host automation module: when its hooks are called, and what their results do.
#include "app/app_support.h"

#include <drawbase/profile.h>
#include <drawbase/viewport.h>

#include <cstdio>
#include <cstdlib>

using namespace apptest;

namespace {
const char* kModulePath = DRAWBASE_TEST_MODULE_DIR "/KOVAGX19.so";
bool ModuleLoaded() {
  void* h = dlopen(kModulePath, RTLD_NOW | RTLD_NOLOAD);
  if (h) dlclose(h);
  return h != nullptr;
}
}  // namespace

TEST(HostHooks, TheWholeRuleSet) {
  UseTestModules();
  unsetenv("KOVAGX19_TEST_MODE");

  // A drawing never loads the module.
  ASSERT_FALSE(ModuleLoaded()) << "an earlier test left the module loaded";
  {
    DrawingStruct* d = DrawingNewEx(1, 2);
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(ModuleLoaded());
    DrawingDispose(&d);
  }

  // Without a host object the application calls no hook and has no class objects.
  {
    ScopedApp plain("hooks_plain.xml");
    ASSERT_NE(plain.app, nullptr);
    void* obj = nullptr;
    EXPECT_EQ(AppGetClassObject(plain.app, nullptr, nullptr, &obj), DB_E_FAIL);
  }
  int& app_calls = HookVar<int>("g_kov_app_calls");
  int& dwg_calls = HookVar<int>("g_kov_dwg_calls");
  int& class_calls = HookVar<int>("g_kov_class_calls");
  EXPECT_EQ(app_calls, 0);

  // With one, "AppHook" receives the application, the hook argument and the host object, and
  // the module's class objects are reachable through the application.
  int host = 0;
  std::u16string p = u"hooks.xml";
  AppStruct* app = AppNewEx(nullptr, nullptr, p.c_str(), 0, u"H", 0, 42, &host);
  ASSERT_NE(app, nullptr);
  EXPECT_EQ(app_calls, 1);
  EXPECT_EQ(HookVar<void*>("g_kov_last_object"), app);
  EXPECT_EQ(HookVar<DB_UINT_PTR>("g_kov_last_arg1"), 42u);
  EXPECT_EQ(HookVar<DB_UINT_PTR>("g_kov_last_arg2"), reinterpret_cast<DB_UINT_PTR>(&host));
  DbGuid clsid{1, 2, 3, {4}};
  void* obj = nullptr;
  EXPECT_EQ(AppGetClassObject(app, &clsid, nullptr, &obj), 7);
  EXPECT_EQ(obj, &clsid);
  EXPECT_EQ(class_calls, 1);

  // "DwgHook" runs only with both arguments, on a complete drawing.
  DrawingStruct* none = DrawingNewEx(0, 5);
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(dwg_calls, 0);
  DrawingStruct* hooked = AppDrawingNewEx(app, 0, 3, 4, 0);
  ASSERT_NE(hooked, nullptr);
  EXPECT_EQ(dwg_calls, 1);
  EXPECT_EQ(HookVar<DB_UINT_PTR>("g_kov_last_arg1"), 3u);
  EXPECT_EQ(HookVar<DB_UINT_PTR>("g_kov_last_arg2"), 4u);
  DrawingStruct* direct = DrawingNewEx(3, 4);
  char title[16];
  DrawingGetTitle(direct, title, sizeof title);
  EXPECT_STREQ(title, "hooked");
  DrawingDispose(&direct);

  // "VptHook" runs only with both arguments; its result is ignored.
  int& vpt_calls = HookVar<int>("g_kov_vpt_calls");
  ViewportStruct* quiet = ViewportNewEx(5, 0);
  ASSERT_NE(quiet, nullptr);
  EXPECT_EQ(vpt_calls, 0);
  ViewportStruct* vp = ViewportNewEx(5, 6);
  ASSERT_NE(vp, nullptr);
  EXPECT_EQ(vpt_calls, 1);
  EXPECT_EQ(HookVar<void*>("g_kov_last_object"), vp);
  EXPECT_EQ(HookVar<DB_UINT_PTR>("g_kov_last_arg1"), 5u);
  EXPECT_EQ(HookVar<DB_UINT_PTR>("g_kov_last_arg2"), 6u);
  ViewportDispose(&vp);
  ViewportDispose(&quiet);

  // A failing "DwgHook" leaves no drawing.
  setenv("KOVAGX19_TEST_MODE", "dwg-fail", 1);
  EXPECT_EQ(DrawingNewEx(3, 4), nullptr);
  EXPECT_EQ(AppDrawingNewEx(app, 0, 3, 4, 1), nullptr);
  EXPECT_EQ(AppDrawingCount(app), 0);
  unsetenv("KOVAGX19_TEST_MODE");
  DrawingDispose(&none);
  DrawingDispose(&hooked);

  // A failing "AppHook" leaves no application and does not touch the profile.
  std::string path = ProfilePath("hooks_fail.xml");
  std::remove(path.c_str());
  HPROFILE prof = dbLoadPrivateProfile(0, nullptr, "hooks_fail.xml");
  ASSERT_EQ(dbWritePrivateProfileString(prof, "App_settings", "ShowPartTreeMode", "1"), 1);
  dbDisposePrivateProfile(&prof);
  std::string before = ReadFile(path);
  setenv("KOVAGX19_TEST_MODE", "app-fail", 1);
  std::u16string pf = u"hooks_fail.xml";
  EXPECT_EQ(AppNewEx(nullptr, nullptr, pf.c_str(), 0, u"F", DB_APP_SAVE_FLAG, 1, &host), nullptr);
  EXPECT_EQ(app_calls, 2);
  EXPECT_EQ(AppGetCurrentApp(), app);
  EXPECT_EQ(ReadFile(path), before);
  unsetenv("KOVAGX19_TEST_MODE");
  AppDispose(&app);
  EXPECT_EQ(AppGetCurrentApp(), nullptr);
}

TEST(HostHooks, AModuleOfTheSameNameFromElsewhereIsNotTheHostModule) {
  // A copy of the module, loaded by the host from a folder that is no plug-in folder.
  unsetenv("DRAWBASE_PLUGIN_PATH");
  unsetenv("KOVAGX19_TEST_MODE");
  const std::string dir = ProfileDir() + "/elsewhere";
  std::string cmd = "mkdir -p '" + dir + "' && cp '" + kModulePath + "' '" + dir + "/KOVAGX19.so'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  void* copy = dlopen((dir + "/KOVAGX19.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(copy, nullptr) << dlerror();
  int& app_calls = *static_cast<int*>(dlsym(copy, "g_kov_app_calls"));
  int& dwg_calls = *static_cast<int*>(dlsym(copy, "g_kov_dwg_calls"));
  int host = 0;
  std::u16string p = u"hooks_elsewhere.xml";
  AppStruct* app = AppNewEx(nullptr, nullptr, p.c_str(), 0, u"H", 0, 1, &host);
  ASSERT_NE(app, nullptr) << "start-up goes on without the module";
  DrawingStruct* d = DrawingNewEx(1, 2);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(app_calls, 0);
  EXPECT_EQ(dwg_calls, 0);
  void* obj = nullptr;
  EXPECT_EQ(AppGetClassObject(app, nullptr, nullptr, &obj), DB_E_FAIL);
  DrawingDispose(&d);
  AppDispose(&app);
  dlclose(copy);
}

TEST(HostHooks, EachApplicationHoldsItsOwnReference) {
  UseTestModules();
  unsetenv("KOVAGX19_TEST_MODE");
  ASSERT_FALSE(ModuleLoaded());
  int host = 0;
  std::u16string pa = u"hooks_ref_a.xml", pb = u"hooks_ref_b.xml";
  AppStruct* a = AppNewEx(nullptr, nullptr, pa.c_str(), 0, u"A", 0, 1, &host);
  AppStruct* b = AppNewEx(nullptr, nullptr, pb.c_str(), 0, u"B", 0, 1, &host);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  AppDispose(&a);
  EXPECT_TRUE(ModuleLoaded()) << "the second application still holds the module";
  void* obj = nullptr;
  DbGuid clsid{1, 2, 3, {4}};
  EXPECT_EQ(AppGetClassObject(b, &clsid, nullptr, &obj), 7);
  AppDispose(&b);
  EXPECT_FALSE(ModuleLoaded());
}
