// Shared main() of the benchmark programs. Every benchmark whose name contains "Ours" is
// paired with the one whose name is the same with "Base" in its place; after the run the
// ratio ours / baseline of their real time per iteration is printed for each pair.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

class RatioReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.run_type != Run::RT_Iteration || r.error_occurred) continue;
      times_[r.benchmark_name()] = r.GetAdjustedRealTime();
    }
  }
  void PrintRatios() const {
    bool header = false;
    for (const auto& [name, t] : times_) {
      auto pos = name.find("Ours");
      if (pos == std::string::npos) continue;
      std::string base = name;
      base.replace(pos, 4, "Base");
      auto it = times_.find(base);
      if (it == times_.end() || it->second <= 0) continue;
      if (!header) {
        std::printf("\n%-60s %12s\n", "ratio (ours / baseline, lower is better)", "ratio");
        header = true;
      }
      std::printf("%-60s %12.3f\n", name.c_str(), t / it->second);
    }
    std::fflush(stdout);
  }

private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
