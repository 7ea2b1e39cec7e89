/*
 * Wraps each file system call of the library so that a test can make one chosen call fail. Every
 * wrapper goes through Due, which counts the call by kind. Only when IoFailAt has armed that kind
 * does Due decrement a shared countdown. The call that takes the countdown from 1 to 0 disarms the
 * fault and records that it fired. It then either sets errno to the armed error, so the wrapper
 * returns -1 without calling the system, or halves a read or write. All of this state lives in
 * process-wide atomics used with relaxed order, so the counts and the countdown are shared by
 * every thread.
 */
#include "platform/file_io.h"

#include <drawbase/foundation.h>

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace drawbase::platform {

namespace {

// Six slots, so each IoCall value from 1 to 5 indexes g_counts directly.
constexpr int kKinds = 6;  // indexed by IoCall; 0 unused

std::atomic<int> g_armed{0};
std::atomic<uint32_t> g_armed_call{0};
// Calls of the armed kind still to come; the call that takes it from 1 to 0 is the one that fails.
std::atomic<uint64_t> g_countdown{0};
std::atomic<int> g_error{0};
std::atomic<int> g_fired{0};
std::atomic<uint64_t> g_counts[kKinds];

enum class Fault { kNone, kError, kShort };

// Counts the call and tells whether the armed fault is due now: an error (errno is then set
// to it) or, when the armed error is 0, a short transfer.
Fault Due(IoCall call) {
  g_counts[uint32_t(call)].fetch_add(1, std::memory_order_relaxed);
  if (__builtin_expect(g_armed.load(std::memory_order_relaxed) == 0, 1)) return Fault::kNone;
  if (g_armed_call.load(std::memory_order_relaxed) != uint32_t(call)) return Fault::kNone;
  uint64_t left = g_countdown.load(std::memory_order_relaxed);
  // The compare-exchange lets exactly one racing thread take each value; a failed exchange reloads
  // left and retries, and a countdown already at 0 means the fault has fired.
  while (left != 0) {
    if (g_countdown.compare_exchange_weak(left, left - 1, std::memory_order_relaxed)) {
      if (left != 1) return Fault::kNone;
      g_armed.store(0, std::memory_order_relaxed);
      g_fired.store(1, std::memory_order_relaxed);
      int error = g_error.load(std::memory_order_relaxed);
      if (error == 0) return Fault::kShort;
      errno = error;
      return Fault::kError;
    }
  }
  return Fault::kNone;
}

// Calls that only fail (no transfer to shorten): a short fault is a success.
bool ShouldFail(IoCall call) { return Due(call) == Fault::kError; }

// Half of a transfer (at least one byte) when a short fault is due.
bool Transfer(IoCall call, std::size_t* size) {
  Fault f = Due(call);
  if (f == Fault::kError) return false;
  // A size of 0 or 1 is left whole; for example, a write of 10 bytes becomes a write of 5.
  if (f == Fault::kShort && *size > 1) *size /= 2;
  return true;
}

}  // namespace

int IoOpen(const char* path, int flags, mode_t mode) {
  if (ShouldFail(IoCall::kOpen)) return -1;
  return ::open(path, flags, mode);
}

int IoCreateTemporary(char* name_template, int flags) {
  // Shares the kOpen countdown with IoOpen, so a sweep over open calls also reaches temporary
  // files.
  if (ShouldFail(IoCall::kOpen)) return -1;
  return ::mkostemp(name_template, flags);
}

ssize_t IoWrite(int fd, const void* data, std::size_t size) {
  if (!Transfer(IoCall::kWrite, &size)) return -1;
  return ::write(fd, data, size);
}

ssize_t IoRead(int fd, void* data, std::size_t size) {
  if (!Transfer(IoCall::kRead, &size)) return -1;
  return ::read(fd, data, size);
}

int IoFsync(int fd) {
  if (ShouldFail(IoCall::kFsync)) return -1;
  return ::fsync(fd);
}

int IoRename(const char* from, const char* to) {
  if (ShouldFail(IoCall::kRename)) return -1;
  return ::rename(from, to);
}

int IoRenameNoReplace(const char* from, const char* to) {
  if (ShouldFail(IoCall::kRename)) return -1;
  return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}

void IoFailAt(IoCall call, uint64_t n, int error) {
  // Disarms first and re-arms last, after the kind, error and countdown are stored; n 0 leaves it
  // disarmed with the fired flag cleared.
  g_armed.store(0, std::memory_order_relaxed);
  g_fired.store(0, std::memory_order_relaxed);
  g_armed_call.store(uint32_t(call), std::memory_order_relaxed);
  g_error.store(error, std::memory_order_relaxed);
  g_countdown.store(n, std::memory_order_relaxed);
  g_armed.store(n != 0, std::memory_order_relaxed);
}

bool IoFaultFired() { return g_fired.load(std::memory_order_relaxed) != 0; }

uint64_t IoCallCount(IoCall call) {
  uint32_t k = uint32_t(call);
  // Kinds outside 1..5 read as 0 instead of indexing past g_counts.
  return k > 0 && k < kKinds ? g_counts[k].load(std::memory_order_relaxed) : 0;
}

}  // namespace drawbase::platform

using namespace drawbase::platform;

extern "C" {

DRAWBASE_API void DBAPITestFailIoAt(uint32_t call, uint64_t n, int error) {
  // An out-of-range kind has no IoCall value, so it becomes kOpen with n forced to 0, which only
  // disarms.
  if (call < 1 || call >= kKinds) n = 0;
  IoFailAt(IoCall(call < 1 || call >= kKinds ? 1 : call), n, error);
}
DRAWBASE_API int DBAPITestIoFaultFired(void) { return IoFaultFired() ? 1 : 0; }
DRAWBASE_API uint64_t DBAPITestIoCount(uint32_t call) { return IoCallCount(IoCall(call)); }

}  // extern "C"
