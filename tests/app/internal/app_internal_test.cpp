// White-box checks of the pieces hosts cannot reach: the hook callers with a module that lacks
// the entries, the viewport hook rule and identifier exhaustion.
#include "app/drawing_maps.h"
#include "foundation/host_automation.h"
#include "platform/module.h"

#include <drawbase/drawing.h>

#include <dlfcn.h>
#include <gtest/gtest.h>

using namespace drawbase;

TEST(HookCallers, MissingEntriesCountAsFailure) {
  platform::Module module;
  std::string error;
  ASSERT_TRUE(module.Load(DRAWBASE_TEST_MODULE_DIR "/NoHooks.so", &error)) << error;
  EXPECT_EQ(foundation::CallAppHook(module, nullptr, 0, nullptr), DB_E_FAIL);
  EXPECT_EQ(foundation::CallDwgHook(module, nullptr, 1, 2), DB_E_FAIL);
  EXPECT_EQ(foundation::ClassObjectEntry(module), nullptr);
}

TEST(HookCallers, ViewportHookRunsOnlyWithALoadedModuleAndBothArguments) {
  setenv("DRAWBASE_PLUGIN_PATH", DRAWBASE_TEST_MODULE_DIR, 1);
  auto* viewport = reinterpret_cast<ViewportStruct*>(uintptr_t(0x10));
  // Each test runs in a process of its own: nothing has loaded the module yet.
  ASSERT_EQ(dlopen(DRAWBASE_TEST_MODULE_DIR "/KOVAGX19.so", RTLD_NOW | RTLD_NOLOAD), nullptr);
  EXPECT_EQ(foundation::RunViewportHook(viewport, 1, 2), 0);  // not loaded
  void* module = dlopen(DRAWBASE_TEST_MODULE_DIR "/KOVAGX19.so", RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr);
  int& calls = *static_cast<int*>(dlsym(module, "g_kov_vpt_calls"));
  calls = 0;
  EXPECT_EQ(foundation::RunViewportHook(viewport, 0, 2), 0);
  EXPECT_EQ(foundation::RunViewportHook(viewport, 1, 0), 0);
  EXPECT_EQ(calls, 0);
  // Its failing result is ignored.
  EXPECT_EQ(foundation::RunViewportHook(viewport, 1, 2), 1);
  EXPECT_EQ(calls, 1);
  dlclose(module);
}

TEST(Identifiers, ExhaustionAnswersZeroAndFreeIdentifiersStillServe) {
  DrawingStruct* d = DrawingNewEx(0, 0);
  ASSERT_NE(d, nullptr);
  // An identifier read from a file raises the counter past it.
  app::DrawingRaiseNextID(d, 500);
  EXPECT_EQ(DrawingGetNextID(d, 0), 501u);
  app::DrawingRaiseNextID(d, 100);
  EXPECT_EQ(DrawingGetNextID(d, 0), 501u);
  app::DrawingRaiseNextID(d, 0xFFFFFFFEu);
  EXPECT_EQ(DrawingGetNextID(d, 1), 0xFFFFFFFFu);
  EXPECT_EQ(DrawingGetNextID(d, 0), 0u);
  EXPECT_EQ(DrawingGetNextID(d, 1), 0u);
  EXPECT_EQ(DrawingGetNextID(d, 1), 0u);
  // A removed identifier is still handed out.
  CZrwMap* map = app::DrawingGraphicMap(d);
  map->SetAt(42, nullptr);
  map->RemoveKey(42);
  EXPECT_EQ(DrawingGetNextID(d, 1), 42u);
  EXPECT_EQ(DrawingGetNextID(d, 1), 0u);
  // Vertex identifiers too.
  app::DrawingRaiseNextVertexID(d, 0xFFFFFFFFu);
  EXPECT_EQ(DrawingGetNextVertexID(d, 1), 0u);
  DrawingDispose(&d);
}
