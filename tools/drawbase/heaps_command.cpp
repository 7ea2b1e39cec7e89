// drawbase heaps: compacts the runtime heap and writes the heap report.
#include "command.h"

#include <drawbase/foundation.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

namespace {

std::string ReportPath() {
  // The report lands in the profile folder, found the way the library finds it.
  std::string folder;
  if (const char* dir = std::getenv("DRAWBASE_PROFILE_DIR"); dir && *dir)
    folder = dir;
  else if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
    folder = std::string(xdg) + "/drawbase";
  else if (const char* home = std::getenv("HOME"))
    folder = std::string(home) + "/.config/drawbase";
  return folder + "/zr_heaps.txt";
}

int RunHeaps(const std::vector<std::string>& args) {
  bool detailed = false;
  for (const std::string& a : args) {
    if (a == "--detailed")
      detailed = true;
    else
      return cli::UsageError("heaps: unknown option '" + a + "'");
  }
  std::printf("free bytes held after compaction: %zu\n", HeapsCompactAll());
  std::string path = ReportPath();
  std::remove(path.c_str());
  HeapsDumpBlocks(detailed ? 1 : 0);
  std::ifstream report(path);
  if (!report) return cli::Failure("heaps: the report could not be written to " + path);
  std::printf("report: %s\n", path.c_str());
  std::cout << report.rdbuf();
  return cli::kOk;
}

}  // namespace

DRAWBASE_COMMAND("heaps", "compact the heap and print the heap report",
                 "Usage: drawbase heaps [--detailed]\n\n"
                 "Returns free memory at the top of the runtime heap to the system, then writes\n"
                 "the heap report to zr_heaps.txt in the profile folder and prints it.\n"
                 "--detailed gives the per-heap block summary instead of the region summary.\n",
                 &RunHeaps);
