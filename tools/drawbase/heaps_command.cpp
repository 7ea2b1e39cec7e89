// drawbase heaps: compacts the runtime heap and writes the heap report.
#include "command.h"

#include <drawbase/foundation.h>
#include <drawbase/profile.h>

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

namespace {

// The profile folder, which holds the report ("/" at its end).
std::string ReportPath() {
  uint32_t length = zrGetCurrentProfilePath(nullptr, 0);
  std::string folder(length, '\0');
  zrGetCurrentProfilePath(folder.data(), length + 1);
  return folder + "zr_heaps.txt";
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
  // Every write puts a new file in place, so a report written now is a regular file that was
  // not there before. Nothing at the path is removed: it may not be the host's to remove.
  std::string path = ReportPath();
  struct stat before{};
  bool existed = ::stat(path.c_str(), &before) == 0;
  HeapsDumpBlocks(detailed ? 1 : 0);
  struct stat after{};
  if (::stat(path.c_str(), &after) != 0 || !S_ISREG(after.st_mode) ||
      (existed && after.st_ino == before.st_ino && after.st_dev == before.st_dev))
    return cli::Failure("heaps: the report could not be written to " + path +
                        (existed && !S_ISREG(before.st_mode) ? " (not a regular file; left alone)" : ""));
  std::ifstream report(path);
  if (!report) return cli::Failure("heaps: the report could not be read from " + path);
  std::printf("report: %s\n", path.c_str());
  std::cout << report.rdbuf();
  return cli::kOk;
}

}  // namespace

DRAWBASE_COMMAND("heaps", "compact the heap and print the heap report",
                 "Usage: drawbase heaps [--detailed]\n\n"
                 "Returns free memory at the top of the runtime heap to the system, then writes\n"
                 "the heap report to zr_heaps.txt in the profile folder and prints it (only a\n"
                 "regular file is replaced there; anything else is refused and left alone).\n"
                 "--detailed gives the per-heap block summary instead of the region summary.\n",
                 &RunHeaps);
