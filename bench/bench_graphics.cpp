// Graphics: adding two-vertex graphics to a drawing (identifiers, map entries and notifications
// with no subscriber), disposing them, iterating the children of a large root and looking
// graphics up by identifier, each against a baseline of standard containers measured in the
// same run.
//
// Counters: graphics_per_s and ns_per_graphic (flat from 10,000 to 10,000,000 graphics when the
// cost per graphic does not grow), bytes_per_graphic (resident memory that adding the graphics
// took from the system: records, vertices, map entries, buckets and all), heap_bytes_per_graphic
// (the part of it the C runtime heap counts as in use), ns_per_lookup.
//
// The rows of 10,000,000 graphics take minutes and about 8 GB: they are registered only when
// DRAWBASE_BENCH_LARGE=1 is set.
#include <benchmark/benchmark.h>

#include <drawbase/dbnfapi.h>
#include <drawbase/drawing.h>
#include <drawbase/foundation.h>
#include <drawbase/graphic.h>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <unordered_map>
#include <vector>

namespace {

// A root container owned by the drawing, the way a drawing roots its model space.
HGRAPHIC MakeRoot(DrawingStruct* drawing) {
  HGRAPHIC root = GraphicNewEx(nullptr, 0, DB_GRF_TYPE_CONTAINER, nullptr, 1);
  prGraphicSetFlags(root, prGraphicGetFlags(root) | DB_GRF_ROOT);
  GraphicSetParent(root, drawing);
  GraphicSetTreeIDs(root, drawing);
  DrawingMapAddGraphic(drawing, root);
  return root;
}

void AddLines(HGRAPHIC root, int64_t n) {
  VertexStruct a{}, b{};
  a.flags = b.flags = DB_VRT_FLAGS_NEW;
  for (int64_t i = 0; i < n; ++i) {
    HGRAPHIC g = GraphicNewEx(nullptr, 0, DB_GRF_TYPE_GENERAL, nullptr, 0);
    a.x = double(i);
    b.x = a.x + 1;
    b.y = 1;
    GraphicVertexAdd(g, &a);
    GraphicVertexAdd(g, &b);
    GraphicAdd(root, g);
  }
}

// Memory taken from the system: the resident set, after free memory went back to the system
// (both sides measure from the same clean start), and the heap's bytes in use.
struct Memory {
  uint64_t resident = 0, heap = 0;
  static Memory Now() {
    Memory m;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
      unsigned long long size = 0, pages = 0;
      if (std::fscanf(f, "%llu %llu", &size, &pages) == 2) m.resident = pages * uint64_t(sysconf(_SC_PAGESIZE));
      std::fclose(f);
    }
    struct mallinfo2 mi = mallinfo2();
    m.heap = mi.uordblks + mi.hblkhd;
    return m;
  }
};

