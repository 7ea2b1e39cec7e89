// Blocks at scale and print-space switching.
//
// 1. 100,000 inserts of one block nested two deep (each insert places "Mid": a line and two
//    inserts of "Leaf", two lines) against the same geometry expanded into plain graphics (a
//    group of five lines per insert): the extents of every insert (computed afresh from the
//    cached extents of what it holds) and the world coordinates of every point it shows
//    (composed through the nested transformations, against reading the expanded vertices);
//    the memory each representation takes per insert (resident set) is a counter.
// 2. Switching the active print space of drawings with 10, 100 and 1,000 print spaces: time
//    per switch, against copying the print-space variables both ways by hand (the work a
//    switch cannot avoid). Flat in the number of print spaces.
#include <drawbase/app.h>
#include <drawbase/block.h>
#include <drawbase/drawing.h>
#include <drawbase/extents.h>
#include <drawbase/graphic.h>
#include <drawbase/matrix.h>
#include <drawbase/printspace.h>
#include <drawbase/table.h>
#include <drawbase/vertex.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kInserts = 100000;
constexpr int kPointsPerInsert = 10;  // five lines of two points

// Memory taken from the system: the resident set (graphic and vertex records come from pools
// mapped from the system, not from the heap).
std::size_t Resident() {
  unsigned long long size = 0, pages = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%llu %llu", &size, &pages) != 2) pages = 0;
    std::fclose(f);
  }
  return std::size_t(pages) * std::size_t(sysconf(_SC_PAGESIZE));
}

HGRAPHIC Line(HDRAWING d, double x0, double y0, double x1, double y1) {
  HGRAPHIC g = GraphicNewEx(d, 0, DB_GRF_TYPE_GENERAL, nullptr, 1);
  VertexStruct v{};
  v.x = x0;
  v.y = y0;
  GraphicVertexAdd(g, &v);
  v.x = x1;
  v.y = y1;
  GraphicVertexAdd(g, &v);
  return g;
}

MatrixStruct Place(double x, double y, double s) {
  MatrixStruct m{};
  m.m[0] = m.m[5] = m.m[10] = s;
  m.m[12] = x;
  m.m[13] = y;
  m.m[15] = 1;
  return m;
}

// p (x, y, z) through the row-vector matrix m.
void Apply(const double* m, const double* p, double* out) {
  for (int k = 0; k < 3; ++k) out[k] = p[0] * m[k] + p[1] * m[4 + k] + p[2] * m[8 + k] + m[12 + k];
}

// a then b.
void Then(const double* a, const double* b, double* out) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      double s = 0;
      for (int k = 0; k < 4; ++k) s += a[4 * i + k] * b[4 * k + j];
      out[4 * i + j] = s;
    }
}

struct Scene {
  AppStruct* app = nullptr;
  HDRAWING blocks_drawing = nullptr, plain_drawing = nullptr;
  std::vector<HGRAPHIC> inserts, groups;
  double bytes_per_insert = 0, bytes_per_group = 0;

