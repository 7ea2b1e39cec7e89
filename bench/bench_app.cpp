// Applications and drawings: creating and disposing an application with 100 drawings (time and
// allocations per drawing), against a baseline that builds the same shape of data with the
// standard library (named tables per drawing, two identifier hash maps, a title); and walking
// the drawing ring against walking a std::list.
#include <benchmark/benchmark.h>

#include <drawbase/app.h>
#include <drawbase/drawing.h>
#include <drawbase/foundation.h>

#include <cstdio>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

void SetupProfileFolder() {
  static bool done = [] {
    if (!std::getenv("DRAWBASE_PROFILE_DIR")) setenv("DRAWBASE_PROFILE_DIR", "/tmp/drawbase-bench", 1);
    return true;
  }();
  (void)done;
}

void BM_AppWithDrawings_Ours(benchmark::State& state) {
  SetupProfileFolder();
  const int n = int(state.range(0));
  uint64_t allocs = 0;
  for (auto _ : state) {
    uint64_t before = DBAPITestAllocCount();
    AppStruct* app = AppNewEx(nullptr, nullptr, u"bench_app.xml", 0, u"Bench", 0, 0, nullptr);
    uint64_t after_app = DBAPITestAllocCount();
    for (int i = 0; i < n; ++i) benchmark::DoNotOptimize(AppDrawingNewEx(app, 1, 0, 0, 1));
    allocs += DBAPITestAllocCount() - after_app;
    (void)before;
    AppDispose(&app);
  }
  state.counters["allocs_per_drawing"] =
      benchmark::Counter(double(allocs) / double(n), benchmark::Counter::kAvgIterations);
  state.counters["per_drawing"] = benchmark::Counter(
      double(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The same shape of data with standard containers: an application with a list of drawings,
// each with its named tables (prefix + name), two identifier maps sized like the drawing's
// and a title.
struct BaseDrawing {
  std::unordered_map<std::string, std::unique_ptr<std::vector<void*>>> tables;
  std::unordered_map<uint32_t, void*> graphic_map, vertex_map;
  std::string title;
};
struct BaseApp {
  std::unordered_map<std::string, std::unique_ptr<std::vector<void*>>> tables;
  std::list<std::unique_ptr<BaseDrawing>> drawings;
};

const char* const kTableNames[] = {"_Defaults_", "_LineStyles_", "_BrushStyles_",
                                   "_PropertyStyles_", "_PropertyTrees_", "_TemplateMacros_",
                                   "_AppIDs_", "_Maps_", "_Shapes_"};

std::unique_ptr<BaseDrawing> MakeBaseDrawing(int number) {
  auto d = std::make_unique<BaseDrawing>();
  char prefix[32];
  std::snprintf(prefix, sizeof prefix, "%016llX",
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(d.get())));
  for (const char* t : kTableNames)
    d->tables.emplace(std::string(prefix) + t, std::make_unique<std::vector<void*>>());
  d->graphic_map.reserve(1117);
  d->vertex_map.reserve(1117);
  d->title = "Drawing " + std::to_string(number);
  return d;
}

void BM_AppWithDrawings_Base(benchmark::State& state) {
  const int n = int(state.range(0));
  for (auto _ : state) {
    auto app = std::make_unique<BaseApp>();
    for (int i = 0; i < n; ++i) app->drawings.push_back(MakeBaseDrawing(i + 1));
    benchmark::DoNotOptimize(app.get());
  }
  state.counters["per_drawing"] = benchmark::Counter(
      double(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_AppWithDrawings_Ours)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AppWithDrawings_Base)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

// One drawing made and disposed inside a running application (no profile writes): the cost
// that grows with the number of drawings.
void BM_DrawingNewDispose_Ours(benchmark::State& state) {
  SetupProfileFolder();
  AppStruct* app = AppNewEx(nullptr, nullptr, u"bench_dwg.xml", 0, u"Bench", 0, 0, nullptr);
  // Drawings already open: the cost of one more must not depend on them.
  for (int i = 0; i < state.range(0); ++i) AppDrawingNewEx(app, 1, 0, 0, 1);
  uint64_t allocs = 0;
  for (auto _ : state) {
    uint64_t before = DBAPITestAllocCount();
    DrawingStruct* d = AppDrawingNewEx(app, 1, 0, 0, 1);
    allocs += DBAPITestAllocCount() - before;
    DrawingDispose(&d);
  }
  AppDispose(&app);
  state.counters["allocs"] = benchmark::Counter(double(allocs), benchmark::Counter::kAvgIterations);
}

void BM_DrawingNewDispose_Base(benchmark::State& state) {
  std::list<std::unique_ptr<BaseDrawing>> ring;
  for (int i = 0; i < state.range(0); ++i) ring.push_back(std::make_unique<BaseDrawing>());
  for (auto _ : state) {
    ring.push_back(MakeBaseDrawing(1));
    ring.pop_back();
  }
}

BENCHMARK(BM_DrawingNewDispose_Ours)->Arg(0)->Arg(100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawingNewDispose_Base)->Arg(0)->Arg(100)->Unit(benchmark::kMicrosecond);

// Walking the ring of 100 drawings: constant time per step.
void BM_RingWalk_Ours(benchmark::State& state) {
  SetupProfileFolder();
  const int n = int(state.range(0));
  AppStruct* app = AppNewEx(nullptr, nullptr, u"bench_ring.xml", 0, u"Bench", 0, 0, nullptr);
  for (int i = 0; i < n; ++i) AppDrawingNewEx(app, 0, 0, 0, 1);
  for (auto _ : state) {
    DB_UINT_PTR pos = 0;
    int count = 0;
    for (DrawingStruct* d = AppDrawingFirst(app, &pos); d; d = AppDrawingNext(app, &pos)) ++count;
    benchmark::DoNotOptimize(count);
  }
  AppDispose(&app);
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_RingWalk_Base(benchmark::State& state) {
  const int n = int(state.range(0));
  std::list<std::unique_ptr<BaseDrawing>> ring;
  for (int i = 0; i < n; ++i) ring.push_back(std::make_unique<BaseDrawing>());
  for (auto _ : state) {
    int count = 0;
    for (auto& d : ring) {
      benchmark::DoNotOptimize(d.get());
      ++count;
    }
    benchmark::DoNotOptimize(count);
  }
  state.SetItemsProcessed(state.iterations() * n);
}

BENCHMARK(BM_RingWalk_Ours)->Arg(10)->Arg(100);
BENCHMARK(BM_RingWalk_Base)->Arg(10)->Arg(100);

}  // namespace
