// A fresh profile folder and plug-in folder per test, whose "Regens" folder holds the test
// modules the test asks for, and an application with one drawing.
#pragma once

#include "common/run_cli.h"

#include <drawbase/app.h>
#include <drawbase/drawing.h>
#include <drawbase/graphic.h>
#include <drawbase/regen.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace regentest {

namespace fs = std::filesystem;

inline std::string TestModule(const std::string& name) {
  return std::string(DRAWBASE_TEST_MODULE_DIR) + "/" + name + ".so";
}

class RegenFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    root = FreshFolder(std::string("regen_") + info->test_suite_name() + "_" + info->name());
    profile = root + "/profile";
    regens = root + "/plugins/Regens";
    fs::create_directories(profile);
    fs::create_directories(regens);
    setenv("DRAWBASE_PROFILE_DIR", profile.c_str(), 1);
    setenv("DRAWBASE_PLUGIN_PATH", (root + "/plugins").c_str(), 1);
  }
  void TearDown() override {
    if (app) AppDispose(&app);
    for (void* h : held) dlclose(h);
    unsetenv("DRAWBASE_PLUGIN_PATH");
  }

  // Copies test module `name` into the Regens folder as `as` (default: "<name>.so").
  void Install(const std::string& name, const std::string& as = "") {
    fs::copy_file(TestModule(name), regens + "/" + (as.empty() ? name + ".so" : as),
                  fs::copy_options::overwrite_existing);
  }

  // Starts the application and makes a drawing with its roots.
  void Start() {
    app = AppNewEx(nullptr, nullptr, u"regen.xml", 0, u"Regen", 0, 0, nullptr);
    ASSERT_NE(app, nullptr);
    drawing = AppDrawingNewEx(app, 1, 0, 0, 1);
    ASSERT_NE(drawing, nullptr);
    DrawingCreateRootGraphic(drawing);
    model = DrawingGetModelRoot(drawing);
    ASSERT_NE(model, nullptr);
  }

  uint32_t Id(const char* name) { return RegenMethodFromName(app, name); }

  // A graphic of method `name` in the model root.
  HGRAPHIC Add(const char* name) {
    HGRAPHIC g = RegenMethodNewGraphic(drawing, Id(name), DB_GRF_TYPE_GENERAL, nullptr, 0);
    if (g) GraphicAdd(model, g);
    return g;
  }

  // The object `symbol` of test module `name` as the library loaded it (from the Regens
  // folder); the test holds the module until its end, so the object outlives the application.
  template <class T>
  T* ModuleObject(const std::string& name, const char* symbol) {
    void* handle = dlopen((regens + "/" + name + ".so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle) return nullptr;
    held.push_back(handle);
    return static_cast<T*>(dlsym(handle, symbol));
  }

  std::string root, profile, regens;
  std::vector<void*> held;
  HAPP app = nullptr;
  HDRAWING drawing = nullptr;
  HGRAPHIC model = nullptr;
};

}  // namespace regentest
