// Runs the drawbase binary the way a user does and captures what it printed.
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
