/*
 * Answers questions about the user's environment: the numeric locale's decimal separator, cached
 * behind a mutex until it is reloaded; the profile folder taken from environment variables or the
 * password database; and folder creation along a whole path.
 */
#include "platform/environment.h"

#include <langinfo.h>
#include <locale.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>

namespace drawbase::platform {

namespace {
std::mutex g_env_mutex;
// Created on first use and never freed; only read or written while `g_env_mutex` is held.
std::string* g_separator = nullptr;

// Reads the radix character from the environment's numeric locale without touching the process
// locale; "." when no locale can be made or its radix is empty.
std::string ReadSeparator() {
  std::string sep = ".";
  locale_t loc = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0));
  if (loc) {
    const char* radix = nl_langinfo_l(RADIXCHAR, loc);
    if (radix && *radix) sep = radix;
    freelocale(loc);
  }
  return sep;
}
}  // namespace

std::string DecimalSeparator() {
  std::lock_guard<std::mutex> lock(g_env_mutex);
  if (!g_separator) g_separator = new std::string(ReadSeparator());
  return *g_separator;
}

// Re-reads the locale even when a separator is already cached, so a later locale change shows up
// in DecimalSeparator.
void ReloadDecimalSeparator() {
  std::lock_guard<std::mutex> lock(g_env_mutex);
  if (!g_separator) g_separator = new std::string;
  *g_separator = ReadSeparator();
}

// The order is DRAWBASE_PROFILE_DIR as given, then XDG_CONFIG_HOME plus "/drawbase", then the home
// folder (HOME, else the password entry, else ".") plus "/.config/drawbase".
std::string ProfileFolder() {
  if (const char* dir = std::getenv("DRAWBASE_PROFILE_DIR"); dir && *dir) return dir;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) return std::string(xdg) + "/drawbase";
  const char* home = std::getenv("HOME");
  // The password database through the re-entrant call: another thread may be reading it.
  passwd entry{};
  passwd* found = nullptr;
  char buffer[4096];
  if ((!home || !*home) && getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found)
    home = found->pw_dir;
  return std::string(home ? home : ".") + "/.config/drawbase";
}

// Creates missing parents first by recursion on the text before the last slash; an existing
// non-folder fails, and losing a race to another creator still succeeds.
bool MakeFolders(const std::string& folder) {
  if (folder.empty()) return false;
  struct stat st{};
  if (stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  auto slash = folder.rfind('/');
  if (slash != std::string::npos && slash > 0) {
    if (!MakeFolders(folder.substr(0, slash))) return false;
  }
  if (mkdir(folder.c_str(), 0700) == 0) return true;
  return errno == EEXIST && stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace drawbase::platform
