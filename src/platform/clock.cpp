#include "platform/clock.h"

#include <time.h>

#include <chrono>

namespace drawbase::platform {

// The coarse monotonic clock: millisecond stamps need no finer resolution than the kernel's
// tick, and it costs a fraction of the precise clock on the paths that stamp every change
// (a graphic taking an identifier marks its drawing with the time).
uint64_t TickCount64() {
  timespec ts{};
  if (clock_gettime(CLOCK_MONOTONIC_COARSE, &ts) == 0)
    return uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
  using namespace std::chrono;
  return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

uint32_t TickCount() { return uint32_t(TickCount64()); }

namespace {
// The calling thread's open scopes and the tick they took (valid once t_stamp_read is set).
__attribute__((tls_model("initial-exec"))) constinit thread_local uint32_t t_stamp_depth = 0;
__attribute__((tls_model("initial-exec"))) constinit thread_local bool t_stamp_read = false;
__attribute__((tls_model("initial-exec"))) constinit thread_local uint32_t t_stamp_tick = 0;
}  // namespace

uint32_t StampTick() {
  if (t_stamp_depth == 0) return TickCount();
  if (!t_stamp_read) {
    t_stamp_tick = TickCount();
    t_stamp_read = true;
  }
  return t_stamp_tick;
}

StampScope::StampScope() { ++t_stamp_depth; }

StampScope::~StampScope() {
  if (--t_stamp_depth == 0) t_stamp_read = false;
}

}  // namespace drawbase::platform
