// Helpers of the thread tests: applications on profiles of their own, and the unit probe that
// shows whose unit table a parser read.
#pragma once

#include <drawbase/app.h>
#include <drawbase/foundation.h>
#include <drawbase/table.h>
#include <drawbase/units.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

namespace threadstest {

// The profile folder of the test program: the runner's, or (run by hand) one under /tmp, so
// that the user's own profiles are never touched.
inline std::string ProfileDir() {
  static const std::string dir = [] {
    const char* set = std::getenv("DRAWBASE_PROFILE_DIR");
    if (set && *set) return std::string(set);
    std::string own = "/tmp/drawbase-threads-" + std::to_string(getpid());
    setenv("DRAWBASE_PROFILE_DIR", own.c_str(), 1);
    return own;
  }();
  return dir;
}

inline std::string ProfilePath(const std::string& name) { return ProfileDir() + "/" + name; }

inline void RemoveProfile(const std::string& name) { std::remove(ProfilePath(name).c_str()); }

inline AppStruct* NewApp(const std::string& profile, const std::string& name) {
  ProfileDir();
  std::u16string p(profile.begin(), profile.end()), n(name.begin(), name.end());
  return AppNewEx(nullptr, nullptr, p.c_str(), 0, n.c_str(), 0, 0, nullptr);
}

// Adds a unit `name` of `mm` millimetres to the application's unit table, after the built-in
// units (a first lookup fills an empty table with them).
inline bool AddUnit(AppStruct* app, const char* name, const char* mm) {
  double known = 0;
  AppGetLUnitValue(app, "mm", nullptr, &known, nullptr);
  HTABLE units = AppGetLUnits(app);
  if (!units) return false;
  std::size_t n = std::strlen(mm) + 1;
  auto* data = static_cast<char*>(DBAPINewEx(n));
  std::memcpy(data, mm, n);
  if (TableEntryNew(units, name, data, DWORD(n), 0)) return true;
  DBAPIDisposeEx(data);
  return false;
}

// True when the parsers of the calling thread know the unit "rod": a number may only be
// followed by a unit of the unit table they read.
inline bool ReadsRod() {
  double value = 0, mm = 0;
  char* end = nullptr;
  return LinearTextToUnit(DB_UNITS_ANY, "2 rod", &value, &mm, &end, 1) == 1 && value == 2;
}

}  // namespace threadstest
