// A fresh profile folder and plug-in folder per test, with the probe filter module copied into
// the plug-in folder's "Filters", and helpers to read what the probe logged.
#pragma once

#include "common/files.h"
#include "common/run_cli.h"

#include <drawbase/app.h>
#include <drawbase/drawing.h>
#include <drawbase/filter.h>
#include <drawbase/foundation.h>
#include <drawbase/graphic.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fileiotest {

namespace fs = std::filesystem;

inline std::string ProbeModule() { return std::string(DRAWBASE_TEST_MODULE_DIR) + "/probe.so"; }

class FiltersFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    root = FreshFolder(std::string("fileio_") + info->test_suite_name() + "_" + info->name());
    profile = root + "/profile";
    plugins = root + "/plugins";
    fs::create_directories(profile);
    fs::create_directories(plugins + "/Filters");
    if (copy_probe) fs::copy_file(ProbeModule(), plugins + "/Filters/probe.so");
    log = root + "/calls.log";
    setenv("DRAWBASE_PROFILE_DIR", profile.c_str(), 1);
    setenv("DRAWBASE_PLUGIN_PATH", plugins.c_str(), 1);
    setenv("DRAWBASE_TEST_FILTER_LOG", log.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("DRAWBASE_PLUGIN_PATH");
    unsetenv("DRAWBASE_TEST_FILTER_LOG");
  }

  HAPP NewApp() { return AppNewEx(nullptr, nullptr, u"fileio.xml", 0, u"FileIO", 0, 0, nullptr); }

  // The lines the probe logged since the last call, and forgets them.
  std::vector<std::string> Calls() {
    std::vector<std::string> lines;
    std::string all = ReadWholeFile(log);
    std::size_t start = 0;
    while (start < all.size()) {
      std::size_t end = all.find('\n', start);
      if (end == std::string::npos) end = all.size();
      lines.push_back(all.substr(start, end - start));
      start = end + 1;
    }
    fs::remove(log);
    return lines;
  }
  std::string Cache() const { return profile + "/FltLoad.inf"; }

  bool copy_probe = true;
  std::string root, profile, plugins, log;
};

// An application with a drawing and its roots.
struct Doc {
  HAPP app = nullptr;
  HDRAWING drawing = nullptr;
  explicit Doc(HAPP a) : app(a) {
    drawing = AppDrawingNewEx(app, 0, 0, 0, 1);
    if (drawing) DrawingCreateRootGraphic(drawing);
  }
  ~Doc() { AppDispose(&app); }
  HGRAPHIC model() const { return DrawingGetModelRoot(drawing); }
};

inline uint32_t Children(HGRAPHIC g) { return GraphicCount(g, 0, DB_GRF_MASK_ALL); }

}  // namespace fileiotest
