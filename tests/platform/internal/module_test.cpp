// Modules and the plug-in folders: the library's own folder made canonical, the extra folders of
// DRAWBASE_PLUGIN_PATH taken only when absolute, and modules loaded by absolute path from those
// folders only, never from the current directory or by a name that climbs out of its folder.
#include <gtest/gtest.h>

#include "platform/module.h"

#include <climits>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace drawbase::platform;

const std::string kModules = DRAWBASE_TEST_MODULE_DIR;

class PluginPath : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("DRAWBASE_PLUGIN_PATH");
    had_ = old != nullptr;
    if (old) old_ = old;
    unsetenv("DRAWBASE_PLUGIN_PATH");
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    cwd_ = cwd;
  }
  void TearDown() override {
    if (had_) setenv("DRAWBASE_PLUGIN_PATH", old_.c_str(), 1);
    else unsetenv("DRAWBASE_PLUGIN_PATH");
    EXPECT_EQ(chdir(cwd_.c_str()), 0);
  }

 private:
  bool had_ = false;
  std::string old_, cwd_;
};

TEST_F(PluginPath, TheLibraryFolderIsCanonicalAndComesFirst) {
  const std::string& folder = LibraryFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder[0], '/');
  char resolved[PATH_MAX];
  ASSERT_NE(realpath(folder.c_str(), resolved), nullptr);
  EXPECT_EQ(folder, resolved);
  EXPECT_EQ(PluginFolders(), std::vector<std::string>{folder});
}

TEST_F(PluginPath, OnlyAbsoluteExtraFoldersCount) {
  setenv("DRAWBASE_PLUGIN_PATH", ":relative/dir::/abs/one/:.:/abs/two", 1);
  EXPECT_EQ(PluginFolders(), (std::vector<std::string>{LibraryFolder(), "/abs/one", "/abs/two"}));
}

TEST_F(PluginPath, PlugInsLoadFromThePluginFoldersOnly) {
  ASSERT_EQ(chdir(kModules.c_str()), 0);
  Module m;
  std::string error;
  // In the current directory, and on a relative extra folder, the module is not found.
  EXPECT_FALSE(m.LoadPlugin("Probe.dll", &error));
  EXPECT_EQ(FindModule("Probe.dll"), "");
  setenv("DRAWBASE_PLUGIN_PATH", ".", 1);
  EXPECT_FALSE(m.LoadPlugin("Probe.dll", &error));
  // A relative path is refused even where it names a file.
  EXPECT_FALSE(m.Load("Probe.so", &error));
  EXPECT_NE(error.find("not an absolute path"), std::string::npos) << error;
  EXPECT_FALSE(m.Load("./Probe.so", &error));

  setenv("DRAWBASE_PLUGIN_PATH", kModules.c_str(), 1);
  EXPECT_EQ(FindModule("Probe.dll"), kModules + "/Probe.so");
  ASSERT_TRUE(m.LoadPlugin("Probe.dll", &error)) << error;
  EXPECT_EQ(m.path(), kModules + "/Probe.so");
  auto answer = reinterpret_cast<int (*)()>(m.Entry("ProbeAnswer"));
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer(), 42);
  EXPECT_EQ(m.Entry("NoSuchEntry", &error), nullptr);
  EXPECT_NE(error.find("has no entry 'NoSuchEntry'"), std::string::npos) << error;
  m.Unload();
  EXPECT_FALSE(m.loaded());
}

TEST_F(PluginPath, NamesThatLeaveTheirFolderAreRefused) {
  std::string inside = kModules + "/inside";
  mkdir(inside.c_str(), 0755);  // a real folder, so that "inside/../Probe.so" names a file
  setenv("DRAWBASE_PLUGIN_PATH", inside.c_str(), 1);
  Module m;
  for (const char* name : {"../Probe.so", "sub/../../Probe.so", "..\\Probe.dll", "/abs/Probe.so"}) {
    EXPECT_EQ(FindModule(name), "") << name;
    EXPECT_FALSE(m.LoadPlugin(name)) << name;
  }
}

TEST_F(PluginPath, TakeLoadedNeverLoads) {
  Module m;
  EXPECT_FALSE(m.TakeLoaded(kModules + "/Probe.so"));
  Module loaded;
  ASSERT_TRUE(loaded.Load(kModules + "/Probe.so"));
  EXPECT_TRUE(m.TakeLoaded(kModules + "/Probe.so"));
}

TEST_F(PluginPath, DynamicObjectsMissingTheirClassLeaveNothingLoaded) {
  setenv("DRAWBASE_PLUGIN_PATH", kModules.c_str(), 1);
  Module* module = nullptr;
  EXPECT_EQ(CreateDynamicObject(module, "NoSuchModule.dll", "Thing", nullptr), nullptr);
  EXPECT_EQ(module, nullptr);
  EXPECT_EQ(CreateDynamicObject(module, "Probe.dll", "Thing", nullptr), nullptr);
  ASSERT_NE(module, nullptr) << "the module stays for the next class asked of it";
  void* object = nullptr;
  DestroyDynamicObject(module, "Thing", object);
  EXPECT_EQ(module, nullptr);
}

}  // namespace
