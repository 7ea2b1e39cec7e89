/*
 * Holds the two exported trace switches, turns them on from DRAWBASE_TRACE, and writes trace lines
 * to standard error. Output happens only while TraceOn sees both switches nonzero, and one mutex
 * keeps lines from different threads whole.
 */
#include "platform/trace.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

extern "C" {
DRAWBASE_API std::atomic<int> g_bZRDebugEnable{0};
DRAWBASE_API std::atomic<int> g_bZRRWDebugEnable{0};
}

// Hosts written for plain int switches read and write them as ints.
static_assert(sizeof(std::atomic<int>) == sizeof(int) && alignof(std::atomic<int>) == alignof(int));
static_assert(std::atomic<int>::is_always_lock_free);

namespace {
std::mutex g_trace_mutex;

// "src/tables/table_base.cpp" -> "table_base"
std::string BaseName(const char* file) {
  // A null file name prints as '?'; the dot > 0 test keeps a name such as '.profile' whole.
  if (!file) return "?";
  const char* slash = std::strrchr(file, '/');
  std::string name = slash ? slash + 1 : file;
  auto dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}
}  // namespace

extern "C" {

DRAWBASE_API void ZRDebugInit(void) {
  const char* v = std::getenv("DRAWBASE_TRACE");
  // Any nonempty value other than '0' turns both switches on; an unset variable or '0' leaves the
  // switches as a host set them.
  if (v && *v && std::strcmp(v, "0") != 0) {
    g_bZRDebugEnable.store(1, std::memory_order_relaxed);
    g_bZRRWDebugEnable.store(1, std::memory_order_relaxed);
  }
}

DRAWBASE_API void ZRDebugLine(const char* file, int line, const char* format, ...) {
  if (!drawbase::platform::TraceOn() || !format) return;
  char message[1024];
  va_list args;
  va_start(args, format);
  // A longer message is cut at 1023 characters and still terminated.
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  std::lock_guard<std::mutex> lock(g_trace_mutex);
  std::fprintf(stderr, "%s(%d): %s\n", BaseName(file).c_str(), line, message);
}

DRAWBASE_API void ZRDebugTraceEx(const char* text) {
  if (!drawbase::platform::TraceOn() || !text) return;
  std::lock_guard<std::mutex> lock(g_trace_mutex);
  // The text goes out as given, with no name, line or newline added.
  std::fputs(text, stderr);
}

}  // extern "C"

namespace drawbase::platform {

void InitTraceOnce() {
  static std::once_flag once;
  std::call_once(once, [] { ZRDebugInit(); });
}

}  // namespace drawbase::platform
