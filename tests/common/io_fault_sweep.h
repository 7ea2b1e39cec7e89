// The file system fault sweep shared by the tests of every writer: an operation is run once for
// each open, read, write, fsync and rename it makes, that call failing with ENOSPC (reads: not),
// then with EIO; each read and write is also interrupted once (EINTR) and cut short once,
// which the operation must survive with success.
//
//   SweepIoFaults(prepare, operation, check);
//
// `prepare` puts the files back as they were before the operation (it runs before every
// attempt, with nothing armed); `operation` runs the writer and returns whether it reported
// success; `check` receives the fault and that result, and the trace lines the attempt wrote
// (the library's trace is on while `operation` runs), and asserts what must hold: after a
// failure the old file is intact and readable, no temporary file is left beside it, and the
// error was reported. A fault the writer recovers from (a read retried under the lock) may end
// in success: `check` then asserts that the file holds the new content.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct IoFault {
  uint32_t call = 0;  // DB_TEST_IO_*
  uint64_t n = 0;     // the n-th call of that kind in the operation
  int error = 0;      // errno; 0: a short read or write
};

// "the 2nd write (No space left on device)", "the 1st read (short)".
std::string IoFaultText(const IoFault& fault);
// An interrupted (EINTR) or short (error 0) transfer, which a caller continues.
bool IoFaultIsRecoverable(const IoFault& fault);

struct IoSweepCounts {
  uint64_t calls = 0;      // calls the operation makes (of the five kinds)
  uint64_t attempts = 0;   // runs with a fault armed
  uint64_t injected = 0;   // attempts whose armed fault fired
  uint64_t recovered = 0;  // of those, interrupted or short transfers (the operation must succeed)
  uint64_t failed = 0;     // attempts with an error the operation reported as failed
};

IoSweepCounts SweepIoFaults(const std::function<void()>& prepare, const std::function<bool()>& operation,
                            const std::function<void(const IoFault&, bool ok, const std::string& trace)>& check);

// The names of the entries of a folder, sorted ("." and ".." left out); empty when it cannot
// be read.
std::vector<std::string> FolderEntries(const std::string& folder);
