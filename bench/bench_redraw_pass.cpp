// Redraw pass benchmarks, each against a baseline measured in the same run:
//   Cull     window queries on 1,000,000 graphics (random short lines over a square of 10,000
//            units): the sector index as the pass uses it (the view mask, then every child's
//            cached mask tested) against a bulk-loaded R-tree (Boost.Geometry, R*-tree packing,
//            16 entries a node) over the same boxes. "Zoomed" views are 200 units wide (about
//            400 graphics each), "Wide" views 2,500 units (about 60,000). One iteration is 100
//            queries at random places.
//   CullBuild  laying the grid over the drawing and computing every child's mask, against
//            packing the R-tree.
//   Redraw   a whole pass over a drawing fitted into a 1000 x 1000 device: 1,000,000 (or
//            100,000) graphics in one pass against 100 (or 10) passes over a drawing of 10,000,
//            so the same number of graphics is drawn on each side and a ratio of 1 means a
//            time per graphic that stays flat as the drawing grows. On the recording device
//            (every call kept) and into a PNG picture (cairo).
#include <benchmark/benchmark.h>

#include <drawbase/device.h>
#include <drawbase/drawing.h>
#include <drawbase/graphic.h>
#include <drawbase/redraw.h>
#include <drawbase/vertex.h>
#include <drawbase/viewport.h>

#include <boost/geometry.hpp>
#include <boost/geometry/geometries/box.hpp>
#include <boost/geometry/geometries/point.hpp>
#include <boost/geometry/index/rtree.hpp>

#include <cmath>
#include <memory>
#include <random>
#include <utility>
#include <vector>

namespace {

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;
using BPoint = bg::model::point<double, 2, bg::cs::cartesian>;
using BBox = bg::model::box<BPoint>;
using Entry = std::pair<BBox, GraphicStruct*>;
using RTree = bgi::rtree<Entry, bgi::rstar<16>>;

// A drawing of `count` random lines of length up to 5 over a square of side `side`.
struct Drawing {
  DrawingStruct* drawing = nullptr;
  GraphicStruct* root = nullptr;
  double side = 0;
  Drawing(std::size_t count, double side_) : side(side_) {
    drawing = DrawingNewEx(0, 0);
    DrawingCreateRootGraphic(drawing);
    root = DrawingGetGraphic(drawing);
    std::mt19937_64 rng(count);
    std::uniform_real_distribution<double> at(0, side), turn(0, 6.283185307179586), length(0.5, 5);
    VertexStruct v{};
    v.flags = DB_VRT_FLAGS_NEW;
    for (std::size_t i = 0; i < count; ++i) {
      GraphicStruct* g = GraphicNewEx(drawing, 0, DB_GRF_TYPE_GENERAL, nullptr, 0);
      double x = at(rng), y = at(rng), t = turn(rng), l = length(rng);
      v.x = x, v.y = y;
      GraphicVertexAdd(g, &v);
      v.x = x + l * std::cos(t), v.y = y + l * std::sin(t);
      GraphicVertexAdd(g, &v);
      GraphicAdd(root, g);
    }
    GraphicGetExtents(root, nullptr, nullptr, 0, 0, 0, 0);
  }
  ~Drawing() { DrawingDispose(&drawing); }
  Drawing(const Drawing&) = delete;
  Drawing& operator=(const Drawing&) = delete;

