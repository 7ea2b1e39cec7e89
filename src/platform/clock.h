// Tick counts: milliseconds of a monotonic clock, for time stamps that only need order and
// distance (a drawing's last modification, progress pacing).
#pragma once

#include <cstdint>

namespace drawbase::platform {

// Milliseconds since an arbitrary start; wraps every 2^32 ms (about 49.7 days), so compare
// ticks by unsigned difference.
uint32_t TickCount();
// The same clock without the wrap.
uint64_t TickCount64();

// The tick for a time stamp. Inside a StampScope the clock is read once, at the first stamp,
// and every later stamp of the scope on this thread takes the same tick: one operation that
// stamps its drawing several times (an insert takes identifiers for the graphic and its
// vertices and marks the drawing modified) reads the clock once. Outside a scope, TickCount().
uint32_t StampTick();

// Marks one operation on the calling thread; scopes nest, the outermost one decides.
class StampScope {
 public:
  StampScope();
  ~StampScope();
  StampScope(const StampScope&) = delete;
  StampScope& operator=(const StampScope&) = delete;
};

}  // namespace drawbase::platform