  Scene() {
    std::string dir = (std::filesystem::temp_directory_path() / ("drawbase-bench-blocks-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(dir);
    std::string profile = dir + "/bench.xml";
    std::u16string p(profile.begin(), profile.end());
    app = AppNewEx(nullptr, nullptr, p.c_str(), 0, u"bench blocks", 0, 0, nullptr);
    blocks_drawing = AppDrawingNewEx(app, 0, 0, 0, 1);
    DrawingCreateRootGraphic(blocks_drawing);
    plain_drawing = AppDrawingNewEx(app, 0, 0, 0, 1);
    DrawingCreateRootGraphic(plain_drawing);

    HDRAWING d = blocks_drawing;
    HTABLE t = BlocksFromDrawing(d);
    HGRAPHIC leaf = GraphicNewEx(d, 0, DB_GRF_TYPE_BLOCK, nullptr, 1);
    uint32_t leaf_id = dbBlocksAddBlock(t, "Leaf", leaf);
    GraphicAdd(leaf, Line(d, 0, 0, 1, 0));
    GraphicAdd(leaf, Line(d, 0, 0, 0, 1));
    HGRAPHIC mid = GraphicNewEx(d, 0, DB_GRF_TYPE_BLOCK, nullptr, 1);
    uint32_t mid_id = dbBlocksAddBlock(t, "Mid", mid);
    GraphicAdd(mid, Line(d, 0, 0, 4, 3));
    for (double x : {1.0, 3.0}) {
      HGRAPHIC i = GraphicNewEx(d, 0, DB_GRF_TYPE_INSERT, nullptr, 1);
      MatrixStruct m = Place(x, 1, 0.5);
      InsertSetData(i, t, leaf_id, &m);
      GraphicAdd(mid, i);
    }
    std::size_t before = Resident();
    for (int n = 0; n < kInserts; ++n) {
      HGRAPHIC i = GraphicNewEx(d, 0, DB_GRF_TYPE_INSERT, nullptr, 1);
      MatrixStruct m = Place((n % 1000) * 10.0, (n / 1000) * 10.0, 2);
      InsertSetData(i, t, mid_id, &m);
      GraphicAdd(DrawingGetModelRoot(d), i);
      inserts.push_back(i);
    }
    bytes_per_insert = double(Resident() - before) / kInserts;

    // The same picture as plain graphics: per insert a group of the five lines in world
    // coordinates.
    d = plain_drawing;
    before = Resident();
    for (int n = 0; n < kInserts; ++n) {
      double ox = (n % 1000) * 10.0, oy = (n / 1000) * 10.0;
      HGRAPHIC g = GraphicNewEx(d, 0, DB_GRF_TYPE_GROUP, nullptr, 1);
      GraphicAdd(g, Line(d, ox, oy, ox + 8, oy + 6));
      for (double x : {1.0, 3.0}) {
        double lx = ox + 2 * x, ly = oy + 2;
        GraphicAdd(g, Line(d, lx, ly, lx + 1, ly));
        GraphicAdd(g, Line(d, lx, ly, lx, ly + 1));
      }
      GraphicAdd(DrawingGetModelRoot(d), g);
      groups.push_back(g);
    }
    bytes_per_group = double(Resident() - before) / kInserts;
  }
  ~Scene() { AppDispose(&app); }
};

Scene& S() {
  static Scene s;
  return s;
}

void BM_InsertExtentsOurs(benchmark::State& state) {
  Scene& s = S();
  ExtentsStruct e{};
  for (auto _ : state)
    for (HGRAPHIC i : s.inserts) benchmark::DoNotOptimize(GraphicGetExactExtents(i, &e, nullptr, DB_GRF_MASK_ALL));
  state.SetItemsProcessed(state.iterations() * kInserts);
  state.counters["bytes_per_insert"] = s.bytes_per_insert;
}
BENCHMARK(BM_InsertExtentsOurs)->Unit(benchmark::kMillisecond);

void BM_InsertExtentsBase(benchmark::State& state) {
  Scene& s = S();
  ExtentsStruct e{};
  for (auto _ : state)
    for (HGRAPHIC g : s.groups) benchmark::DoNotOptimize(GraphicGetExactExtents(g, &e, nullptr, DB_GRF_MASK_ALL));
  state.SetItemsProcessed(state.iterations() * kInserts);
  state.counters["bytes_per_insert"] = s.bytes_per_group;
}
BENCHMARK(BM_InsertExtentsBase)->Unit(benchmark::kMillisecond);

// Every point an insert shows, in world coordinates: composed through both levels of inserts.
void BM_InsertWorldPointsOurs(benchmark::State& state) {
  Scene& s = S();
  for (auto _ : state) {
    double sum = 0;
    for (HGRAPHIC top : s.inserts) {
      HGRAPHIC mid = InsertGetBlockGraphic(top);
      MatrixStruct* mt = InsertGetMatrix(top, mid);
      DB_UINT_PTR pos = 0;
      for (HGRAPHIC c = GraphicFirst(mid, &pos, 0, DB_GRF_NORMAL); c; c = GraphicNext(mid, &pos, 0, DB_GRF_NORMAL)) {
        double out[3];
        if (GraphicGetType(c) != DB_GRF_TYPE_INSERT) {
          DB_UINT_PTR vp = 0;
          for (VertexStruct* v = GraphicVertexFirst(c, &vp, 0, 0xFFFFFFFFu); v; v = GraphicVertexNext(c, &vp, 0, 0xFFFFFFFFu)) {
            Apply(mt->m, &v->x, out);
            sum += out[0] + out[1];
          }
          continue;
        }
        HGRAPHIC leaf = InsertGetBlockGraphic(c);
        MatrixStruct* ml = InsertGetMatrix(c, leaf);
        double both[16];
        Then(ml->m, mt->m, both);
        MatrixDispose(&ml);
        DB_UINT_PTR lp = 0;
        for (HGRAPHIC l = GraphicFirst(leaf, &lp, 0, DB_GRF_NORMAL); l; l = GraphicNext(leaf, &lp, 0, DB_GRF_NORMAL)) {
          DB_UINT_PTR vp = 0;
          for (VertexStruct* v = GraphicVertexFirst(l, &vp, 0, 0xFFFFFFFFu); v; v = GraphicVertexNext(l, &vp, 0, 0xFFFFFFFFu)) {
            Apply(both, &v->x, out);
            sum += out[0] + out[1];
          }
        }
      }
      MatrixDispose(&mt);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kInserts);
  state.counters["points_per_insert"] = kPointsPerInsert;
}
BENCHMARK(BM_InsertWorldPointsOurs)->Unit(benchmark::kMillisecond);

void BM_InsertWorldPointsBase(benchmark::State& state) {
  Scene& s = S();
  for (auto _ : state) {
    double sum = 0;
    for (HGRAPHIC g : s.groups) {
      DB_UINT_PTR pos = 0;
      for (HGRAPHIC c = GraphicFirst(g, &pos, 0, DB_GRF_NORMAL); c; c = GraphicNext(g, &pos, 0, DB_GRF_NORMAL)) {
        DB_UINT_PTR vp = 0;
        for (VertexStruct* v = GraphicVertexFirst(c, &vp, 0, 0xFFFFFFFFu); v; v = GraphicVertexNext(c, &vp, 0, 0xFFFFFFFFu))
          sum += v->x + v->y;
      }
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kInserts);
  state.counters["points_per_insert"] = kPointsPerInsert;
}
BENCHMARK(BM_InsertWorldPointsBase)->Unit(benchmark::kMillisecond);

// ---- print spaces --------------------------------------------------------------------------

struct PrintSpaces {
  HDRAWING d = nullptr;
  explicit PrintSpaces(int count) {
    d = DrawingNewEx(0, 0);
    DrawingCreateRootGraphic(d);
    for (int i = 2; i <= count; ++i) {
      std::string n = "Layout " + std::to_string(i);
      std::u16string w(n.begin(), n.end());
      DrawingNewPrintSpace(d, w.c_str(), nullptr, nullptr, 0);
    }
  }
  ~PrintSpaces() { DrawingDispose(&d); }
};

void BM_SwitchPrintSpaceOurs(benchmark::State& state) {
  PrintSpaces p(int(state.range(0)));
  uint32_t a = 1, b = uint32_t(state.range(0));
  for (auto _ : state) {
    DrawingSetActivePaperSpace(p.d, b);
    DrawingSetActivePaperSpace(p.d, a);
  }
  state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_SwitchPrintSpaceOurs)->Arg(10)->Arg(100)->Arg(1000);

// The copies a switch makes, by hand: table 0 into the outgoing print space's table and the
// incoming one's into table 0.
void BM_SwitchPrintSpaceBase(benchmark::State& state) {
  PrintSpaces p(int(state.range(0)));
  HTABLE live = DrawingGetTableEx(p.d, DB_DWG_TABLE_DEFAULTS);
  HTABLE ta = DrawingGetPrintSpaceTable(p.d, 1), tb = DrawingGetPrintSpaceTable(p.d, uint32_t(state.range(0)));
  for (auto _ : state) {
    DrawingCopyPrintSpaceVariables(p.d, live, ta, 0);
    DrawingCopyPrintSpaceVariables(p.d, tb, live, 0);
    DrawingCopyPrintSpaceVariables(p.d, live, tb, 0);
    DrawingCopyPrintSpaceVariables(p.d, ta, live, 0);
  }
  state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_SwitchPrintSpaceBase)->Arg(10)->Arg(100)->Arg(1000);

}  // namespace
