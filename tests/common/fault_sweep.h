// Allocation-failure sweeps, shared by every test that runs an operation with its 1st, 2nd, ...
// allocation failing (the library's memory functions and record pools honour the test hook).
#pragma once

#include <drawbase/foundation.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

// One run of a sweep: Arm() makes the n-th allocation from that point on fail once. A run that
// sets up data of its own calls it right before the operation under test.
struct FaultRun {
  uint64_t n;
  void Arm() const { DBAPITestFailAllocAt(n); }
  bool Fired() const { return DBAPITestFaultFired() != 0; }
};

// Runs `attempt(run)` for n = 1, 2, ... with the result code cleared before each run and the
// armed failure taken back after it. `attempt` arms the run, runs the operation and returns
// whether the failure fired. The sweep ends after the first run in which nothing fired (the
// operation needed fewer allocations) and returns the number of runs that failed; a sweep that
// does not end within `limit` runs is a test failure.
inline int SweepAllocations(const std::function<bool(const FaultRun&)>& attempt, uint64_t limit = 100000) {
  int failures = 0;
  for (uint64_t n = 1; n <= limit; ++n) {
    DBAPIResult(1);
    bool fired = attempt(FaultRun{n});
    DBAPITestFailAllocAt(0);
    if (!fired) return failures;
    ++failures;
  }
  ADD_FAILURE() << "the allocation sweep does not end";
  return failures;
}

// Runs `attempt(run)` for the first `count` allocations in turn (for an operation whose
// allocations the test counts itself), with the same clearing before and after each run.
inline void SweepFirstAllocations(uint64_t count, const std::function<void(const FaultRun&)>& attempt) {
  for (uint64_t n = 1; n <= count; ++n) {
    DBAPIResult(1);
    attempt(FaultRun{n});
    DBAPITestFailAllocAt(0);
  }
}
