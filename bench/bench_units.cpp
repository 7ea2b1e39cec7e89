// Formatting and reading 1,000,000 lengths, decimal and architectural, against snprintf("%.*f")
// and strtod on the same values in the same run.
#include <benchmark/benchmark.h>
#include <drawbase/units.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

// Number of values formatted or parsed in each benchmark iteration.
constexpr int kCount = 1000000;

const std::vector<double>& Values() {
  static const std::vector<double> values = [] {
    // A fixed seed gives the same million values in every run, so ours and baseline see identical
    // inputs.
    std::mt19937_64 rng(42);
    std::uniform_real_distribution<double> d(-5000, 5000);
    std::vector<double> v(kCount);
    for (double& x : v) x = d(rng);
    return v;
  }();
  return values;
}

const std::vector<std::string>& Texts(uint16_t system) {
  // One cached list per unit system, indexed by the system value, which must therefore be below 7.
  // A list is filled on first request and reused afterwards.
  static std::vector<std::string> texts[7];
  std::vector<std::string>& t = texts[system];
  if (t.empty()) {
    t.reserve(kCount);
    char buf[64];
    for (double x : Values()) {
      // The texts come from the library's own formatter, so each parse benchmark reads exactly
      // what that formatter writes.
      LinearUnitToText(x, system, buf, sizeof buf, 4);
      t.emplace_back(buf);
    }
  }
  return t;
}

void BM_FormatDecimal_Ours(benchmark::State& state) {
  char buf[64];
  for (auto _ : state)
    for (double x : Values()) benchmark::DoNotOptimize(LinearUnitToText(x, DB_LUNITS_DECIMAL, buf, sizeof buf, 4));
  // Each iteration handles all kCount values, so items per second is iterations × 1,000,000
  // divided by time.
  state.SetItemsProcessed(state.iterations() * kCount);
}
void BM_FormatDecimal_Base(benchmark::State& state) {
  char buf[64];
  for (auto _ : state)
    for (double x : Values()) benchmark::DoNotOptimize(std::snprintf(buf, sizeof buf, "%.*f", 4, x));
  state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_FormatArchitectural_Ours(benchmark::State& state) {
  char buf[64];
  for (auto _ : state)
    for (double x : Values())
      benchmark::DoNotOptimize(LinearUnitToText(x, DB_LUNITS_ARCHITECTURAL, buf, sizeof buf, 4));
  state.SetItemsProcessed(state.iterations() * kCount);
}
void BM_FormatArchitectural_Base(benchmark::State& state) {
  char buf[64];
  for (auto _ : state)
    for (double x : Values()) benchmark::DoNotOptimize(std::snprintf(buf, sizeof buf, "%.*f", 4, x));
  state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_ParseDecimal_Ours(benchmark::State& state) {
  const auto& texts = Texts(DB_LUNITS_DECIMAL);
  double v, mm;
  char* end;
  for (auto _ : state)
    for (const std::string& t : texts) {
      // Only v is kept; mm and end are written but never read.
      LinearTextToUnit(DB_LUNITS_DECIMAL, t.c_str(), &v, &mm, &end, 0);
      benchmark::DoNotOptimize(v);
    }
  state.SetItemsProcessed(state.iterations() * kCount);
}
void BM_ParseDecimal_Base(benchmark::State& state) {
  const auto& texts = Texts(DB_LUNITS_DECIMAL);
  char* end;
  for (auto _ : state)
    for (const std::string& t : texts) benchmark::DoNotOptimize(std::strtod(t.c_str(), &end));
  state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_ParseArchitectural_Ours(benchmark::State& state) {
  const auto& texts = Texts(DB_LUNITS_ARCHITECTURAL);
  double v, mm;
  char* end;
  for (auto _ : state)
    for (const std::string& t : texts) {
      LinearTextToUnit(DB_LUNITS_ARCHITECTURAL, t.c_str(), &v, &mm, &end, 0);
      benchmark::DoNotOptimize(v);
    }
  state.SetItemsProcessed(state.iterations() * kCount);
}
// The baseline reads the decimal texts of the same values.
void BM_ParseArchitectural_Base(benchmark::State& state) {
  const auto& texts = Texts(DB_LUNITS_DECIMAL);
  char* end;
  for (auto _ : state)
    for (const std::string& t : texts) benchmark::DoNotOptimize(std::strtod(t.c_str(), &end));
  state.SetItemsProcessed(state.iterations() * kCount);
}

BENCHMARK(BM_FormatDecimal_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FormatDecimal_Base)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FormatArchitectural_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FormatArchitectural_Base)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseDecimal_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseDecimal_Base)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseArchitectural_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseArchitectural_Base)->Unit(benchmark::kMillisecond);

}  // namespace
