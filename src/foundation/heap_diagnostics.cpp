// HeapsCompactAll and HeapsDumpBlocks over the one heap the library allocates from: the C
// runtime's allocator. Its figures come from mallinfo2, which sums every arena of the
// allocator; busy blocks inside the arenas cannot be enumerated, so the report gives what the
// runtime can tell and nothing it cannot.
#include <drawbase/foundation.h>

#include "platform/environment.h"
#include "platform/trace.h"

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

struct HeapFigures {
  unsigned long long regions;  // the arena space plus every block mapped on its own
  unsigned long long blocks;   // chunks the runtime accounts for: free chunks and mapped blocks
  unsigned long long used;     // bytes in allocated blocks
  unsigned long long memory;   // bytes obtained from the system
  unsigned long long unused;   // bytes held free
};

HeapFigures ReadFigures() {
  struct mallinfo2 m = mallinfo2();
  HeapFigures f;
  f.regions = 1 + m.hblks;
  f.blocks = m.ordblks + m.smblks + m.hblks;
  f.used = m.uordblks + m.hblkhd;
  f.memory = m.arena + m.hblkhd;
  f.unused = m.fordblks;
  return f;
}

std::string Report(int detailed) {
  HeapFigures f = ReadFigures();
  // The heap's handle in the report is the current end of its main region.
  void* handle = sbrk(0);
  char line[256];
  std::string out;
  auto add = [&](int n) {
    if (n > 0) out.append(line, std::min<std::size_t>(std::size_t(n), sizeof line - 1));
  };
  add(std::snprintf(line, sizeof line, "The process has %d heaps.\n\n", 1));
  add(std::snprintf(line, sizeof line, "Heap %d (0x%p) is a regular heap.", 1, handle));
  // The runtime heap is also the process's default heap, which the report names first.
  out += " This the DEFAULT process heap.\n";
  if (detailed) {
    add(std::snprintf(line, sizeof line, "Heap %d (0x%p), blocks %llu, size %p, empty size %llu.", 1,
                      handle, f.blocks, reinterpret_cast<void*>(uintptr_t(f.memory)), f.unused));
  } else {
    add(std::snprintf(line, sizeof line,
                      "Heap %d (0x%p), regions: %llu, blocks: %llu, used: %llu, memory: %llu, "
                      "unused memory: %llu.",
                      1, handle, f.regions, f.blocks, f.used, f.memory, f.unused));
  }
  out += "\n";
  add(std::snprintf(line, sizeof line,
                    "regions: %llu, blocks: %llu, used: %llu, memory: %llu, unused memory: %llu.\n",
                    f.regions, f.blocks, f.used, f.memory, f.unused));
  return out;
}

// Writes `text` to `path` through a temporary file in the same folder renamed over it, so a
// reader never sees a half-written report.
bool WriteAtomically(const std::string& path, const std::string& text) {
  std::string temp = path + ".XXXXXX";
  int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    DB_TRACE("cannot create %s: %s", temp.c_str(), std::strerror(errno));
    return false;
  }
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += std::size_t(n);
  }
  bool ok = done == text.size() && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  if (ok && std::rename(temp.c_str(), path.c_str()) == 0) return true;
  DB_TRACE("cannot write %s: %s", path.c_str(), std::strerror(errno));
  ::unlink(temp.c_str());
  return false;
}

}  // namespace

extern "C" {

DRAWBASE_API size_t HeapsCompactAll(void) {
  malloc_trim(0);
  return mallinfo2().fordblks;
}

DRAWBASE_API void HeapsDumpBlocks(int detailed) {
  try {
    std::string folder = drawbase::platform::ProfileFolder();
    if (!drawbase::platform::MakeFolders(folder)) {
      DB_TRACE("no profile folder %s for the heap report", folder.c_str());
      return;
    }
    WriteAtomically(folder + "/zr_heaps.txt", Report(detailed));
  } catch (const std::bad_alloc&) {
    DB_TRACE("out of memory writing the heap report");
  }
}

}  // extern "C"
