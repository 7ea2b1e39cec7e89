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

}  // namespace drawbase::platform
