// Progress and phase reporting for long work in the drawbase host.
//
// A Progress shows a bar on standard error while it is a terminal and the work has taken more
// than a second; elsewhere (pipes, files, CI logs) it writes nothing but the phase's closing
// line, so that output stays plain and stable. A PhaseTimer collects the wall time and the
// memory growth of each phase for the closing report.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace cli {

class Progress {
 public:
  Progress(std::string label, uint64_t total);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // Records that `done` of `total` units are finished; redraws at most ten times a second.
  void Update(uint64_t done);
  // Clears the bar (when one was shown).
  void Finish();

  // True when standard error is a terminal (bars are drawn only then).
  static bool Interactive();

 private:
  void Draw(uint64_t done);

  std::string label_;
  uint64_t total_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point last_draw_;
  bool interactive_;
  bool shown_ = false;
  bool finished_ = false;
};

// Resident memory of the process and bytes allocated from the C runtime heap right now.
struct MemorySample {
  uint64_t resident_bytes = 0;
  uint64_t heap_bytes = 0;
};
MemorySample SampleMemory();

struct PhaseResult {
  std::string name;
  double seconds = 0;
  int64_t heap_delta = 0;      // heap bytes at the end minus at the start
  int64_t resident_delta = 0;  // resident bytes at the end minus at the start
  uint64_t resident_start = 0, resident_end = 0;
  uint64_t units = 0;      // what the phase counted (graphics, entries...), 0 if nothing
  std::string unit_name;
};

// Measures phases one after the other: Begin("name") ... End(units, "graphics").
class PhaseTimer {
 public:
  void Begin(const std::string& name);
  PhaseResult& End(uint64_t units = 0, const std::string& unit_name = "");
  const std::vector<PhaseResult>& phases() const { return phases_; }
  double TotalSeconds() const;

 private:
  std::vector<PhaseResult> phases_;
  std::chrono::steady_clock::time_point start_;
  MemorySample start_memory_;
  bool open_ = false;
};

// "1.23 MiB", "512 B"
std::string FormatBytes(double bytes);
// "1234567" -> "1,234,567"
std::string FormatCount(uint64_t n);

}  // namespace cli