  template <class Fn>
  void ForEachChild(Fn&& fn) const {
    GraphicStruct* c = root->first_child;
    if (!c) return;
    do {
      fn(c);
      c = c->next;
    } while (c != root->first_child);
  }
};

constexpr std::size_t kCullGraphics = 1000000;
constexpr double kCullSide = 10000;
constexpr int kQueries = 100;

Drawing& CullDrawing() {
  static Drawing d(kCullGraphics, kCullSide);
  return d;
}

// The sector index of the drawing, ready, with every mask computed.
const DbSectorIndex* ReadyIndex(Drawing& d) {
  DbSectorIndex* index = GraphicGetSectorIndex(d.root);
  SectorsReset(index, GraphicGetExtents(d.root, nullptr, nullptr, 0, 0, 0, 0));
  GraphicRootSetSectorsDirty(d.root);
  index->state = DB_SECTORS_READY;
  d.ForEachChild([](GraphicStruct* g) { ListRecordInExtents(g, 0xFFFF); });
  return index;
}

std::vector<ExtentsStruct> Views(double width) {
  std::vector<ExtentsStruct> views(kQueries);
  std::mt19937_64 rng{uint64_t(width)};
  std::uniform_real_distribution<double> at(0, kCullSide - width);
  for (ExtentsStruct& e : views) {
    double x = at(rng), y = at(rng);
    ExtentsSet(&e, x, y, 0, x + width, y + width, 0);
  }
  return views;
}

void CullOurs(benchmark::State& state, double width) {
  Drawing& d = CullDrawing();
  const DbSectorIndex* index = ReadyIndex(d);
  std::vector<ExtentsStruct> views = Views(width);
  std::size_t found = 0;
  for (auto _ : state) {
    for (const ExtentsStruct& view : views) {
      uint16_t mask = SectorsCheck(index, &view);
      d.ForEachChild([&](GraphicStruct* g) { found += ListRecordInExtents(g, mask); });
    }
  }
  benchmark::DoNotOptimize(found);
  state.counters["candidates/query"] = double(found) / double(state.iterations() * kQueries);
  state.SetItemsProcessed(int64_t(state.iterations() * kQueries));
}

RTree BuildTree(Drawing& d) {
  std::vector<Entry> entries;
  entries.reserve(kCullGraphics);
  d.ForEachChild([&](GraphicStruct* g) {
    const double* b = g->extents;
    entries.emplace_back(BBox(BPoint(b[0], b[2]), BPoint(b[1], b[3])), g);
  });
  return RTree(entries.begin(), entries.end());  // the packing (bulk) constructor
}

RTree& Tree() {
  static RTree tree = BuildTree(CullDrawing());
  return tree;
}

void CullBase(benchmark::State& state, double width) {
  RTree& tree = Tree();
  std::vector<ExtentsStruct> views = Views(width);
  std::size_t found = 0;
  for (auto _ : state) {
    for (const ExtentsStruct& view : views) {
      const double* b = view.box;
      BBox q(BPoint(b[0], b[2]), BPoint(b[1], b[3]));
      for (auto it = tree.qbegin(bgi::intersects(q)); it != tree.qend(); ++it) ++found;
    }
  }
  benchmark::DoNotOptimize(found);
  state.counters["candidates/query"] = double(found) / double(state.iterations() * kQueries);
  state.SetItemsProcessed(int64_t(state.iterations() * kQueries));
}

void BM_CullZoomed_Ours(benchmark::State& state) { CullOurs(state, 200); }
void BM_CullZoomed_Base(benchmark::State& state) { CullBase(state, 200); }
void BM_CullWide_Ours(benchmark::State& state) { CullOurs(state, 2500); }
void BM_CullWide_Base(benchmark::State& state) { CullBase(state, 2500); }

void BM_CullBuild_Ours(benchmark::State& state) {
  Drawing& d = CullDrawing();
  for (auto _ : state) benchmark::DoNotOptimize(ReadyIndex(d));
  state.SetItemsProcessed(int64_t(state.iterations() * kCullGraphics));
}
void BM_CullBuild_Base(benchmark::State& state) {
  Drawing& d = CullDrawing();
  for (auto _ : state) {
    RTree tree = BuildTree(d);
    benchmark::DoNotOptimize(tree.size());
  }
  state.SetItemsProcessed(int64_t(state.iterations() * kCullGraphics));
}

// ---- whole passes ---------------------------------------------------------------------------

// Drawings of 10,000, 100,000 and 1,000,000 graphics with the same density (side 10 per
// 100 graphics along an axis), each fitted whole into the device.
Drawing& PassDrawing(std::size_t count) {
  static std::unique_ptr<Drawing> drawings[3];
  int k = count == 10000 ? 0 : count == 100000 ? 1 : 2;
  if (!drawings[k]) drawings[k] = std::make_unique<Drawing>(count, std::sqrt(double(count)) * 10);
  return *drawings[k];
}

struct Target {
  HDC dc = nullptr;
  ViewportStruct* vp = nullptr;
  Target(bool picture, const Drawing& d) {
    dc = picture ? DeviceNewImage(1000, 1000, 96, DB_DEVICE_SCREEN, DB_IMAGE_PNG)
                 : DeviceNewRecording(1000, 1000, 96, DB_DEVICE_SCREEN);
    vp = ViewportNewEx(0, 0);
    ViewportSetGDIStuff(vp, nullptr, dc, DB_MM_TEXT, 1);
    RECT r{0, 0, 1000, 1000};
    ViewportSetRect(vp, &r);
    ViewportSetLOGPIXELSX(vp, 96);
    ViewportSetExtentsEx(vp, -10, -10, 0, d.side + 10, d.side + 10, 0,
                         DB_VIEW_KEEP_CENTER | DB_VIEW_ISOTROPIC | DB_VIEW_WIDEN);
  }
  ~Target() {
    ViewportDispose(&vp);
    DeviceRelease(dc);
  }
  void Pass(Drawing& d, bool picture) {
    DrawingRedraw(d.drawing, vp, nullptr, 1, nullptr, nullptr, 1);
    if (!picture) DeviceRecordClear(dc);
  }
};

void Passes(benchmark::State& state, std::size_t graphics, int passes, bool picture) {
  Drawing& d = PassDrawing(graphics);
  Target t(picture, d);
  for (auto _ : state)
    for (int i = 0; i < passes; ++i) t.Pass(d, picture);
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(graphics) * passes);
}

void BM_Redraw100kRecording_Ours(benchmark::State& s) { Passes(s, 100000, 1, false); }
void BM_Redraw100kRecording_Base(benchmark::State& s) { Passes(s, 10000, 10, false); }
void BM_Redraw1MRecording_Ours(benchmark::State& s) { Passes(s, 1000000, 1, false); }
void BM_Redraw1MRecording_Base(benchmark::State& s) { Passes(s, 10000, 100, false); }
void BM_Redraw100kPng_Ours(benchmark::State& s) { Passes(s, 100000, 1, true); }
void BM_Redraw100kPng_Base(benchmark::State& s) { Passes(s, 10000, 10, true); }
void BM_Redraw1MPng_Ours(benchmark::State& s) { Passes(s, 1000000, 1, true); }
void BM_Redraw1MPng_Base(benchmark::State& s) { Passes(s, 10000, 100, true); }

}  // namespace

BENCHMARK(BM_CullZoomed_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CullZoomed_Base)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CullWide_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CullWide_Base)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CullBuild_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CullBuild_Base)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Redraw100kRecording_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Redraw100kRecording_Base)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Redraw1MRecording_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Redraw1MRecording_Base)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Redraw100kPng_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Redraw100kPng_Base)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Redraw1MPng_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Redraw1MPng_Base)->Unit(benchmark::kMillisecond);
