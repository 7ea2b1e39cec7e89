// What the library does when the process loads it: the trace switches from the environment,
// the decimal separator, the record pools and the process's critical sections. Subsystems
// that keep process-wide state create it on first use from these.
#include "platform/environment.h"
#include "platform/record_pool.h"
#include "platform/sync.h"
#include "platform/trace.h"

namespace {
__attribute__((constructor)) void DrawbaseLibraryLoad() {
  using namespace drawbase::platform;
  InitTraceOnce();
  DecimalSeparator();
  for (int k = 0; k < int(PoolKind::Count); ++k) Pool(PoolKind(k));
  for (int k = 0; k < int(LockId::Count); ++k) Lock(LockId(k));
}
}  // namespace
