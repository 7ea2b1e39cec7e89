// Undo at scale: an edit of 100,000 graphics (adding lines; deleting graphics) recorded in
// one undo record, undone and redone through the undo module, each against the same edit
// made directly (no record) in the same run. The history a record holds is reported as bytes
// per graphic changed. The goal: undo and redo each within 3x the direct edit.
#include <drawbase/app.h>
#include <drawbase/dbnfapi.h>
#include <drawbase/drawing.h>
#include <drawbase/graphic.h>
#include <drawbase/undo.h>
#include <drawbase/vertex.h>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

constexpr int64_t kGraphics = 100000;

struct App {
  AppStruct* app = nullptr;
  App() {
    std::string dir = (std::filesystem::temp_directory_path() / ("drawbase-bench-undo-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(dir);
    setenv("DRAWBASE_PROFILE_DIR", dir.c_str(), 1);
    app = AppNewEx(nullptr, nullptr, u"bench.xml", 0, u"bench undo", 0, 0, nullptr);
  }
  ~App() { AppDispose(&app); }
};

App& TheApp() {
  static App app;
  return app;
}

struct Drawing {
  HDRAWING d = nullptr;
  HGRAPHIC root = nullptr;
  Drawing() {
    d = AppDrawingNewEx(TheApp().app, 0, 0, 0, 1);
    DrawingCreateRootGraphic(d);
    root = DrawingGetModelRoot(d);
  }
  ~Drawing() { DrawingDispose(&d); }
};

void AddLines(Drawing& w, int64_t n) {
  for (int64_t i = 0; i < n; ++i) {
    HGRAPHIC g = GraphicNewEx(TheApp().app, 0, DB_GRF_TYPE_GENERAL, nullptr, 1);
    VertexStruct a{}, b{};
    a.x = double(i % 1000);
    a.y = double(i / 1000);
    b.x = a.x + 1;
    b.y = a.y + 1;
    GraphicVertexAdd(g, &a);
    GraphicVertexAdd(g, &b);
    GraphicAdd(w.root, g);
  }
}

// Switches off every normal child, announcing each deletion in one notify record.
void DeleteAll(Drawing& w) {
  NotifyRecordScope scope(w.d);
  DbnfParam owner(w.root);
  DB_UINT_PTR pos = 0;
  for (HGRAPHIC g = GraphicFirst(w.root, &pos, 0, 1); g; g = GraphicNext(w.root, &pos, 0, 1)) {
    GraphicSetNormal(g, 0);
    DbnfParam child(g);
    DBNF_NOTIFY(0, NFE_DWG_GRF_DELETE, 0, 3, scope.Object(), &owner, &child);
  }
}

enum class Step { Direct, Record, Undo, Redo };

// One edit: `prepare` makes the starting drawing (untimed), `edit` is timed directly or in
// an undo record, and the record is undone (and redone) under the timer.
template <class Prepare, class Edit>
void RunEdit(benchmark::State& state, Step step, Prepare prepare, Edit edit) {
  const int64_t n = state.range(0);
  double bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    {
      Drawing w;
      prepare(w, n);
      if (step != Step::Direct && step != Step::Record) {
        UndoEngineStartRecord(w.d, "edit");
        edit(w, n);
        UndoEngineEndRecord(w.d, 0);
        if (step == Step::Redo) UndoEngineUndo(w.d);
      }
      state.ResumeTiming();
      switch (step) {
        case Step::Direct: edit(w, n); break;
        case Step::Record:
          UndoEngineStartRecord(w.d, "edit");
          edit(w, n);
          UndoEngineEndRecord(w.d, 0);
          break;
        case Step::Undo:
          if (!UndoEngineUndo(w.d)) state.SkipWithError("nothing to undo: is the undo module installed?");
          break;
        case Step::Redo:
          if (!UndoEngineRedo(w.d)) state.SkipWithError("nothing to redo");
          break;
      }
      state.PauseTiming();
      bytes = double(UndoEngineGetHistoryBytes(w.d, nullptr));
    }
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * n);
  if (step != Step::Direct) state.counters["history_bytes_per_graphic"] = bytes / double(n);
}

void NoPrepare(Drawing&, int64_t) {}

void BM_AddRecord_Base(benchmark::State& s) { RunEdit(s, Step::Direct, NoPrepare, AddLines); }
void BM_AddRecord_Ours(benchmark::State& s) { RunEdit(s, Step::Record, NoPrepare, AddLines); }
void BM_AddUndo_Base(benchmark::State& s) { RunEdit(s, Step::Direct, NoPrepare, AddLines); }
void BM_AddUndo_Ours(benchmark::State& s) { RunEdit(s, Step::Undo, NoPrepare, AddLines); }
void BM_AddRedo_Base(benchmark::State& s) { RunEdit(s, Step::Direct, NoPrepare, AddLines); }
void BM_AddRedo_Ours(benchmark::State& s) { RunEdit(s, Step::Redo, NoPrepare, AddLines); }

void Delete(Drawing& w, int64_t) { DeleteAll(w); }
void BM_DeleteRecord_Base(benchmark::State& s) { RunEdit(s, Step::Direct, AddLines, Delete); }
void BM_DeleteRecord_Ours(benchmark::State& s) { RunEdit(s, Step::Record, AddLines, Delete); }
void BM_DeleteUndo_Base(benchmark::State& s) { RunEdit(s, Step::Direct, AddLines, Delete); }
void BM_DeleteUndo_Ours(benchmark::State& s) { RunEdit(s, Step::Undo, AddLines, Delete); }
void BM_DeleteRedo_Base(benchmark::State& s) { RunEdit(s, Step::Direct, AddLines, Delete); }
void BM_DeleteRedo_Ours(benchmark::State& s) { RunEdit(s, Step::Redo, AddLines, Delete); }

#define UNDO_BENCH(fn) BENCHMARK(fn)->Arg(kGraphics)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime()
UNDO_BENCH(BM_AddRecord_Base);
UNDO_BENCH(BM_AddRecord_Ours);
UNDO_BENCH(BM_AddUndo_Base);
UNDO_BENCH(BM_AddUndo_Ours);
UNDO_BENCH(BM_AddRedo_Base);
UNDO_BENCH(BM_AddRedo_Ours);
UNDO_BENCH(BM_DeleteRecord_Base);
UNDO_BENCH(BM_DeleteRecord_Ours);
UNDO_BENCH(BM_DeleteUndo_Base);
UNDO_BENCH(BM_DeleteUndo_Ours);
UNDO_BENCH(BM_DeleteRedo_Base);
UNDO_BENCH(BM_DeleteRedo_Ours);

}  // namespace
