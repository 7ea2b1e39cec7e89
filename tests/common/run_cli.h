// Runs the drawbase host the way a user does and captures what it printed. Shared by the
// end-to-end tests of every subsystem.
#pragma once

#include <string>
#include <vector>

struct CliResult {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// Runs `drawbase args...` with extra environment entries ("NAME=value") and waits for it.
CliResult RunCli(const std::vector<std::string>& args, const std::vector<std::string>& env = {});

// A fresh, empty folder under the build tree for one test's profile.
std::string FreshFolder(const std::string& name);

// Runs `drawbase ARGS` through the shell (so ARGS is split and quoted as a user types it, and
// may start with environment assignments in `env`), standard error merged into the output.
struct ShellRun {
  int status = -1;
  std::string out;
};
ShellRun RunHost(const std::string& args, const std::string& env = "");

// The environment entries ("ASAN_OPTIONS=... LOCPATH=... LC_ALL=de_DE.UTF-8") that run the host
// in a German locale (',' decimal separator) built with localedef under `dir`; empty when the
// locale cannot be built on this machine. glibc's newlocale keeps its copy of LOCPATH, which is
// no leak of ours: the leak checker of a sanitizer build is off for such runs.
std::string DecimalCommaLocaleEnv(const std::string& dir);
