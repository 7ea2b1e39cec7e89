/*
 * Reports long work on standard error and measures it. Progress draws a bar only when standard
 * error is a terminal and only once a second has passed; it clears the bar once, in Finish or in
 * its destructor. PhaseTimer runs phases one at a time: Begin closes any open phase, then records
 * the start time and a memory sample; End fills in duration and memory deltas from SampleMemory,
 * which reads the malloc statistics and /proc/self/statm. FormatBytes and FormatCount turn the
 * figures into text.
 */
#include "progress.h"

#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

namespace cli {

namespace {
constexpr auto kShowAfter = std::chrono::seconds(1);
constexpr auto kRedrawEvery = std::chrono::milliseconds(100);
constexpr int kBarWidth = 30;
}  // namespace

bool Progress::Interactive() { return isatty(STDERR_FILENO) == 1; }

Progress::Progress(std::string label, uint64_t total)
    : label_(std::move(label)),
      total_(total),
      start_(std::chrono::steady_clock::now()),
      last_draw_(start_),
      interactive_(Interactive()) {}

Progress::~Progress() { Finish(); }

void Progress::Update(uint64_t done) {
  if (!interactive_ || finished_) return;
  auto now = std::chrono::steady_clock::now();
  if (now - start_ < kShowAfter) return;
  // Reaching `total_` bypasses the 100 ms limit, so a bar that is showing always gets its final
  // 100% frame.
  if (shown_ && now - last_draw_ < kRedrawEvery && done < total_) return;
  last_draw_ = now;
  Draw(done);
}

void Progress::Draw(uint64_t done) {
  // A total of 0 shows as complete; 7 of 20 gives 0.35, so int(10.5) = 10 of the 30 cells are
  // filled.
  double fraction = total_ ? double(done) / double(total_) : 1.0;
  if (fraction > 1) fraction = 1;
  int filled = int(fraction * kBarWidth);
  char bar[kBarWidth + 1];
  for (int i = 0; i < kBarWidth; ++i) bar[i] = i < filled ? '#' : '.';
  bar[kBarWidth] = '\0';
  // The leading \r redraws over the same line; the label is padded to 24 columns so the bar stays
  // put.
  std::fprintf(stderr, "\r%-24s [%s] %5.1f%%", label_.c_str(), bar, fraction * 100.0);
  std::fflush(stderr);
  shown_ = true;
}

void Progress::Finish() {
  if (finished_) return;
  finished_ = true;
  if (shown_) {
    // 66 blanks cover the 64 columns a 24-character label's line takes (24 + 2 + 30 + 2 + 5 + 1),
    // then \r returns the cursor.
    std::fprintf(stderr, "\r%*s\r", 24 + kBarWidth + 12, "");
    std::fflush(stderr);
  }
}

MemorySample SampleMemory() {
  MemorySample s;
  struct mallinfo2 mi = mallinfo2();
  // Heap use counts bytes in ordinary blocks plus bytes in blocks that malloc mapped separately.
  s.heap_bytes = mi.uordblks + mi.hblkhd;
  std::ifstream statm("/proc/self/statm");
  uint64_t size = 0, resident = 0;
  // The second field of statm is resident pages; if it cannot be read, `resident_bytes` stays 0.
  if (statm >> size >> resident) s.resident_bytes = resident * uint64_t(sysconf(_SC_PAGESIZE));
  return s;
}

void PhaseTimer::Begin(const std::string& name) {
  // An open phase is closed first with no units, so phases never overlap.
  if (open_) End();
  PhaseResult p;
  p.name = name;
  phases_.push_back(p);
  start_memory_ = SampleMemory();
  start_ = std::chrono::steady_clock::now();
  open_ = true;
}

PhaseResult& PhaseTimer::End(uint64_t units, const std::string& unit_name) {
  // End must follow at least one Begin; a second End on a closed phase only replaces its units and
  // unit name.
  PhaseResult& p = phases_.back();
  if (open_) {
    p.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    MemorySample end = SampleMemory();
    p.heap_delta = int64_t(end.heap_bytes) - int64_t(start_memory_.heap_bytes);
    p.resident_start = start_memory_.resident_bytes;
    p.resident_end = end.resident_bytes;
    p.resident_delta = int64_t(end.resident_bytes) - int64_t(start_memory_.resident_bytes);
    open_ = false;
  }
  p.units = units;
  p.unit_name = unit_name;
  return p;
}

double PhaseTimer::TotalSeconds() const {
  double total = 0;
  for (const PhaseResult& p : phases_) total += p.seconds;
  return total;
}

std::string FormatBytes(double bytes) {
  const char* units[] = {"B", "KiB", "MiB", "GiB"};
  int u = 0;
  // The magnitude is scaled and the sign added back, so -1536 prints as "-1.50 KiB"; scaling stops
  // at GiB, and plain bytes are shown without decimals.
  double v = bytes < 0 ? -bytes : bytes;
  while (v >= 1024 && u < 3) {
    v /= 1024;
    ++u;
  }
  char text[32];
  std::snprintf(text, sizeof text, u == 0 ? "%s%.0f %s" : "%s%.2f %s", bytes < 0 ? "-" : "", v, units[u]);
  return text;
}

std::string FormatCount(uint64_t n) {
  std::string digits = std::to_string(n);
  std::string out;
  // `lead` is the size of the first digit group: 1234567 has 7 digits, so lead = 1 and commas go
  // before positions 1 and 4, giving "1,234,567".
  int lead = int(digits.size() % 3);
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i && (int(i) - lead) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return out;
}

}  // namespace cli
