// HeapsCompactAll and HeapsDumpBlocks over the one heap the library allocates from: the C
// runtime's allocator. Its figures come from mallinfo2, which sums every arena of the
// allocator; busy blocks inside the arenas cannot be enumerated, so the report gives what the
// runtime can tell and nothing it cannot.
#include <drawbase/foundation.h>

#include "foundation/map_blocks.h"
#include "platform/boundary.h"
#include "platform/atomic_file.h"
#include "platform/environment.h"
#include "platform/record_pool.h"
#include "platform/trace.h"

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
  // The heap's handle in the report is the current end of its main region, printed like every
  // address the library shows: 16 upper-case hexadecimal digits.
  unsigned long long handle = reinterpret_cast<uintptr_t>(sbrk(0));
  char line[256];
  std::string out;
  auto add = [&](int n) {
    if (n > 0) out.append(line, std::min<std::size_t>(std::size_t(n), sizeof line - 1));
  };
  add(std::snprintf(line, sizeof line, "The process has %d heaps.\n\n", 1));
  add(std::snprintf(line, sizeof line, "Heap %d (0x%016llX) is a regular heap.", 1, handle));
  // The runtime heap is also the process's default heap, which the report names first.
  out += " This the DEFAULT process heap.\n";
  if (detailed) {
    add(std::snprintf(line, sizeof line, "Heap %d (0x%016llX), blocks %llu, size %016llX, empty size %llu.", 1,
                      handle, f.blocks, f.memory, f.unused));
  } else {
    add(std::snprintf(line, sizeof line,
                      "Heap %d (0x%016llX), regions: %llu, blocks: %llu, used: %llu, memory: %llu, "
                      "unused memory: %llu.",
                      1, handle, f.regions, f.blocks, f.used, f.memory, f.unused));
  }
  out += "\n";
  add(std::snprintf(line, sizeof line,
                    "regions: %llu, blocks: %llu, used: %llu, memory: %llu, unused memory: %llu.\n",
                    f.regions, f.blocks, f.used, f.memory, f.unused));
  return out;
}

}  // namespace

extern "C" {

DRAWBASE_API size_t HeapsCompactAll(void) {
  // Free record-pool chunks and the identifier maps' kept blocks go back first, so that the
  // heap's trim finds what they freed as well.
  drawbase::platform::ReleasePoolMemory();
  drawbase::foundation::ReleaseKeptMapBlocks();
  drawbase::platform::TrimHeap();
  return mallinfo2().fordblks;
}

DRAWBASE_API void HeapsDumpBlocks(int detailed) {
  drawbase::platform::GuardedRun([&] {
    std::string folder = drawbase::platform::ProfileFolder();
    if (!drawbase::platform::MakeFolders(folder)) {
      DB_TRACE("no profile folder %s for the heap report", folder.c_str());
      return;
    }
    drawbase::platform::WriteFileAtomically(folder + "/zr_heaps.txt", Report(detailed));
  });
}

}  // extern "C"
