// Layers at scale: the hidden layers of a layer set of 10,000 layers (the set's cache against
// rebuilding the list on each call), the hidden test of a graphic's layer (one record read
// against rebuilding the drawing's hidden list), name lookup (the layer function against the
// table framework's own lookup), and the deletion of a layer whose graphics move to layer 1
// (time per moved graphic from 10,000 to 1,000,000 graphics, against a bare walk that moves
// them).
#include <drawbase/app.h>
#include <drawbase/drawing.h>
#include <drawbase/graphic.h>
#include <drawbase/layer.h>
#include <drawbase/layerset.h>
#include <drawbase/table.h>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Both the layer count and the graphic count of the shared fixture, since each graphic gets its
// own layer.
constexpr int kLayers = 10000;

// State shared by the first four benchmark pairs: one app and drawing with kLayers layers, a set
// holding every layer, and one graphic per layer. The entries at the same index of layers, names
// and narrow describe the same layer.
struct Fixture {
  AppStruct* app = nullptr;
  HDRAWING drawing = nullptr;
  std::vector<DWORD> layers;
  std::vector<std::u16string> names;
  std::vector<std::string> narrow;
  DWORD set = 0;
  std::vector<GraphicStruct*> graphics;

  Fixture() {
    // Each process gets its own directory under the system temp path, named after its pid, so
    // concurrent runs don't share a profile file.
    std::string dir = (std::filesystem::temp_directory_path() / ("drawbase-bench-layers-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(dir);
    std::string profile = dir + "/bench.xml";
    std::u16string p(profile.begin(), profile.end());
    app = AppNewEx(nullptr, nullptr, p.c_str(), 0, u"bench layers", 0, 0, nullptr);
    drawing = AppDrawingNewEx(app, 0, 0, 0, 1);
    DrawingCreateRootGraphic(drawing);
    for (int i = 0; i < kLayers; ++i) {
      // Names come from i * 7919 % 100003. For example, i = 2 gives "Layer 15838" and i = 13 gives
      // "Layer 2944". The multiplier and modulus share no factor and i stays below the modulus, so
      // all 10,000 names differ, and they are not in numeric order.
      std::string n = "Layer " + std::to_string(i * 7919 % 100003);
      names.emplace_back(n.begin(), n.end());
      narrow.push_back(n);
      // The fourth argument is true only for i = 0, 10, 20 and so on, so 1,000 of the layers
      // differ from the rest in it.
      DWORD id = LayerNew(drawing, names.back().c_str(), 1, i % 10 == 0, 0, 5, 1, 0, 0.0, -1);
      layers.push_back(id);
    }
    set = LSetNew(LSTableGetHandle(drawing), u"All", LONG(layers.size()), layers.data());
    for (int i = 0; i < kLayers; ++i) {
      GraphicStruct* g = GraphicNewEx(app, 0, DB_GRF_TYPE_GENERAL, nullptr, 0);
      GraphicAdd(DrawingGetModelRoot(drawing), g);
      // Graphic i is put on layer i by writing its layer field directly.
      g->layer = int32_t(layers[i]);
      graphics.push_back(g);
    }
  }
  ~Fixture() { AppDispose(&app); }
};

// Built on the first call, which comes before any timing loop starts, so setup is never timed.
// Every later benchmark reuses the same drawing, and the destructor runs at program exit.
Fixture& F() {
  static Fixture f;
  return f;
}

// ---- hidden layers of a set -----------------------------------------------------------------------

void BM_SetHiddenLayersOurs(benchmark::State& state) {
  Fixture& f = F();
  HTABLE sets = LSTableGetHandle(f.drawing);
  for (auto _ : state) benchmark::DoNotOptimize(LSetGetInvisibleLayers(sets, f.set));
}
BENCHMARK(BM_SetHiddenLayersOurs);

void BM_SetHiddenLayersBase(benchmark::State& state) {
  Fixture& f = F();
  HTABLE sets = LSTableGetHandle(f.drawing);
  // Declared outside the loop so that clear keeps its capacity and only the first iteration
  // allocates.
  std::vector<DWORD> hidden;
  for (auto _ : state) {
    hidden.clear();
    // Rebuilds the list from scratch each iteration, with one item read and one visibility test
    // for each of the set's 10,000 members.
    for (LONG i = 0, n = LSetGetLayersCount(sets, f.set); i < n; ++i) {
      DWORD id = LSetGetItem(sets, f.set, i);
      if (!dbLayerIsVisible(f.drawing, id)) hidden.push_back(id);
    }
    // Ends the list with a 0 entry, so its length is the hidden count plus one.
    hidden.push_back(0);
    benchmark::DoNotOptimize(hidden.data());
  }
}
BENCHMARK(BM_SetHiddenLayersBase);

// ---- is a graphic's layer hidden ------------------------------------------------------------------

void BM_GraphicHiddenOurs(benchmark::State& state) {
  Fixture& f = F();
  size_t i = 0;
  // i wraps modulo the graphic count, so successive iterations visit graphics 0, 1, …, 9999, 0,
  // each on a different layer.
  for (auto _ : state) benchmark::DoNotOptimize(LayersGetInvisibleOrFrozen(f.graphics[i++ % f.graphics.size()]));
}
BENCHMARK(BM_GraphicHiddenOurs);

void BM_GraphicHiddenBase(benchmark::State& state) {
  Fixture& f = F();
  size_t i = 0;
  std::vector<DWORD> hidden;
  for (auto _ : state) {
    hidden.clear();
    // Each query rebuilds the hidden list over all 10,000 layers before a linear search for one
    // graphic's layer.
    for (DWORD id : f.layers)
      if (!dbLayerIsVisible(f.drawing, id)) hidden.push_back(id);
    DWORD layer = DWORD(f.graphics[i++ % f.graphics.size()]->layer);
    benchmark::DoNotOptimize(std::find(hidden.begin(), hidden.end(), layer) != hidden.end());
  }
}
BENCHMARK(BM_GraphicHiddenBase);

// ---- name lookup ----------------------------------------------------------------------------------

void BM_LayerByNameOurs(benchmark::State& state) {
  Fixture& f = F();
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(LayerGetID(f.drawing, f.names[i++ % f.names.size()].c_str()));
}
BENCHMARK(BM_LayerByNameOurs);

void BM_LayerByNameBase(benchmark::State& state) {
  Fixture& f = F();
  HTABLE t = LayerGetHandle(f.drawing);
  size_t i = 0;
  for (auto _ : state) {
    // The cursor is reset to 0 for every lookup, so each one starts a fresh search instead of
    // continuing the previous one.
    DWORD cursor = 0;
    benchmark::DoNotOptimize(TableEntryGetIDFirst(t, &cursor, f.narrow[i++ % f.narrow.size()].c_str()));
  }
}
BENCHMARK(BM_LayerByNameBase);

// ---- deleting a layer whose graphics move to layer 1 ----------------------------------------------

struct Doomed {
  AppStruct* app;
  HDRAWING drawing;
  DWORD layer;
};

Doomed MakeDoomed(int graphics) {
  Doomed x{};
  std::string dir = (std::filesystem::temp_directory_path() / ("drawbase-bench-layers-" + std::to_string(getpid()))).string();
  std::filesystem::create_directories(dir);
  std::string profile = dir + "/doomed.xml";
  std::u16string p(profile.begin(), profile.end());
  x.app = AppNewEx(nullptr, nullptr, p.c_str(), 0, u"bench layers", 0, 0, nullptr);
  x.drawing = AppDrawingNewEx(x.app, 0, 0, 0, 1);
  DrawingCreateRootGraphic(x.drawing);
  // The only layer this benchmark creates; all n graphics go onto it.
  x.layer = LayerNew(x.drawing, u"Doomed", 1, 0, 0, 5, 1, 0, 0.0, -1);
  GraphicStruct* root = DrawingGetModelRoot(x.drawing);
  for (int i = 0; i < graphics; ++i) {
    GraphicStruct* g = GraphicNewEx(x.app, 0, DB_GRF_TYPE_GENERAL, nullptr, 0);
    GraphicAdd(root, g);
    g->layer = int32_t(x.layer);
  }
  return x;
}

void BM_DeleteUsedLayerOurs(benchmark::State& state) {
  int n = int(state.range(0));
  for (auto _ : state) {
    // Building and disposing the drawing are paused out of the timing, so only LayerDispose is
    // measured.
    state.PauseTiming();
    Doomed x = MakeDoomed(n);
    state.ResumeTiming();
    LayerDispose(x.drawing, x.layer);
    state.PauseTiming();
    AppDispose(&x.app);
    state.ResumeTiming();
  }
  // Reports a rate per moved graphic, for example 2 × 1,000,000 items for the largest argument.
  state.SetItemsProcessed(state.iterations() * n);
}
// Two fixed iterations, since each one first builds up to 1,000,000 graphics outside the timing.
BENCHMARK(BM_DeleteUsedLayerOurs)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(2);

// Walk callback: data points at the doomed layer's id as an int32_t. Matching graphics go to layer
// 1, and 1 is returned for every graphic.
int Move(HGRAPHIC g, void* data) {
  if (g->layer == *static_cast<int32_t*>(data)) g->layer = 1;
  return 1;
}

void BM_DeleteUsedLayerBase(benchmark::State& state) {
  int n = int(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    Doomed x = MakeDoomed(n);
    state.ResumeTiming();
    int32_t from = int32_t(x.layer);
    // Passes the address of from as the walk's data for Move to read. Only the walk is timed, and
    // no layer is deleted.
    DrawingGraphicWalk(x.drawing, &Move, 1, 0xFFFFFFFFu, DB_WALK_MODEL_ROOT, &from);
    state.PauseTiming();
    AppDispose(&x.app);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_DeleteUsedLayerBase)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
