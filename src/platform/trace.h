// The debug trace of the library: DB_TRACE("format", ...) writes "file(line): message" to
// standard error while both trace switches are on. It never changes behaviour.
#pragma once

#include <drawbase/foundation.h>

#define DB_TRACE(...)                                                  \
  do {                                                                 \
    if (__builtin_expect(g_bZRDebugEnable && g_bZRRWDebugEnable, 0)) \
      ZRDebugLine(__FILE__, __LINE__, __VA_ARGS__);                    \
  } while (0)
