#include "platform/clock.h"

#include <chrono>

namespace drawbase::platform {

uint64_t TickCount64() {
  using namespace std::chrono;
  return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

uint32_t TickCount() { return uint32_t(TickCount64()); }

}  // namespace drawbase::platform