// The largest growth over the iterations: later iterations may find memory that an earlier
// one released and the system has not taken back yet, the first one starts clean.
struct Growth {
  double resident = 0, heap = 0;
  void Take(const Memory& before, const Memory& after, int64_t n) {
    resident = std::max(resident, double(int64_t(after.resident - before.resident)) / double(n));
    heap = std::max(heap, double(int64_t(after.heap - before.heap)) / double(n));
  }
  void Report(benchmark::State& state, int64_t n) const {
    state.counters["bytes_per_graphic"] = resident;
    state.counters["heap_bytes_per_graphic"] = heap;
    state.counters["graphics_per_s"] = benchmark::Counter(double(n), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["ns_per_graphic"] = benchmark::Counter(
        double(n) * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  }
};

void BM_AddGraphics_Ours(benchmark::State& state) {
  const int64_t n = state.range(0);
  Growth growth;
  for (auto _ : state) {
    state.PauseTiming();
    HeapsCompactAll();
    Memory before = Memory::Now();
    DrawingStruct* drawing = DrawingNewEx(0, 0);
    HGRAPHIC root = MakeRoot(drawing);
    state.ResumeTiming();
    AddLines(root, n);
    state.PauseTiming();
    growth.Take(before, Memory::Now(), n);
    GraphicDumpAll(&root);
    DrawingDispose(&drawing);
    state.ResumeTiming();
  }
  growth.Report(state, n);
}

// The same shape with standard containers: a record with two points and a parent, kept in a
// vector of owners and an identifier hash map.
struct BaseGraphic {
  uint32_t id, flags;
  BaseGraphic* parent;
  struct Point {
    double x, y, z;
  };
  std::vector<Point> points;
};

using BaseChildren = std::vector<std::unique_ptr<BaseGraphic>>;
using BaseIds = std::unordered_map<uint32_t, BaseGraphic*>;

void AddBaseLines(BaseGraphic& root, BaseChildren& children, BaseIds& ids, int64_t n) {
  for (int64_t i = 0; i < n; ++i) {
    auto g = std::make_unique<BaseGraphic>();
    g->flags = 0x13;
    g->points.push_back({double(i), 0, 0});
    g->points.push_back({double(i) + 1, 1, 0});
    g->parent = &root;
    g->id = uint32_t(i + 2);
    ids[g->id] = g.get();
    children.push_back(std::move(g));
  }
}

void BM_AddGraphics_Base(benchmark::State& state) {
  const int64_t n = state.range(0);
  Growth growth;
  for (auto _ : state) {
    state.PauseTiming();
    malloc_trim(0);
    Memory before = Memory::Now();
    auto children = std::make_unique<BaseChildren>();
    auto ids = std::make_unique<BaseIds>();
    BaseGraphic root{1, 1, nullptr, {}};
    state.ResumeTiming();
    AddBaseLines(root, *children, *ids, n);
    state.PauseTiming();
    growth.Take(before, Memory::Now(), n);
    children.reset();
    ids.reset();
    state.ResumeTiming();
  }
  growth.Report(state, n);
}

LONG CountingSink(DWORD, DB_UINT_PTR userData, DWORD, DbnfParam*, WORD) {
  ++*reinterpret_cast<int64_t*>(userData);
  return 0;
}

// Disposing a root of `n` two-vertex graphics: each graphic leaves the identifier maps and its
// subscriptions are dropped. The drawing itself has a subscriber, as a host's drawing does, so
// that the engine is not empty while the graphics go.
void BM_DisposeGraphics_Ours(benchmark::State& state) {
  const int64_t n = state.range(0);
  int64_t delivered = 0;
  for (auto _ : state) {
    state.PauseTiming();
    DrawingStruct* drawing = DrawingNewEx(0, 0);
    void** cookies = NotifyEngineAdviseDbNotify(drawing, CountingSink, reinterpret_cast<DB_UINT_PTR>(&delivered), 1,
                                                DWORD(NFE_DWG_GRF_ADD));
    HGRAPHIC root = MakeRoot(drawing);
    AddLines(root, n);
    state.ResumeTiming();
    GraphicDumpAll(&root);
    state.PauseTiming();
    NotifyEngineUnadviseDbNotify(drawing, cookies, nullptr, 1, DWORD(NFE_DWG_GRF_ADD));
    DrawingDispose(&drawing);
    state.ResumeTiming();
  }
  state.counters["ns_per_graphic"] = benchmark::Counter(
      double(n) * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_DisposeGraphics_Base(benchmark::State& state) {
  const int64_t n = state.range(0);
  for (auto _ : state) {
    state.PauseTiming();
    auto children = std::make_unique<BaseChildren>();
    auto ids = std::make_unique<BaseIds>();
    BaseGraphic root{1, 1, nullptr, {}};
    AddBaseLines(root, *children, *ids, n);
    state.ResumeTiming();
    for (auto& g : *children) ids->erase(g->id);
    children.reset();
    ids.reset();
  }
  state.counters["ns_per_graphic"] = benchmark::Counter(
      double(n) * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// One drawing with a root of `n` two-vertex graphics, kept for the read-only benchmarks.
struct Fixture {
  DrawingStruct* drawing = nullptr;
  HGRAPHIC root = nullptr;
  std::vector<HGRAPHIC> children;
  std::vector<uint32_t> ids;
  explicit Fixture(int64_t n) {
    drawing = DrawingNewEx(0, 0);
    root = MakeRoot(drawing);
    AddLines(root, n);
    DB_UINT_PTR pos = 0;
    for (HGRAPHIC c = GraphicFirst(root, &pos, 0, 0); c; c = GraphicNext(root, &pos, 0, 0)) {
      children.push_back(c);
      ids.push_back(GraphicGetID(c));
    }
    std::shuffle(ids.begin(), ids.end(), std::mt19937(7));
  }
};

Fixture& Shared(int64_t n) {
  static std::unordered_map<int64_t, std::unique_ptr<Fixture>> fixtures;
  auto& f = fixtures[n];
  if (!f) f = std::make_unique<Fixture>(n);
  return *f;
}

void BM_IterateChildren_Ours(benchmark::State& state) {
  Fixture& f = Shared(state.range(0));
  for (auto _ : state) {
    uint64_t sum = 0;
    DB_UINT_PTR pos = 0;
    for (HGRAPHIC c = GraphicFirst(f.root, &pos, 0, 0); c; c = GraphicNext(f.root, &pos, 0, 0)) sum += c->flags;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_IterateChildren_Base(benchmark::State& state) {
  Fixture& f = Shared(state.range(0));
  for (auto _ : state) {
    uint64_t sum = 0;
    for (HGRAPHIC c : f.children)
      if (c->flags & DB_GRF_NORMAL) sum += c->flags;  // the same test the mask makes
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_LookupById_Ours(benchmark::State& state) {
  Fixture& f = Shared(state.range(0));
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(DrawingMapGetGraphic(f.drawing, f.ids[i]));
    if (++i == f.ids.size()) i = 0;
  }
  state.counters["ns_per_lookup"] = benchmark::Counter(
      1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_LookupById_Base(benchmark::State& state) {
  Fixture& f = Shared(state.range(0));
  static std::unordered_map<int64_t, std::unordered_map<uint32_t, HGRAPHIC>> maps;
  auto& map = maps[state.range(0)];
  if (map.empty())
    for (HGRAPHIC c : f.children) map[GraphicGetID(c)] = c;
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(map.find(f.ids[i]));
    if (++i == f.ids.size()) i = 0;
  }
  state.counters["ns_per_lookup"] = benchmark::Counter(
      1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_AddGraphics_Ours)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AddGraphics_Base)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DisposeGraphics_Ours)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DisposeGraphics_Base)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_IterateChildren_Ours)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IterateChildren_Base)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LookupById_Ours)->Arg(10000)->Arg(100000)->Arg(1000000);
BENCHMARK(BM_LookupById_Base)->Arg(10000)->Arg(100000)->Arg(1000000);

// The 10,000,000 rows, registered after the others so that they run last.
const bool g_large = [] {
  const char* large = std::getenv("DRAWBASE_BENCH_LARGE");
  if (!large || std::strcmp(large, "1") != 0) return false;
  constexpr int64_t kLarge = 10000000;
  benchmark::RegisterBenchmark("BM_AddGraphics_Ours", BM_AddGraphics_Ours)
      ->Arg(kLarge)->Unit(benchmark::kMillisecond)->Iterations(2);
  benchmark::RegisterBenchmark("BM_AddGraphics_Base", BM_AddGraphics_Base)
      ->Arg(kLarge)->Unit(benchmark::kMillisecond)->Iterations(2);
  benchmark::RegisterBenchmark("BM_LookupById_Ours", BM_LookupById_Ours)->Arg(kLarge);
  benchmark::RegisterBenchmark("BM_LookupById_Base", BM_LookupById_Base)->Arg(kLarge);
  return true;
}();

}  // namespace
