/*
 * Drives the file system fault sweep: one clean run counts the open, read, write, fsync and rename
 * calls an operation makes, then each of those calls is failed in turn with each error chosen for
 * its kind. prepare runs before every run, the library's trace is captured from standard error,
 * and the fault is disarmed before check sees the result. Attempts, injected faults, recoveries
 * and reported failures are tallied and printed.
 */
#include "io_fault_sweep.h"

#include <drawbase/foundation.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace {

const char* CallName(uint32_t call) {
  switch (call) {
    case DB_TEST_IO_OPEN: return "open";
    case DB_TEST_IO_WRITE: return "write";
    case DB_TEST_IO_FSYNC: return "fsync";
    case DB_TEST_IO_RENAME: return "rename";
    case DB_TEST_IO_READ: return "read";
    default: return "call";
  }
}

// Runs `operation` with the library's trace on, capturing what it writes.
bool Traced(const std::function<bool()>& operation, std::string* trace) {
  // Both trace flags are saved and restored, so tests after this one keep their own setting.
  int was = g_bZRDebugEnable, was_rw = g_bZRRWDebugEnable;
  g_bZRDebugEnable = g_bZRRWDebugEnable = 1;
  ::testing::internal::CaptureStderr();
  bool ok = operation();
  *trace = ::testing::internal::GetCapturedStderr();
  g_bZRDebugEnable = was;
  g_bZRRWDebugEnable = was_rw;
  return ok;
}

}  // namespace

std::string IoFaultText(const IoFault& fault) {
  // 11, 12 and 13 take "th" like other teens: 22 gives "22nd", 112 gives "112th".
  const char* suffix = fault.n % 10 == 1 && fault.n % 100 != 11   ? "st"
                       : fault.n % 10 == 2 && fault.n % 100 != 12 ? "nd"
                       : fault.n % 10 == 3 && fault.n % 100 != 13 ? "rd"
                                                                  : "th";
  return "the " + std::to_string(fault.n) + suffix + " " + CallName(fault.call) + " (" +
         (fault.error ? std::strerror(fault.error) : "short") + ")";
}

bool IoFaultIsRecoverable(const IoFault& fault) { return fault.error == 0 || fault.error == EINTR; }

IoSweepCounts SweepIoFaults(const std::function<void()>& prepare, const std::function<bool()>& operation,
                            const std::function<void(const IoFault&, bool, const std::string&)>& check) {
  const uint32_t kCalls[] = {DB_TEST_IO_OPEN, DB_TEST_IO_READ, DB_TEST_IO_WRITE, DB_TEST_IO_FSYNC, DB_TEST_IO_RENAME};
  IoSweepCounts counts;
  // One run without a fault tells how many calls of each kind the operation makes.
  uint64_t made[6] = {};
  prepare();
  uint64_t before[6];
  // The library's counters are running totals, so calls are counted as the difference across the
  // run.
  for (uint32_t c : kCalls) before[c] = DBAPITestIoCount(c);
  std::string trace;
  EXPECT_TRUE(Traced(operation, &trace)) << "the operation fails without a fault:\n" << trace;
  for (uint32_t c : kCalls) {
    made[c] = DBAPITestIoCount(c) - before[c];
    counts.calls += made[c];
  }
  EXPECT_GT(made[DB_TEST_IO_WRITE], 0u) << "the operation writes nothing";
  for (uint32_t c : kCalls) {
    // Reads and writes may also be interrupted or short: the caller continues them.
    std::vector<int> errors{ENOSPC, EIO};
    if (c == DB_TEST_IO_READ) errors = {EIO, EINTR, 0};
    if (c == DB_TEST_IO_WRITE) errors = {ENOSPC, EIO, EINTR, 0};
    for (uint64_t n = 1; n <= made[c]; ++n) {
      for (int error : errors) {
        prepare();
        IoFault fault{c, n, error};
        ++counts.attempts;
        DBAPITestFailIoAt(c, n, error);
        bool ok = Traced(operation, &trace);
        bool fired = DBAPITestIoFaultFired() != 0;
        // Disarmed before check, so the files check reads are not faulted.
        DBAPITestFailIoAt(c, 0, 0);
        EXPECT_TRUE(fired) << IoFaultText(fault) << " was never made";
        if (!fired) continue;
        ++counts.injected;
        SCOPED_TRACE(IoFaultText(fault));
        // A fault that is not recoverable but ends in success is not counted as failed; check
        // decides whether that is right.
        if (IoFaultIsRecoverable(fault)) {
          ++counts.recovered;
          EXPECT_TRUE(ok) << "an interrupted or short transfer was not continued:\n" << trace;
        } else if (!ok) {
          ++counts.failed;
        }
        check(fault, ok, trace);
      }
    }
  }
  // The figures of the sweep, for the record of what was injected and survived.
  std::printf("[ io sweep ] %llu file calls, %llu faults injected: %llu reported as failures, %llu continued\n",
              static_cast<unsigned long long>(counts.calls), static_cast<unsigned long long>(counts.injected),
              static_cast<unsigned long long>(counts.failed), static_cast<unsigned long long>(counts.recovered));
  return counts;
}

std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  // The error_code form yields an empty list for a missing folder instead of throwing.
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}
