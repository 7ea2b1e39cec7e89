// Built-in properties: reading and writing a graphic's properties through GraphicGetPropertyEx
// and GraphicSetProperty (routing, conversion, shared style records) against reading and
// writing the same values directly (the graphic's layer field, and its pen record's colour
// through the style table).
#include <benchmark/benchmark.h>

#include <drawbase/app.h>
#include <drawbase/drawing.h>
#include <drawbase/graphic.h>
#include <drawbase/property.h>
#include <drawbase/styles.h>
#include <drawbase/table.h>

#include <cstdlib>

namespace {

struct Scene {
  AppStruct* app = nullptr;
  HDRAWING drawing = nullptr;
  HGRAPHIC line = nullptr;
  Scene() {
    if (!std::getenv("DRAWBASE_PROFILE_DIR")) setenv("DRAWBASE_PROFILE_DIR", "/tmp/drawbase-bench", 1);
    app = AppNewEx(nullptr, nullptr, u"bench_properties.xml", 0, u"Bench", 0, 0, nullptr);
    drawing = AppDrawingNewEx(app, 1, 0, 0, 1);
    if (!DrawingGetModelRoot(drawing)) DrawingCreateRootGraphic(drawing);
    line = GraphicNewEx(app, 0, DB_GRF_TYPE_GENERAL, nullptr, 0);
    GraphicAdd(DrawingGetModelRoot(drawing), line);
    GraphicSetPenColor(line, 5);
  }
  ~Scene() { AppDispose(&app); }
};

Scene& TheScene() {
  static Scene* scene = new Scene;
  return *scene;
}

// ---- reading ----
void BM_GetLayer_Ours(benchmark::State& state) {
  HGRAPHIC g = TheScene().line;
  for (auto _ : state) {
    VARIANT v{};
    GraphicGetPropertyEx(g, DB_PROP_LAYER, 0, VT_I4, &v, 0);
    benchmark::DoNotOptimize(v.lVal);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_GetLayer_Base(benchmark::State& state) {
  HGRAPHIC g = TheScene().line;
  for (auto _ : state) {
    benchmark::DoNotOptimize(g);
    VARIANT v{};
    v.vt = VT_I4;
    v.lVal = g->layer;
    benchmark::DoNotOptimize(v.lVal);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_GetPenColor_Ours(benchmark::State& state) {
  HGRAPHIC g = TheScene().line;
  for (auto _ : state) {
    VARIANT v{};
    GraphicGetPropertyEx(g, DB_PROP_PEN_COLOR, 0, VT_I4, &v, 0);
    benchmark::DoNotOptimize(v.lVal);
  }
  state.SetItemsProcessed(state.iterations());
}

// The pen record's field, found the way the library keeps it: the style table's entry.
void BM_GetPenColor_Base(benchmark::State& state) {
  Scene& s = TheScene();
  HGRAPHIC g = s.line;
  HTABLE pens = AppGetTableEx(s.app, 4);
  for (auto _ : state) {
    const auto* pen = static_cast<const DbPenStyle*>(TableEntryGetData(pens, DWORD(g->pen), nullptr));
    benchmark::DoNotOptimize(pen->color);
  }
  state.SetItemsProcessed(state.iterations());
}

// ---- writing ----
void BM_SetLayer_Ours(benchmark::State& state) {
  HGRAPHIC g = TheScene().line;
  LONG layer = 1;
  for (auto _ : state) benchmark::DoNotOptimize(GraphicSetProperty(g, DB_PROP_LAYER, VT_I4, &layer, 0));
  state.SetItemsProcessed(state.iterations());
}

void BM_SetLayer_Base(benchmark::State& state) {
  HGRAPHIC g = TheScene().line;
  for (auto _ : state) {
    g->layer = 1;
    benchmark::DoNotOptimize(g->layer);
  }
  state.SetItemsProcessed(state.iterations());
}

// Two colours in turn, so every call changes the graphic's pen record.
void BM_SetPenColor_Ours(benchmark::State& state) {
  HGRAPHIC g = TheScene().line;
  LONG colour[2] = {5, 6};
  int i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(GraphicSetProperty(g, DB_PROP_PEN_COLOR, VT_I4, &colour[i ^= 1], 0));
  state.SetItemsProcessed(state.iterations());
}

// The same change made directly: the two pen records found once, the graphic pointed at them.
void BM_SetPenColor_Base(benchmark::State& state) {
  Scene& s = TheScene();
  HGRAPHIC g = s.line;
  GraphicSetPenColor(g, 5);
  DB_UINT_PTR pens[2] = {g->pen, 0};
  GraphicSetPenColor(g, 6);
  pens[1] = g->pen;
  int i = 0;
  for (auto _ : state) {
    g->pen = pens[i ^= 1];
    benchmark::DoNotOptimize(g->pen);
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_GetLayer_Ours);
BENCHMARK(BM_GetLayer_Base);
BENCHMARK(BM_GetPenColor_Ours);
BENCHMARK(BM_GetPenColor_Base);
BENCHMARK(BM_SetLayer_Ours);
BENCHMARK(BM_SetLayer_Base);
BENCHMARK(BM_SetPenColor_Ours);
BENCHMARK(BM_SetPenColor_Base);

}  // namespace
