// The debug trace of the library: DB_TRACE("format", ...) writes "file(line): message" to
// standard error while both trace switches are on. It never changes behaviour.
#pragma once

#include <drawbase/foundation.h>

namespace drawbase::platform {

// True while both trace switches are on (any thread).
inline bool TraceOn() {
  return g_bZRDebugEnable.load(std::memory_order_relaxed) != 0 &&
         g_bZRRWDebugEnable.load(std::memory_order_relaxed) != 0;
}

// Applies DRAWBASE_TRACE once per process (at load; later calls do nothing), so that starting
// an application never undoes what a host set since.
void InitTraceOnce();

}  // namespace drawbase::platform

#define DB_TRACE(...)                                          \
  do {                                                         \
    if (__builtin_expect(::drawbase::platform::TraceOn(), 0)) \
      ZRDebugLine(__FILE__, __LINE__, __VA_ARGS__);            \
  } while (0)
