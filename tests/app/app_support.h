// Shared helpers of the application tests: profile files, the test automation module and
// notification recording.
#pragma once

#include <drawbase/app.h>
#include <drawbase/drawing.h>
#include <drawbase/foundation.h>

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace apptest {

// The profile folder of this test program (set by the test runner).
inline std::string ProfileDir() {
  const char* dir = std::getenv("DRAWBASE_PROFILE_DIR");
  return dir ? dir : ".";
}

inline std::string ProfilePath(const std::string& name) { return ProfileDir() + "/" + name; }

// The whole file, or "<missing>".
inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "<missing>";
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

inline std::u16string W(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Makes the test modules (the automation module among them) visible to the library.
inline void UseTestModules() { setenv("DRAWBASE_PLUGIN_PATH", DRAWBASE_TEST_MODULE_DIR, 1); }

// A variable of the test automation module; loads the module when needed.
template <typename T>
T& HookVar(const char* name) {
  static void* module = dlopen(DRAWBASE_TEST_MODULE_DIR "/KOVAGX19.so", RTLD_NOW | RTLD_LOCAL);
  EXPECT_NE(module, nullptr) << dlerror();
  return *static_cast<T*>(dlsym(module, name));
}

// An application with its own profile file; disposed at the end of the scope.
struct ScopedApp {
  AppStruct* app = nullptr;
  explicit ScopedApp(const std::string& profile, uint32_t flags = 0,
                     const std::u16string& name = u"TestHost") {
    std::u16string p = W(profile);
    app = AppNewEx(nullptr, nullptr, p.c_str(), 0, name.c_str(), flags, 0, nullptr);
  }
  ~ScopedApp() { AppDispose(&app); }
  ScopedApp(const ScopedApp&) = delete;
  ScopedApp& operator=(const ScopedApp&) = delete;
};

}  // namespace apptest
